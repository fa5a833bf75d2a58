// The system controls: edit limit notifications, list box selection and
// scroll bar messages.
#include "recorder.h"

namespace {

using namespace plat;
using plattest::received;

// Works the system controls with simulated mouse and key input and checks what they tell their
// parent. Each test makes a host window of the recorder class with controls in it, sends input,
// and calls pump_Messages so that the messages arrive before the log is read. The controls report
// to the host, whose procedure writes every message to the shared received() log; notifications()
// and count_Of() then pick out the codes of one control. Clearing the log just before an action
// keeps earlier messages out of the result.
class ControlsTest : public plattest::PlatformTest {};

// Gives the codes in the order they arrived, repeats included. A Command carries the control's id
// in wParam and the code in the high word of lParam, so controls on one host are told apart by id.
std::vector<std::uint16_t> notifications(Hwnd parent, int id) {
  std::vector<std::uint16_t> out;
  for (const Message& m : received())
    if (m.hwnd == parent && m.msg == msg::Command && m.wParam == id) out.push_back(hi_Word(m.lParam));
  return out;
}

int count_Of(const std::vector<std::uint16_t>& codes, std::uint16_t code) {
  return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

TEST_F(ControlsTest, EditWithLimitFiveReportsFullOnFifthCharacterAndOnEnter) {
  register_Recorder();
  const Hwnd host = make_Host();
  const Hwnd edit = create_Window("edit", "", ws::Child | ws::Visible, 10, 10, 80, 16, host, 33);
  ASSERT_TRUE(edit);
  edit_SetLimit(edit, 5);
  EXPECT_EQ(edit_GetLimit(edit), 5);
  sim_MouseDown(edit, 2, 2);  // a click gives it the focus
  sim_MouseUp(edit, 2, 2);
  pump_Messages();
  EXPECT_EQ(get_Focus(), edit);
  // The counts below build up from here, as the log is not cleared again until the last step.
  received().clear();
  // The key code is KeyA plus the letter's distance from 'a', so "c" gives KeyA + 2; the text goes
  // along separately.
  for (const char* c : {"a", "b", "c", "d"}) sim_Key(static_cast<WParam>(vk::KeyA + (c[0] - 'a')), c);
  pump_Messages();
  EXPECT_EQ(count_Of(notifications(host, 33), notify::EditMaxText), 0);
  // Each accepted character reports one change; four are still below the limit of 5, so nothing
  // reports a full field.
  EXPECT_EQ(count_Of(notifications(host, 33), notify::EditChange), 4);
  sim_Key(static_cast<WParam>(vk::KeyA + 4), "e");
  pump_Messages();
  // The fifth character is accepted and reported as filling the field at once, without waiting for
  // a sixth.
  EXPECT_EQ(count_Of(notifications(host, 33), notify::EditMaxText), 1);
  EXPECT_EQ(get_WindowText(edit), "abcde");
  // A full field refuses the next character and says so again.
  sim_Key(static_cast<WParam>(vk::KeyA + 5), "f");
  pump_Messages();
  // One report from the fifth character and one from the refused sixth.
  EXPECT_EQ(count_Of(notifications(host, 33), notify::EditMaxText), 2);
  EXPECT_EQ(get_WindowText(edit), "abcde");
  sim_Key(vk::Return, "\r");
  pump_Messages();
  // Enter uses the same code as a full field, so the parent cannot tell the two apart by the code
  // alone.
  EXPECT_EQ(count_Of(notifications(host, 33), notify::EditMaxText), 3);
  // The control's own Command carries its window in the low word.
  for (const Message& m : received()) {
    if (m.msg == msg::Command) {
      // The edit field is the only control on this host, so each Command in the log must name it.
      EXPECT_EQ(lo_Word(m.lParam), edit);
    }
  }
  // The program may set a longer text than the limit; it is kept whole.
  set_WindowText(edit, "longer than five");
  EXPECT_EQ(get_WindowText(edit), "longer than five");
  // Enter on a short text commits it too.
  set_WindowText(edit, "ab");
  // Cleared after the text is set, so that only what Enter causes is left to compare.
  received().clear();
  sim_Key(vk::Return, "\r");
  pump_Messages();
  // The whole list is compared: Enter sends one code and no change notice, since it adds no text.
  EXPECT_EQ(notifications(host, 33), (std::vector<std::uint16_t>{notify::EditMaxText}));
}

TEST_F(ControlsTest, ListBoxReportsTheUsersSelectionOnly) {
  register_Recorder();
  const Hwnd host = make_Host();
  const Hwnd list = create_Window("listbox", "X", ws::Child | ws::Visible | ws::VScroll | ws::ListNotify, 0, 20,
                                  120, 100, host, 18);
  ASSERT_TRUE(list);
  for (const char* t : {"AutoColor", "Add", "Band", "Clip", "Delay", "Echo", "Fit", "Gate"})
    list_AddString(list, t);
  EXPECT_EQ(list_Count(list), 8);
  EXPECT_EQ(list_Text(list, 2), "Band");
  EXPECT_EQ(list_CurSel(list), -1);
  list_SetCurSel(list, 1);  // the program's own change is not reported
  pump_Messages();
  received().clear();
  const int ih = list_ItemHeight(list);
  ASSERT_GT(ih, 0);
  // Aims at the middle of the third row, index 2. With rows of 16 pixels, y would be 32 + 8 = 40,
  // inside rows 32 to 47.
  sim_MouseDown(list, 10, 2 * ih + ih / 2);
  sim_MouseUp(list, 10, 2 * ih + ih / 2);
  pump_Messages();
  EXPECT_EQ(list_CurSel(list), 2);
  // Press and release together give a single report.
  EXPECT_EQ(notifications(host, 18), (std::vector<std::uint16_t>{notify::ListSelChange}));
  received().clear();
  // An index of -1 takes the selection away. The empty log below shows that this change, too, goes
  // unreported.
  list_SetCurSel(list, -1);
  pump_Messages();
  EXPECT_EQ(list_CurSel(list), -1);
  EXPECT_TRUE(notifications(host, 18).empty());
  // Scrolling the list by items.
  list_SetItemHeight(list, 20);
  EXPECT_EQ(list_ItemHeight(list), 20);
  // Five rows of 20 pixels fill the 100 pixel box, so with 8 items a top index of 3 shows items 3
  // to 7 and is the last one that leaves no gap.
  list_SetTopIndex(list, 3);
  EXPECT_EQ(list_TopIndex(list), 3);
  list_Reset(list);
  EXPECT_EQ(list_Count(list), 0);
  EXPECT_EQ(list_AddString(0, "x"), -1);
}

TEST_F(ControlsTest, ScrollBarsReportToTheirOwnerAndKeepTheProgramsPosition) {
  register_Recorder();
  const Hwnd host = make_Host();
  const Hwnd bar = create_Window("scrollbar", "", ws::Child | ws::Visible, 0, 0, 200, 16, host, 9);
  scroll_SetRange(bar, Bar::Control, -2000, 2000, true);
  // The result is 0 although the bar now stands at 2000, so it must not be taken for the new
  // position.
  EXPECT_EQ(scroll_SetPos(bar, Bar::Control, 5000, true), 0);
  EXPECT_EQ(scroll_GetPos(bar, Bar::Control), 2000);  // clamped
  scroll_SetPos(bar, Bar::Control, 0, true);
  pump_Messages();
  received().clear();
  sim_MouseDown(bar, 195, 8);  // the right arrow
  sim_MouseUp(bar, 195, 8);
  pump_Messages();
  std::vector<WParam> codes;
  for (const Message& m : received()) {
    // The scroll code travels in wParam and the bar's window in the high word of lParam, the other
    // way round from Command, where the window is in the low word.
    if (m.hwnd == host && m.msg == msg::HScroll) {
      codes.push_back(m.wParam);
      EXPECT_EQ(hi_Word(m.lParam), bar);
    }
  }
  ASSERT_FALSE(codes.empty());
  // Only the first code is fixed; further ones may follow it.
  EXPECT_EQ(codes.front(), sb::LineDown);
  EXPECT_EQ(scroll_GetPos(bar, Bar::Control), 0) << "the program moves the bar, not the click";

  // A window's own bars: range and position per bar.
  const Hwnd dog = create_Window(plattest::kRecorder, "dog", ws::Child | ws::Visible | ws::Border | ws::HScroll |
                                                                  ws::VScroll, 120, 0, 200, 150, host, 2);
  // The border takes one pixel on each side and each bar 16 more: 200 - 2 - 16 = 182 and 150 - 2 -
  // 16 = 132.
  EXPECT_EQ(get_ClientRect(dog), (Rect{0, 0, 182, 132}));
  scroll_SetRange(dog, Bar::Vertical, -2000, 2000, true);
  scroll_SetPos(dog, Bar::Vertical, -100, true);
  int lo = 0, hi = 0;
  scroll_GetRange(dog, Bar::Vertical, &lo, &hi);
  EXPECT_EQ(lo, -2000);
  EXPECT_EQ(hi, 2000);
  EXPECT_EQ(scroll_GetPos(dog, Bar::Vertical), -100);
  // Each bar has its own position, so moving the vertical one leaves the horizontal one at 0.
  EXPECT_EQ(scroll_GetPos(dog, Bar::Horizontal), 0);
}

TEST_F(ControlsTest, StaticTextPaintsAndButtonsAndDoubleClicksNotify) {
  register_Recorder();
  const Hwnd host = make_Host();
  const Hwnd label = create_Window("STATIC", "Module List--------", ws::Child | ws::Visible, 0, 0, 120, 18, host, 0);
  const Hwnd button = create_Window("button", "Create &Group", ws::Child | ws::Visible, 0, 30, 80, 20, host, 1);
  const Hwnd list = create_Window("listbox", "", ws::Child | ws::Visible | ws::ListNotify, 0, 60, 100, 80, host, 18);
  list_AddString(list, "AutoColor");
  list_AddString(list, "Add");
  pump_Messages();
  // The class was asked for as "STATIC", so class names match without regard to case and are
  // reported in lower case.
  EXPECT_EQ(get_ClassName(label), "static");
  int ink = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 60; ++x) ink += window_Pixel(label, x, y) != rgb(255, 255, 255);
  EXPECT_GT(ink, 10) << "the label's text is painted";
  received().clear();
  sim_MouseDown(button, 10, 10);
  sim_MouseUp(button, 10, 10);
  // Two pixels below the first row's end lies the second item, index 1.
  sim_DoubleClick(list, 10, list_ItemHeight(list) + 2);
  pump_Messages();
  EXPECT_EQ(notifications(host, 1), (std::vector<std::uint16_t>{notify::ButtonClicked}));
  const auto listCodes = notifications(host, 18);
  EXPECT_EQ(count_Of(listCodes, notify::ListDblClk), 1);
  // The double click changes the selection once, not once for each of its two presses.
  EXPECT_EQ(count_Of(listCodes, notify::ListSelChange), 1);
  EXPECT_EQ(list_CurSel(list), 1);
}

}  // namespace
