// Message boxes, status lines, the changed mark and the trace file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/shell_state.h"
#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "support/test_support.h"

namespace {

// Entries read "kind:text"; SetUp empties the list, so a test sees only what its own calls
// reported.
std::vector<std::string> observed;

// Both views are copied into one string, so an entry does not depend on how long the reporter's
// text lives.
void observe(std::string_view kind, std::string_view text) {
  observed.push_back(std::string(kind) + ":" + std::string(text));
}

class Messages : public testing::Test {
 protected:
  void SetUp() override {
    plat::clear_ShownDialogs();
    plat::clear_Scripts();
    observed.clear();
    tes::set_MessageObserver(observe);
    tes::statusY = 0;
    tes::netModified = false;
    tes::debugTrace = false;
    // The class may still be registered from an earlier test, since TearDown destroys only the
    // window.
    if (!plat::is_ClassRegistered("TestMain")) {
      plat::register_Class({"TestMain", plat::def_WindowProc, 0, plat::stock_Object(plat::Stock::WhiteBrush), 0});
    }
    tes::hWndMain = plat::create_Window("TestMain", "Tessarand", plat::ws::OverlappedWindow, 0, 0, 458, 327, 0, 0);
    ASSERT_NE(tes::hWndMain, 0);
  }
  void TearDown() override {
    plat::destroy_Window(tes::hWndMain);
    tes::hWndMain = 0;
    tes::set_MessageObserver(nullptr);
  }
};

TEST_F(Messages, BoxesUseTheirCaptionsAndAnswers) {
  tes::showError("bad freehandle");
  tes::showError("count", 7);
  tes::showMessage("hello");
  // One scripted answer serves one question: the first askYesNo takes the No, the second falls
  // back to the default.
  plat::script_BoxAnswer(plat::id::No);
  EXPECT_FALSE(tes::askYesNo("Clear?"));
  EXPECT_TRUE(tes::askYesNo("Again?"));  // headless default is Yes

  const auto& shown = plat::shown_Dialogs();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].caption, "Tessarand Error");
  EXPECT_EQ(shown[0].text, "bad freehandle");
  EXPECT_EQ(shown[1].text, "count:7");
  EXPECT_EQ(shown[2].caption, "Tessarand Message");
  EXPECT_EQ(shown[3].caption, "Are you sure???");
  EXPECT_EQ(observed.front(), "error:bad freehandle");
}

TEST_F(Messages, StatusAreaWrapsAfterElevenLines) {
  for (int i = 0; i < 10; ++i) tes::statusLine("line");
  // A line is 14 pixels high, so ten lines leave statusY at 10 x 14 = 140.
  EXPECT_EQ(tes::statusY, 140);
  // The eleventh line is drawn at 140, then the area is blanked.
  tes::statusLine("eleventh");
  EXPECT_EQ(tes::statusY, 0);
  // The test class paints its background white, so black here shows that the status area itself
  // was blanked.
  EXPECT_EQ(plat::window_Pixel(tes::hWndMain, 200, 145), plat::rgb(0, 0, 0));
  tes::statusLine("twelfth", 1, 2);
  EXPECT_EQ(tes::statusY, 14);
  EXPECT_EQ(observed.back(), "status:twelfth : 1 2");
  tes::statusPart("part");
  // Still 14: unlike statusLine, statusPart does not move on to the next line.
  EXPECT_EQ(tes::statusY, 14);
}

TEST_F(Messages, TwoChangesAddOneStar) {
  plat::set_WindowText(tes::hWndMain, "Tessarand - a.net");
  tes::markModified();
  tes::markModified();
  EXPECT_EQ(plat::get_WindowText(tes::hWndMain), "Tessarand - a.net*");
  // The title is built anew from netName, which drops the star along with the old name.
  std::snprintf(tes::netName.data(), tes::netName.size(), "%s", "b.net");
  tes::setNetTitle();
  EXPECT_EQ(plat::get_WindowText(tes::hWndMain), "Tessarand - b.net");
  EXPECT_FALSE(tes::netModified);
}

TEST_F(Messages, TraceAppendsOnlyWhenOn) {
  testsupport::TempDir dir;
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // Tracing is still off here, so this call must leave no line; the file is expected to hold just
  // the second one.
  tes::traceMessage("Rw", 0x0100, 0x41, 0x001E0001);
  tes::debugTrace = true;
  tes::traceMessage("Rw", 0x0100, 0x41, 0x001E0001);
  // Go back before dir is destroyed, or the following tests would run in a deleted folder.
  std::filesystem::current_path(old);
  // Only the low 16 bits of the last argument are written: 0x001E0001 gives 0001.
  EXPECT_EQ(testsupport::read_File(dir.file("debug.txt")), "Rw:(0100) 0041 0001\n");
}

}  // namespace
