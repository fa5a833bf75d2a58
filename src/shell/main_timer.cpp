// The main timer: posts fires, runs the real-time playback of the last fire,
// animates the logo and counts down the selection highlight and the back
// view.
#include "base/messages.h"
#include "base/shell_state.h"
#include "core/module_store.h"
#include "engine/fire_state.h"
#include "midi/event_list.h"
#include "midi/midi_output.h"
#include "platform/window.h"
#include "shell/bounce.h"
#include "shell/main_window.h"
#include "widgets/back_view.h"
#include "widgets/selection.h"
#include "widgets/workspace.h"

namespace tes {

namespace {

void step_Logo() {
  logoFrame = static_cast<std::int16_t>(logoFrame - 1);
  if (logoFrame < 0) logoFrame = kLogoFrames - 1;
  logoPaintOnly = true;
  if (hWndMain != 0) plat::invalidate_Rect(hWndMain, &logoRect, false);
}

// Playback pumps messages while it waits, so this tick's handler may be
// entered again meanwhile: playLock keeps the inner ticks from starting a
// second playback.
void play_LastFire() {
  playLock = 1;
  playing = 1;
  playing = static_cast<std::int16_t>(playEventList(eventList));
  playLock = 0;
}

}  // namespace

void on_MainTimer() {
  traceMessage("tick", 0, 1, 2);
  if (moduleStore == nullptr) return;  // after the shutdown
  bounce_Poll();
  if (backView_Running()) tick_BackView();
  if (playing == 0 && (fireState.contFire != 0 || fireRequest != 0) && firePosted == 0) {
    firePosted = 1;
    fireRequest = 0;
    post_Command(cmd::Fire);
  } else if (firePosted == 0) {
    step_Logo();
    tick_Selection();
  } else if (playLock == 0 && midiModuleCount > 0 && midiState.midiOpen && playPending != 0) {
    play_LastFire();
  }
  if (arrowMoved) {
    arrowMoved = false;
    if (hWndDog != 0) plat::invalidate_Rect(hWndDog, nullptr, false);
  }
}

}  // namespace tes
