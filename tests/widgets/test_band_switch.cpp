// Band and SwitchPanel driven through their window procedures.
#include "widget_fixture.h"
#include "widgets/value_exchange.h"

namespace widgettest {
namespace {

using namespace plat;

constexpr Color kBlue = rgb(0, 0, 255);
constexpr Color kBlack = rgb(0, 0, 0);

class BandTest : public WidgetTest {
 protected:
  // Pumps before returning, so creation messages are handled before a test reads words or pixels.
  Hwnd make_Band(bool horizontal, int w, int h) {
    const Hwnd b = tes::create_BandWidget(parent, Rect{0, 0, w, h}, horizontal);
    EXPECT_NE(b, 0);
    pump();
    return b;
  }
};

TEST_F(BandTest, CreationWords) {
  const Hwnd h = make_Band(true, 100, 12);
  const Hwnd v = make_Band(false, 60, 26);
  // A new band covers its whole length, here 0 to 100. Words 4 and 6 hold width and height, and
  // word 8 is 0 for a horizontal band and 1 for a vertical one.
  EXPECT_EQ(tes::band_Ends(h), (std::array<int, 2>{0, 100}));
  EXPECT_EQ(get_WindowWord(h, 4), 100);
  EXPECT_EQ(get_WindowWord(h, 6), 12);
  EXPECT_EQ(get_WindowWord(h, 8), 0);
  EXPECT_EQ(get_WindowWord(v, 8), 1);
  EXPECT_EQ(get_WindowText(h), "H");
}

TEST_F(BandTest, DragLeftToRight) {
  const Hwnd b = make_Band(true, 100, 12);
  sim_MouseDown(b, 20, 5);
  pump();
  EXPECT_EQ(get_Capture(), b);
  // The press sets the first end to its position plus 2, 20 + 2 = 22, and leaves the second end
  // alone. Moves set the second end without that offset, so the drag to 70 gives exactly 70.
  EXPECT_EQ(tes::band_Ends(b), (std::array<int, 2>{22, 100}));
  sim_MouseMove(b, 70, 5);
  pump();
  EXPECT_TRUE(notices.empty());
  sim_MouseUp(b, 70, 5);
  pump();
  EXPECT_EQ(tes::band_Ends(b), (std::array<int, 2>{22, 70}));
  // One notice for the whole drag, sent on release. Flag 2 marks a finished drag, while setting
  // the values from code gives flag 0.
  EXPECT_EQ(flags_From(b), (std::vector<int>{2}));
  EXPECT_EQ(get_Capture(), 0);
  // prevValue keeps the ends from before the drag, so the receiver of the notice can still see the
  // old range.
  EXPECT_EQ(tes::prevValue, (std::array<std::int16_t, 2>{0, 100}));
}

TEST_F(BandTest, DragRightToLeftIsOrderedOnRelease) {
  const Hwnd b = make_Band(true, 100, 12);
  sim_MouseDown(b, 70, 5);
  sim_MouseMove(b, 20, 5);
  pump();
  // During the drag the ends stay in the order pressed, moved, so the first may be the larger.
  // Code that reads them before the release must not expect them sorted.
  EXPECT_EQ(tes::band_Ends(b), (std::array<int, 2>{72, 20}));
  sim_MouseUp(b, 20, 5);
  pump();
  EXPECT_EQ(tes::band_Ends(b), (std::array<int, 2>{20, 72}));
  EXPECT_EQ(flags_From(b), (std::vector<int>{2}));
}

TEST_F(BandTest, DragPastTheEdgesIsClamped) {
  // Placed 60 pixels into the parent, so that a pointer at x = -40 is still over the parent.
  const Hwnd b = tes::create_BandWidget(parent, Rect{60, 0, 160, 12}, true);
  pump();
  sim_MouseDown(b, 99, 5);  // 99 + 2 is past the end
  pump();
  sim_MouseMove(b, -40, 5);
  pump();
  sim_MouseUp(b, -40, 5);
  pump();
  // 99 + 2 = 101 is held to 100 and -40 to 0; the release then puts the pair in order.
  EXPECT_EQ(tes::band_Ends(b), (std::array<int, 2>{0, 100}));
}

TEST_F(BandTest, VerticalBandCountsFromTheBottom) {
  const Hwnd b = make_Band(false, 60, 100);
  sim_MouseDown(b, 30, 80);
  sim_MouseMove(b, 30, 10);
  sim_MouseUp(b, 30, 10);
  pump();
  // Values count upwards: the press gives 100 - 80 + 2 = 22 and the move 100 - 10 = 90.
  EXPECT_EQ(tes::band_Ends(b), (std::array<int, 2>{22, 90}));
}

TEST_F(BandTest, MovesWithoutAPressChangeNothing) {
  const Hwnd b = make_Band(true, 100, 12);
  sim_MouseMove(b, 50, 5);
  sim_MouseUp(b, 50, 5);
  pump();
  EXPECT_EQ(tes::band_Ends(b), (std::array<int, 2>{0, 100}));
  EXPECT_TRUE(notices.empty());
}

TEST_F(BandTest, PaintsTheRangeBlue) {
  // One pixel larger than a round size: with a drawing width of 101 - 1 = 100, a value equals its
  // x position.
  const Hwnd b = make_Band(true, 101, 13);
  // Given in the wrong order on purpose; the setter sorts them as the release of a drag does.
  tes::set_BandValues(b, 60, 20);
  pump();
  EXPECT_EQ(tes::band_Ends(b), (std::array<int, 2>{20, 60}));
  EXPECT_EQ(flags_From(b), (std::vector<int>{0}));
  // w' = 100: the band runs from x = 20 to 60, y from 2 to 10.
  EXPECT_EQ(window_Pixel(b, 40, 6), kBlue);
  EXPECT_EQ(window_Pixel(b, 20, 6), rgb(255, 255, 255));  // the outline
  EXPECT_EQ(window_Pixel(b, 10, 6), kBlack);
  EXPECT_EQ(window_Pixel(b, 80, 6), kBlack);
  EXPECT_EQ(window_Pixel(b, 40, 1), kBlack);
  save_Png(b, "widget_band.png");
}

TEST_F(BandTest, DraggedBandTurnsRed) {
  const Hwnd b = make_Band(true, 101, 13);
  sim_MouseDown(b, 10, 5);
  sim_MouseMove(b, 60, 5);
  pump();
  // Red lasts only while the button is down; the release repaints the range in blue.
  EXPECT_EQ(window_Pixel(b, 30, 6), rgb(255, 0, 25));
  sim_MouseUp(b, 60, 5);
  pump();
  EXPECT_EQ(window_Pixel(b, 30, 6), kBlue);
}

class SwitchTest : public WidgetTest {
 protected:
  // 128 pixels for 32 switches makes each one 4 pixels wide, which the positions in the tests rely
  // on.
  Hwnd make_Panel() {
    const Hwnd s = tes::create_SwitchPanelWidget(parent, Rect{0, 0, 128, 40});
    EXPECT_NE(s, 0);
    pump();
    return s;
  }
};

// Switch i covers x from i * 4 to i * 4 + 3 on 128 pixels, as painted: a
// press at x = 5 is switch 1 (bit 30).
TEST_F(SwitchTest, PressesInTheUpperAndLowerHalf) {
  const Hwnd s = make_Panel();
  EXPECT_EQ(get_WindowText(s), "Switch");
  EXPECT_EQ(tes::switch_Bits(s), 0);
  sim_MouseDown(s, 5, 2);
  sim_MouseUp(s, 5, 2);
  pump();
  // Switch i is bit 31 - i, so the leftmost switch is the highest bit. A press in the upper half
  // turns a switch on, one in the lower half turns it off.
  EXPECT_EQ(static_cast<std::uint32_t>(tes::switch_Bits(s)), 0x40000000u);
  EXPECT_EQ(flags_From(s), (std::vector<int>{2}));
  sim_MouseDown(s, 3, 19);  // the lower half of switch 0: stays off
  sim_MouseDown(s, 2, 2);
  sim_MouseUp(s, 2, 2);
  pump();
  EXPECT_EQ(static_cast<std::uint32_t>(tes::switch_Bits(s)), 0xC0000000u);

  tes::set_SwitchValue(s, -1);
  pump();
  // Drops the notices so far, so that the last check sees the coming press alone.
  notices.clear();
  sim_MouseDown(s, 127, 30);
  sim_MouseUp(s, 127, 30);
  pump();
  // x = 127 is switch 127 / 4 = 31, the lowest bit, and y = 30 turns it off.
  EXPECT_EQ(static_cast<std::uint32_t>(tes::switch_Bits(s)), 0xFFFFFFFEu);
  // The old 32-bit value is kept as two 16-bit halves; with all switches on, both are -1.
  EXPECT_EQ(tes::prevValue, (std::array<std::int16_t, 2>{-1, -1}));
  EXPECT_EQ(flags_From(s), (std::vector<int>{2}));
}

TEST_F(SwitchTest, PressAtTheRightEdgeChangesNoSwitch) {
  const Hwnd s = make_Panel();
  tes::set_SwitchValue(s, 0x0F0F0F0F);
  // 128 / 4 = 32 would be one past the last switch. The point lies outside the client area, so the
  // messages go straight to the window.
  send_Message(s, msg::LButtonDown, mk::LButton, make_LParam(128, 2));
  send_Message(s, msg::LButtonUp, 0, make_LParam(128, 2));
  EXPECT_EQ(tes::switch_Bits(s), 0x0F0F0F0F);
}

TEST_F(SwitchTest, DragSwitchesAlongTheWay) {
  const Hwnd s = make_Panel();
  sim_MouseDown(s, 1, 2);
  // The moves visit x = 1, 5, up to 29, which are switches 0 to 7 and so the top eight bits.
  // However many switches change, the drag is reported once.
  for (int x = 1; x < 32; x += 4) sim_MouseMove(s, x, 2);
  sim_MouseUp(s, 31, 2);
  pump();
  EXPECT_EQ(static_cast<std::uint32_t>(tes::switch_Bits(s)), 0xFF000000u);
  EXPECT_EQ(flags_From(s), (std::vector<int>{2}));
}

TEST_F(SwitchTest, DragEndingElsewhereIsReportedAtTheNextMove) {
  const Hwnd s = make_Panel();
  send_Message(s, msg::LButtonDown, mk::LButton, make_LParam(1, 2));
  // The button went up over another window; the next plain move ends the
  // drag and reports it, and later moves switch nothing.
  send_Message(s, msg::MouseMove, 0, make_LParam(60, 2));
  // The mouse key word is 0, meaning no button is held. x = 60 and 70 would be switches 15 and 17,
  // and neither may turn on.
  send_Message(s, msg::MouseMove, 0, make_LParam(70, 2));
  pump();
  EXPECT_EQ(static_cast<std::uint32_t>(tes::switch_Bits(s)), 0x80000000u);
  EXPECT_EQ(flags_From(s), (std::vector<int>{2}));
  EXPECT_EQ(tes::dragging, 0);
}

TEST_F(SwitchTest, Painting) {
  const Hwnd s = make_Panel();
  tes::set_SwitchValue(s, static_cast<std::int32_t>(0x80000001u));
  pump();
  // Column 0 (x 0..3) is on: blue from the top; column 1 (x 4..7) is off:
  // black above the middle, blue below.
  EXPECT_EQ(window_Pixel(s, 1, 5), kBlue);
  EXPECT_EQ(window_Pixel(s, 5, 5), kBlack);
  EXPECT_EQ(window_Pixel(s, 5, 30), kBlue);
  // x = 125 is switch 31, which the lowest bit of the value turned on.
  EXPECT_EQ(window_Pixel(s, 125, 5), kBlue);
  // Group separators at x = 32, 64, 96.
  EXPECT_EQ(window_Pixel(s, 64, 5), rgb(255, 255, 255));
  save_Png(s, "widget_switchpanel.png");
}

}  // namespace
}  // namespace widgettest
