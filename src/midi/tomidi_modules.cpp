// The ToMidi family and ToController: their inputs become note and
// controller events in the event list, and (except ToController) go on
// unchanged to the outputs of the same number.
#include <algorithm>

#include "core/module_store.h"
#include "midi/midi_modules.h"
#include "midi/note_events.h"

namespace tes {

namespace {

constexpr int TypeToMidi0 = 85;

std::span<const std::uint8_t> input_Stream(const FireLocals& f, int port) {
  const int bulk = f.inBulk[port];
  // A null pointer marks the input as not connected. A connected bulk of size 0 keeps its pointer,
  // and a negative size becomes 0 because the unsigned cast would make it huge.
  if (bulk < 0 || bulk >= kBulks || bulkData[bulk] == nullptr) return {};
  return {bulkData[bulk], static_cast<std::size_t>(std::max<int>(f.inSize[port], 0))};
}

void generate_AndMix(const NoteStreams& streams, const NoteParams& params) {
  if (scratchEvents == nullptr) return;
  // Every run writes from the start of the scratch buffer, so its events must be merged before the
  // next run overwrites them.
  mix_ScratchIntoList(generateEvents(scratchEvents, streams, params));
}

void pass_InputsOn(FireLocals& f, int ports) {
  for (int k = 0; k < ports; ++k) {
    if (PortPath(f, k, nullptr, nullptr)) CopyBulk(f, k, k);
  }
  f.sizesRecorded = true;
}

// Channel widgets show 1..16.
int channel_Of(std::int16_t widget) { return widget - 1; }

}  // namespace

void fire_ToMidiMain(FireLocals& f) {
  // With MIDI closed the inputs are not copied to the outputs either.
  if (!midiState.midiOpen) return;
  const NoteParams params{f.w[0], channel_Of(f.w[1]), f.w[2], f.w[3], f.w[4], f.w[5], f.w[6]};
  generate_AndMix({input_Stream(f, 0), input_Stream(f, 1), input_Stream(f, 2), input_Stream(f, 3)}, params);
  pass_InputsOn(f, 4);
}

void fire_ToMidiN(FireLocals& f) {
  if (!midiState.midiOpen || f.slot < 0 || f.slot >= kSlots) return;
  // The module type carries the channel: type 87 gives channel 2. A type that leads outside 0..15
  // yields no events.
  const int channel = module(f.slot).t - TypeToMidi0;
  const NoteParams params{127, channel, f.w[0], f.w[1], f.w[2], kHandlingSlur, 0};
  generate_AndMix({input_Stream(f, 0), input_Stream(f, 1), {}, {}}, params);
  pass_InputsOn(f, 2);
}

void fire_ToMidiX4(FireLocals& f) {
  if (!midiState.midiOpen) return;
  const NoteParams params{127, channel_Of(f.w[0]), f.w[1], f.w[2], f.w[3], kHandlingPerc, 0};
  // Each connected input gets a run of its own as the note stream, since the other places in
  // NoteStreams mean velocity, controller and phase.
  for (int k = 0; k < 4; ++k) {
    const std::span<const std::uint8_t> notes = input_Stream(f, k);
    if (notes.data() != nullptr) generate_AndMix({notes, {}, {}, {}}, params);
  }
  pass_InputsOn(f, 4);
}

void fire_ToController(FireLocals& f) {
  if (!midiState.midiOpen) return;
  const std::span<const std::uint8_t> values = input_Stream(f, 0);
  if (values.data() == nullptr) return;
  // The values travel in the first stream, and the loudness of -1 marks the run as
  // controller-only. The second widget is the controller and the third the step, the reverse of
  // their order in NoteParams.
  const NoteParams params{kLoudnessControllerOnly, channel_Of(f.w[0]), f.w[2], 0, 0, kHandlingPerc, f.w[1]};
  generate_AndMix({values, {}, {}, {}}, params);
}

}  // namespace tes
