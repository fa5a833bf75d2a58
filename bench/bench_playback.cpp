// Real-time playback timing: a dense event list played at several tempos
// into the offline device on the real clock. Reports how far each message's
// send time lies from its ideal time, the offset of the last message (drift)
// and the CPU time the playback used per second of music.
//
// The default run plays 20 s of music; TES_PLAYBACK_BENCH_SECONDS=N plays N
// seconds instead.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/fire_state.h"
#include "midi/event_list.h"
#include "midi/midi_output.h"
#include "platform/midi_device.h"
#include "platform/system.h"

namespace {

constexpr int kTempos[] = {60, 97, 137, 200};
constexpr int kEventsPerSecond = 100;

double cpu_Seconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// A piece of `seconds` at the tempo: chords, runs and rests mixed, about
// kEventsPerSecond events a second.
std::vector<tes::MidiEvent> make_Piece(double seconds, int tempo, std::mt19937& random) {
  const double ticksTotal = seconds * tempo / 60.0 * 65536.0;
  const int count = std::max(2, static_cast<int>(seconds * kEventsPerSecond));
  std::vector<double> gaps;
  for (int k = 1; k < count; ++k) {
    const int kind = static_cast<int>(random() % 4);
    gaps.push_back(kind == 0 ? 0.0 : kind == 1 ? 0.5 : kind == 2 ? 1.5 : 2.0);
  }
  double sum = 0;
  for (double g : gaps) sum += g;
  std::vector<tes::MidiEvent> events;
  double t = 0;
  for (int k = 0; k < count; ++k) {
    if (k > 0) t += gaps[k - 1] / sum * ticksTotal;
    tes::MidiEvent e{};
    tes::set_EventTime(e, static_cast<std::uint32_t>(t));
    e.channel = static_cast<std::uint8_t>(k % 4);
    e.note = static_cast<std::uint8_t>(48 + random() % 36);
    e.velocity = static_cast<std::uint8_t>(k % 2 ? 0 : 90);
    events.push_back(e);
  }
  return events;
}

void BM_PlaybackTiming(benchmark::State& state) {
  double seconds = static_cast<double>(state.range(0));
  if (const char* env = std::getenv("TES_PLAYBACK_BENCH_SECONDS"); env && std::atof(env) > 0) seconds = std::atof(env);
  const double perTempo = seconds / std::size(kTempos);

  std::vector<tes::MidiEvent> block(tes::kMaxEvents);
  tes::eventList = block.data();
  tes::midiState = tes::MidiState{};
  tes::fireState = tes::FireState{};
  if (!tes::open_MidiOutputAs("offline")) {
    state.SkipWithError("offline MIDI device did not open");
    return;
  }
  std::mt19937 random(12345);
  std::vector<double> offsets;  // send time - ideal time, ms
  double lastDrift = 0;
  double cpuUsed = 0;
  double played = 0;
  std::size_t events = 0;

  for (auto _ : state) {
    for (int tempo : kTempos) {
      const std::vector<tes::MidiEvent> piece = make_Piece(perTempo, tempo, random);
      std::copy(piece.begin(), piece.end(), block.begin());
      tes::eventListBytes = static_cast<std::uint32_t>(piece.size() * sizeof(tes::MidiEvent));
      tes::setTempo(tempo);
      plat::midi_ClearRecord();

      const std::uint32_t start = plat::clock_Ms();
      const double cpu0 = cpu_Seconds();
      tes::playEventList(tes::eventList);
      cpuUsed += cpu_Seconds() - cpu0;
      played += (plat::clock_Ms() - start) / 1000.0;

      const auto record = plat::midi_Record();
      const double msPerTick = tes::ms_PerTick(tempo);
      const std::uint32_t first = tes::event_Time(piece.front());
      for (std::size_t k = 0; k < piece.size() && k < record.size(); ++k) {
        const double ideal = start + (tes::event_Time(piece[k]) - first) * msPerTick;
        const double offset = static_cast<double>(record[k].timeMs) - ideal;
        offsets.push_back(offset);
        lastDrift = offset;
      }
      events += piece.size();
    }
  }
  tes::close_MidiOutput();
  tes::eventList = nullptr;
  tes::eventListBytes = 0;

  std::vector<double> sizes;
  for (double o : offsets) sizes.push_back(std::fabs(o));
  std::sort(sizes.begin(), sizes.end());
  const double p99 = sizes.empty() ? 0 : sizes[std::min(sizes.size() - 1, static_cast<std::size_t>(sizes.size() * 0.99))];
  state.counters["events"] = static_cast<double>(events);
  state.counters["max_offset_ms"] = sizes.empty() ? 0 : sizes.back();
  state.counters["p99_offset_ms"] = p99;
  state.counters["end_drift_ms"] = lastDrift;
  state.counters["cpu_ms_per_s"] = played > 0 ? cpuUsed * 1000.0 / played : 0;
}

BENCHMARK(BM_PlaybackTiming)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
