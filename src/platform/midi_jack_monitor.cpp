// The JACK MIDI monitor: arrivals are written by the process callback into a
// preallocated table and published by a count.
#include "platform/midi_jack_monitor.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/log.h"
#include "platform/system.h"

namespace plat {

namespace {

// Records the MIDI messages reaching a JACK input so that other threads can read them while it
// runs. record_Cycle alone writes: it fills table entries beyond `count`, then publishes them with
// a release store. Readers load `count` with acquire and look only below it, where entries are
// complete and no longer change. Closing stops the callback before the table is freed.
struct Monitor {
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;
  // Measured before activation and constant afterwards, so the callback reads it without
  // synchronization.
  std::int64_t jackMinusMonoUs = 0;
  // Full size from the start: growing would allocate in the callback and move entries under a
  // reader.
  std::vector<MidiArrival> table = std::vector<MidiArrival>(kMonitorLimit);
  std::atomic<std::size_t> count{0};
};
std::unique_ptr<Monitor> monitor;

// One reading, off by at most about half the time between the two monotonic reads.
std::int64_t jack_MinusMono() {
  const std::int64_t before = clock_Ns() / 1000;
  const auto jack = static_cast<std::int64_t>(jack_get_time());
  const std::int64_t after = clock_Ns() / 1000;
  return jack - (before + after) / 2;
}

int record_Cycle(jack_nframes_t frames, void* arg) {
  Monitor& m = *static_cast<Monitor*>(arg);
  void* buffer = jack_port_get_buffer(m.port, frames);
  jack_nframes_t cycleFrame = 0;
  jack_time_t cycleUs = 0;
  jack_time_t nextUs = 0;
  float periodUs = 0;
  // Without cycle times span becomes 0: the cycle's events share one time but keep their own
  // frames.
  if (jack_get_cycle_times(m.client, &cycleFrame, &cycleUs, &nextUs, &periodUs) != 0 || frames == 0) {
    cycleFrame = jack_last_frame_time(m.client);
    cycleUs = jack_get_time();
    nextUs = cycleUs;
  }
  const auto span = static_cast<double>(nextUs - cycleUs);
  // Relaxed is enough, as no other thread writes the count.
  std::size_t n = m.count.load(std::memory_order_relaxed);
  const jack_nframes_t events = jack_midi_get_event_count(buffer);
  for (jack_nframes_t k = 0; k < events && n < m.table.size(); ++k) {
    jack_midi_event_t e;
    if (jack_midi_event_get(&e, buffer, k) != 0) continue;
    MidiArrival& a = m.table[n++];
    a.frame = static_cast<std::int64_t>(cycleFrame) + e.time;
    // Interpolated within the cycle: frame 128 of 256, in a cycle starting at 1,000,000 us and
    // lasting 5333, is 1,002,666.5 us. With an offset of 300,000 that makes 702,666,500 ns.
    const double us = static_cast<double>(cycleUs) + span * e.time / frames;
    a.timeNs = static_cast<std::int64_t>((us - static_cast<double>(m.jackMinusMonoUs)) * 1000.0);
    a.message = 0;
    // First byte lowest: 90 3C 40 becomes 0x403C90. Bytes past the third are dropped.
    for (std::size_t b = 0; b < e.size && b < 3; ++b) a.message |= static_cast<std::uint32_t>(e.buffer[b]) << (8 * b);
  }
  m.count.store(n, std::memory_order_release);
  return 0;
}

}  // namespace

// An earlier monitor is closed first, with its arrivals. The exact name is demanded, so a name in
// use fails instead of being changed.
bool jackMonitor_Open(const std::string& clientName, std::string& error) {
  jackMonitor_Close();
  log_CaptureLibraries();
  auto m = std::make_unique<Monitor>();
  jack_status_t status{};
  m->client = jack_client_open(clientName.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName),
                               &status);
  if (!m->client) {
    error = "no JACK client (status " + std::to_string(static_cast<int>(status)) + ")";
    return false;
  }
  m->port = jack_port_register(m->client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  m->jackMinusMonoUs = jack_MinusMono();
  jack_set_process_callback(m->client, record_Cycle, m.get());
  // A missing port stops the test before activation, so the callback never runs without one.
  if (!m->port || jack_activate(m->client) != 0) {
    error = "the monitor's port could not be made";
    jack_client_close(m->client);
    return false;
  }
  monitor = std::move(m);
  return true;
}

void jackMonitor_Close() {
  if (!monitor) return;
  jack_deactivate(monitor->client);
  jack_client_close(monitor->client);
  monitor.reset();
}

std::string jackMonitor_PortName() { return monitor ? jack_port_name(monitor->port) : std::string(); }

// JACK takes the source first, then the destination. False without a monitor, and also when the
// two are already connected.
bool jackMonitor_Connect(const std::string& outputPort) {
  return monitor && jack_connect(monitor->client, outputPort.c_str(), jack_port_name(monitor->port)) == 0;
}

// A copy; messages arriving meanwhile are left for the next call.
std::vector<MidiArrival> jackMonitor_Arrivals() {
  if (!monitor) return {};
  const std::size_t n = monitor->count.load(std::memory_order_acquire);
  return {monitor->table.begin(), monitor->table.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Looks every 2 ms. A count above kMonitorLimit can't be reached and runs into the timeout;
// without a monitor the answer is false at once.
bool jackMonitor_WaitFor(std::size_t count, int timeoutMs) {
  const std::int64_t end = clock_Ns() + static_cast<std::int64_t>(timeoutMs) * 1'000'000;
  while (monitor && monitor->count.load(std::memory_order_acquire) < count) {
    if (clock_Ns() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return monitor != nullptr;
}

int jackMonitor_SampleRate() { return monitor ? static_cast<int>(jack_get_sample_rate(monitor->client)) : 0; }

// The frames of one process cycle, 0 without a monitor.
int jackMonitor_PeriodFrames() { return monitor ? static_cast<int>(jack_get_buffer_size(monitor->client)) : 0; }

}  // namespace plat
