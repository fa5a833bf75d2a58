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
//
// BM_Summary, last, times fires and copies alternately and prints at exit,
// as the program's last lines, the fire time of 16-, 64- and 256-module
// chains and the medians of the fire/memcpy ratios:
//   fire vs memcpy: chain32k=R fanout32k=R chain256=R fanout256=R
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/shell_state.h"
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

int chainModules = tes::kSlots;

bool build_Chain() {
  clear_Store();
  int prev = make_Source();
  for (int i = 2; i < chainModules; ++i) {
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

// Two page-aligned buffers of `bytes` each, and one copy between them.
// Aligned alike, the copy runs at its best: with the heap's placement (the
// second buffer 16 bytes past a page multiple from the first) its loads
// wait on the stores before them that share their low address bits, and a
// 64 KB copy took a third longer in most processes.
struct CopyBuffers {
  static constexpr std::size_t kPage = 4096;
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  explicit CopyBuffers(std::size_t n)
      : bytes(n), from(allocate(n)), to(allocate(n)) {
    if (from) std::memset(from.get(), 1, bytes);
    if (to) std::memset(to.get(), 0, bytes);
  }
  static std::uint8_t* allocate(std::size_t n) {
    const std::size_t rounded = (n + kPage - 1) / kPage * kPage;
    return static_cast<std::uint8_t*>(std::aligned_alloc(kPage, rounded == 0 ? kPage : rounded));
  }
  bool ok() const { return from && to; }
  void run() {
    std::memcpy(to.get(), from.get(), bytes);
    benchmark::ClobberMemory();
  }
  std::size_t bytes;
  std::unique_ptr<std::uint8_t, Free> from;
  std::unique_ptr<std::uint8_t, Free> to;
};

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
  CopyBuffers copy(static_cast<std::size_t>(bytes));
  if (!copy.ok()) {
    state.SkipWithError("no memory for the copy");
    return;
  }
  for (auto _ : state) copy.run();
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["bytes_per_fire"] = static_cast<double>(bytes);
}

void BM_FireChain(benchmark::State& state) { run_Fire(state, build_Chain); }
void BM_MemcpyChain(benchmark::State& state) { run_Memcpy(state, build_Chain); }
void BM_FireFanOut(benchmark::State& state) { run_Fire(state, build_FanOut); }
void BM_MemcpyFanOut(benchmark::State& state) { run_Memcpy(state, build_FanOut); }

// Seconds per call of f, from batches run until 20 ms have passed.
template <typename F>
double seconds_Per(F f) {
  using Clock = std::chrono::steady_clock;
  long calls = 0;
  const auto start = Clock::now();
  double elapsed = 0.0;
  long batch = 1;
  while (elapsed < 0.02) {
    for (long i = 0; i < batch; ++i) f();
    calls += batch;
    batch *= 2;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  }
  return elapsed / static_cast<double>(calls);
}

// Median over rounds of (one fire) / (one memcpy of the bytes it writes),
// each round timing both, so that load from elsewhere hits both alike.
double median_Ratio(bool (*build)(), int repeatCount) {
  repeats = repeatCount;
  chainModules = tes::kSlots;
  if (!build()) return 0.0;
  fire_All();
  CopyBuffers buffers(static_cast<std::size_t>(bytes_Moved()));
  if (!buffers.ok()) return 0.0;
  std::vector<double> ratios;
  for (int round = 0; round < 9; ++round) {
    const double fire = seconds_Per(fire_All);
    const double copy = seconds_Per([&] { buffers.run(); });
    ratios.push_back(fire / copy);
  }
  std::nth_element(ratios.begin(), ratios.begin() + 4, ratios.end());
  return ratios[4];
}

// Microseconds per fire of chains of 16, 64 and 256 modules.
std::string chain_Scaling(int repeatCount) {
  repeats = repeatCount;
  std::string text;
  for (const int n : {16, 64, 256}) {
    chainModules = n;
    if (!build_Chain()) return "not built";
    fire_All();
    char part[48];
    std::snprintf(part, sizeof part, "%s%d=%.1fus", text.empty() ? "" : " ", n, seconds_Per(fire_All) * 1e6);
    text += part;
  }
  chainModules = tes::kSlots;
  return text;
}

std::string summary;

void print_Summary() {
  if (!summary.empty()) std::printf("%s", summary.c_str());
  std::fflush(stdout);
}

void BM_Summary(benchmark::State& state) {
  if (!start_System()) {
    state.SkipWithError("system could not be started");
    return;
  }
  for (auto _ : state) {
    const std::string scaling32k = chain_Scaling(127);
    const std::string scaling256 = chain_Scaling(1);
    const double chain32k = median_Ratio(build_Chain, 127);
    const double fanout32k = median_Ratio(build_FanOut, 127);
    const double chain256 = median_Ratio(build_Chain, 1);
    const double fanout256 = median_Ratio(build_FanOut, 1);
    char text[512];
    std::snprintf(text, sizeof text,
                  "fire scaling chain32k: %s\nfire scaling chain256: %s\n"
                  "fire vs memcpy: chain32k=%.2f fanout32k=%.2f chain256=%.2f fanout256=%.2f\n",
                  scaling32k.c_str(), scaling256.c_str(), chain32k, fanout32k, chain256, fanout256);
    summary = text;
  }
  static const bool registered = std::atexit(print_Summary) == 0;
  (void)registered;
}

BENCHMARK(BM_FireChain)->Arg(127)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyChain)->Arg(127)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FireFanOut)->Arg(127)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFanOut)->Arg(127)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Summary)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
