// Start-up and shutdown shared by the programs: what they read from the
// settings, what they make and what they free.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/shell_state.h"
#include "base/workspace_state.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "engine/random.h"
#include "engine/tables.h"
#include "midi/midi_output.h"
#include "platform/dialogs.h"
#include "platform/midi_device.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/startup.h"
#include "support/test_support.h"

namespace {

using testsupport::TempDir;

// Checks how the system starts from a settings file and start options, and what stopping it frees.
// The first test feeds the markup parser a table of strings. The others share a fixture that
// points the settings at a temporary folder before the test and stops the system after it. A test
// writes its settings and sets any globals first, then calls start_System and looks at the global
// state, which outlives a single test and so has to be put back.
struct MarkupCase {
  std::string value;
  std::string browser;
};

TEST(Startup, BrowserFromMarkupTakesTheThirdField) {
  // 201 characters, more than the 127 that are kept of a browser path.
  const std::string longPath = "/" + std::string(200, 'b');
  // Fewer than three fields, or an empty third one, give no browser. Neither does a control
  // character or a non-ASCII byte in the first field, even when the third is a good path. The
  // "\x01" literal is split from the "a" because a hex escape would otherwise take the "a" as one
  // more digit.
  const MarkupCase cases[] = {
      {"", ""},
      {"Netscape", ""},
      {"Netscape,HTML", ""},
      {"Netscape,HTML,/usr/bin/firefox,-new-tab", "/usr/bin/firefox"},
      {"a,b,/opt/web", "/opt/web"},
      {"a,b,", ""},
      {"\x01" "a,b,/opt/web", ""},
      {"\xC3\xA9,b,/opt/web", ""},
      {"a,b," + longPath, longPath.substr(0, 127)},
  };
  for (const MarkupCase& c : cases) EXPECT_EQ(tes::browser_FromMarkup(c.value), c.browser) << c.value;
}

// Each test starts the system with settings of its own and stops it again.
class StartupTest : public ::testing::Test {
 protected:
  // The settings folder has to be in place before a test calls start_System. Clearing the dialogs
  // makes sure that a box found later comes from this test.
  void SetUp() override {
    settings_.emplace(config_.path());
    plat::clear_ShownDialogs();
  }
  // The system stops while its windows and settings still exist. Destroying all windows then takes
  // the main window and the workspace that stop_System leaves to it. The handles are globals, so
  // they are zeroed, or the next test would start with a main window that is gone. A test that has
  // stopped the system itself can still come through here.
  void TearDown() override {
    tes::stop_System();
    plat::destroy_AllWindows();
    tes::hWndMain = tes::hWndDog = 0;
    settings_.reset();
    plat::clear_ShownDialogs();
  }
  // Call it before start_System, which reads the file. A failed ASSERT leaves only this helper,
  // and the test goes on.
  void write_Settings(const std::string& text) {
    ASSERT_TRUE(testsupport::write_File(config_.file("tessar.ini"), text));
  }
  static tes::StartOptions offline() {
    tes::StartOptions o;
    o.midiOutput = "offline";
    return o;
  }

  // Declared before settings_ so that the folder is there when settings_ is made and is removed
  // after it.
  TempDir config_;
  std::optional<testsupport::SettingsIn> settings_;
};

TEST_F(StartupTest, ReadsHomeAndBrowserFromTheSettings) {
  // The fourth field, x, must not end up in the browser path.
  write_Settings("[Directories]\nHome=/srv/tessa\n[embedding]\nNetscapeMarkup=Web,HTML,/opt/web/browse,x\n");
  ASSERT_EQ(tes::start_System(offline()), 0);
  EXPECT_STREQ(tes::homeDir.data(), "/srv/tessa");
  EXPECT_STREQ(tes::browserPath.data(), "/opt/web/browse");
}

TEST_F(StartupTest, DefaultsWithoutSettings) {
  ASSERT_EQ(tes::start_System(offline()), 0);
  EXPECT_EQ(tes::homeDir.data(), plat::data_Dir());
  // No browser entry: xdg-open when there is one.
  EXPECT_EQ(tes::browserPath.data(), plat::find_OnPath("xdg-open").substr(0, 127));
}

TEST_F(StartupTest, BadMarkupLeavesNoBrowserAndOptionsWinOverSettings) {
  // Two fields are an entry without a browser, and the path stays empty; the fallback to xdg-open
  // is for a missing entry only.
  write_Settings("[Directories]\nHome=/srv/tessa\n[embedding]\nNetscapeMarkup=only,one\n");
  tes::StartOptions o = offline();
  o.homeDir = "/tmp/elsewhere";
  ASSERT_EQ(tes::start_System(o), 0);
  EXPECT_STREQ(tes::browserPath.data(), "");
  EXPECT_STREQ(tes::homeDir.data(), "/tmp/elsewhere");
}

TEST_F(StartupTest, MakesTheWorkspaceAndTheStartValues) {
  // Values that differ from the start values, so the checks below show that start_System sets
  // them.
  tes::setTempo(133);
  tes::autoColor = 0;
  tes::selCount = 3;
  ASSERT_EQ(tes::start_System(offline()), 0);
  EXPECT_FALSE(tes::shutDone);
  EXPECT_EQ(tes::getTempo(), 60);
  EXPECT_EQ(tes::autoColor, 1);
  EXPECT_EQ(tes::selCount, 0);
  EXPECT_TRUE(tes::midiState.midiOpen);
  ASSERT_NE(tes::moduleStore, nullptr);
  ASSERT_TRUE(plat::is_Window(tes::hWndDog));
  EXPECT_EQ(plat::get_ClassName(tes::hWndDog), "DogWin");
  EXPECT_EQ(plat::get_Parent(tes::hWndDog), 0u);
  EXPECT_GE(tes::create_Module(20, 20, 5, 1), 0);
}

TEST_F(StartupTest, WorkspaceIsAChildOfTheMainWindowWhenThereIsOne) {
  plat::WindowClass cls;
  cls.name = "StartupTestMain";
  cls.proc = plat::def_WindowProc;
  // The class may still be registered from an earlier pass in the same process.
  if (!plat::is_ClassRegistered(cls.name)) plat::register_Class(cls);
  // Has to be set before start_System, which makes the workspace a child of this window.
  tes::hWndMain = plat::create_Window(cls.name, "main", plat::ws::Overlapped, 0, 0, 800, 600, 0, 0);
  ASSERT_EQ(tes::start_System(offline()), 0);
  EXPECT_EQ(plat::get_Parent(tes::hWndDog), tes::hWndMain);
  const plat::Rect r = plat::window_RectInParent(tes::hWndDog);
  // The workspace begins where the palette's width ends.
  EXPECT_EQ(r.left, tes::paletteW);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.width(), 500);
  EXPECT_EQ(r.height(), 500);
  tes::stop_System();
  // The main window's workspace goes with the main window, not before.
  EXPECT_TRUE(plat::is_Window(tes::hWndDog));
}

TEST_F(StartupTest, MidiOutputThatCannotOpenIsReportedAndStartGoesOn) {
  tes::StartOptions o;
  o.midiOutput = "port:no port has this name 1c9e";
  ASSERT_EQ(tes::start_System(o), 0);
  EXPECT_TRUE(tes::midiState.midiOpen);
  EXPECT_EQ(plat::midi_DeviceName(), "offline");
  // Stops here when there is no dialog, since back() below needs one.
  ASSERT_FALSE(plat::shown_Dialogs().empty());
  const std::string box = plat::shown_Dialogs().back().text;
  // rfind with position 0 can only match at the very start, so this asks whether the text begins
  // with the phrase.
  EXPECT_EQ(box.rfind("Can't open MIDI output\n", 0), 0u) << box;
  EXPECT_NE(box.find("no port has this name 1c9e"), std::string::npos) << box;
}

TEST_F(StartupTest, SeedFixesTheTables) {
  tes::StartOptions o = offline();
  o.seed = 4242;
  ASSERT_EQ(tes::start_System(o), 0);
  const auto first = tes::randTable;
  // The state is compared as well as the table, so the numbers drawn after the start repeat too.
  const std::uint32_t state = tes::random_State();
  tes::stop_System();
  ASSERT_EQ(tes::start_System(o), 0);
  EXPECT_EQ(tes::randTable, first);
  EXPECT_EQ(tes::random_State(), state);
}

TEST_F(StartupTest, StopFreesEverythingOnce) {
  ASSERT_EQ(tes::start_System(offline()), 0);
  const int slot = tes::create_Module(20, 20, 5, 1);
  ASSERT_GE(slot, 0);
  // The window and the folder are noted while the system runs; after the stop there is no module
  // store to ask.
  const plat::Hwnd moduleWindow = tes::module(slot).wids[0];
  const std::string privateDir = plat::private_Dir();
  ASSERT_TRUE(std::filesystem::is_directory(privateDir));

  tes::stop_System();
  EXPECT_TRUE(tes::shutDone);
  EXPECT_FALSE(tes::midiState.midiOpen);
  EXPECT_EQ(tes::moduleStore, nullptr);
  EXPECT_FALSE(plat::is_Window(moduleWindow));
  EXPECT_EQ(tes::hWndDog, 0u);
  EXPECT_FALSE(std::filesystem::exists(privateDir));
  EXPECT_EQ(tes::midiModuleCount, 0);
  // A second stop must do no harm: the fixture's TearDown also calls it after a test that has
  // stopped the system.
  tes::stop_System();  // nothing more to do
  EXPECT_TRUE(tes::shutDone);

  // And the system starts again from scratch.
  ASSERT_EQ(tes::start_System(offline()), 0);
  EXPECT_EQ(tes::module(0).t, -1);
}

}  // namespace
