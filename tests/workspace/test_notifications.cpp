// Widget notifications reaching the module window: values into the record,
// the module pending, the change journalled.
#include <cstdio>
#include <filesystem>

#include "widgets/value_exchange.h"
#include "workspace_fixture.h"

namespace {

using namespace wstest;

// Tests of what a module window does when one of its widgets reports a change. They drive the
// window procedure directly instead of simulating mouse input.
class Notifications : public WorkspaceTest {
 protected:
  // Plays the widget's part: a Command message goes straight to the module window, with the widget
  // handle in the low word and the flags in the high word. It is sent, not posted, so the result
  // can be checked as soon as this returns.
  static void notify(int slot, plat::Hwnd widget, int flags) {
    plat::send_Message(window(slot), plat::msg::Command, tes::kWidgetId, plat::make_LParam(widget, flags));
  }
};

struct ValueCase {
  const char* what;
  int type;
  int entry;  // wids entry of the widget
  // Pairs stand in for user input: they are written into the widget's window words before the
  // notification goes out.
  std::vector<std::pair<int, int>> words;  // window words to set: offset, value
  int firstSlot;
  std::vector<std::int32_t> expected;  // wvals from firstSlot on
};

// In each case firstSlot is entry minus 3, because the widget in wids[3] owns wvals[0]. MusicNote
// sits in wids[6], so its 60 must arrive in wvals[3]. SwitchPanel joins two words into one value:
// low 0x0001 and high -32768 (0x8000) give 0x80000001.
TEST_F(Notifications, ChangedWidgetValuesGoIntoTheRecord) {
  const std::vector<ValueCase> cases = {
      {"Cycle", TypeConstant, 3, {{8, 200}}, 0, {200}},
      {"Cycle, sign-extended", TypeConstant, 3, {{8, -5}}, 0, {-5}},
      {"KCycle", TypeToKey, 4, {{8, 3}}, 1, {3}},
      {"MusicNote", TypeToKey, 6, {{8, 60}}, 3, {60}},
      {"Band", TypeSquare, 5, {{0, 20}, {2, 70}}, 2, {20, 70}},
      {"SwitchPanel", TypePercussion, 4, {{0, 0x0001}, {2, -32768}}, 1, {static_cast<std::int32_t>(0x80000001u)}},
      {"Bmp", TypeRampWorld, 3, {{6, 1}, {8, 2}, {10, 40}, {12, 50}}, 0, {1, 2, 40, 50}},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int slot = make(200, 400, c.type);
    tes::ModuleRecord& r = rec(slot);
    const plat::Hwnd widget = r.wids[c.entry];
    ASSERT_NE(widget, 0);
    for (auto [offset, value] : c.words) plat::set_WindowWord(widget, offset, static_cast<std::int16_t>(value));
    // Status, modified flag and previous value get known contents first, so the checks below can
    // only pass through the notification itself.
    r.status = tes::StatusIdle;
    tes::netModified = false;
    tes::prevValue = {11, 22};
    // The loop does not clear the journal between cases, so every case counts from its own
    // starting size.
    const auto before = journal().size();

    notify(slot, widget, 2);
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(r.wvals[c.firstSlot + i], c.expected[i]);
    EXPECT_EQ(r.status, tes::StatusPending);
    EXPECT_TRUE(tes::netModified);
    const auto entries = journal();
    ASSERT_EQ(entries.size(), before + 1);
    EXPECT_EQ(entries.back().op, tes::UndoCChange);
    EXPECT_EQ(entries.back().a1, widget);
    // The undo entry takes its old value from prevValue, here the marker pair 11 and 22, not from
    // the record.
    EXPECT_EQ(entries.back().a2, 11);
    EXPECT_EQ(entries.back().a3, 22);
    tes::destroy_Module(slot);
  }
}

TEST_F(Notifications, FlagsBelowTwoAndStrangersChangeNothing) {
  const int slot = make(200, 400, TypeConstant);
  tes::ModuleRecord& r = rec(slot);
  const plat::Hwnd cycle = r.wids[3];
  // The widget now holds 99 while the record does not, so a notification wrongly acted on would
  // show up in wvals.
  plat::set_WindowWord(cycle, 8, 99);
  r.status = tes::StatusIdle;
  const auto values = r.wvals;
  // Taken before the second module is made, so the final size check also requires that make()
  // journals nothing.
  const auto before = journal().size();

  notify(slot, cycle, 0);
  // Focus is moved away from the main window first; otherwise the check after flag 1 would prove
  // nothing.
  plat::set_Focus(window(slot));
  notify(slot, cycle, 1);  // only the focus goes back
  EXPECT_EQ(plat::get_Focus(), tes::hWndMain);

  // A widget of another module, and the module's own window.
  const int other = make(400, 400, TypeConstant);
  notify(slot, rec(other).wids[3], 2);
  // A zero handle must not be matched with a wids entry that holds 0.
  notify(slot, 0, 2);
  // A module window whose word names no module.
  plat::set_WindowWord(window(other), 0, 300);
  notify(other, rec(other).wids[3], 2);

  EXPECT_EQ(r.wvals, values);
  EXPECT_EQ(r.status, tes::StatusIdle);
  EXPECT_EQ(rec(other).wvals[0], 0);
  EXPECT_EQ(journal().size(), before);
  // Word 0 ties the window to its slot, so it is put back before teardown works on the module.
  plat::set_WindowWord(window(other), 0, static_cast<std::int16_t>(other));
}

// Wide widgets fill several consecutive values. A band in wids[12] starts at wvals[9], so its
// second value, 70, would belong in slot 10, past the end; a bitmap in wids[11] has room for only
// two of its four.
TEST_F(Notifications, WideWidgetsInTheLastEntriesStayInsideTheValues) {
  const int slot = make(200, 400, TypeConstant);
  tes::ModuleRecord& r = rec(slot);
  const plat::Hwnd band = tes::create_BandWidget(window(slot), {0, 20, 70, 32}, true);
  const plat::Hwnd bmp = tes::create_BmpWidget(window(slot), 0, 0);
  ASSERT_NE(band, 0);
  ASSERT_NE(bmp, 0);
  pump();
  r.wids[12] = band;
  r.wids[11] = bmp;
  plat::set_WindowWord(band, 0, 30);
  plat::set_WindowWord(band, 2, 70);
  // Each word holds its own offset, which shows where it lands: 6 goes to wvals[8] and 8 to
  // wvals[9], while 10 and 12 must be dropped.
  for (int offset : {6, 8, 10, 12}) plat::set_WindowWord(bmp, offset, static_cast<std::int16_t>(offset));
  const auto annotations = r.annot;

  // The band is checked before the bitmap is notified, because both write wvals[9].
  notify(slot, band, 2);
  EXPECT_EQ(r.wvals[9], 30);
  notify(slot, bmp, 2);
  EXPECT_EQ(r.wvals[8], 6);
  EXPECT_EQ(r.wvals[9], 8);
  EXPECT_EQ(r.annot, annotations);  // the record after the values is untouched
  r.wids[11] = r.wids[12] = 0;
}

TEST_F(Notifications, ModuleAndWorkspaceMessagesAreTraced) {
  testsupport::TempDir dir;
  const auto cwd = std::filesystem::current_path();
  // The trace is read back as debug.txt from the current directory, so the test moves into a
  // temporary folder and returns before that folder is destroyed.
  std::filesystem::current_path(dir.path());
  const int slot = make(200, 400, TypeConstant);
  tes::debugTrace = true;
  notify(slot, rec(slot).wids[3], 0);
  plat::send_Message(tes::hWndDog, plat::msg::RButtonDown, 0, plat::make_LParam(5, 6));
  tes::debugTrace = false;
  const std::string trace = testsupport::read_File(dir.file("debug.txt"));
  std::filesystem::current_path(cwd);
  char rm[64], dp[64];
  // The fields are message number, wParam and the low word of lParam, in hex. For the module
  // window 0111 is Command, 04d2 is the widget id and the last field is the widget handle. For the
  // workspace's right click only x, 5, appears; y does not.
  std::snprintf(rm, sizeof rm, "Rm:(0111) 04d2 %4.4x\n", rec(slot).wids[3]);
  std::snprintf(dp, sizeof dp, "Dp:(0204) 0000 0005\n");
  EXPECT_NE(trace.find(rm), std::string::npos) << trace;
  EXPECT_NE(trace.find(dp), std::string::npos) << trace;
}

}  // namespace
