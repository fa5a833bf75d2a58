// Real-time playback of the event list, and the waits it is made of.
//
// The whole playback is worked out before it starts: every event's deadline
// in nanoseconds from the start, from its own time, so nothing rounds or
// drifts. The scheduler thread sends at those deadlines; this thread follows
// the same deadlines to keep the windows alive, write the dump and look for
// the user's interrupt, and silences the output when playback ends early.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "base/shell_state.h"
#include "engine/fire_state.h"
#include "midi/event_list.h"
#include "midi/midi_dump.h"
#include "platform/playback_thread.h"
#include "platform/system.h"
#include "platform/window.h"

namespace tes {

namespace {

// While more than this remains, waiting messages are handled; closer to the
// deadline only a click, a key or a quit is looked for, once per poll
// interval.
constexpr std::int64_t kDispatchNs = 50'000'000;
constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kStartMarginNs = 1'000'000;

bool clockOnOffline = false;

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

// Sleeps towards the target. On the fake clock the sleep also stops where
// the next scheduled message is due and sends it, so that it is stamped
// with its own time.
void sleep_Towards(std::int64_t target) {
  if (plat::fake_Clock()) {
    plat::sleep_UntilNs(std::min(target, plat::playback_NextSendNs()));
    plat::playback_RunDue();
    return;
  }
  plat::sleep_UntilNs(target);
}

void sleep_Until(std::int64_t target) {
  while (plat::clock_Ns() < target) sleep_Towards(target);
}

// Waits on the message queue towards the target. Qt's timers may fire up to
// 5 % late, so a long wait goes in shrinking steps that cannot overshoot.
void idle_Towards(std::int64_t target) {
  if (plat::fake_Clock()) {
    sleep_Towards(target);
    return;
  }
  const std::int64_t left = target - plat::clock_Ns();
  if (left <= 0) return;
  plat::wait_ForMessage(static_cast<std::uint32_t>(std::max<std::int64_t>(1, left / kNsPerMs * 15 / 16)));
}

// 1 when the user interrupted. A stop requested while waiting (a command
// handled meanwhile set stopFlag) ends the wait early with 0; a wait begun
// after a stop lasts its time and handles nothing.
int wait_UntilNs(std::int64_t deadline, std::int64_t waitNs) {
  // Short waits look for the interrupt rarely, long ones every 4 ms.
  const std::int64_t waitMs = std::max<std::int64_t>(waitNs / kNsPerMs, 1);
  const std::int64_t pollNs = std::clamp<std::int64_t>(1000 / waitMs, 4, 100) * kNsPerMs;
  const bool stoppedAtStart = fireState.stopFlag != 0;
  for (;;) {
    plat::playback_RunDue();
    const std::int64_t now = plat::clock_Ns();
    const std::int64_t remaining = deadline - now;
    if (remaining <= 0) return 0;
    const bool running = fireState.stopFlag == 0;
    if (!running && !stoppedAtStart) return 0;
    if (running && remaining > kDispatchNs) {
      if (plat::quit_Posted()) return 1;
      if (dispatch_OneMessage()) continue;
      paint_Windows(plat::top_Windows());
      if (!dispatch_OneMessage()) idle_Towards(deadline - kDispatchNs);
      continue;
    }
    if (running && interrupt_Waiting()) return 1;
    sleep_Towards(running ? std::min(deadline, now + pollNs) : deadline);
  }
}

std::array<std::uint8_t, 4> message_Bytes(std::uint32_t message) {
  return {static_cast<std::uint8_t>(message), static_cast<std::uint8_t>(message >> 8),
          static_cast<std::uint8_t>(message >> 16), static_cast<std::uint8_t>(message >> 24)};
}

// (numerator x k) / denominator to the nearest integer, without overflow for
// any 32-bit k.
std::int64_t scaled_Rounded(std::uint64_t k, std::uint64_t numerator, std::uint64_t denominator) {
  const unsigned __int128 product = static_cast<unsigned __int128>(k) * numerator;
  return static_cast<std::int64_t>((product + denominator / 2) / denominator);
}

constexpr std::uint64_t kNsPerMinute = 60'000'000'000ull;

std::int64_t clock_OffsetNs(std::uint64_t k, int tempoBpm) {
  return scaled_Rounded(k, kNsPerMinute, static_cast<std::uint64_t>(std::max(tempoBpm, 1)) * kClocksPerBeat);
}

// The timing clocks due up to `untilNs`, from clock number `next` on.
void add_ClocksUntil(PlaybackPlan& plan, std::uint64_t& next, std::int64_t untilNs, int tempoBpm) {
  for (std::int64_t at = clock_OffsetNs(next, tempoBpm); at <= untilNs; at = clock_OffsetNs(++next, tempoBpm))
    plan.sends.push_back({at, kClockTick});
}

void tell_PriorityOnce() {
  static bool told = false;
  if (told || plat::fake_Clock()) return;
  const std::string note = plat::playback_PriorityNote();
  told = true;
  if (!note.empty()) statusLine(note);
}

}  // namespace

std::int64_t ticks_Ns(std::uint32_t ticks, int tempoBpm) {
  return scaled_Rounded(ticks, kNsPerMinute, static_cast<std::uint64_t>(std::max(tempoBpm, 1)) * 65536);
}

PlaybackPlan plan_Playback(const MidiEvent* list, std::uint32_t bytes, int tempoBpm, int maxBeats, bool midiClock) {
  PlaybackPlan plan;
  const std::uint32_t count = list ? std::min<std::uint32_t>(bytes / sizeof(MidiEvent), kMaxEvents) : 0;
  if (count == 0) return plan;
  const std::uint64_t limit = maxBeats > 0 ? std::uint64_t(maxBeats) * 65536 : 0;
  const std::uint32_t firstTime = event_Time(list[0]);
  std::uint64_t nextClock = 0;
  std::int64_t lastNs = 0;
  for (std::uint32_t k = 0; k < count && !plan.limitCrossed; ++k) {
    const MidiEvent& e = list[k];
    const std::uint32_t message = event_ShortMessage(e);
    if (message == 0) continue;  // channel outside 0..15: not played
    const std::uint32_t time = event_Time(e);
    // A time before the first one (a list out of order) is due at once
    // after the event before it: deadlines never go back.
    const auto ticks = static_cast<std::int32_t>(time - firstTime);
    lastNs = std::max(lastNs, ticks > 0 ? ticks_Ns(static_cast<std::uint32_t>(ticks), tempoBpm) : 0);
    // A clock at the same instant as a note comes first: the note falls on
    // the beat the clock marks.
    if (midiClock && plan.events.empty()) plan.sends.push_back({0, kClockStart});
    if (midiClock) add_ClocksUntil(plan, nextClock, lastNs, tempoBpm);
    plan.events.push_back({lastNs, message, k + 1, time});
    plan.sends.push_back({lastNs, message});
    plan.limitCrossed = limit > 0 && time > limit;
  }
  if (midiClock && !plan.events.empty()) plan.sends.push_back({lastNs, kClockStop});
  return plan;
}

bool midiClock_Wanted() {
  if (!plat::midi_IsOpen()) return false;
  const plat::MidiOutputChoice::Kind kind = plat::midi_OpenKind();
  const bool follows = kind == plat::MidiOutputChoice::Port || kind == plat::MidiOutputChoice::Virtual ||
                       (kind == plat::MidiOutputChoice::Offline && clockOnOffline);
  if (!follows) return false;
  std::string value = plat::profile_String(plat::settings_Path(), "MIDI", "SendClock", "0");
  std::erase_if(value, [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
  return value == "1";
}

void set_MidiClockOnOffline(bool on) { clockOnOffline = on; }

int waitMs(std::int32_t ms) {
  if (ms <= 0) return 0;
  const std::int64_t waitNs = std::int64_t{ms} * kNsPerMs;
  return wait_UntilNs(plat::clock_Ns() + waitNs, waitNs);
}

int spinWaitMs(std::int32_t ms) {
  if (ms <= 0) return 0;
  sleep_Until(plat::clock_Ns() + std::int64_t{ms} * kNsPerMs);
  return 0;
}

int playEventList(MidiEvent* list) {
  DumpFile dump;
  if (midiState.dumpEnabled) dump = open_MidiDump();
  firePosted = 0;

  const bool midiClock = midiState.midiOpen && midiClock_Wanted();
  PlaybackPlan plan = plan_Playback(list, list ? eventListBytes : 0, midiState.tempoBpm, midiState.maxBeats, midiClock);
  if (midiState.midiOpen) {
    plat::playback_Prepare();
    tell_PriorityOnce();
  }
  // The first events are due a little after the scheduler takes the list,
  // so that it (and a device that wants its messages early) is on time.
  const bool sending = midiState.midiOpen && fireState.stopFlag == 0 && !plan.sends.empty();
  const std::size_t sendCount = plan.sends.size();
  const std::int64_t start = sending ? plat::playback_Start(std::move(plan.sends), kStartMarginNs)
                                     : plat::clock_Ns() + kStartMarginNs;

  bool endedEarly = false;  // interrupted or stopped
  std::int64_t lastOffset = 0;
  for (const PlannedEvent& e : plan.events) {
    if (fireState.stopFlag != 0) break;
    if (dump) writeDumpLine(dump.get(), static_cast<int>(e.number), message_Bytes(e.message), static_cast<std::int32_t>(e.time));
    // Each wait starts where the event before was due, so that event goes
    // out before an interrupt is looked for; an event at the same time as
    // the one before gets no wait at all.
    const std::int64_t gap = e.offsetNs - lastOffset;
    if (gap > 0) sleep_Until(start + lastOffset);
    if (gap > 0 && wait_UntilNs(start + e.offsetNs, gap) == 1) {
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
    lastOffset = e.offsetNs;
  }

  if (sending && endedEarly) {
    plat::playback_Stop();
    // The device is gone when a shutdown ended the playback.
    if (plat::midi_IsOpen()) {
      plat::midi_DropPending();
      // A follower that got Start must hear Stop, also when it was cut short.
      if (midiClock && plat::playback_SentCount() < sendCount) plat::midi_SendShort(kClockStop);
    }
  } else if (sending) {
    // What follows a normal end must not overtake the last events, which
    // may still wait in a device that takes them early.
    sleep_Until(start + lastOffset);
    plat::playback_Wait();
  }
  if (endedEarly || plan.limitCrossed) allNotesOffAllChannels();
  // Continuous passes keep their controllers from one pass to the next.
  if (fireState.contFire == 0 || endedEarly || plan.limitCrossed) resetChannelControllers();
  dump.reset();
  if (midiState.dumpEnabled) plat::start_Program("teshelp", {kMidiDumpName});
  return 0;
}

}  // namespace tes
