// The event list, the scratch buffer, mixing and real-time playback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/midi_output.h"
#include "platform/midi_device.h"
#include "platform/playback_thread.h"

namespace tes {

constexpr int kMaxEvents = 8192;
constexpr std::uint32_t kEventBlockBytes = 65536;

// Both 65536-byte global blocks, made by init_GlobalBlocks.
extern MidiEvent* eventList;
extern MidiEvent* scratchEvents;
extern std::uint32_t eventListBytes;  // length of the event list in bytes

// Playback flags shared with the shell and the firing engine.
extern std::int16_t playPending;
extern std::int16_t firePosted;
extern std::int16_t playing;
extern std::int16_t playLock;
extern std::int16_t fireRequest;

// Merges freshBytes of time-ordered events into the list of listBytes bytes
// (at equal times existing events first, except where the batch starts
// earlier); returns the new length in bytes. Either count is read as at most
// kMaxEvents events, and a result that would not fit keeps the earliest
// kMaxEvents. 0 after "no space in mix_waves".
std::uint32_t mixEvents(const MidiEvent* fresh, std::uint32_t freshBytes, MidiEvent* list, std::uint32_t listBytes);
// Plays the first eventListBytes bytes of the list in real time.
int playEventList(MidiEvent* list);
// Waits with message handling; 1 when the user interrupted.
int waitMs(std::int32_t ms);
// Waits without handling messages.
int spinWaitMs(std::int32_t ms);

// The short message playback sends for the event (data bytes masked to 7
// bits); 0 for an event on a channel outside 0..15, which is never sent.
std::uint32_t event_ShortMessage(const MidiEvent& e);
// Milliseconds per tick (1/65536 beat) at the tempo; a tempo below 1 counts
// as 1.
double ms_PerTick(int tempoBpm);
// What a playback of the list at the current tempo and beat limit sends,
// timed from its first event, without waiting: the events up to the one that
// crosses the limit, then (when it was crossed) all notes off.
std::vector<plat::TimedMidi> eventList_Messages(const MidiEvent* list, std::uint32_t bytes);
// One event a playback follows: when it is due after the start, what it
// sends, its number in the list (from 1) and its time in ticks.
struct PlannedEvent {
  std::int64_t offsetNs;
  std::uint32_t message;
  std::uint32_t number;
  std::uint32_t time;
};
// A whole playback worked out before it starts. `sends` holds what the
// scheduler sends, with deadlines counted from the start: the events and,
// with the MIDI clock, Start, 24 timing clocks a beat and Stop.
struct PlaybackPlan {
  std::vector<PlannedEvent> events;
  std::vector<plat::ScheduledMidi> sends;
  bool limitCrossed = false;  // the last event crossed the beat limit
};
// The playback of the list's first `bytes` bytes at the tempo and beat limit
// (0: none). Deadlines are exact to the nanosecond from the first event's
// time; events on channels outside 0..15 are left out.
PlaybackPlan plan_Playback(const MidiEvent* list, std::uint32_t bytes, int tempoBpm, int maxBeats, bool midiClock);
// Nanoseconds of `ticks` (1/65536 beat) at the tempo, rounded to the nearest.
std::int64_t ticks_Ns(std::uint32_t ticks, int tempoBpm);
// [MIDI] SendClock=1 with a port or the virtual port open.
bool midiClock_Wanted();
// Lets the offline device get the MIDI clock too, for tests.
void set_MidiClockOnOffline(bool on);
constexpr std::uint32_t kClockStart = 0xFA;
constexpr std::uint32_t kClockTick = 0xF8;
constexpr std::uint32_t kClockStop = 0xFC;
constexpr int kClocksPerBeat = 24;

// Renders the event list (eventList, eventListBytes) through the embedded
// synthesizer into a WAV file that appears complete or not at all; see
// plat::midi_RenderWav.
bool render_EventListWav(const std::string& path, double* seconds = nullptr);

}  // namespace tes
