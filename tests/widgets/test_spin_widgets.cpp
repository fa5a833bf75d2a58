// Cycle, KCycle and MusicNote driven through their window procedures.
#include <string>

#include "platform/memory.h"
#include "platform/system.h"
#include "widget_fixture.h"
#include "widgets/value_exchange.h"

namespace widgettest {
namespace {

using namespace plat;

// A Cycle made with this rectangle is 100 wide and 14 - 1 = 13 high, and it keeps those two sizes
// in its window words 0 and 2.
constexpr Rect kRow{0, 1, 100, 14};

// The tests steer a control with simulated input and then read its window words. In a Cycle, words
// 4 and 6 hold the range, 8 the value, and 10 is 1 while it is hot. A KCycle keeps the handle of
// its choice block in 4, the number of choices in 6 and the length of the longest choice in 12.
// The parent's notices carry flags: 0 from a setter, 2 for a report at once, 1 on leaving without
// a marked change, 3 once a change is marked. The helpers pump after input so that checks see its
// effect.
class SpinTest : public WidgetTest {
 protected:
  // The setter causes a notice of its own with flags 0. Pumping and then emptying the list leaves
  // flags_From with just what the test itself causes.
  Hwnd make_Cycle(int lo, int hi, int value) {
    const Hwnd w = tes::create_CycleWidget(parent, kRow, lo, hi);
    EXPECT_NE(w, 0);
    tes::set_CycleValue(w, value);
    pump();
    notices.clear();
    return w;
  }
  // Mouse over the widget's text: it becomes hot and takes the focus.
  void enter(Hwnd w) {
    sim_MouseMove(w, 50, 5);
    pump();
  }
  void leave(Hwnd w) {
    // Coordinates are relative to the widget, so x = 250 lies well past its right edge at 100.
    // Leaving ends the hot state and brings the closing report.
    sim_MouseMove(w, 250, 5);
    pump();
  }
  void ticks(Hwnd w, int n) {
    // Timer messages are sent straight to the window procedure, so a test can name a number of
    // ticks instead of waiting for the clock. 123 is the timer id passed along.
    for (int i = 0; i < n; ++i) send_Message(w, msg::Timer, 123, 0);
    pump();
  }
  void type(WParam key, std::string_view text) {
    sim_Key(key, text);
    pump();
  }
};

TEST_F(SpinTest, CycleWindowWordsAfterCreation) {
  const Hwnd w = make_Cycle(-10, 10, 3);
  EXPECT_EQ(get_WindowWord(w, 0), 100);
  EXPECT_EQ(get_WindowWord(w, 2), 13);
  EXPECT_EQ(get_WindowWord(w, 4), -10);
  EXPECT_EQ(get_WindowWord(w, 6), 10);
  EXPECT_EQ(get_WindowWord(w, 8), 3);
  EXPECT_EQ(get_WindowWord(w, 10), 0);
  EXPECT_EQ(get_WindowText(w), "Fluff");
  EXPECT_EQ(get_ControlId(w), tes::kWidgetId);
}

// The value already stands at its maximum, so neither the press nor the eight ticks can move it.
// The press still marks a change: flags 2 arrive during the gesture and 3 on leaving, although
// word 8 stays 100 throughout.
TEST_F(SpinTest, HeldArrowAtMaximumStillReportsChangeOnLeaving) {
  const Hwnd w = make_Cycle(1, 100, 100);
  enter(w);
  EXPECT_EQ(get_WindowWord(w, 10), 1);
  sim_MouseDown(w, 18, 5);
  pump();
  ticks(w, 8);
  EXPECT_EQ(get_WindowWord(w, 8), 100);
  sim_MouseUp(w, 18, 5);
  pump();
  leave(w);
  EXPECT_EQ(get_WindowWord(w, 10), 0);
  EXPECT_EQ(flags_From(w), (std::vector<int>{2, 3}));
  // The mouse capture must be given back by the end of the gesture, or later mouse input would
  // keep going to this widget.
  EXPECT_EQ(get_Capture(), 0);
}

// Starting at 50, the press gives 51, ticks one to three change nothing, tick four gives 52, and
// ticks five and six give 53 and 54. The delay keeps a short click to a single step.
TEST_F(SpinTest, AutoRepeatStartsOnTheFourthTick) {
  const Hwnd w = make_Cycle(0, 100, 50);
  enter(w);
  sim_MouseDown(w, 18, 5);  // right arrow: one step at once
  pump();
  EXPECT_EQ(get_WindowWord(w, 8), 51);
  ticks(w, 3);
  EXPECT_EQ(get_WindowWord(w, 8), 51);
  ticks(w, 1);
  EXPECT_EQ(get_WindowWord(w, 8), 52);
  ticks(w, 2);
  EXPECT_EQ(get_WindowWord(w, 8), 54);
  EXPECT_EQ(tes::prevValue[0], 50);  // the value before the gesture
  sim_MouseUp(w, 18, 5);
  pump();
  ticks(w, 5);  // the repeat stopped with the button
  EXPECT_EQ(get_WindowWord(w, 8), 54);
  sim_MouseDown(w, 5, 5);  // left arrow
  pump();
  EXPECT_EQ(get_WindowWord(w, 8), 53);
  // Four steps in one held press gave a single report. The second press is not yet released and
  // has added none, so reports do not follow each step.
  EXPECT_EQ(flags_From(w), (std::vector<int>{2}));
}

// The widget's own 40 ms timer drives the repeat (waits for it, asserts no
// timing).
TEST_F(SpinTest, HeldArrowRepeatsOnItsOwnTimer) {
  const Hwnd w = make_Cycle(0, 1000, 50);
  enter(w);
  sim_MouseDown(w, 18, 5);
  pump();
  const std::uint32_t start = clock_Ms();
  // The target 54 takes the press and three repeats. The limit of 10000 ms makes a dead timer fail
  // the check below instead of hanging the test.
  while (get_WindowWord(w, 8) < 54 && clock_Ms() - start < 10000) {
    wait_ForMessage(50);
    pump();
  }
  EXPECT_GE(get_WindowWord(w, 8), 54);
  sim_MouseUp(w, 18, 5);
  pump();
  const int stopped = get_WindowWord(w, 8);
  // Five waits of up to 40 ms give a repeat that is still running the chance to show itself.
  for (int i = 0; i < 5; ++i) {
    wait_ForMessage(40);
    pump();
  }
  EXPECT_EQ(get_WindowWord(w, 8), stopped);
}

// Each accepted digit is appended as value * 10 + digit: "1234" goes through 1, 12, 123 and 1234.
// With "999" and a maximum of 255 the value goes 9, 99, and the third digit is dropped because 999
// is too large.
TEST_F(SpinTest, TypedDigits) {
  struct Case {
    int lo, hi, start;
    std::string keys;
    int expected;
  };
  const Case cases[] = {
      {0, 255, 7, "42", 42},   // the first digit replaces the old value
      {0, 255, 7, "999", 99},  // 999 is out of range and dropped
      {1, 100, 50, "0", 50},   // 0 is below the minimum
      {0, 9999, 0, "1234", 1234},
  };
  for (const Case& c : cases) {
    const Hwnd w = make_Cycle(c.lo, c.hi, c.start);
    enter(w);
    // A dropped digit is reported too, so the number of flags expected below equals the number of
    // keys, not the number of value changes.
    for (char k : c.keys) type(static_cast<WParam>(k), std::string(1, k));
    EXPECT_EQ(get_WindowWord(w, 8), c.expected) << c.keys;
    // Each digit reports at once.
    EXPECT_EQ(flags_From(w), std::vector<int>(c.keys.size(), 2)) << c.keys;
    // Leaving adds a report of its own, and all cases use the same row, so the widget and its
    // notices are removed before the next case.
    leave(w);
    destroy_Window(w);
    notices.clear();
  }
}

TEST_F(SpinTest, ShiftArrowsJumpToTheEnds) {
  const Hwnd w = make_Cycle(-5, 77, 10);
  enter(w);
  sim_KeyDown(vk::Shift);
  pump();
  type(vk::Right, "");
  EXPECT_EQ(get_WindowWord(w, 8), 77);
  type(vk::Left, "");
  EXPECT_EQ(get_WindowWord(w, 8), -5);
  sim_KeyUp(vk::Shift);
  pump();
  type(vk::Right, "");
  EXPECT_EQ(get_WindowWord(w, 8), -4);
}

// Backspace is an integer division by 10, so 7 becomes 0 even though the minimum is 1. Typed
// digits are range-tested, but this path is not.
TEST_F(SpinTest, BackspaceDividesWithoutRangeTest) {
  const Hwnd w = make_Cycle(1, 100, 7);
  enter(w);
  type(vk::Back, "\b");
  pump();
  EXPECT_EQ(get_WindowWord(w, 8), 0);
  EXPECT_TRUE(shows_Text(w, 30, 1, "0       ", rgb(192, 192, 192)));
  leave(w);
  // Backspace alone is not a reported change.
  EXPECT_EQ(flags_From(w), (std::vector<int>{1}));
}

TEST_F(SpinTest, MinusNegates) {
  const Hwnd w = make_Cycle(-10, 10, 6);
  enter(w);
  // The character is sent directly, without a key press, so no report at once is expected. The
  // change is marked and comes out as 3 on leaving.
  send_Message(w, msg::Char, '-', 0);
  EXPECT_EQ(get_WindowWord(w, 8), -6);
  leave(w);
  EXPECT_EQ(flags_From(w), (std::vector<int>{3}));
}

// Word 10 is still 0 here because the mouse never entered, and the keys are sent straight to the
// window. Being hot is what lets a key act, not merely receiving it.
TEST_F(SpinTest, KeysWhileNotHotDoNothing) {
  const Hwnd w = make_Cycle(0, 100, 5);
  send_Message(w, msg::KeyDown, vk::Right, 0);
  send_Message(w, msg::KeyDown, '7', 0);
  pump();
  EXPECT_EQ(get_WindowWord(w, 8), 5);
  EXPECT_TRUE(notices.empty());
}

TEST_F(SpinTest, OtherKeysGoToTheMainWindowAsCharacters) {
  tes::hWndMain = create_Window("WidgetTestParent", "Main", ws::Overlapped, 400, 10, 100, 100, 0, 0);
  const Hwnd w = make_Cycle(0, 100, 5);
  enter(w);
  type(vk::KeyA + 2, "c");
  // The main window gets the key code 'C', not the typed "c", and gets it once. A second entry
  // would mean the character message was passed on as well.
  EXPECT_EQ(mainChars, (std::vector<WParam>{'C'}));
  EXPECT_EQ(get_WindowWord(w, 8), 5);
}

TEST_F(SpinTest, CycleShowsItsValueAndHotBackground) {
  const Hwnd w = make_Cycle(0, 30000, 12345);
  pump();
  EXPECT_TRUE(shows_Text(w, 30, 1, "12345   "));
  // Blue arrow buttons, white arrow heads.
  EXPECT_EQ(window_Pixel(w, 8, 2), rgb(0, 0, 255));
  EXPECT_EQ(window_Pixel(w, 3, 6), rgb(255, 255, 255));
  EXPECT_EQ(window_Pixel(w, 21, 6), rgb(255, 255, 255));
  EXPECT_EQ(window_Pixel(w, 90, 6), rgb(255, 255, 255));
  enter(w);
  // The same background pixel is sampled before, during and after hovering, which shows that both
  // entering and leaving repaint the widget.
  EXPECT_EQ(window_Pixel(w, 90, 6), rgb(192, 192, 192));
  save_Png(w, "widget_cycle_hot.png");
  leave(w);
  EXPECT_EQ(window_Pixel(w, 90, 6), rgb(255, 255, 255));
  // A shorter number covers the digits of a longer one.
  tes::set_CycleValue(w, 7);
  pump();
  EXPECT_TRUE(shows_Text(w, 30, 1, "7       "));
}

// The value starts at 2, so setting 0 clamps to 2 and changes nothing, yet it still sends a
// notice. Setting 5000 clamps to 1024 and sends the second.
TEST_F(SpinTest, SetterClampsAndNotifiesWithZeroFlags) {
  const Hwnd w = make_Cycle(2, 1024, 2);
  tes::set_CycleValue(w, 0);
  tes::set_CycleValue(w, 5000);
  pump();
  EXPECT_EQ(get_WindowWord(w, 8), 1024);
  EXPECT_EQ(flags_From(w), (std::vector<int>{0, 0}));
  tes::set_CycleValue(w, 0);
  EXPECT_EQ(get_WindowWord(w, 8), 2);
}

TEST_F(SpinTest, KCycleWrapsAroundBothWays) {
  const Hwnd w = tes::create_KCycleWidget(parent, kRow, "Up;Down;Rand;", 3);
  tes::set_KCycleValue(w, 2);
  pump();
  notices.clear();
  sim_MouseMove(w, 50, 5);
  sim_MouseDown(w, 18, 5);
  sim_MouseUp(w, 18, 5);
  pump();
  EXPECT_EQ(get_WindowWord(w, 8), 0);
  sim_MouseDown(w, 5, 5);
  sim_MouseUp(w, 5, 5);
  pump();
  EXPECT_EQ(get_WindowWord(w, 8), 2);
  type(vk::Right, "");
  EXPECT_EQ(get_WindowWord(w, 8), 0);
  // The button gives no report; the arrow key reports at once; leaving
  // reports the change.
  EXPECT_EQ(flags_From(w), (std::vector<int>{2}));
  sim_MouseMove(w, 250, 5);
  pump();
  EXPECT_EQ(flags_From(w), (std::vector<int>{2, 3}));
}

TEST_F(SpinTest, KCycleChoiceListAndText) {
  const Hwnd w = tes::create_KCycleWidget(parent, kRow, "AsIs;1;2;Sixteen;", 4);
  ASSERT_NE(w, 0);
  EXPECT_EQ(get_WindowWord(w, 6), 4);
  EXPECT_EQ(get_WindowWord(w, 12), 7);
  EXPECT_EQ(tes::kcycle_Choice(w, 3), "Sixteen");
  // With four choices the valid indexes are 0 to 3, and an index past the end yields an empty
  // string.
  EXPECT_EQ(tes::kcycle_Choice(w, 4), "");
  tes::set_KCycleValue(w, 3);
  pump();
  EXPECT_TRUE(shows_Text(w, 27, 1, "Sixteen"));
  // A list without a trailing ";" still yields its last choice.
  ASSERT_TRUE(tes::set_KCycleChoices(w, "Yes;No", 2));
  EXPECT_EQ(tes::kcycle_Choice(w, 1), "No");
  EXPECT_EQ(get_WindowWord(w, 12), 3);
}

TEST_F(SpinTest, KCycleStartsWithItsDefaultList) {
  const Hwnd w = create_Window("KCycle", "Fluff", ws::Child | ws::Visible, 0, 0, 80, 13, parent, 1234);
  ASSERT_NE(w, 0);
  EXPECT_EQ(get_WindowWord(w, 6), 3);
  EXPECT_EQ(tes::kcycle_Choice(w, 0), "s");
  EXPECT_EQ(tes::kcycle_Choice(w, 2), "l");
  const Handle block = static_cast<Handle>(get_WindowWord(w, 4));
  EXPECT_EQ(mem_Size(block), 256u);
  const std::size_t before = mem_BlockCount();
  destroy_Window(w);
  // The choice block belongs to the widget, so destroying the window must free exactly that one
  // block.
  EXPECT_EQ(mem_BlockCount(), before - 1);
}

TEST_F(SpinTest, KCycleChoicesLongerThanTheBlockGrowIt) {
  // The block starts at 256 bytes, so a choice of 300 characters cannot fit without growing it.
  const Hwnd w = tes::create_KCycleWidget(parent, kRow, "a;b;", 2);
  const std::string longList = std::string(300, 'x') + ";y;";
  ASSERT_TRUE(tes::set_KCycleChoices(w, longList, 2));
  EXPECT_EQ(tes::kcycle_Choice(w, 1), "y");
  EXPECT_EQ(get_WindowWord(w, 12), 300);
  // A list that cannot be stored leaves the previous one.
  mem_FailNext(1);
  EXPECT_FALSE(tes::set_KCycleChoices(w, std::string(1000, 'z') + ";", 1));
  EXPECT_EQ(tes::kcycle_Choice(w, 1), "y");
}

TEST_F(SpinTest, KCycleClickOnTheTextMarksItChanged) {
  const Hwnd w = tes::create_KCycleWidget(parent, kRow, "In;Out;", 2);
  pump();
  notices.clear();
  sim_MouseMove(w, 50, 5);
  sim_MouseDown(w, 50, 5);
  sim_MouseUp(w, 50, 5);
  pump();
  // A click on the text steps nothing but marks a change, which is why the report caused by Space
  // carries 3 rather than 2.
  EXPECT_EQ(get_WindowWord(w, 8), 0);
  send_Message(w, msg::Char, ' ', 0);  // Space reports at once
  pump();
  EXPECT_EQ(flags_From(w), (std::vector<int>{3}));
}

TEST_F(SpinTest, KCycleSetterClamps) {
  const Hwnd w = tes::create_KCycleWidget(parent, kRow, "4th;8th;16th;32nd;", 4);
  tes::set_KCycleValue(w, 9);
  EXPECT_EQ(get_WindowWord(w, 8), 3);
  pump();
  EXPECT_TRUE(shows_Text(w, 27, 1, "32nd"));
  tes::set_KCycleValue(w, -2);
  EXPECT_EQ(get_WindowWord(w, 8), 0);
}

// The range is given as octave and note pairs, with note = octave * 12 + step: 0, 0 is 0 and 10, 7
// is 127. The shown octave is one higher: 24 is 2 * 12 + 0 and reads "C 3", 61 is 5 * 12 + 1 and
// reads "C#6".
TEST_F(SpinTest, MusicNoteNames) {
  const Hwnd w = tes::create_MusicNoteWidget(parent, kRow, 0, 0, 10, 7);
  ASSERT_NE(w, 0);
  EXPECT_EQ(get_WindowText(w), "Music");
  EXPECT_EQ(get_WindowWord(w, 4), 0);
  EXPECT_EQ(get_WindowWord(w, 6), 127);
  EXPECT_EQ(get_WindowWord(w, 8), 24);  // the starting note
  pump();
  EXPECT_TRUE(shows_Text(w, 41, 1, "C 3 "));
  // This counter-check shows that the pixel comparison can tell two note names apart.
  EXPECT_FALSE(shows_Text(w, 41, 1, "D 3 "));
  tes::set_MusicNoteValue(w, 61);
  pump();
  EXPECT_TRUE(shows_Text(w, 41, 1, "C#6 "));
  // The note picture sits at (26, 1).
  EXPECT_EQ(window_Pixel(w, 26 + 6, 1 + 4), rgb(0, 0, 128));
  save_Png(w, "widget_musicnote.png");
}

// The limits 2, 0 and 2, 11 give 24 to 35. Unlike a KCycle, the note stops at its end instead of
// wrapping.
TEST_F(SpinTest, MusicNoteStepsWithinItsRange) {
  const Hwnd w = tes::create_MusicNoteWidget(parent, kRow, 2, 0, 2, 11);
  tes::set_MusicNoteValue(w, 35);
  pump();
  notices.clear();
  sim_MouseMove(w, 50, 5);
  sim_MouseDown(w, 18, 5);
  sim_MouseUp(w, 18, 5);
  pump();
  EXPECT_EQ(get_WindowWord(w, 8), 35);  // 36 is outside 24..35
  type(vk::Left, "");
  EXPECT_EQ(get_WindowWord(w, 8), 34);
  EXPECT_EQ(flags_From(w), (std::vector<int>{2}));
}

// The three rows do not overlap, and no pixels are compared. The test fails if a picture cannot be
// rendered.
TEST_F(SpinTest, RendersOfTheSpinControls) {
  const Hwnd c = make_Cycle(0, 255, 128);
  const Hwnd k = tes::create_KCycleWidget(parent, Rect{0, 15, 100, 28}, "Semi;Oct;", 2);
  const Hwnd n = tes::create_MusicNoteWidget(parent, Rect{0, 29, 100, 42}, 0, 0, 10, 7);
  save_Png(c, "widget_cycle.png");
  save_Png(k, "widget_kcycle.png");
  save_Png(n, "widget_musicnote_idle.png");
}

}  // namespace
}  // namespace widgettest
