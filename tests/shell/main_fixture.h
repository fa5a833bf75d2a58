// The whole program's main window, started headless in a private settings
// folder and current directory, with the MIDI output on the offline device.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "base/shell_state.h"
#include "core/module_store.h"
#include "engine/control_modules.h"
#include "engine/fire_state.h"
#include "midi/event_list.h"
#include "midi/midi_output.h"
#include "persist/undo_journal.h"
#include "platform/app.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "support/test_support.h"
#include "widgets/selection.h"
#include "widgets/workspace.h"

namespace shelltest {

// A Constant (value 100) feeding a DrawIt.
inline const std::string kTwoModules =
    "$TESSAR database file (DO NOT MODIFY THIS LINE)\n"
    "$Time: Thu Jan  1 00:00:00 1970\n"
    "Window Xdim        :608\n"
    "Window Ydim        :427\n"
    "Number of Modules  :2\n"
    "$--------------------------------------------\n"
    "Module Number      :0\n"
    "  Tes. Type        :Constant\n"
    "       X           :10\n"
    "       Y           :293\n"
    "  inputs           :-0001 00000 00000 00000 \n"
    "  outputs          :00001 00256 00000 00000 00000 00000 00000 \n"
    "  outputs          :00000 00000 00000 00000 00000 00000 00000 \n"
    "  outputs          :00000 00000 00000 00000 00000 00000 00000 \n"
    "  outputs          :00000 00000 00000 00000 00000 00000 00000 \n"
    "  values           :00100 00000 00000 00000 00000 00000 00000 00000 00000 00000 \n"
    "$--------------------------------------------\n"
    "Module Number      :1\n"
    "  Tes. Type        :DrawIt\n"
    "       X           :200\n"
    "       Y           :307\n"
    "  inputs           :00000 00000 00000 00000 \n"
    "  outputs          :00000 00000 00000 00000 00000 00000 00000 \n"
    "  outputs          :00000 00000 00000 00000 00000 00000 00000 \n"
    "  outputs          :00000 00000 00000 00000 00000 00000 00000 \n"
    "  outputs          :00000 00000 00000 00000 00000 00000 00000 \n"
    "  values           :00000 00000 00000 00000 00000 00000 00000 00000 00000 00000 \n";

// One program launch, as reported to the start observer that SetUp installs. The arguments stay
// separate strings, so a test compares them without parsing.
struct Start {
  std::string program;
  std::vector<std::string> args;
};

// SetUp prepares folders, settings and observers, but the window exists only once a test calls
// start(), which leaves room to write files first. The program's state lives in globals, so
// reset() runs before and after every test. The input helpers pump the queue before they return,
// so a test can check the outcome on its next line.
class MainWindow : public testing::Test {
 protected:
  // The redirections come first, ahead of the writing of data and settings. A fatal assertion in
  // mirror_Data or write_Settings leaves only that helper, but googletest then skips the test
  // body.
  void SetUp() override {
    settings_.emplace(config_.path());
    inCwd_.emplace(cwd_.path());
    mirror_Data();
    write_Settings("");
    // The tests tick the main timer themselves; a real one beside them would
    // count the selection or the back view down at random.
    plat::hold_Timers(true);
    reset();
    // Keeps the file name alone, so that cue comparisons don't depend on the folder. Both
    // observers capture this and must be removed before the fixture goes away.
    plat::set_SoundObserver([this](const std::string& path) { cues.push_back(std::filesystem::path(path).filename()); });
    plat::set_StartObserver([this](const std::string& program, const std::vector<std::string>& args) {
      starts.push_back(Start{program, args});
    });
  }

  void TearDown() override {
    // A test may have closed the window itself, as the quit tests do, so the handle is checked
    // before it is used.
    if (tes::hWndMain != 0 && plat::is_Window(tes::hWndMain)) plat::destroy_Window(tes::hWndMain);
    tes::shutdown_Main();
    reset();
    plat::set_SoundObserver(nullptr);
    plat::set_StartObserver(nullptr);
    plat::hold_Timers(false);
    // Undone in the reverse order of SetUp, while the temporary folders still exist.
    inCwd_.reset();
    settings_.reset();
  }

  void reset() {
    plat::destroy_AllWindows();
    plat::clear_Queue();
    plat::clear_Scripts();
    plat::clear_ShownDialogs();
    plat::use_FakeClock(false);
    tes::reset_MainWindowState();
    tes::reset_WorkspaceState();
    tes::fireState = tes::FireState{};
    tes::playPending = tes::firePosted = tes::playing = tes::playLock = tes::fireRequest = 0;
    tes::escapeMode = 0;
    tes::debugTrace = false;
    tes::netModified = false;
    tes::statusY = 0;
    tes::netFname = {};
    tes::netName = {};
    tes::hWndMain = tes::hWndPalette = tes::hWndDog = 0;
    tes::clientW = 450;
    tes::clientH = 300;
    // Cleared last, so sounds and launches caused by the steps above don't remain in the records.
    cues.clear();
    starts.clear();
  }

  // tessar.ini with the offline MIDI device, the home folder (the shipped
  // data without its starter network, unless told) and the extra lines.
  void write_Settings(const std::string& extra, const std::string& home = {}) {
    // The extra text follows the Home line, so a bare key in it falls under [Directories]; other
    // settings must bring their own section header.
    const std::string text =
        "[MIDI]\nOutput=offline\n[Directories]\nHome=" + (home.empty() ? home_.path() : home) + "\n" + extra;
    ASSERT_TRUE(testsupport::write_File(config_.file("tessar.ini"), text));
  }

  // A start without a network of its own begins empty: the home folder
  // holds the shipped data but not the starter network.
  void mirror_Data() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(plat::data_Dir(), ec)) {
      if (entry.path().filename() == "tessar.net") continue;
      // A link, not a copy: writing to one of these names in home_ would change the shipped file
      // itself.
      std::filesystem::create_symlink(entry.path(), home_.file(entry.path().filename().string()), ec);
      ASSERT_FALSE(ec) << ec.message();
    }
  }

  // Starts the program with the command line, as its entry does.
  void start(std::string_view commandLine = "") {
    // The assertions below leave only start(), not the test that called it.
    tes::set_CommandLine(commandLine);
    ASSERT_NE(tes::create_MainWindow(), 0);
    ASSERT_NE(tes::moduleStore, nullptr);
    plat::pump_Messages();
    // Drops what the startup itself played and showed, so tests see only the results of their own
    // actions.
    cues.clear();
    plat::clear_ShownDialogs();
  }

  static void command(int code) {
    plat::post_Message(tes::hWndMain, plat::msg::Command, tes::kCommandId, plat::make_LParam(code, code));
    plat::pump_Messages();
  }
  // Takes the focus first, so the key reaches the main window whatever the test did before. Tests
  // pass 0x100 as modifier for Alt.
  static void key(plat::WParam vk, std::string_view text = {}, unsigned modifiers = 0) {
    plat::set_Focus(tes::hWndMain);
    plat::sim_Key(vk, text, modifiers);
    plat::pump_Messages();
  }
  // Sending runs the timer handler at once; the pump then runs whatever the handler posted, such
  // as a fire.
  static void tick() {
    plat::send_Message(tes::hWndMain, plat::msg::Timer, tes::kMainTimer, 0);
    plat::pump_Messages();
  }
  // Picks a type in the palette, as a click does.
  static int pick(int type) {
    // Setting the selection in code doesn't notify the parent as a click would, so the
    // notification is sent by hand.
    plat::list_SetCurSel(tes::hWndPalette, type);
    plat::send_Message(tes::hWndMain, plat::msg::Command, tes::kPaletteId,
                       plat::make_LParam(tes::hWndPalette, plat::notify::ListSelChange));
    // This is the highest used slot. If the new module fills a gap lower down, the result is an
    // older module.
    return last_Module();
  }
  // A negative type marks an empty slot; the result is -1 when no slot is in use.
  static int last_Module() {
    for (int slot = tes::kSlots - 1; slot >= 0; --slot)
      if (tes::module(slot).t >= 0) return slot;
    return -1;
  }
  static int module_Count() {
    int n = 0;
    for (int slot = 0; slot < tes::kSlots; ++slot) n += tes::module(slot).t >= 0 ? 1 : 0;
    return n;
  }
  // Matches the whole text and counts everything since the last clearing, so a box shown earlier
  // in the test still counts.
  static int boxes_With(std::string_view text) {
    const auto& shown = plat::shown_Dialogs();
    return static_cast<int>(
        std::count_if(shown.begin(), shown.end(), [&](const plat::ShownDialog& d) { return d.text == text; }));
  }
  // EXPECT is used because googletest's ASSERT macros can't be used in a function that returns a
  // value.
  std::string write_Network(const std::string& name, const std::string& text = kTwoModules) {
    const std::string path = cwd_.file(name);
    EXPECT_TRUE(testsupport::write_File(path, text));
    return path;
  }

  std::vector<std::string> cues;
  std::vector<Start> starts;
  testsupport::TempDir config_;
  testsupport::TempDir cwd_;
  testsupport::TempDir home_;

 private:
  // Optional, so that SetUp and TearDown decide when the redirection starts and ends.
  std::optional<testsupport::SettingsIn> settings_;
  std::optional<testsupport::InFolder> inCwd_;
};

}  // namespace shelltest
