// The modules that steer the program: continuous firing, the Escape key,
// network switches, and the size display.
//
// AutoColor, Comments, Immunity and DrawIt do nothing when fired (see the
// dispatch table). Immunity's Amount and Depth controls are not read
// anywhere: immunity is all or nothing.
#include "engine/control_modules.h"

#include <cstdio>

#include "core/module_store.h"
#include "engine/fire_state.h"
#include "platform/window.h"

namespace tes {

std::int16_t escapeMode = 0;

namespace {

constexpr int AutoFireContinuous = 2;
constexpr int NewNetworkDisabled = 0;
constexpr int RandNetworkDisabled = 1;

}  // namespace

void fire_AutoFire(FireLocals& f) {
  if (f.w[0] == AutoFireContinuous) {
    fireState.contFire = 1;
    return;
  }
  // Leaving continuous mode ends the fire that is running.
  if (fireState.contFire == 1) fireState.stopFlag = 1;
  fireState.contFire = 0;
}

// "Clobber" acts like "None": every value but "Exit" only keeps the key from
// ending the program.
void fire_EscapeKey(FireLocals& f) { escapeMode = f.w[0]; }

void fire_NewNetwork(FireLocals& f) {
  if (f.w[1] != NewNetworkDisabled) fireState.networkToLoad = static_cast<std::int16_t>(f.slot + 1);
}

void fire_RandNetwork(FireLocals& f) {
  if (f.w[0] != RandNetworkDisabled) fireState.networkToLoad = -1;
}

void fire_HowBig(FireLocals& f) {
  if (moduleStore == nullptr || f.slot < 0 || f.slot >= kSlots) return;
  const plat::Hwnd label = module(f.slot).wids[3];
  if (label == 0) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(f.inSize[0]));
  plat::set_WindowText(label, text);
}

}  // namespace tes
