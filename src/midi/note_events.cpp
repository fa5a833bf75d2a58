// The note generator: per step a note on, a controller change and a note
// off, timed in 16.16 beats.
#include "midi/note_events.h"

#include <algorithm>
#include <cmath>

#include "base/messages.h"
#include "engine/bulk_store.h"

namespace tes {

namespace {

// Beat values beyond 16 would make the step 0 ticks (every event of a run at
// one time, note offs before their note ons); 16 is the shortest step, one
// tick. Negative values are the whole beat, as no halving takes place.
constexpr int kMaxBeatValue = 16;
constexpr std::int64_t kLastTime = 0xFFFFFFFF;
// Events one step can write: note on, controller change, note off.
constexpr int kEventsPerStep = 3;

struct Stream {
  std::span<const std::uint8_t> data;
  std::size_t index = 0;

  bool done() const { return index >= data.size(); }
  int take() { return data[index++]; }
  int peek() const { return data[index]; }
};

// A phase or duration offset can reach before the piece's start: such an
// event is placed at time 0 rather than wrapped round to the top of the
// time range (where it would sound after everything else).
std::uint32_t event_TimeAt(std::int64_t t) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(t, 0, kLastTime)); }

std::uint32_t step_Ticks(int beatValue) {
  std::uint32_t divisor = 1;
  for (int k = 0; k < std::min(beatValue, kMaxBeatValue); ++k) divisor *= 2;
  return 65536u / divisor;
}

// trunc(step x percent x 0.01), with percentages below 1 taken as 1.
std::int64_t percent_Of(std::uint32_t step, int percent) {
  return static_cast<std::int64_t>(std::trunc(static_cast<double>(step) * std::max(percent, 1) * 0.01));
}

// Loudness 0 is the default 64. Other values outside -1..127 (hand-edited
// files) are brought into the range of a velocity: below -1 counts as 0,
// above 127 as 127.
int effective_Loudness(int loudness) {
  if (loudness == kLoudnessControllerOnly) return loudness;
  if (loudness <= 0) return 64;
  return std::min(loudness, 127);
}

std::uint8_t byte_Of(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

}  // namespace

std::uint32_t generateEvents(MidiEvent* out, const NoteStreams& inputs, const NoteParams& params, int capacity) {
  if (out == nullptr || capacity < kEventsPerStep + 1) return 0;
  // Any other channel would make another status byte and fall outside the
  // channel tables.
  if (params.channel < 0 || params.channel > 15) return 0;

  const int loudness = effective_Loudness(params.loudness);
  const float velocityScale = static_cast<float>(loudness) / 128.0f;
  const int controller = controllerNumber(params.controller);
  const std::uint32_t step = step_Ticks(params.beatValue);
  std::int64_t onOffset = percent_Of(step, params.durationStart);
  if (onOffset == 0) onOffset = 1;
  const std::int64_t offOffset = percent_Of(step, params.durationEnd);
  const bool perc = params.handling == kHandlingPerc;

  Stream note;
  Stream velocity{inputs[1]};
  Stream control{inputs[2]};
  Stream phase{inputs[3]};
  if (loudness == kLoudnessControllerOnly) {
    if (inputs[0].data() != nullptr) control = Stream{inputs[0]};
  } else {
    note = Stream{inputs[0]};
  }
  const bool hasNotes = !note.data.empty();
  if (note.data.empty() && velocity.data.empty() && control.data.empty()) return 0;

  const auto channel = static_cast<std::uint8_t>(params.channel);
  int count = 0;
  std::int64_t now = 0;
  int previous = 0;
  int next = 0;
  // A Slur note whose note off waits for a later step: written when the run
  // has to stop early, so that it does not hang.
  bool held = false;
  MidiEvent heldOff{};
  bool cut = false;

  while (!note.done() || !velocity.done() || !control.done()) {
    if (count + kEventsPerStep + 1 > capacity) {
      cut = true;
      break;
    }
    std::int64_t phaseOffset = 0;
    if (!phase.done()) phaseOffset = static_cast<std::int64_t>(step) * (phase.take() - 128) / 256;
    const std::int64_t stepStart = now;

    MidiEvent on{};
    set_EventTime(on, event_TimeAt(stepStart + onOffset + phaseOffset));
    on.channel = channel;
    midiState.channelUsed[channel] = 1;

    int n = 0;
    if (!note.done()) {
      n = note.take();
      on.note = static_cast<std::uint8_t>(std::clamp(n, 24, 96));
      if (!note.done()) next = note.peek();
    }

    if (!velocity.done()) {
      const int v = velocity.take();
      const int scaled = static_cast<int>(static_cast<float>(v / 2) * velocityScale);
      on.velocity = static_cast<std::uint8_t>(std::clamp(scaled, 1, 127));
    } else {
      on.velocity = hasNotes ? byte_Of(loudness) : 0;
    }

    bool hasControl = false;
    MidiEvent change{};
    if (!control.done()) {
      on.value = static_cast<std::uint8_t>(std::max(1, control.take() / 2));
      change = on;
      change.note = 0;
      change.velocity = static_cast<std::uint8_t>(controller);
      hasControl = true;
    }

    // Slur ties compare the raw values: 100 and 110 are two notes although
    // both play as 96.
    if (n != 0 && (perc || n != previous)) out[count++] = on;
    if (hasControl) out[count++] = change;

    if (hasNotes) {
      MidiEvent off = on;
      set_EventTime(off, event_TimeAt(stepStart + offOffset - 1 + phaseOffset));
      off.velocity = 0;
      if (n != 0 && (perc || n != next || note.done())) {
        out[count++] = off;
        held = false;
      } else if (n != 0) {
        held = true;
        heldOff = off;
      }
    }

    previous = n;
    now = stepStart + step;
  }

  if (cut) {
    if (held) out[count++] = heldOff;
    statusLine("too many MIDI events: run cut at beat", static_cast<int>(now >> 16));
  }
  playPending = 1;
  return static_cast<std::uint32_t>(count) * sizeof(MidiEvent);
}

std::uint32_t generateEvents(MidiEvent* out, const std::array<int, 4>& inBulks, const NoteParams& params,
                             int capacity) {
  NoteStreams streams{};
  for (std::size_t j = 0; j < inBulks.size(); ++j) {
    const int bulk = inBulks[j];
    if (bulk < 0 || bulk >= kBulks || bulkData[bulk] == nullptr) continue;
    const int size = std::clamp(bulk_Size(bulk), 0, bulk_Capacity(bulk));
    streams[j] = std::span<const std::uint8_t>(bulkData[bulk], static_cast<std::size_t>(size));
  }
  return generateEvents(out, streams, params, capacity);
}

bool mix_ScratchIntoList(std::uint32_t bytes, bool report) {
  if (eventList == nullptr || scratchEvents == nullptr || bytes == 0) return false;
  const std::uint64_t wanted = std::uint64_t{eventListBytes} + bytes;
  eventListBytes = mixEvents(scratchEvents, bytes, eventList, eventListBytes);
  const bool full = wanted > kEventBlockBytes && eventListBytes == kEventBlockBytes;
  if (full && report) statusLine("MIDI event list full: later events left out", kMaxEvents);
  return full;
}

}  // namespace tes
