// The event list, the scratch buffer, mixing and real-time playback.
#pragma once

#include <cstdint>

#include "midi/midi_output.h"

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

// Merges nb scratch events into the list of listBytes bytes; returns the new
// length in bytes.
std::uint32_t mixEvents(const MidiEvent* fresh, std::uint32_t freshBytes, MidiEvent* list, std::uint32_t listBytes);
int playEventList(MidiEvent* list);
int waitMs(std::int32_t ms);
int spinWaitMs(std::int32_t ms);

}  // namespace tes
