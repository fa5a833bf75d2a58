// Real-time playback with the fake clock: what is sent, when, and what
// the waits do with the user's input.
#include <filesystem>

#include "midi/midi_dump.h"
#include "midi_fixture.h"
#include "support/test_support.h"

namespace {

using miditest::count_Status;
using miditest::event;
using miditest::msg3;
using miditest::sent;

// Plays event lists to their end inside one call and then reads the recorder: which bytes went
// out, in what order and at what clock time. Between events playEventList waits, and during a wait
// window messages are handled, so posted input can end the playback. The outcome shows in
// fireState.stopFlag: 1 when a window procedure set it, 2 when input cut a wait short. The Waits
// cases call waitMs directly to pin down those rules without a list.
constexpr std::uint32_t kBeat = 65536;

class Playback : public miditest::MidiTest {
 protected:
  // Playback runs inside this call, so the record is complete when it returns.
  void play(const std::vector<tes::MidiEvent>& events) {
    set_List(events);
    tes::playEventList(tes::eventList);
  }
  // Send times relative to the first message.
  std::vector<std::uint32_t> send_Offsets(std::size_t n) const {
    std::vector<std::uint32_t> out;
    const auto record = plat::midi_Record();
    // Stops at the end of a short record, so a missing message shows up as a shorter vector in the
    // comparison.
    for (std::size_t k = 0; k < n && k < record.size(); ++k) out.push_back(record[k].timeMs - record[0].timeMs);
    return out;
  }
};

TEST_F(Playback, SendsEachKindOfEventWithItsBytes) {
  // The fields choose the message. A note other than 0 is a note event; note 0 with a velocity is
  // a controller change, with the velocity as controller number and the last field as value; note
  // 0 with velocity 0 is a pitch bend.
  play({event(0, 0, 60, 100), event(0, 1, 60, 0), event(0, 2, 0, 7, 200), event(0, 3, 0, 7, 255),
        event(0, 4, 0, 0, 128), event(0, 5, 0, 0, 255), event(0, 6, 200, 130)});
  const auto messages = sent();
  ASSERT_GE(messages.size(), 7u);
  EXPECT_EQ(messages[0], msg3(0x90, 60, 100));
  EXPECT_EQ(messages[1], msg3(0x91, 60, 0));    // note off as note on with velocity 0
  EXPECT_EQ(messages[2], msg3(0xB2, 7, 100));   // controller value halved
  EXPECT_EQ(messages[3], msg3(0xB3, 7, 127));   // 255 sent as 127
  EXPECT_EQ(messages[4], msg3(0xE4, 0, 64));    // bend 8192, the centre
  // The bend is the value times 64: 255 * 64 is 16320, or 127 * 128 + 64, sent with the low seven
  // bits first.
  EXPECT_EQ(messages[5], msg3(0xE5, 64, 127));  // bend 16320
  EXPECT_EQ(messages[6], msg3(0x96, 72, 2));    // data bytes keep 7 bits
  // A normal end resets the controllers and leaves the notes alone.
  EXPECT_EQ(messages.size(), 7u + 48u);
  EXPECT_EQ(messages[7], msg3(0xB0, 121, 0));
  // No note offs are added at a normal end, so a list has to carry its own.
  EXPECT_EQ(count_Status(0x80), 0);
}

TEST_F(Playback, EventsOnChannelsOutsideTheRangeAreNotPlayed) {
  // Channel 16 must be dropped, not masked, since 16 AND 15 is 0 and the note would sound on
  // channel 0.
  play({event(0, 16, 60, 100), event(0, 255, 0, 7, 100), event(0, 3, 61, 100)});
  const auto messages = sent();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0], msg3(0x93, 61, 100));
  EXPECT_EQ(messages.size(), 1u + 48u);
}

TEST_F(Playback, TimesFollowTheTempoWithoutDrift) {
  tes::setTempo(120);
  play({event(0, 0, 60, 100), event(kBeat / 2, 0, 60, 0), event(kBeat, 0, 62, 100)});
  // At 120 beats per minute a beat lasts 500 ms, so half a beat is 250.
  EXPECT_EQ(send_Offsets(3), (std::vector<std::uint32_t>{0, 250, 500}));
  EXPECT_EQ(tes::firePosted, 0);

  // At 70 beats per minute a beat is 857.14 ms: every event keeps its own
  // truncated time from the start, where adding truncated waits would lose
  // a millisecond on almost every beat.
  plat::midi_ClearRecord();
  tes::setTempo(70);
  std::vector<tes::MidiEvent> beats;
  // The extra 100 is the same for each event. The expected times leave it out, because
  // send_Offsets counts from the first message.
  for (std::uint32_t b = 0; b <= 14; ++b) beats.push_back(event(b * kBeat + 100, 0, 60, 100));
  play(beats);
  std::vector<std::uint32_t> expected;
  for (std::uint32_t b = 0; b <= 14; ++b) expected.push_back(static_cast<std::uint32_t>(b * 60000.0 / 70.0));
  EXPECT_EQ(send_Offsets(15), expected);
  // Beat 7 falls exactly on 6000 ms, while seven waits cut to 857 ms would add up to 5999.
  EXPECT_EQ(expected[7], 6000u);
}

TEST_F(Playback, StopsAfterTheFirstEventPastTheBeatLimit) {
  tes::setMaxBeats(4);
  // The third event lies a single list unit past beat 4, the smallest step that crosses the limit.
  play({event(0, 0, 60, 100), event(4 * kBeat, 0, 62, 100), event(4 * kBeat + 1, 0, 64, 100),
        event(6 * kBeat, 0, 65, 100)});
  const auto messages = sent();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[0], msg3(0x90, 60, 100));
  EXPECT_EQ(messages[1], msg3(0x90, 62, 100));  // beat 4 exactly is still played
  EXPECT_EQ(messages[2], msg3(0x90, 64, 100));  // the one that crosses is sent, then the end
  EXPECT_EQ(count_Status(0x90), 3);
  EXPECT_EQ(count_Status(0x80), 16 * 73);
  EXPECT_EQ(count_Status(0xB0), 48);
  // Three notes, 1168 note offs and 48 controller messages: the beat limit silences the notes as
  // well as resetting the controllers.
  EXPECT_EQ(messages.size(), 3u + 16 * 73 + 48);
}

TEST_F(Playback, ContinuousPassesKeepControllersUntilInterrupted) {
  make_MainWindow();
  tes::fireState.contFire = 1;
  tes::fireRequest = 1;
  // A fortieth of a beat is under 50 ms at any tempo above 30, so the whole wait falls into the
  // stretch where a click interrupts.
  const std::vector<tes::MidiEvent> pass = {event(0, 0, 0, 7, 60), event(kBeat / 40, 0, 60, 100)};
  play(pass);
  // Just two messages: a continuous pass leaves out the 48 controller messages, so the volume of
  // 30 carries over into the next pass.
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{msg3(0xB0, 7, 30), msg3(0x90, 60, 100)}));
  EXPECT_EQ(tes::fireState.stopFlag, 0);

  // A click in the last 50 ms before an event interrupts the next pass.
  plat::midi_ClearRecord();
  plat::post_Message(tes::hWndMain, plat::msg::LButtonDown, plat::mk::LButton, 0);
  play(pass);
  const auto messages = sent();
  ASSERT_FALSE(messages.empty());
  // The event at time 0 needs no wait and goes out before the click is noticed.
  EXPECT_EQ(messages[0], msg3(0xB0, 7, 30));
  EXPECT_EQ(count_Status(0x90), 0);  // the event after the wait is not sent
  EXPECT_EQ(count_Status(0x80), 16 * 73);
  // The controllers are reset after the note offs, ending with the pan of channel 15.
  EXPECT_EQ(messages.back(), msg3(0xBF, 10, 64));
  EXPECT_EQ(tes::fireState.stopFlag, 2);
  // Both requests are cleared along with the interrupt, so no further pass is asked for.
  EXPECT_EQ(tes::fireState.contFire, 0);
  EXPECT_EQ(tes::fireRequest, 0);
  // The click is used up as an interrupt and does not reach the window procedure.
  EXPECT_TRUE(miditest::mainWindowGot.empty());
}

plat::Result stop_OnClick(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  if (m == plat::msg::LButtonDown) tes::fireState.stopFlag = 1;  // as the open command does
  return plat::def_WindowProc(h, m, w, l);
}

TEST_F(Playback, AStopHandledDuringAWaitEndsPlaybackBeforeTheNextEvent) {
  // A class may still be registered from an earlier run in the same process, and its name can be
  // taken only once.
  if (!plat::is_ClassRegistered("MidiTestStopper")) plat::register_Class({"MidiTestStopper", stop_OnClick, 0, 0, 0});
  const plat::Hwnd stopper = plat::create_Window("MidiTestStopper", "", 0, 0, 0, 50, 50, 0, 0);
  // Drops whatever creating the window may have queued, leaving the click as the only message.
  plat::clear_Queue();
  plat::post_Message(stopper, plat::msg::LButtonDown, 0, 0);
  // The click is handled early in the wait for beat 1, with more than 50 ms left, so it goes to
  // stop_OnClick instead of interrupting.
  play({event(0, 0, 60, 100), event(kBeat, 0, 62, 100), event(2 * kBeat, 0, 64, 100)});
  plat::destroy_Window(stopper);
  EXPECT_EQ(sent().front(), msg3(0x90, 60, 100));
  EXPECT_EQ(count_Status(0x90), 1);
  EXPECT_EQ(count_Status(0x80), 16 * 73);  // nothing is left sounding
  EXPECT_EQ(count_Status(0xB0), 48);
  // The stop keeps the value the handler gave it and is not turned into the 2 of an interrupt.
  EXPECT_EQ(tes::fireState.stopFlag, 1);
}

TEST_F(Playback, APlaybackThatIsStoppedDoesNotStart) {
  tes::fireState.stopFlag = 1;
  play({event(0, 0, 60, 100)});
  // Even an event at time 0, which needs no wait, is held back by a stop set beforehand.
  EXPECT_EQ(count_Status(0x90), 0);
}

TEST_F(Playback, WritesTheDumpAndShowsIt) {
  testsupport::TempDir dir;
  const auto previous = std::filesystem::current_path();
  // The dump is written under a relative name, so the current folder decides where it lands.
  std::filesystem::current_path(dir.path());
  std::vector<std::pair<std::string, std::vector<std::string>>> started;
  plat::set_StartObserver([&](const std::string& program, const std::vector<std::string>& args) {
    started.emplace_back(program, args);
  });
  tes::setDumpEnabled(1);
  play({event(0, 0, 60, 100), event(kBeat, 2, 0, 7, 200)});
  // The observer refers to a local vector and must be removed before that goes out of scope.
  plat::set_StartObserver(nullptr);
  const std::string text = testsupport::read_File(dir.file("mididump.txt"));
  // Restored before the checks and before the temporary folder is deleted, so the process is not
  // left in a folder that is gone.
  std::filesystem::current_path(previous);

  // Lines and channels count from 1, so channel 2 prints as 03. The controller line gives the
  // status in decimal, 0xB2 being 178, then the halved value 100. The last field is the list time.
  EXPECT_EQ(text,
            "MIDI DUMP...\n"
            "[0001] Chan[01] Note On      3c/64 90 3c 64 00 [00000000]\n"
            "[0002] Chan[03] Controller#178 007 100 000   07/64 b2 07 64 00 [00065536]\n");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, "teshelp");
  EXPECT_EQ(started[0].second, std::vector<std::string>{"mididump.txt"});
}

TEST(MidiDump, LinesForEveryKindOfMessage) {
  testsupport::TempDir dir;
  const std::string path = dir.file("d.txt");
  {
    // Opened in a block of its own, so the file is closed and its lines are on disk before it is
    // read back.
    tes::DumpFile file = tes::open_MidiDump(path.c_str());
    ASSERT_TRUE(file);
    tes::writeDumpLine(file.get(), 5, {0xB2, 0x07, 0x64, 0x00}, 65536);
    // A note on with velocity 0 is named Note Off, just like the real note off status in the next
    // line.
    tes::writeDumpLine(file.get(), 12, {0x90, 0x3C, 0x00, 0x00}, 32768);
    tes::writeDumpLine(file.get(), 13, {0x8F, 0x3C, 0x00, 0x00}, 1);
    // Four digits are a minimum width, so 10000 takes five, and a negative time keeps its sign in
    // front of the zeros.
    tes::writeDumpLine(file.get(), 10000, {0xE0, 0x40, 0x7F, 0x00}, -1);
  }
  EXPECT_EQ(testsupport::read_File(path),
            "MIDI DUMP...\n"
            "[0005] Chan[03] Controller#178 007 100 000   07/64 b2 07 64 00 [00065536]\n"
            "[0012] Chan[01] Note Off     3c/00 90 3c 00 00 [00032768]\n"
            "[0013] Chan[16] Note Off     3c/00 8f 3c 00 00 [00000001]\n"
            "[10000] Chan[01] Whammy       40/7f e0 40 7f 00 [-00000001]\n");
  EXPECT_FALSE(tes::open_MidiDump((dir.path() + "/no/such/folder/d.txt").c_str()));
}

class Waits : public miditest::MidiTest {
 protected:
  void SetUp() override {
    MidiTest::SetUp();
    make_MainWindow();
  }
};

TEST_F(Waits, MessagesAreHandledWhileMoreThanFiftyMillisecondsRemain) {
  plat::post_Message(tes::hWndMain, plat::msg::LButtonDown, plat::mk::LButton, 0);
  plat::post_Message(tes::hWndMain, plat::msg::Char, 27, 0);
  plat::post_Message(tes::hWndMain, plat::msg::Char, 32, 0);
  plat::post_Message(tes::hWndMain, plat::msg::Char, 'q', 0);
  const std::uint32_t before = plat::clock_Ms();
  // Input handled in the early part of a wait does not count as an interrupt, so the result is 0
  // and the full time passes.
  EXPECT_EQ(tes::waitMs(200), 0);
  EXPECT_GE(plat::clock_Ms() - before, 200u);
  ASSERT_EQ(miditest::mainWindowGot.size(), 4u);
  EXPECT_EQ(miditest::mainWindowGot[0].msg, plat::msg::LButtonDown);
  EXPECT_EQ(miditest::mainWindowGot[1].wParam, 'W');  // Esc
  EXPECT_EQ(miditest::mainWindowGot[2].wParam, 'W');  // space
  EXPECT_EQ(miditest::mainWindowGot[3].wParam, 'q');
}

TEST_F(Waits, WindowsArePaintedWhileTheQueueIsEmpty) {
  plat::show_Window(tes::hWndMain, true);
  plat::update_Window(tes::hWndMain);
  // The first painting is done by now; zeroing the count leaves only the repaint asked for next.
  miditest::mainWindowPaints = 0;
  plat::invalidate_Rect(tes::hWndMain, nullptr, false);
  EXPECT_EQ(tes::waitMs(200), 0);
  EXPECT_EQ(miditest::mainWindowPaints, 1);
}

TEST_F(Waits, AClickOrKeyInTheLastFiftyMillisecondsInterrupts) {
  for (plat::MsgId m : {plat::msg::LButtonDown, plat::msg::KeyDown}) {
    plat::post_Message(tes::hWndMain, m, 0, 0);
    // A 40 ms wait starts inside the last 50, so no message gets the chance to be handled
    // normally.
    EXPECT_EQ(tes::waitMs(40), 1) << m;
    EXPECT_TRUE(miditest::mainWindowGot.empty()) << m;
  }
  // Other messages wait for later.
  plat::post_Message(tes::hWndMain, plat::msg::MouseMove, 0, 0);
  EXPECT_EQ(tes::waitMs(40), 0);
  plat::Message m;
  // Looks without removing: the mouse move must still be in the queue.
  EXPECT_TRUE(plat::peek_Message(m, tes::hWndMain, plat::msg::MouseMove, plat::msg::MouseMove, false));
}

TEST_F(Waits, AQuitInterruptsAndStaysQueued) {
  plat::post_Quit(0);
  // Unlike a click, a quit interrupts with far more than 50 ms left. It stays queued so that the
  // main loop can still see it.
  EXPECT_EQ(tes::waitMs(500), 1);
  EXPECT_TRUE(plat::quit_Posted());
}

TEST_F(Waits, AfterAStopNothingIsHandledButTheWaitStillLasts) {
  tes::fireState.stopFlag = 2;
  plat::post_Message(tes::hWndMain, plat::msg::LButtonDown, 0, 0);
  const std::uint32_t before = plat::clock_Ms();
  // With the stop flag already set, even a click gives 0 and not 1.
  EXPECT_EQ(tes::waitMs(100), 0);
  EXPECT_GE(plat::clock_Ms() - before, 100u);
  EXPECT_TRUE(miditest::mainWindowGot.empty());
}

TEST_F(Waits, ZeroOrLessReturnsAtOnce) {
  const std::uint32_t before = plat::clock_Ms();
  EXPECT_EQ(tes::waitMs(0), 0);
  EXPECT_EQ(tes::waitMs(-5), 0);
  EXPECT_EQ(tes::spinWaitMs(0), 0);
  // Compared for equality, as not one millisecond may pass for a wait of zero or less.
  EXPECT_EQ(plat::clock_Ms(), before);
  EXPECT_EQ(tes::spinWaitMs(30), 0);
  EXPECT_GE(plat::clock_Ms() - before, 30u);
}

}  // namespace
