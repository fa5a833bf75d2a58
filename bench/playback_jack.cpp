#include "playback_jack.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "platform/playback_thread.h"
#include "platform/midi_device.h"
#include "platform/midi_jack_monitor.h"
#include "platform/system.h"

namespace tesbench {

namespace {

constexpr int kTempos[] = {60, 97, 137, 200};
constexpr int kEventsPerSecond = 100;

struct TimedMessage {
  double offsetNs;  // from the start of the piece
  std::uint32_t message;
};

// About kEventsPerSecond messages a second at each tempo in turn: chords,
// runs and rests mixed, notes on four channels.
std::vector<TimedMessage> make_Piece(double seconds) {
  std::mt19937 random(12345);
  std::vector<TimedMessage> piece;
  double start = 0;
  const double perTempo = seconds / std::size(kTempos);
  for (int tempo : kTempos) {
    const int count = std::max(2, static_cast<int>(perTempo * kEventsPerSecond));
    std::vector<double> gaps;
    double sum = 0;
    for (int k = 1; k < count; ++k) {
      const int kind = static_cast<int>(random() % 4);
      gaps.push_back(kind == 0 ? 0.0 : kind == 1 ? 0.5 : kind == 2 ? 1.5 : 2.0);
      sum += gaps.back();
    }
    // Whole beats at this tempo, as the event list's times would give.
    const double nsPerBeat = 60e9 / tempo;
    const double beats = std::floor(perTempo * 1e9 / nsPerBeat);
    double t = 0;
    for (int k = 0; k < count; ++k) {
      if (k > 0) t += gaps[k - 1] / sum * beats * nsPerBeat;
      const auto note = static_cast<std::uint32_t>(48 + random() % 36);
      const std::uint32_t status = 0x90 | static_cast<std::uint32_t>(k % 4);
      piece.push_back({start + t, status | (note << 8) | (static_cast<std::uint32_t>(k % 2 ? 0 : 90) << 16)});
    }
    start += beats * nsPerBeat + nsPerBeat;
  }
  return piece;
}

// jackd of our own, stopped when the object goes.
struct Server {
  pid_t pid = -1;
  std::string name = "tes-bench-" + std::to_string(::getpid());
  bool start() {
    if (plat::find_OnPath("jackd").empty()) return false;
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    pid = ::fork();
    if (pid == 0) {
      if (std::freopen("/dev/null", "w", stdout) && std::freopen("/dev/null", "w", stderr)) {
      }
      ::execlp("jackd", "jackd", "-n", name.c_str(), "-d", "dummy", "-r", "48000", "-p", "256",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::string error;
    for (int tries = 0; tries < 150 && pid > 0; ++tries) {
      if (plat::jackMonitor_Open("bench-listener", error)) return true;
      if (::waitpid(pid, nullptr, WNOHANG) != 0) {
        pid = -1;
        break;
      }
      plat::sleep_Ms(100);
    }
    std::fprintf(stderr, "playback jack: the JACK server did not start (%s)\n", error.c_str());
    return false;
  }
  ~Server() {
    plat::jackMonitor_Close();
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    ::unsetenv("JACK_DEFAULT_SERVER");
  }
};

// Settings that send ports through JACK, whatever the machine's say.
struct JackSettings {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tes-bench-" + std::to_string(::getpid()));
  std::string before = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  bool hadBefore = std::getenv("XDG_CONFIG_HOME") != nullptr;
  JackSettings() {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "tessar.ini") << "[MIDI]\nPortApi=jack\n";
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  ~JackSettings() {
    if (hadBefore)
      ::setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// A new connection carries messages only from a later cycle on: probes
// (active sensing, which the piece never sends) go out until one arrives.
constexpr std::uint32_t kProbe = 0xFE;
bool wait_UntilConnected() {
  for (int tries = 0; tries < 200; ++tries) {
    plat::midi_SendShort(kProbe);
    if (plat::jackMonitor_WaitFor(1, 50)) return true;
  }
  return false;
}

double mean(const std::vector<double>& v, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t k = from; k < to; ++k) sum += v[k];
  return to > from ? sum / static_cast<double>(to - from) : 0;
}

}  // namespace

std::string playback_JackLine(double seconds) {
  JackSettings settings;
  Server server;
  if (!server.start()) return {};
  plat::MidiOutputChoice choice;
  choice.kind = plat::MidiOutputChoice::Virtual;
  if (!plat::midi_Open(choice) || !plat::jackMonitor_Connect("Tessarand:Tessarand") || !wait_UntilConnected()) {
    std::fprintf(stderr, "playback jack: %s\n", plat::midi_LastError().c_str());
    plat::midi_Close();
    return {};
  }
  const std::vector<TimedMessage> piece = make_Piece(seconds);
  // The program's own scheduler sends the piece, as a playback does.
  std::vector<plat::ScheduledMidi> scheduled;
  scheduled.reserve(piece.size());
  for (const TimedMessage& m : piece)
    scheduled.push_back({static_cast<std::int64_t>(std::llround(m.offsetNs)), m.message});
  plat::playback_Prepare();
  const std::int64_t start = plat::playback_Start(std::move(scheduled), 50'000'000);
  plat::playback_Wait();
  const std::string note = plat::playback_PriorityNote();
  if (!note.empty()) std::fprintf(stderr, "playback jack: %s\n", note.c_str());
  std::vector<std::int64_t> deadlines;
  deadlines.reserve(piece.size());
  for (const TimedMessage& m : piece) deadlines.push_back(start + static_cast<std::int64_t>(std::llround(m.offsetNs)));
  plat::sleep_Ms(200);
  std::vector<plat::MidiArrival> arrivals = plat::jackMonitor_Arrivals();
  std::erase_if(arrivals, [](const plat::MidiArrival& a) { return a.message == kProbe; });
  const int period = plat::jackMonitor_PeriodFrames();
  plat::midi_Close();

  // Each arrival against its own send: a message lost on the way (a cycle
  // the server dropped) must not shift the pairs after it.
  std::vector<double> errors;  // microseconds, arrival - deadline
  std::size_t next = 0;
  for (std::size_t k = 0; k < piece.size() && next < arrivals.size(); ++k) {
    std::size_t j = next;
    while (j < arrivals.size() && j < next + 8 && arrivals[j].message != piece[k].message) ++j;
    if (j == arrivals.size() || arrivals[j].message != piece[k].message) continue;
    errors.push_back((arrivals[j].timeNs - deadlines[k]) / 1000.0);
    next = j + 1;
  }
  const std::size_t n = errors.size();
  std::vector<double> sizes;
  for (double e : errors) sizes.push_back(std::fabs(e));
  std::sort(sizes.begin(), sizes.end());
  const double maxUs = sizes.empty() ? 0 : sizes.back();
  const double p99Us = sizes.empty() ? 0 : sizes[std::min(sizes.size() - 1, static_cast<std::size_t>(sizes.size() * 0.99))];
  // The offset at the end against the start, each the mean of a tenth.
  const std::size_t tenth = std::max<std::size_t>(1, errors.size() / 10);
  const double driftUs = errors.empty() ? 0 : mean(errors, errors.size() - tenth, errors.size()) - mean(errors, 0, tenth);
  if (n != piece.size())
    std::fprintf(stderr, "playback jack: %zu of %zu messages arrived\n", n, piece.size());

  char line[160];
  std::snprintf(line, sizeof line, "playback jack: events=%zu max_us=%.1f p99_us=%.1f drift_us=%.1f period_frames=%d", n,
                maxUs, p99Us, driftUs, period);
  return line;
}

}  // namespace tesbench
