// The event list, the scratch buffer, mixing and real-time playback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/midi_output.h"
#include "platform/midi_device.h"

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
// Renders the event list (eventList, eventListBytes) through the embedded
// synthesizer into a WAV file that appears complete or not at all; see
// plat::midi_RenderWav.
bool render_EventListWav(const std::string& path, double* seconds = nullptr);

}  // namespace tes
