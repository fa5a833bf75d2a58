// Time of one fire of a 256-module network, next to a plain memcpy of the
// bytes the fire moves: bytes_per_second of BM_Fire* over that of the
// matching BM_Memcpy* is the share of the memory-bandwidth limit reached.
//
// Networks: a Ramp stretched by Repeat to 32512 elements (127 x 256, close
// to the largest bulk; the benchmark argument is the repeat count, and with
// 1 the bulks hold 256 elements, which shows the engine's own cost per
// module), then
//   Chain:  254 Invert modules one after the other;
//   FanOut: 254 Invert modules in a tree, each output feeding 6 modules.
// Windows are made once when the network is built; the measured fires draw
// nothing (no graphs, no MIDI sinks, no main window title).
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <vector>

#include "core/connections.h"
#include "core/memory_blocks.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "engine/fire_state.h"
#include "engine/tables.h"
#include "persist/undo_journal.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "shell/shell_state.h"
#include "widgets/widget_classes.h"

namespace {

constexpr int TypeRamp = 24;
constexpr int TypeInvert = 50;
constexpr int TypeRepeat = 60;
int repeats = 127;

void ensure_Class(std::string_view name, int windowBytes) {
  if (plat::is_ClassRegistered(name)) return;
  plat::WindowClass cls;
  cls.name = name;
  cls.proc = plat::def_WindowProc;
  cls.windowBytes = windowBytes;
  plat::register_Class(cls);
}

bool start_System() {
  static bool started = false;
  if (started) return true;
  tes::register_WidgetClasses();
  ensure_Class("DogWin", 0);
  ensure_Class("ModWin", 8);
  tes::hWndDog = plat::create_Window("DogWin", "work", plat::ws::Visible, 0, 0, 1200, 900, 0, 0);
  tes::clientH = 30000;  // keep creation from pulling modules up
  if (tes::init_GlobalBlocks() != 0) return false;
  tes::build_Tables();
  tes::undo_SetOff(true);
  started = true;
  return true;
}

void clear_Store() {
  for (int s = 0; s < tes::kSlots; ++s) tes::destroy_Module(s);
}

int make(int type, int index) {
  const int slot = tes::create_Module(20 + (index % 16) * 70, 40 + (index / 16) * 50, type, 1);
  return slot;
}

// Ramp and Repeat; returns Repeat's slot.
int make_Source() {
  const int ramp = make(TypeRamp, 0);
  tes::module(ramp).wvals[1] = 1;
  const int repeat = make(TypeRepeat, 1);
  tes::module(repeat).wvals[0] = repeats;
  tes::connect_Port(ramp, 0, repeat, 0);
  return repeat;
}

bool build_Chain() {
  clear_Store();
  int prev = make_Source();
  for (int i = 2; i < tes::kSlots; ++i) {
    const int slot = make(TypeInvert, i);
    if (slot < 0 || tes::connect_Port(prev, 0, slot, 0) != 0) return false;
    prev = slot;
  }
  return true;
}

bool build_FanOut() {
  clear_Store();
  std::deque<int> feeders{make_Source()};
  int made = 2;
  while (made < tes::kSlots && !feeders.empty()) {
    const int from = feeders.front();
    feeders.pop_front();
    for (int d = 0; d < tes::kMaxDestinations && made < tes::kSlots; ++d, ++made) {
      const int slot = make(TypeInvert, made);
      if (slot < 0 || tes::connect_Port(from, 0, slot, 0) != 0) return false;
      feeders.push_back(slot);
    }
  }
  return true;
}

// Ramp is edited before every fire, so the whole network runs each time.
void fire_All() {
  tes::module(0).status = tes::StatusPending;
  tes::FireNetwork();
}

// Bytes written by one fire: the sizes of every output afterwards.
long long bytes_Moved() {
  long long bytes = 0;
  for (int s = 0; s < tes::kSlots; ++s) {
    const tes::ModuleRecord& m = tes::module(s);
    if (m.t == -1) continue;
    for (int k = 0; k < m.opNum; ++k) bytes += tes::bulk_Size(m.bp[k]);
  }
  return bytes;
}

void run_Fire(benchmark::State& state, bool (*build)()) {
  repeats = static_cast<int>(state.range(0));
  if (!start_System() || !build()) {
    state.SkipWithError("network could not be built");
    return;
  }
  fire_All();
  const long long bytes = bytes_Moved();
  for (auto _ : state) fire_All();
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["bytes_per_fire"] = static_cast<double>(bytes);
}

// The same number of bytes copied once between two buffers as large as
// everything the fire writes, so neither fits a cache the fire could not.
void run_Memcpy(benchmark::State& state, bool (*build)()) {
  repeats = static_cast<int>(state.range(0));
  if (!start_System() || !build()) {
    state.SkipWithError("network could not be built");
    return;
  }
  fire_All();
  const long long bytes = bytes_Moved();
  std::vector<std::uint8_t> from(static_cast<std::size_t>(bytes), 1), to(static_cast<std::size_t>(bytes));
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["bytes_per_fire"] = static_cast<double>(bytes);
}

void BM_FireChain(benchmark::State& state) { run_Fire(state, build_Chain); }
void BM_MemcpyChain(benchmark::State& state) { run_Memcpy(state, build_Chain); }
void BM_FireFanOut(benchmark::State& state) { run_Fire(state, build_FanOut); }
void BM_MemcpyFanOut(benchmark::State& state) { run_Memcpy(state, build_FanOut); }

BENCHMARK(BM_FireChain)->Arg(127)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyChain)->Arg(127)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FireFanOut)->Arg(127)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFanOut)->Arg(127)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
