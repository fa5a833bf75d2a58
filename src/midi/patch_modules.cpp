// Program changes (GMPatch, MidiPatch, MultiPatch, RandPatch) and the
// one-shot controller setting of InitController.
//
// programChange refuses channels outside 0..15 and programs outside 0..127
// (RandPatch offsets above 8, its value 128, the "no program" line of the
// patch list, MultiPatch numbers 0 or above 128, a 17th string entry), so
// nothing malformed is sent and the program table stays whole.
#include "midi/patch_modules.h"

#include <algorithm>

#include "core/module_store.h"
#include "core/module_view.h"
#include "midi/midi_modules.h"
#include "midi/note_events.h"

namespace tes {

namespace {

constexpr int kFirstValueWidget = 3;
// InitController's event comes just after the tempo and program events that
// start every track of a written file.
constexpr std::uint32_t kInitControllerTime = 2;

bool is_Digit(char c) { return c >= '0' && c <= '9'; }
bool is_Keep(char c) { return c == 'x' || c == 'X'; }
bool in_PatchSet(char c) { return is_Digit(c) || is_Keep(c); }

}  // namespace

std::string first_FieldText(int slot) {
  if (slot < 0 || slot >= kSlots || moduleStore == nullptr) return {};
  return get_WidgetText(module(slot).wids[kFirstValueWidget]);
}

void send_PatchString(std::string_view text) {
  std::size_t p = 0;
  int channel = 0;
  const auto skip_While = [&](auto pred) {
    while (p < text.size() && pred(text[p])) ++p;
  };
  do {
    skip_While([](char c) { return !in_PatchSet(c); });
    if (p < text.size() && is_Keep(text[p])) {
      skip_While(is_Keep);
    } else if (p < text.size()) {
      // Long digit runs stay a (too large) number instead of overflowing.
      int n = 0;
      for (; p < text.size() && is_Digit(text[p]); ++p) n = std::min(n * 10 + (text[p] - '0'), 100000);
      programChange(n - 1, channel);
    }
    ++channel;
    skip_While(in_PatchSet);
  } while (p < text.size());
}

void fire_GMPatch(FireLocals& f) {
  if (!midiState.midiOpen) return;
  // The list's first line stands for no program (-1), never sent.
  programChange(f.w[0] - 1, f.w[1] - 1);
}

void fire_MidiPatch(FireLocals& f) {
  if (!midiState.midiOpen) return;
  programChange(f.w[0], f.w[1] - 1);
}

void fire_MultiPatch(FireLocals& f) {
  if (!midiState.midiOpen) return;
  send_PatchString(first_FieldText(f.slot));
}

void fire_RandPatch(FireLocals& f) {
  if (!midiState.midiOpen) return;
  for (int k = 0; k < 8; ++k) programChange(f.w[1 + k], f.w[0] + k);
}

void fire_InitController(FireLocals& f) {
  if (!midiState.midiOpen || scratchEvents == nullptr) return;
  const int channel = f.w[0] - 1;
  if (channel < 0 || channel > 15) return;
  MidiEvent& e = scratchEvents[0];
  e = MidiEvent{};
  set_EventTime(e, kInitControllerTime);
  e.channel = static_cast<std::uint8_t>(channel);
  e.note = 0;
  e.velocity = static_cast<std::uint8_t>(controllerNumber(f.w[1]));
  e.value = static_cast<std::uint8_t>(std::clamp<int>(f.w[2], 0, 255));
  mix_ScratchIntoList(sizeof(MidiEvent));
}

}  // namespace tes
