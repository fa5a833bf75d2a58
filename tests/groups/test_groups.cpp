// Groups: the "Create Group" dialog through scripted answers, the group file
// it writes in the current folder, and the Invert module that takes the
// group's place.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/shell_state.h"
#include "base/workspace_state.h"
#include "core/connections.h"
#include "core/memory_blocks.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "midi/event_list.h"
#include "persist/groups.h"
#include "persist/network_file.h"
#include "persist/undo_journal.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "support/test_support.h"
#include "widgets/selection.h"
#include "widgets/widget_classes.h"
#include "widgets/widget_state.h"
#include "widgets/workspace.h"

namespace {

namespace fs = std::filesystem;

// Drives tes::run_GroupDialog without a user: a test builds a small network, queues answers with
// script_DialogAnswer, runs the dialog, then inspects the group file, the module store, the boxes
// and the sounds. The fixture sets up the global state before each test and takes it down
// afterwards. It also makes a temporary folder the current one, because the group files are looked
// up by bare name. Answers, shown dialogs and cues pile up in shared lists, so the expected counts
// run from the start of a test or from its last clear.
constexpr int TypeConstant = 5;    // one input, one output
constexpr int TypeImmunity = 13;   // four inputs, four outputs
constexpr int TypeInvert = 50;

// Default handling only, so the main window of these tests has no behaviour of its own; the
// command test calls on_Command directly instead of sending the window a message.
plat::Result plain_Proc(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  return plat::def_WindowProc(h, m, w, l);
}

// Global because the sound observer is a lambda without captures; SetUp empties it, so a test sees
// just its own sounds.
inline std::vector<std::string> cues;

// The values of every line of the file whose key starts with `key`.
std::vector<std::string> values_Of(const std::string& text, const std::string& key) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // The file has fixed columns: the colon stands at index 19 and the value starts at 20. The
    // length test comes before line[19], and a line of exactly 20 characters gives an empty value.
    // Keys are matched with their leading blanks, as in "  inputs".
    if (line.rfind(key, 0) != 0 || line.size() < 20 || line[19] != ':') continue;
    out.push_back(line.substr(20));
  }
  return out;
}

class Groups : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tes::register_WidgetClasses());
    ASSERT_TRUE(tes::register_WorkspaceClasses());
    // A window class outlives the test that registered it, so later tests in the same process must
    // not register it again.
    if (!plat::is_ClassRegistered("GroupTestMain")) plat::register_Class({"GroupTestMain", plain_Proc, 0, 0, 0});
    tes::reset_WorkspaceState();
    tes::hWndMain = plat::create_Window("GroupTestMain", "Tessarand", plat::ws::Overlapped | plat::ws::Visible, 0, 0,
                                        908, 727, 0, 0);
    tes::hWndDog = plat::create_Window("DogWin", "dogwin", plat::ws::Child | plat::ws::Visible, 120, 0, 740, 700,
                                       tes::hWndMain, 0);
    ASSERT_NE(tes::hWndDog, 0);
    tes::clientW = 900;
    tes::clientH = 700;
    tes::playing = 0;
    std::strncpy(tes::homeDir.data(), plat::data_Dir().c_str(), tes::homeDir.size() - 1);
    ASSERT_EQ(tes::init_GlobalBlocks(), 0);
    tes::reset_ModuleLifecycle();
    ASSERT_EQ(tes::undo_Init(), 0);
    tes::groupMade = 0;
    plat::clear_Scripts();
    plat::clear_ShownDialogs();
    cues.clear();
    // Keeps the bare file name, so the expected cues do not depend on where the sounds are
    // installed.
    plat::set_SoundObserver([](const std::string& path) { cues.push_back(fs::path(path).filename().string()); });
    // The old folder must be read before the change, as TearDown goes back to it.
    cwd = fs::current_path();
    fs::current_path(folder.path());
  }

  void TearDown() override {
    // The process leaves the temporary folder before the member that owns it is destroyed, which
    // happens after TearDown.
    fs::current_path(cwd);
    plat::set_SoundObserver(nullptr);
    // With the journal off, destroying the leftover modules records no steps.
    tes::undo_SetOff(true);
    for (int slot = 0; slot < tes::kSlots; ++slot) tes::destroy_Module(slot);
    tes::undo_SetOff(false);
    tes::undo_DeleteFiles();
    tes::undo_Free();
    tes::free_GlobalBlocks();
    tes::reset_ModuleLifecycle();
    tes::reset_WorkspaceState();
    tes::reset_WidgetState();
    plat::clear_Scripts();
    plat::clear_ShownDialogs();
    plat::destroy_AllWindows();
    plat::clear_Queue();
    tes::hWndMain = tes::hWndDog = 0;
  }

  static tes::ModuleRecord& rec(int slot) { return tes::module(slot); }

  static int make(int type, int x) {
    const int slot = tes::create_Module(x, 300, type, 1);
    // EXPECT, not ASSERT: a fatal assertion needs a function that returns void.
    EXPECT_GE(slot, 0);
    return slot;
  }

  static void select(std::initializer_list<int> slots) {
    // Writes the selection straight into the globals, as a mouse selection would leave it; entries
    // beyond selCount are stale and do not count.
    tes::selCount = 0;
    for (int s : slots) tes::selList[tes::selCount++] = static_cast<std::int16_t>(s);
  }

  static void answer(const std::string& name) {
    // Adds one OK to the queue. Successive dialogs take the answers in order, so two calls serve a
    // dialog that is shown twice.
    plat::script_DialogAnswer(plat::DialogResult{plat::id::Ok, {{tes::groupdlg::Name, name}}});
  }

  static int module_Count() {
    int n = 0;
    // A type of -1 marks an empty slot.
    for (int s = 0; s < tes::kSlots; ++s) n += rec(s).t != -1;
    return n;
  }

  static std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const plat::ShownDialog& d : plat::shown_Dialogs())
      if (d.kind == "box") out.push_back(d.text);
    return out;
  }

  static int dialogs_Shown() {
    int n = 0;
    for (const plat::ShownDialog& d : plat::shown_Dialogs()) n += d.kind == "dialog" && d.caption == "Create Group";
    return n;
  }

  // Two connected modules, selected: a new group for each call.
  static void select_Pair() {
    const int a = make(TypeConstant, 20);
    const int b = make(TypeConstant, 200);
    // A failed ASSERT leaves this helper only, not the calling test. The link gives the group
    // something inside it to keep.
    ASSERT_EQ(tes::connect_Port(a, 0, b, 0), 0);
    select({a, b});
  }

  testsupport::TempDir folder;
  fs::path cwd;
};

TEST_F(Groups, TheGroupFileHoldsTheSelectionAndTheLinksAmongIt) {
  // Modules A in slot 5 and B in slot 9; D (slot 0) feeds B, B feeds slot 1,
  // slot 2 feeds A.
  for (int k = 0; k < 10; ++k) make(TypeConstant, 20 + 30 * k);
  // New modules take the lowest free slot. Ten modules fill 0 to 9, so the two made after this
  // land in 5 and 9, and their numbers in the file, 0 and 1, must differ from their slots.
  tes::destroy_Module(5);
  tes::destroy_Module(9);
  const int a = make(TypeImmunity, 300);
  const int b = make(TypeImmunity, 500);
  ASSERT_EQ(a, 5);
  ASSERT_EQ(b, 9);
  // The one link with both ends in the group. The next three cross its border and must be left out
  // of the file.
  ASSERT_EQ(tes::connect_Port(a, 0, b, 1), 0);
  ASSERT_EQ(tes::connect_Port(0, 0, b, 0), 0);
  ASSERT_EQ(tes::connect_Port(b, 0, 1, 0), 0);
  ASSERT_EQ(tes::connect_Port(2, 0, a, 0), 0);
  // Taken now, because the dialog destroys A.
  const int cx = (rec(a).x0 + rec(a).x1) / 2;
  select({a, b});
  // Connecting is journalled too; the reset makes the group the first entry.
  tes::undo_Reset();
  answer("mygroup");

  ASSERT_EQ(tes::run_GroupDialog(), 1);
  EXPECT_EQ(tes::groupMade, 1);
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(cues.empty());

  const std::string text = testsupport::read_File(folder.file("mygroup.grp"));
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.rfind("$TESSAR database file (DO NOT MODIFY THIS LINE)\n", 0), 0u);
  EXPECT_EQ(values_Of(text, "Number of Modules"), std::vector<std::string>{"2"});
  EXPECT_EQ(values_Of(text, "Module Number"), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(values_Of(text, "  inputs"),
            (std::vector<std::string>{"-0001 -0001 -0001 -0001 ", "00000 -0001 -0001 -0001 "}));
  const auto outputs = values_Of(text, "  outputs");
  ASSERT_EQ(outputs.size(), 8u);
  EXPECT_EQ(outputs[0], "00001 00257 -0001 -0001 -0001 -0001 -0001 ");
  EXPECT_EQ(outputs[4], "00000 -0001 -0001 -0001 -0001 -0001 -0001 ");

  // The pair is gone with its links; an Invert stands at A's centre.
  EXPECT_EQ(module_Count(), 9);
  // Ten modules less the pair plus the Invert make nine, and the Invert takes the lower of the two
  // freed slots.
  EXPECT_EQ(rec(5).t, TypeInvert);
  EXPECT_EQ(rec(5).x0, cx);
  EXPECT_EQ(rec(9).t, -1);
  // Element 0 of an output list is its count: D fed only B, so nothing is left.
  EXPECT_EQ(rec(0).opP[0][0], 0);
  EXPECT_EQ(rec(1).ipP[0], tes::kNoLink);
  EXPECT_EQ(tes::selCount, 0);
  // The journal holds the group as one step: the network before it.
  ASSERT_EQ(tes::undoJournal.next, 1);
  EXPECT_EQ(tes::undoJournal.entries[0].op, tes::UndoDestroyModule);

  // Opened as a network, the group is the two modules and their one link.
  ASSERT_EQ(tes::read_Network("mygroup.grp"), 0);
  EXPECT_EQ(module_Count(), 2);
  // Reading replaces the network, and the modules come back under their file numbers: A in slot 0,
  // B in slot 1.
  EXPECT_EQ(rec(0).t, TypeImmunity);
  EXPECT_EQ(rec(1).ipP[1], tes::make_Link(0, 0));
  EXPECT_EQ(rec(1).ipP[0], tes::kNoLink);
}

TEST_F(Groups, TypedNamesGiveFileNamesInTheFolder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"longgroupname", "longgrou.grp"},
      {"group000", "group000.grp"},
      {"ab", "ab.grp"},
      {"grüßegruppe", "grüßegru.grp"},  // cut by characters, not bytes
      {"", ""},
      {"../up", ""},
      {"..", ""},
      {"a/b", ""},
      {"/tmp/x", ""},
      {"a\\b", ""},
      {"tab\there", ""},
  };
  // An empty result refuses the name. Otherwise eight characters are kept: "grüßegru" is eight
  // characters but ten bytes in UTF-8, so a cut by bytes would come too early.
  for (const auto& [name, file] : cases) EXPECT_EQ(tes::group_FileName(name), file) << name;
}

TEST_F(Groups, TakenNamesAreNumbered) {
  select_Pair();
  answer("group000");  // the default text, confirmed
  ASSERT_EQ(tes::run_GroupDialog(), 1);
  EXPECT_TRUE(boxes().empty());

  select_Pair();
  // A cancelled dialog leaves the pair selected, and the next run uses that same pair.
  ASSERT_EQ(tes::run_GroupDialog(), 0);  // no answer: cancelled
  EXPECT_EQ(cues, std::vector<std::string>{"tesuhuh.wav"});

  plat::script_DialogAnswer(plat::DialogResult{plat::id::Ok, {}});  // the default name kept
  ASSERT_EQ(tes::run_GroupDialog(), 1);
  EXPECT_EQ(boxes(), (std::vector<std::string>{"bing1", "group000.grp", "bing1", "group001.grp"}));
  EXPECT_TRUE(fs::exists("group000.grp"));
  EXPECT_TRUE(fs::exists("group001.grp"));

  // A short name keeps its first character; a folder of that name counts
  // as taken.
  plat::clear_ShownDialogs();
  fs::create_directory("ab.grp");
  select_Pair();
  answer("ab");
  ASSERT_EQ(tes::run_GroupDialog(), 1);
  EXPECT_EQ(boxes(), std::vector<std::string>{"a000.grp"});
  EXPECT_TRUE(fs::is_regular_file("a000.grp"));
}

TEST_F(Groups, NamesReachingOutsideTheFolderAreRefused) {
  // From a folder one level down, "../escape" would still land inside the temporary folder, where
  // the last check looks for it.
  fs::create_directory("inner");
  fs::current_path("inner");
  select_Pair();
  answer("../escape");
  plat::script_BoxAnswer(plat::id::Ok);  // the refusal's box
  answer("inside");
  ASSERT_EQ(tes::run_GroupDialog(), 1);
  // One run, two dialogs: after the refusal's box the dialog comes up again and takes the second
  // answer.
  EXPECT_EQ(dialogs_Shown(), 2);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].find("../escape"), std::string::npos);
  EXPECT_TRUE(fs::exists("inside.grp"));
  EXPECT_FALSE(fs::exists(folder.file("escape.grp")));
}

TEST_F(Groups, CancelAndRefusalsLeaveTheNetwork) {
  select_Pair();
  const int count = module_Count();

  plat::script_DialogAnswer(plat::DialogResult{plat::id::Cancel, {{tes::groupdlg::Name, "x"}}});
  EXPECT_EQ(tes::run_GroupDialog(), 0);
  EXPECT_EQ(cues, std::vector<std::string>{"tesuhuh.wav"});

  // During a playback, or with one module selected, no dialog is shown.
  tes::playing = 1;
  EXPECT_EQ(tes::run_GroupDialog(), 0);
  tes::playing = 0;
  tes::selCount = 1;
  EXPECT_EQ(tes::run_GroupDialog(), 0);
  EXPECT_EQ(dialogs_Shown(), 1);
  // One sound for each of the three refusals, though only the first of them showed a dialog.
  EXPECT_EQ(cues.size(), 3u);

  EXPECT_EQ(tes::groupMade, 0);
  EXPECT_EQ(module_Count(), count);
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST_F(Groups, AGroupThatCannotBeWrittenKeepsItsModules) {
  // A folder that is gone takes no file.
  fs::create_directory("gone");
  // Entering the folder and then removing it leaves the process in a directory without a name,
  // where no file can be created.
  fs::current_path("gone");
  fs::remove(folder.file("gone"));
  select_Pair();
  const int a = tes::selList[0];
  const int b = tes::selList[1];
  answer("lost");
  EXPECT_EQ(tes::run_GroupDialog(), 0);
  EXPECT_EQ(tes::groupMade, 0);
  EXPECT_EQ(boxes(), std::vector<std::string>{"could not write db file\n lost.grp"});
  EXPECT_EQ(rec(a).t, TypeConstant);
  // The link is still there too: the modules may go only once the file is written.
  EXPECT_EQ(rec(b).ipP[0], tes::make_Link(a, 0));
  EXPECT_EQ(module_Count(), 2);
  fs::current_path(folder.path());
}

TEST_F(Groups, TheGroupCommandRunsTheDialog) {
  // The command reaches the dialog through this hook, which is cleared at the end so that it does
  // not carry over into other tests.
  tes::set_GroupDialog(tes::run_GroupDialog);
  select_Pair();
  answer("cmd");
  tes::on_Command(tes::kCommandId, plat::make_LParam(tes::cmd::Group, tes::cmd::Group));
  // This box comes from the command, not the dialog: run_GroupDialog alone shows none when the
  // name is free.
  EXPECT_EQ(boxes(), std::vector<std::string>{"created new group"});
  EXPECT_TRUE(fs::exists("cmd.grp"));
  EXPECT_EQ(module_Count(), 1);
  tes::set_GroupDialog(nullptr);
}

}  // namespace
