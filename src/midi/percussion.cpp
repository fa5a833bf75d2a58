// Percussion: two drum note streams of 32 steps from the instruments' bit
// panels, each panel optionally set from an input first.
#include <algorithm>
#include <array>

#include "core/module_store.h"
#include "core/module_view.h"
#include "midi/midi_modules.h"

namespace tes {

namespace {

constexpr int kSteps = 32;
constexpr int kFirstDrumNote = 24;

// Step s of a 32-bit panel is bit 31 - s: the first step is the top bit.
bool step_On(std::uint32_t bits, int s) { return (bits >> (kSteps - 1 - s)) & 1u; }

// The input averaged over 32 equal stretches: a step is on where its
// stretch averages 128 or more.
std::uint32_t pattern_From(const FireLocals& f, int port) {
  const float stretch = static_cast<float>(f.inSize[port]) / kSteps;
  const int span = static_cast<int>(stretch);
  std::uint32_t bits = 0;
  for (int s = 0; s < kSteps; ++s) {
    const int first = static_cast<int>(static_cast<float>(s) * stretch);
    float sum = 0.0f;
    for (int i = first; i < first + span; ++i) sum += in_At(f, port, i);
    if (sum / stretch >= 128.0f) bits |= 1u << (kSteps - 1 - s);
  }
  return bits;
}

// Shows a new pattern in the instrument's panel.
void show_Pattern(int slot, int valueSlot, std::uint32_t bits) {
  ModuleRecord& m = module(slot);
  m.wvals[valueSlot] = static_cast<std::int32_t>(bits);
  std::array<std::int32_t, kValueSlots> values{};
  std::copy(m.wvals.begin(), m.wvals.end(), values.begin());
  apply_Values(slot, values);
}

}  // namespace

// Reads the panels as whole 32-bit values from the record: the 16 bits that
// reach a behaviour would lose the first half of the pattern.
void fire_Percussion(FireLocals& f) {
  if (f.slot < 0 || f.slot >= kSlots || moduleStore == nullptr) return;
  const int stepLength = std::max<int>(f.w[0], 1);
  for (int i = 0; i < 2; ++i) {
    const int bulk = out_Bulk(f, i);
    if (bulk < 0 || NewBulk(bulk, kSteps * stepLength) != 0) break;
    const int valueSlot = 1 + 2 * i;
    if (f.inBulk[i] >= 0 && f.inSize[i] >= kSteps) show_Pattern(f.slot, valueSlot, pattern_From(f, i));
    const auto bits = static_cast<std::uint32_t>(module(f.slot).wvals[valueSlot]);
    const auto note = static_cast<std::uint8_t>(std::clamp(f.w[valueSlot + 1] + kFirstDrumNote, 0, 255));
    for (int s = 0; s < kSteps; ++s) {
      if (step_On(bits, s)) bulkData[bulk][s * stepLength] = note;
    }
    set_OutSize(bulk, kSteps * stepLength);
  }
  f.sizesRecorded = true;
}

}  // namespace tes
