// Turning bulks into timed note and controller events: one rhythmic step
// per element, up to four streams walked in parallel.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "midi/event_list.h"
#include "midi/midi_output.h"

namespace tes {

constexpr int kHandlingPerc = 0;
constexpr int kHandlingSlur = 1;
constexpr int kLoudnessControllerOnly = -1;

struct NoteParams {
  int loudness = 0;       // 1..127 scales velocities; 0 counts as 64; -1 = controller-only
  int channel = 0;        // 0..15
  int beatValue = 0;      // step of 65536 / 2^beatValue ticks
  int durationStart = 0;  // percent of the step where the note starts
  int durationEnd = 0;    // percent of the step where it ends
  int handling = kHandlingPerc;
  int controller = 0;     // controller table index of the controller stream
};

// The four inputs: note, velocity, controller, phase. An input that is not
// connected is a span without data (data() == nullptr); a connected but
// empty one has data and size 0.
using NoteStreams = std::array<std::span<const std::uint8_t>, 4>;

// Writes the run's events from the start of `out` (room for `capacity`
// events) and returns the bytes written. Marks the channel used for every
// step and sets playPending after a run that had input. A channel outside
// 0..15 gives no events.
std::uint32_t generateEvents(MidiEvent* out, const NoteStreams& inputs, const NoteParams& params,
                             int capacity = kMaxEvents);
// The same with the inputs given as bulk numbers (-1 = not connected).
std::uint32_t generateEvents(MidiEvent* out, const std::array<int, 4>& inBulks, const NoteParams& params,
                             int capacity = kMaxEvents);

// Merges `bytes` of the scratch buffer into the event list and stores the
// new length. True when the list was full and the latest events of the two
// had to be left out; with `report` a status line then says so.
bool mix_ScratchIntoList(std::uint32_t bytes, bool report = true);

}  // namespace tes
