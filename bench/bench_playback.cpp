// Real-time playback timing: a piece with chords, runs and long rests played
// at two tempos into the offline device on the real clock, once on an idle
// machine and once with 8 busy threads of this program on the same cores.
// Every send is stamped in nanoseconds by the scheduler's observer and
// compared with the ideal time worked out here from the piece itself.
//
// The run ends with one line per condition:
//   playback idle: events=N max_us=X p99_us=Y drift_us=Z cpu_pct=W
//   playback loaded: events=N max_us=X p99_us=Y drift_us=Z cpu_pct=W
// error = |send time - ideal time|; drift = mean signed error of the last
// tenth of the events minus that of the first tenth; cpu_pct = CPU time of
// the playback (the main thread's and the scheduler thread's) / wall time.
//
// The default run plays 20 s of music per condition;
// TES_PLAYBACK_BENCH_SECONDS=N plays N seconds instead.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/fire_state.h"
#include "midi/event_list.h"
#include "midi/midi_output.h"
#include "playback_jack.h"
#include "platform/midi_device.h"
#include "platform/playback_thread.h"
#include "platform/system.h"

namespace {

constexpr int kTempos[] = {60, 137};
constexpr int kEventsPerSecond = 100;
constexpr int kBusyThreads = 8;
constexpr int kCores = 2;  // the playback and the load share these

// The summary lines come after Google Benchmark's table: printed when the
// program ends.
struct Summary {
  std::vector<std::string> lines;
  ~Summary() {
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
};
Summary summary;

struct Stamp {
  std::int64_t deadlineNs;
  std::int64_t sentNs;
};
// Filled by the scheduler thread: no allocation there.
std::vector<Stamp> stamps(tes::kMaxEvents * 2);
std::atomic<std::size_t> stampCount{0};
// The scheduler thread's CPU time at the first and the last send.
double schedulerCpuFirst = 0;
double schedulerCpuLast = 0;

double thread_CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void stamp_Send(std::uint32_t, std::int64_t deadlineNs, std::int64_t sentNs) {
  const std::size_t k = stampCount.load(std::memory_order_relaxed);
  if (k >= stamps.size()) return;
  stamps[k] = {deadlineNs, sentNs};
  schedulerCpuLast = thread_CpuSeconds();
  if (k == 0) schedulerCpuFirst = schedulerCpuLast;
  stampCount.store(k + 1, std::memory_order_release);
}

// Keeps the whole program (and the scheduler thread, made later) on the
// last kCores cores it may use, so that the load competes with it. The last
// ones, because the first usually handle the device interrupts.
void pin_ToFewCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return;
  cpu_set_t few;
  CPU_ZERO(&few);
  int taken = 0;
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && taken < kCores; --cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &few);
      ++taken;
    }
  sched_setaffinity(0, sizeof(few), &few);
}

// A piece of `seconds` at the tempo: chords, runs and a few rests of three
// seconds, about kEventsPerSecond events a second.
std::vector<tes::MidiEvent> make_Piece(double seconds, int tempo, std::mt19937& random) {
  const double ticksPerSecond = tempo / 60.0 * 65536.0;
  const int count = std::max(2, static_cast<int>(seconds * kEventsPerSecond));
  constexpr double kRestSeconds = 3.0;
  const int rests = std::max(1, static_cast<int>(seconds / 10));
  const double busySeconds = std::max(0.5, seconds - rests * kRestSeconds);
  std::vector<double> gaps;  // in relative units
  for (int k = 1; k < count; ++k) {
    const int kind = static_cast<int>(random() % 4);
    gaps.push_back(kind == 0 ? 0.0 : kind == 1 ? 0.5 : kind == 2 ? 1.5 : 2.0);
  }
  double sum = 0;
  for (double g : gaps) sum += g;
  std::vector<tes::MidiEvent> events;
  double t = 0;
  for (int k = 0; k < count; ++k) {
    if (k > 0) t += gaps[k - 1] / sum * busySeconds * ticksPerSecond;
    if (k > 0 && k % (count / (rests + 1)) == 0) t += kRestSeconds * ticksPerSecond;
    tes::MidiEvent e{};
    tes::set_EventTime(e, static_cast<std::uint32_t>(t));
    e.channel = static_cast<std::uint8_t>(k % 4);
    e.note = static_cast<std::uint8_t>(48 + random() % 36);
    e.velocity = static_cast<std::uint8_t>(k % 2 ? 0 : 90);
    events.push_back(e);
  }
  return events;
}

struct Measured {
  std::vector<double> errorsUs;  // signed: send time - ideal time
  double cpuSeconds = 0;
  double wallSeconds = 0;
};

// Plays one piece; its sends' errors go into `out`.
void play_Piece(const std::vector<tes::MidiEvent>& piece, int tempo, Measured& out) {
  std::copy(piece.begin(), piece.end(), tes::eventList);
  tes::eventListBytes = static_cast<std::uint32_t>(piece.size() * sizeof(tes::MidiEvent));
  tes::setTempo(tempo);
  plat::midi_ClearRecord();
  stampCount = 0;

  const std::int64_t wall0 = plat::clock_Ns();
  const double cpu0 = thread_CpuSeconds();
  tes::playEventList(tes::eventList);
  out.cpuSeconds += thread_CpuSeconds() - cpu0;
  out.wallSeconds += static_cast<double>(plat::clock_Ns() - wall0) / 1e9;
  if (stampCount.load(std::memory_order_acquire) > 0) out.cpuSeconds += schedulerCpuLast - schedulerCpuFirst;

  // The ideal times come from the piece, counted from the first send's
  // deadline (the playback's start).
  const std::size_t n = std::min<std::size_t>(stampCount.load(std::memory_order_acquire), piece.size());
  if (n == 0) return;
  const double nsPerTick = 60e9 / (tempo * 65536.0);
  const double start = static_cast<double>(stamps[0].deadlineNs);
  const std::uint32_t first = tes::event_Time(piece.front());
  for (std::size_t k = 0; k < n; ++k) {
    const double ideal = start + (tes::event_Time(piece[k]) - first) * nsPerTick;
    out.errorsUs.push_back((static_cast<double>(stamps[k].sentNs) - ideal) / 1000.0);
  }
}

std::string summary_Line(const char* condition, const Measured& m) {
  std::vector<double> sizes;
  for (double e : m.errorsUs) sizes.push_back(std::fabs(e));
  std::sort(sizes.begin(), sizes.end());
  const std::size_t n = sizes.size();
  const double maxUs = n ? sizes.back() : 0;
  const double p99Us = n ? sizes[std::min(n - 1, static_cast<std::size_t>(std::ceil(n * 0.99)) - 1)] : 0;
  const std::size_t tenth = std::max<std::size_t>(1, n / 10);
  double head = 0, tail = 0;
  for (std::size_t k = 0; k < tenth && k < n; ++k) {
    head += m.errorsUs[k];
    tail += m.errorsUs[n - 1 - k];
  }
  const double driftUs = n ? std::fabs(tail - head) / static_cast<double>(tenth) : 0;
  const double cpuPct = m.wallSeconds > 0 ? m.cpuSeconds * 100.0 / m.wallSeconds : 0;
  char line[256];
  std::snprintf(line, sizeof line, "playback %s: events=%zu max_us=%.1f p99_us=%.1f drift_us=%.1f cpu_pct=%.2f",
                condition, n, maxUs, p99Us, driftUs, cpuPct);
  return line;
}

// Threads that only burn CPU until told to stop.
struct Load {
  std::atomic<bool> run{true};
  std::vector<std::thread> threads;

  explicit Load(int count) {
    for (int k = 0; k < count; ++k)
      threads.emplace_back([this] {
        volatile std::uint64_t x = 1;
        while (run.load(std::memory_order_relaxed))
          for (int i = 0; i < 10000; ++i) x = x * 6364136223846793005ull + 1;
      });
  }
  ~Load() {
    run = false;
    for (std::thread& t : threads) t.join();
  }
};

void run_Condition(benchmark::State& state, const char* condition, int busyThreads) {
  double seconds = 20.0;
  if (const char* env = std::getenv("TES_PLAYBACK_BENCH_SECONDS"); env && std::atof(env) > 0) seconds = std::atof(env);

  std::vector<tes::MidiEvent> block(tes::kMaxEvents);
  tes::eventList = block.data();
  tes::midiState = tes::MidiState{};
  tes::fireState = tes::FireState{};
  if (!tes::open_MidiOutputAs("offline")) {
    state.SkipWithError("offline MIDI device did not open");
    return;
  }
  pin_ToFewCores();
  plat::set_SendObserver(stamp_Send);
  std::mt19937 random(12345);
  Measured measured;
  for (auto _ : state) {
    const Load load(busyThreads);
    for (int tempo : kTempos) play_Piece(make_Piece(seconds / std::size(kTempos), tempo, random), tempo, measured);
  }
  plat::set_SendObserver(nullptr);
  tes::close_MidiOutput();
  tes::eventList = nullptr;
  tes::eventListBytes = 0;

  summary.lines.push_back(summary_Line(condition, measured));
  const std::string note = plat::playback_PriorityNote();
  state.SetLabel(note.empty() ? "real-time priority" : note);
  state.counters["events"] = static_cast<double>(measured.errorsUs.size());
}

void BM_PlaybackIdle(benchmark::State& state) { run_Condition(state, "idle", 0); }
void BM_PlaybackLoaded(benchmark::State& state) { run_Condition(state, "loaded", kBusyThreads); }

// The same length of music measured where it arrives, on a JACK server of
// its own; skipped without jackd.
void BM_PlaybackJack(benchmark::State& state) {
  double seconds = 20.0;
  if (const char* env = std::getenv("TES_PLAYBACK_BENCH_SECONDS"); env && std::atof(env) > 0) seconds = std::atof(env);
  std::string line;
  for (auto _ : state) line = tesbench::playback_JackLine(seconds);
  if (line.empty()) {
    state.SkipWithError("no JACK server could be started");
    return;
  }
  summary.lines.push_back(line);
}

BENCHMARK(BM_PlaybackIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PlaybackLoaded)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PlaybackJack)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
