// MIDI ports through a JACK client of our own: one output port, written in
// the process callback with each message at the frame of its deadline.
//
// The playback thread and the main thread hand messages over through a
// TimedQueue; the process callback never waits. Messages later than their
// cycle go at frame 0 of the next one.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/midi_backends.h"
#include "platform/midi_timed_queue.h"
#include "platform/system.h"

namespace plat::midi_detail {

namespace {

// Delivers short MIDI messages to JACK at the time they are due. jack_Open builds a complete
// JackOut and only then publishes it in `out`; jack_Send turns a deadline on the monotonic clock
// into JACK microseconds and queues it; write_Cycle, on JACK's thread, turns the due time into a
// frame of its cycle. jack_Close stops that callback before the queue it reads is freed. The port
// and rate queries borrow the open client while its server lives, else they open a probe client
// for the one question.
constexpr const char* kClientName = "Tessarand";
constexpr const char* kPortName = "Tessarand";
// Added to one period by jack_LeadNs, so that a message is queued before the cycle holding its
// frame begins.
constexpr std::int64_t kLeadMarginNs = 2'000'000;
// How often the JACK clock's offset to the monotonic clock is measured again.
constexpr std::int64_t kClockCheckNs = 1'000'000'000;

// Both JACK callbacks keep a raw pointer to this object, so it must stay at one address and
// outlive the client: close_Out comes before its deletion.
struct JackOut {
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;
  // Set on a JACK thread; from then on jack_Send drops messages and the queries no longer use this
  // client.
  std::atomic<bool> serverGone{false};
  // Added to monotonic microseconds, this gives JACK time.
  std::atomic<std::int64_t> jackMinusMonoUs{0};
  std::atomic<std::int64_t> clockCheckedNs{0};
  TimedQueue queue;  // due times in microseconds of the JACK clock
};

std::unique_ptr<JackOut> out;

// Whole microseconds, the unit jack_get_time() counts in.
std::int64_t mono_Us() { return clock_Ns() / 1000; }

// jack_get_time() reads JACK's own clock, which need not be the monotonic
// one (with jackd2 here they lie a third of a second apart): the offset is
// measured, with the tightest of a few sandwiched reads.
std::int64_t measure_JackMinusMono() {
  std::int64_t best = 0;
  std::int64_t bestSpread = -1;
  for (int k = 0; k < 5; ++k) {
    const std::int64_t before = mono_Us();
    const auto jack = static_cast<std::int64_t>(jack_get_time());
    const std::int64_t after = mono_Us();
    // The midpoint is wrong by at most about half the spread, so the narrowest reading wins; -1
    // lets the first one in. With before 1000, after 1004 and JACK at 301002, the offset is 301002
    // - 1002 = 300000.
    if (bestSpread < 0 || after - before < bestSpread) {
      bestSpread = after - before;
      best = jack - (before + after) / 2;
    }
  }
  return best;
}

int write_Cycle(jack_nframes_t frames, void* arg) {
  JackOut& j = *static_cast<JackOut*>(arg);
  void* buffer = jack_port_get_buffer(j.port, frames);
  jack_midi_clear_buffer(buffer);
  // No frame exists to write at, and the unsigned frames - 1 below would wrap; the queue waits for
  // the next cycle.
  if (frames == 0) return 0;
  TimedQueue& q = j.queue;
  q.take();

  jack_nframes_t cycleFrame = 0;
  jack_time_t cycleUs = 0;
  jack_time_t nextUs = 0;
  float periodUs = 0;
  const bool timed = jack_get_cycle_times(j.client, &cycleFrame, &cycleUs, &nextUs, &periodUs) == 0 && nextUs > cycleUs;
  // Without usable times the cycle counts as one microsecond long, starting now: whatever is
  // already due goes out at frame 0, the rest waits, and span is never zero.
  if (!timed) {
    cycleUs = jack_get_time();
    nextUs = cycleUs + 1;
  }
  const auto start = static_cast<std::int64_t>(cycleUs);
  const auto span = static_cast<std::int64_t>(nextUs - cycleUs);

  std::size_t written = 0;
  jack_nframes_t lastOffset = 0;
  for (; written < q.pending_Count(); ++written) {
    const TimedBytes& e = q.pending(written);
    if (e.due >= start + span) break;  // a later cycle's
    jack_nframes_t offset = 0;
    // Scaled to the nearest frame. With 256 frames in 5333 us, a message due 1000 us in lands on
    // frame 48; one due at 5330 us rounds to 256 and is clamped to 255 below. Overdue ones keep
    // offset 0.
    if (timed && e.due > start)
      offset = static_cast<jack_nframes_t>(((e.due - start) * static_cast<std::int64_t>(frames) + span / 2) / span);
    // JACK takes events only in time order and inside the cycle, so an offset never falls below
    // the one before.
    offset = std::clamp(offset, lastOffset, frames - 1);
    const unsigned char bytes[3] = {static_cast<unsigned char>(e.message & 0xFF),
                                    static_cast<unsigned char>((e.message >> 8) & 0xFF),
                                    static_cast<unsigned char>((e.message >> 16) & 0xFF)};
    // A full buffer keeps the rest for the next cycle, at its frame 0.
    if (jack_midi_event_write(buffer, offset, bytes, e.length) != 0) break;
    lastOffset = offset;
  }
  // Only what was written leaves the queue.
  q.consume(written);
  return 0;
}

void server_Gone(void* arg) { static_cast<JackOut*>(arg)->serverGone.store(true); }

// The caller owns the returned client; null means failure, explained in `why` unless that is null.
// JACK may alter a name already in use, so later code asks JACK for the names it really gave.
jack_client_t* open_Client(const char* name, std::string* why) {
  log_CaptureLibraries();
  jack_status_t status{};
  // Never start a server: a running one is used, or none.
  jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
  if (!client && why) {
    if (status & JackServerFailed)
      *why = "no JACK server is running (Tessarand never starts one)";
    else
      *why = "the JACK server refused a client (status " + std::to_string(static_cast<int>(status)) + ")";
  }
  return client;
}

// The colon ends the client name, so "Tessarand" does not claim the ports of "Tessarand-probe".
bool owned_By(const std::string& portName, jack_client_t* client) {
  const std::string prefix = std::string(jack_get_client_name(client)) + ":";
  return portName.rfind(prefix, 0) == 0;
}

std::vector<std::string> midi_Inputs(jack_client_t* client) {
  std::vector<std::string> names;
  const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
  if (!ports) return names;
  for (const char** p = ports; *p; ++p)
    if (!owned_By(*p, client)) names.emplace_back(*p);
  // The names were copied above; the array is JACK's and must go back through jack_free.
  jack_free(ports);
  return names;
}

// Once this returns, the callbacks no longer run and the JackOut may be deleted. A second call
// does nothing.
void close_Out(JackOut& j) {
  if (!j.client) return;
  jack_deactivate(j.client);
  jack_client_close(j.client);
  j.client = nullptr;
}

}  // namespace

bool jack_ServerRunning() {
  jack_client_t* client = open_Client("Tessarand-probe", nullptr);
  if (!client) return false;
  jack_client_close(client);
  return true;
}

// 0 when no server can be reached.
int jack_SampleRate() {
  if (out && out->client && !out->serverGone.load()) return static_cast<int>(jack_get_sample_rate(out->client));
  jack_client_t* client = open_Client("Tessarand-probe", nullptr);
  if (!client) return 0;
  const int rate = static_cast<int>(jack_get_sample_rate(client));
  jack_client_close(client);
  return rate;
}

std::vector<std::string> jack_MidiInputPorts() {
  if (out && out->client && !out->serverGone.load()) return midi_Inputs(out->client);
  jack_client_t* client = open_Client("Tessarand-probe", nullptr);
  if (!client) return {};
  std::vector<std::string> names = midi_Inputs(client);
  jack_client_close(client);
  return names;
}

// The previous output is closed first, so a failure leaves none open. `deviceName` is set only on
// success.
bool jack_Open(const MidiOutputChoice& choice, std::string& deviceName) {
  jack_Close();
  auto j = std::make_unique<JackOut>();
  std::string why;
  j->client = open_Client(kClientName, &why);
  if (!j->client) {
    set_Error("JACK MIDI: " + why);
    return false;
  }
  j->port = jack_port_register(j->client, kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (!j->port) {
    set_Error("JACK MIDI: the output port could not be made");
    close_Out(*j);
    return false;
  }
  // Callbacks must be in place before activation. The pointer stays valid when `j` moves into
  // `out`, since the object itself does not move.
  jack_set_process_callback(j->client, write_Cycle, j.get());
  jack_on_shutdown(j->client, server_Gone, j.get());
  j->jackMinusMonoUs.store(measure_JackMinusMono());
  j->clockCheckedNs.store(clock_Ns());
  if (jack_activate(j->client) != 0) {
    set_Error("JACK MIDI: the client could not be activated");
    close_Out(*j);
    return false;
  }
  const std::string ours = jack_port_name(j->port);
  if (choice.kind == MidiOutputChoice::Virtual) {
    deviceName = "virtual JACK port " + ours;
  } else {
    std::string target;
    // The first input whose name contains the wanted text is taken, case mattering: "synth" finds
    // "fluidsynth:midi". JACK connects ports of active clients only, hence after jack_activate.
    for (const std::string& name : midi_Inputs(j->client))
      if (name.find(choice.portName) != std::string::npos) {
        target = name;
        break;
      }
    if (target.empty() || jack_connect(j->client, ours.c_str(), target.c_str()) != 0) {
      set_Error(target.empty() ? "no JACK MIDI input whose name contains \"" + choice.portName + "\""
                               : "JACK MIDI: " + ours + " could not be connected to " + target);
      close_Out(*j);
      return false;
    }
    deviceName = "JACK port " + target;
  }
  log_Line("jack", "MIDI output " + ours + " open, clock offset " + std::to_string(j->jackMinusMonoUs.load()) + " us");
  out = std::move(j);
  return true;
}

// A deadline of 0 means at once: due stays 0, which lies before any cycle's start and so gets its
// first free frame.
void jack_Send(std::uint32_t message, int length, std::int64_t deadlineNs) {
  if (!out || out->serverGone.load(std::memory_order_relaxed)) return;
  JackOut& j = *out;
  std::int64_t due = 0;
  if (deadlineNs != 0) {
    const std::int64_t now = clock_Ns();
    // Measured again here, on the sender's thread, so that the process callback is spared the
    // repeated clock reads.
    if (now - j.clockCheckedNs.load(std::memory_order_relaxed) > kClockCheckNs) {
      j.clockCheckedNs.store(now, std::memory_order_relaxed);
      j.jackMinusMonoUs.store(measure_JackMinusMono(), std::memory_order_relaxed);
    }
    // At least 1, to keep a timed message apart from due 0. A deadline of 5,000,000,000 ns with an
    // offset of -300,000 us is due at 4,700,000.
    due = std::max<std::int64_t>(1, deadlineNs / 1000 + j.jackMinusMonoUs.load(std::memory_order_relaxed));
  }
  j.queue.push(message, length, due);
}

void jack_DropPending() {
  if (out) out->queue.drop_Timed();
}

// One period plus the margin: 256 frames at 48000 Hz give 5,333,333 + 2,000,000 ns. 0 when no
// output is open.
std::int64_t jack_LeadNs() {
  if (!out || !out->client) return 0;
  const std::int64_t rate = jack_get_sample_rate(out->client);
  const std::int64_t frames = jack_get_buffer_size(out->client);
  return (rate > 0 ? frames * 1'000'000'000 / rate : 0) + kLeadMarginNs;
}

void jack_Close() {
  if (!out) return;
  // Read before the reset, which deletes the queue and its count.
  const std::uint64_t lost = out->queue.lost();
  if (lost > 0) log_Line("jack", std::to_string(lost) + " MIDI messages did not fit the queue");
  close_Out(*out);
  out.reset();
}

}  // namespace plat::midi_detail
