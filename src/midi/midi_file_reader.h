// Reading Standard MIDI Files into the event list.
#pragma once

#include <cstdint>
#include <span>

namespace tes {

// Chan Output 0 keeps each message's channel; 1..16 puts everything on
// channel 0..15.
constexpr int kChanOutputAsIs = 0;

// Adds the notes and controller changes of the file to the event list
// (eventList, eventListBytes) and sends its program changes. -1 when the
// file cannot be opened, else 0; playPending is set when every track was
// read.
int readMidiFile(int chanOutput, const char* fileName);

enum class TrackEnd { Complete, Cut };

struct TrackResult {
  TrackEnd end = TrackEnd::Complete;  // Cut: the data ends inside a message
  std::uint32_t events = 0;           // events produced
  bool listFull = false;              // the event list could not take them all
  bool pastLastBeat = false;          // the track went on past beat 65535, which was left out
};

// Converts one track's bytes at `division` ticks per beat (1..32767). The
// events are merged into the event list through the scratch buffer, a
// buffer-full at a time.
TrackResult convertTrack(int chanOutput, std::span<const std::uint8_t> track, int division);

}  // namespace tes
