// Real-time playback of the event list, and the waits it is made of.
//
// Every event is due at a fixed point from the playback's start, computed
// from its own time (start + (time - first time) x ms per tick), so the
// rounding of one wait and the work between waits never shift the events
// after it. Waiting sleeps on the message queue or the clock and naps in
// short steps only through the last millisecond.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/fire_state.h"
#include "midi/event_list.h"
#include "midi/midi_dump.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/shell_state.h"

namespace tes {

namespace {

// While more than this remains, waiting messages are handled; closer to the
// deadline only a click, a key or a quit is looked for, once per poll
// interval.
constexpr std::int32_t kDispatchMs = 50;
// The end of a wait is spun on the clock, for a send close to its time.
constexpr std::int32_t kSpinMs = 1;
constexpr std::chrono::microseconds kNap{100};

std::int32_t ms_Until(std::uint32_t deadline) { return static_cast<std::int32_t>(deadline - plat::clock_Ms()); }

// A click or key on the main window is taken as the interrupt. A quit is one
// too, but stays queued so that the program still ends.
bool interrupt_Waiting() {
  if (plat::quit_Posted()) return true;
  if (hWndMain == 0) return false;  // 0 would match every window
  plat::Message m;
  return plat::peek_Message(m, hWndMain, plat::msg::LButtonDown, plat::msg::LButtonDown, true) ||
         plat::peek_Message(m, hWndMain, plat::msg::KeyFirst, plat::msg::KeyLast, true);
}

// Hands one waiting message to its window; false when there is none (or
// only a quit, which is left for the message loop).
bool dispatch_OneMessage() {
  plat::Message m;
  if (!plat::peek_Message(m, 0, 0, 0, false) || m.msg == plat::msg::Quit) return false;
  if (!plat::peek_Message(m, 0, 0, 0, true)) return false;
  // Esc and space must not reach the main window's commands during playback.
  if (m.msg == plat::msg::Char && (m.wParam == 27 || m.wParam == 32)) m.wParam = 'W';
  plat::dispatch_Message(m);
  return true;
}

// Windows that wait for repainting get their Paint message, as when the
// message loop runs dry.
void paint_Windows(const std::vector<plat::Hwnd>& windows) {
  for (plat::Hwnd h : windows) {
    if (!plat::is_Window(h) || !plat::is_Visible(h)) continue;
    plat::update_Window(h);
    paint_Windows(plat::child_Windows(h));
  }
}

// Sleeps up to `slice` towards the deadline; the last kSpinMs go in short
// naps, so that the send falls close to the clock's tick.
void step_Towards(std::int32_t remaining, std::int32_t slice) {
  if (plat::fake_Clock())
    plat::sleep_Ms(static_cast<std::uint32_t>(std::min(remaining, slice)));
  else if (remaining > kSpinMs)
    plat::sleep_Ms(static_cast<std::uint32_t>(std::min(remaining - kSpinMs, slice)));
  else
    std::this_thread::sleep_for(kNap);
}

// 1 when the user interrupted. A stop requested while waiting (a command
// handled meanwhile set stopFlag) ends the wait early with 0.
int wait_Until(std::uint32_t deadline, std::int32_t ms) {
  // Short waits look for the interrupt rarely, long ones every 4 ms.
  const std::int32_t pollMs = std::clamp(1000 / std::max(ms, 1), 4, 100);
  const bool stoppedAtStart = fireState.stopFlag != 0;
  for (;;) {
    const std::int32_t remaining = ms_Until(deadline);
    if (remaining <= 0) return 0;
    const bool running = fireState.stopFlag == 0;
    if (!running && !stoppedAtStart) return 0;
    if (running && remaining > kDispatchMs) {
      if (plat::quit_Posted()) return 1;
      if (dispatch_OneMessage()) continue;
      paint_Windows(plat::top_Windows());
      if (!dispatch_OneMessage()) plat::wait_ForMessage(static_cast<std::uint32_t>(remaining - kDispatchMs));
      continue;
    }
    if (running && interrupt_Waiting()) return 1;
    step_Towards(remaining, running ? pollMs : remaining);
  }
}

// Milliseconds from the first event to an event `ticks` after it.
std::uint32_t offset_Ms(std::int32_t ticks, double msPerTick) {
  if (ticks <= 0) return 0;
  return static_cast<std::uint32_t>(std::trunc(ticks * msPerTick));
}

std::array<std::uint8_t, 4> message_Bytes(std::uint32_t message) {
  return {static_cast<std::uint8_t>(message), static_cast<std::uint8_t>(message >> 8),
          static_cast<std::uint8_t>(message >> 16), static_cast<std::uint8_t>(message >> 24)};
}

}  // namespace

int waitMs(std::int32_t ms) {
  if (ms <= 0) return 0;
  return wait_Until(plat::clock_Ms() + static_cast<std::uint32_t>(ms), ms);
}

int spinWaitMs(std::int32_t ms) {
  if (ms <= 0) return 0;
  const std::uint32_t deadline = plat::clock_Ms() + static_cast<std::uint32_t>(ms);
  for (std::int32_t remaining = ms; remaining > 0; remaining = ms_Until(deadline))
    step_Towards(remaining, remaining);
  return 0;
}

int playEventList(MidiEvent* list) {
  DumpFile dump;
  if (midiState.dumpEnabled) dump = open_MidiDump();
  firePosted = 0;

  const std::uint32_t count = list ? std::min<std::uint32_t>(eventListBytes / sizeof(MidiEvent), kMaxEvents) : 0;
  const std::uint64_t limit = midiState.maxBeats > 0 ? std::uint64_t(midiState.maxBeats) * 65536 : 0;
  const double msPerTick = ms_PerTick(midiState.tempoBpm);
  const std::uint32_t firstTime = count > 0 ? event_Time(list[0]) : 0;
  const std::uint32_t start = plat::clock_Ms();

  bool endedEarly = false;  // interrupted, stopped or at the beat limit
  std::uint32_t position = 0;
  while (position < count && fireState.stopFlag == 0) {
    const MidiEvent& e = list[position++];
    const std::uint32_t message = event_ShortMessage(e);
    if (message == 0) continue;  // channel outside 0..15: not played
    const std::uint32_t time = event_Time(e);
    const std::uint32_t deadline = start + offset_Ms(static_cast<std::int32_t>(time - firstTime), msPerTick);
    if (dump) writeDumpLine(dump.get(), static_cast<int>(position), message_Bytes(message), static_cast<std::int32_t>(time));

    const std::int32_t remaining = ms_Until(deadline);
    if (remaining > 0 && wait_Until(deadline, remaining) == 1) {
      fireState.stopFlag = 2;
      fireState.contFire = 0;
      fireRequest = 0;
      endedEarly = true;
      break;
    }
    // A stop that came in during the wait ends playback before this event,
    // with the notes silenced like an interrupt.
    if (fireState.stopFlag != 0) {
      endedEarly = true;
      break;
    }
    if (midiState.midiOpen) plat::midi_SendShort(message);
    if (limit > 0 && time > limit) {
      endedEarly = true;
      break;
    }
  }

  if (endedEarly) allNotesOffAllChannels();
  // Continuous passes keep their controllers from one pass to the next.
  if (fireState.contFire == 0 || endedEarly) resetChannelControllers();
  dump.reset();
  if (midiState.dumpEnabled) plat::start_Program("teshelp", {kMidiDumpName});
  return 0;
}

}  // namespace tes
