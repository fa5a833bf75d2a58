// State of the firing engine.
#pragma once

#include <array>
#include <cstdint>

namespace tes {

struct FireState {
  std::int16_t contFire = 0;
  std::int16_t stopFlag = 0;
  std::int16_t fireCount = 0;
  std::int16_t networkToLoad = 0;
  std::array<std::int16_t, 64> firedMidiSinks{};
  std::int16_t firedMidiSinkCount = 0;
  std::int16_t captureCount = 0;
};
extern FireState fireState;

void FireNetwork();
int FireModule(int slot);
void PrepareFire();
int MarkDownstream(int slot);
void MarkImmunity(int slot);
void LoadNextNetwork();
// With true every fire marks downstream modules by the plain walks instead
// of the plan, and gathers every module by the full path; both give the
// same order and data (the tests compare them).
void use_PlainScan(bool plain);

}  // namespace tes
