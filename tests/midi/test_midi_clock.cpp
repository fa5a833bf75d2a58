// The playback plan (exact deadlines, the MIDI clock around the events), the
// clock as the offline device receives it, and the scheduler thread on the
// real clock (order only, never timing).
#include <thread>

#include "midi_fixture.h"
#include "platform/playback_thread.h"
#include "support/test_support.h"

namespace {

using miditest::event;
using miditest::msg3;
using miditest::sent;

constexpr std::uint32_t kBeat = 65536;
constexpr std::int64_t kSecondNs = 1'000'000'000;

TEST(PlaybackPlan, DeadlinesAreExactToTheNanosecond) {
  struct Case {
    std::uint32_t ticks;
    int bpm;
    std::int64_t ns;
  };
  const Case cases[] = {
      {kBeat, 60, kSecondNs},
      {kBeat / 2, 120, 250'000'000},
      {7 * kBeat, 70, 6 * kSecondNs},             // 857.142857... ms a beat, no loss
      {1, 60, 15'259},                            // 15258.789 ns, rounded
      {3, 137, 20'048},                           // 20048.04 ns
      {0xFFFFFFFFu, 1, 3'932'159'999'084'473},    // no overflow at the extremes (half rounds up)
      {kBeat, 0, 60 * kSecondNs},                 // a tempo below 1 counts as 1
  };
  for (const Case& c : cases) EXPECT_EQ(tes::ticks_Ns(c.ticks, c.bpm), c.ns) << c.ticks << " at " << c.bpm;
}

TEST(PlaybackPlan, EventsKeepTheirTimesFromTheFirstAndNeverGoBack) {
  const std::vector<tes::MidiEvent> list = {event(100, 0, 60, 90), event(100 + kBeat, 16, 61, 90),
                                            event(100 + 3 * kBeat, 0, 62, 90), event(50, 0, 63, 90)};
  const tes::PlaybackPlan plan = tes::plan_Playback(list.data(), 4 * sizeof(tes::MidiEvent), 120, 0, false);
  ASSERT_EQ(plan.events.size(), 3u);  // channel 16 is not played
  EXPECT_EQ(plan.events[0].offsetNs, 0);
  EXPECT_EQ(plan.events[1].offsetNs, 1'500'000'000);
  EXPECT_EQ(plan.events[1].number, 3u);  // numbered by list position
  EXPECT_EQ(plan.events[2].offsetNs, 1'500'000'000);  // earlier than the first: at once after the one before
  ASSERT_EQ(plan.sends.size(), 3u);
  EXPECT_EQ(plan.sends[2].message, msg3(0x90, 63, 90));
  EXPECT_FALSE(plan.limitCrossed);
}

// Start, then 24 clocks a beat from the first event through the last, each
// before a note at the same instant, then Stop after the last event.
TEST(PlaybackPlan, TheClockFramesTheEvents) {
  const std::vector<tes::MidiEvent> list = {event(0, 0, 60, 90), event(kBeat, 0, 60, 0), event(2 * kBeat, 0, 62, 90)};
  const tes::PlaybackPlan plan = tes::plan_Playback(list.data(), 3 * sizeof(tes::MidiEvent), 120, 0, true);
  ASSERT_EQ(plan.sends.size(), 1u + 49u + 3u + 1u);
  EXPECT_EQ(plan.sends.front().message, tes::kClockStart);
  EXPECT_EQ(plan.sends[1].message, tes::kClockTick);
  EXPECT_EQ(plan.sends[2].message, msg3(0x90, 60, 90));
  EXPECT_EQ(plan.sends.back().message, tes::kClockStop);
  EXPECT_EQ(plan.sends.back().offsetNs, kSecondNs);
  std::vector<std::int64_t> clocks;
  for (std::size_t k = 1; k < plan.sends.size(); ++k) {
    EXPECT_GE(plan.sends[k].offsetNs, plan.sends[k - 1].offsetNs) << k;
    if (plan.sends[k].message == tes::kClockTick) clocks.push_back(plan.sends[k].offsetNs);
    // The note on beat 1 comes right after its clock.
    if (plan.sends[k].message == msg3(0x90, 60, 0)) {
      EXPECT_EQ(plan.sends[k - 1].message, tes::kClockTick);
      EXPECT_EQ(plan.sends[k - 1].offsetNs, plan.sends[k].offsetNs);
    }
  }
  ASSERT_EQ(clocks.size(), 49u);
  EXPECT_EQ(clocks[1], 20'833'333);  // 500 ms / 24, rounded
  EXPECT_EQ(clocks[24], 500'000'000);
  EXPECT_EQ(clocks[48], kSecondNs);
}

TEST(PlaybackPlan, TheBeatLimitEndsEventsAndClock) {
  const std::vector<tes::MidiEvent> list = {event(0, 0, 60, 90), event(kBeat + 1, 0, 62, 90), event(3 * kBeat, 0, 64, 90)};
  const tes::PlaybackPlan plan = tes::plan_Playback(list.data(), 3 * sizeof(tes::MidiEvent), 60, 1, true);
  EXPECT_TRUE(plan.limitCrossed);
  ASSERT_EQ(plan.events.size(), 2u);
  // Start, clocks 0..24 (the crossing event lies just after clock 24), 2 notes, Stop.
  ASSERT_EQ(plan.sends.size(), 1u + 25u + 2u + 1u);
  EXPECT_EQ(plan.sends[plan.sends.size() - 2].message, msg3(0x90, 62, 90));
  EXPECT_EQ(plan.sends.back().message, tes::kClockStop);
  EXPECT_EQ(plan.sends.back().offsetNs, tes::ticks_Ns(kBeat + 1, 60));
}

TEST(PlaybackPlan, NothingToPlayMakesNoClockEither) {
  EXPECT_TRUE(tes::plan_Playback(nullptr, 64, 60, 0, true).sends.empty());
  const tes::MidiEvent outside = event(0, 200, 60, 90);
  const tes::PlaybackPlan plan = tes::plan_Playback(&outside, sizeof outside, 60, 0, true);
  EXPECT_TRUE(plan.events.empty());
  EXPECT_TRUE(plan.sends.empty());
}

class MidiClock : public miditest::MidiTest {
 protected:
  testsupport::TempDir configDir;
  std::optional<testsupport::SettingsIn> settings;

  void SetUp() override {
    MidiTest::SetUp();
    settings.emplace(configDir.path());
    tes::set_MidiClockOnOffline(true);
  }
  void TearDown() override {
    tes::set_MidiClockOnOffline(false);
    settings.reset();
    MidiTest::TearDown();
  }
  void send_Clock(const char* value) {
    ASSERT_TRUE(plat::write_ProfileString(plat::settings_Path(), "MIDI", "SendClock", value));
  }
  void play(const std::vector<tes::MidiEvent>& events) {
    set_List(events);
    tes::playEventList(tes::eventList);
  }
  // Offline records from the first, as (ms after the first, message).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> timeline() const {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    const auto record = plat::midi_Record();
    for (const plat::MidiRecord& r : record) out.emplace_back(r.timeMs - record[0].timeMs, r.message);
    return out;
  }
};

TEST_F(MidiClock, FollowsTheSettingAndTheKindOfOutput) {
  const std::vector<tes::MidiEvent> piece = {event(0, 0, 60, 90), event(kBeat, 0, 60, 0)};
  for (const char* value : {"0", "", "yes", "2"}) {
    send_Clock(value);
    plat::midi_ClearRecord();
    play(piece);
    EXPECT_EQ(sent().front(), msg3(0x90, 60, 90)) << value;
  }
  send_Clock(" 1 ");
  EXPECT_TRUE(tes::midiClock_Wanted());
  tes::set_MidiClockOnOffline(false);
  EXPECT_FALSE(tes::midiClock_Wanted());  // the offline device is no follower by itself
}

TEST_F(MidiClock, ClocksFallOnTheirOwnTimesBetweenTheNotes) {
  send_Clock("1");
  tes::setTempo(100);  // 600 ms a beat, 25 ms a clock
  play({event(0, 0, 60, 90), event(kBeat / 2, 1, 64, 90), event(kBeat, 0, 60, 0)});
  const auto line = timeline();
  ASSERT_GE(line.size(), 1u + 25u + 3u + 1u);
  EXPECT_EQ(line[0], std::make_pair(0u, tes::kClockStart));
  EXPECT_EQ(line[1], std::make_pair(0u, tes::kClockTick));
  EXPECT_EQ(line[2], std::make_pair(0u, msg3(0x90, 60, 90)));
  std::vector<std::uint32_t> clockTimes;
  for (const auto& [ms, message] : line)
    if (message == tes::kClockTick) clockTimes.push_back(ms);
  ASSERT_EQ(clockTimes.size(), 25u);
  for (std::uint32_t k = 0; k < 25; ++k) EXPECT_EQ(clockTimes[k], 25 * k) << k;
  // Clock 12 marks the half beat, where the second note falls.
  const auto half = std::find(line.begin(), line.end(), std::make_pair(300u, msg3(0x91, 64, 90)));
  ASSERT_NE(half, line.end());
  EXPECT_EQ(*(half - 1), std::make_pair(300u, tes::kClockTick));
  // Stop right after the last note, then the controller reset of a normal end.
  EXPECT_EQ(line[28], std::make_pair(600u, msg3(0x90, 60, 0)));
  EXPECT_EQ(line[29], std::make_pair(600u, tes::kClockStop));
  EXPECT_EQ(line[30].second, msg3(0xB0, 121, 0));
  EXPECT_EQ(line.size(), 30u + 48u);
}

TEST_F(MidiClock, AnInterruptSendsStopBeforeSilencingTheNotes) {
  send_Clock("1");
  make_MainWindow();
  // The click waits until the last 50 ms before the second note: the clocks
  // up to then are sent, the note is not.
  plat::post_Message(tes::hWndMain, plat::msg::KeyDown, 8, 0);  // Backspace
  play({event(0, 0, 60, 90), event(kBeat / 40, 0, 62, 90), event(kBeat, 0, 64, 90)});
  const auto messages = sent();
  ASSERT_GE(messages.size(), 4u);
  EXPECT_EQ(messages[0], tes::kClockStart);
  EXPECT_EQ(messages[1], tes::kClockTick);
  EXPECT_EQ(messages[2], msg3(0x90, 60, 90));
  EXPECT_EQ(messages[3], tes::kClockStop);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), tes::kClockStop), 1);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), tes::kClockTick), 1);
  EXPECT_EQ(miditest::count_Status(0x80), 16 * 73);
  EXPECT_EQ(miditest::count_Status(0x90), 1);
  EXPECT_EQ(tes::fireState.stopFlag, 2);
}

plat::Result stop_OnClick(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  if (m == plat::msg::LButtonDown) tes::fireState.stopFlag = 1;
  return plat::def_WindowProc(h, m, w, l);
}

TEST_F(MidiClock, AStopDuringARestSendsStopAndNoFurtherClock) {
  send_Clock("1");
  if (!plat::is_ClassRegistered("ClockTestStopper")) plat::register_Class({"ClockTestStopper", stop_OnClick, 0, 0, 0});
  const plat::Hwnd stopper = plat::create_Window("ClockTestStopper", "", 0, 0, 0, 50, 50, 0, 0);
  plat::clear_Queue();
  plat::post_Message(stopper, plat::msg::LButtonDown, 0, 0);
  play({event(0, 0, 60, 90), event(4 * kBeat, 0, 62, 90)});
  plat::destroy_Window(stopper);
  const auto messages = sent();
  const auto stop = std::find(messages.begin(), messages.end(), tes::kClockStop);
  ASSERT_NE(stop, messages.end());
  EXPECT_EQ(std::count(stop, messages.end(), tes::kClockTick), 0);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), msg3(0x90, 62, 90)), 0);
  EXPECT_EQ(miditest::count_Status(0x80), 16 * 73);
}

plat::Result shut_OnClick(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  if (m == plat::msg::LButtonDown) {  // as the shutdown does
    tes::fireState.stopFlag = 1;
    tes::close_MidiOutput();
  }
  return plat::def_WindowProc(h, m, w, l);
}

TEST_F(MidiClock, AShutdownDuringPlaybackLeavesTheClosedOutputAlone) {
  send_Clock("1");
  if (!plat::is_ClassRegistered("ClockTestShutter")) plat::register_Class({"ClockTestShutter", shut_OnClick, 0, 0, 0});
  const plat::Hwnd shutter = plat::create_Window("ClockTestShutter", "", 0, 0, 0, 50, 50, 0, 0);
  plat::clear_Queue();
  plat::post_Message(shutter, plat::msg::LButtonDown, 0, 0);
  play({event(0, 0, 60, 90), event(4 * kBeat, 0, 62, 90)});
  plat::destroy_Window(shutter);
  EXPECT_FALSE(plat::midi_IsOpen());
  EXPECT_TRUE(plat::playback_Finished());
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{tes::kClockStart, tes::kClockTick, msg3(0x90, 60, 90)}));
}

// The thread itself, on the real clock: everything arrives once, in order,
// equal deadlines included; a stop leaves nothing to send.
TEST_F(MidiClock, TheThreadSendsInOrderAndStopsWhenTold) {
  plat::use_FakeClock(false);
  std::vector<plat::ScheduledMidi> list;
  std::vector<std::uint32_t> expected;
  for (int k = 0; k < 40; ++k) {
    const std::uint32_t m = msg3(0x90, 40 + k, 1 + k);
    list.push_back({(k / 4) * 300'000, m});
    expected.push_back(m);
  }
  const std::int64_t before = plat::clock_Ns();
  EXPECT_GE(plat::playback_Start(list, 1'000'000), before + 1'000'000);
  plat::playback_Wait();
  EXPECT_TRUE(plat::playback_Finished());
  EXPECT_EQ(plat::playback_SentCount(), 40u);
  EXPECT_EQ(sent(), expected);

  plat::midi_ClearRecord();
  plat::playback_Start({{3600 * kSecondNs, msg3(0x90, 1, 1)}}, 0);
  EXPECT_FALSE(plat::playback_Finished());
  plat::playback_Stop();
  EXPECT_TRUE(plat::playback_Finished());
  EXPECT_EQ(plat::playback_SentCount(), 0u);
  EXPECT_TRUE(sent().empty());
}

}  // namespace
