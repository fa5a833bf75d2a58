// The playback scheduler: one thread that sends timed MIDI messages at their
// deadlines on the monotonic clock (absolute sleeps, a short spin at the
// end, real-time priority where the system grants it). It touches nothing
// but the MIDI device; the caller keeps the windows and the program state.
//
// Under the fake clock no thread runs: playback_RunDue sends what is due on
// the calling thread, so tests never race real time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct ScheduledMidi {
  std::int64_t offsetNs;  // when it should sound, after the playback's start
  std::uint32_t message;
};

// Makes the thread (and asks for its priority) if that was not done yet;
// nothing on the fake clock.
void playback_Prepare();
// Starts sending the messages (in time order) with midi_SendAt, each when
// its deadline (start + offset) minus midi_LeadNs() comes. The thread takes
// the start when it takes the list, `leadInNs` plus the device's lead ahead,
// so that a caller delayed after handing over makes nothing late; the start
// (on clock_Ns()) is returned. A playback still running is stopped first.
std::int64_t playback_Start(std::vector<ScheduledMidi> messages, std::int64_t leadInNs);
// Under the fake clock: sends the messages due by clock_Ns(). Does nothing
// on the real clock, where the thread sends them.
void playback_RunDue();
// When the next message not yet sent goes to the device (its deadline minus
// the device's lead); INT64_MAX when none is left.
std::int64_t playback_NextSendNs();
// Every message was sent, or the playback was stopped.
bool playback_Finished();
// Blocks until playback_Finished().
void playback_Wait();
// Ends the playback at once: when it returns nothing more is sent.
void playback_Stop();
// How many messages of the current playback reached the device.
std::size_t playback_SentCount();

// Why the thread runs without real-time priority; empty when it has it (or
// before the first playback on the real clock).
std::string playback_PriorityNote();

// Told of every scheduled send, on the sending thread, just before the
// device gets it: the message, its deadline and clock_Ns() at that moment.
using SendObserver = void (*)(std::uint32_t message, std::int64_t deadlineNs, std::int64_t sentNs);
void set_SendObserver(SendObserver observer);

}  // namespace plat
