// Commands, keys, the palette, the file dialogs and dropped files of the
// main window.
#include <filesystem>

#include "core/catalogue.h"
#include "core/connections.h"
#include "core/module_lifecycle.h"
#include "main_fixture.h"
#include "shell/file_dialog.h"
#include "widgets/value_exchange.h"

namespace shelltest {
namespace {

// Drives the main window with commands, keys, palette clicks and dropped files, then checks the
// module slots, cues, dialogs and undo journal. Answers to boxes and dialogs are scripted before
// the action that opens them, because the dialog runs while the message is being handled. Several
// tests write the selection straight into selList and selCount; the two must agree, with selCount
// giving the number of leading entries that hold slots. The two constants serve both as palette
// rows and as the type numbers stored in a module.
constexpr int kRamp = 24;
constexpr int kConstant = 5;

TEST_F(MainWindow, PaletteClicksPlaceModulesDownTheDiagonal) {
  start();
  // x grows by 15 per module up to 105, and the eighth starts again at 25. y follows x - 15 but is
  // never less than 50: x = 60 gives 45, so 50; x = 75 gives 60; x = 105 gives 90.
  const int expectedX[] = {15, 30, 45, 60, 75, 90, 105, 25, 40};
  const int expectedY[] = {50, 50, 50, 50, 60, 75, 90, 50, 50};
  for (int i = 0; i < 9; ++i) {
    const int slot = pick(kConstant);
    ASSERT_EQ(slot, i);
    const tes::ModuleRecord& r = tes::module(slot);
    EXPECT_EQ(r.x0, expectedX[i]) << i;
    // The module's bottom edge keeps its distance to the asked y.
    EXPECT_EQ(r.y1 - expectedY[i], tes::module(0).y1 - expectedY[0]) << i;
  }
  // The palette keeps no row selected after a creation.
  EXPECT_EQ(plat::list_CurSel(tes::hWndPalette), -1);
  EXPECT_EQ(std::count(cues.begin(), cues.end(), "tescreat.wav"), 9);
  // The cursor sits on the last module's caption.
  const plat::Rect frame = plat::get_WindowRect(tes::hWndMain);
  const tes::ModuleRecord& last = tes::module(8);
  EXPECT_EQ(plat::get_CursorPos(), (plat::Point{frame.left + last.x0 + 120 + 10, frame.top + last.y0 + 30}));
  // Each creation is journalled: undoing removes the newest module.
  EXPECT_EQ(tes::undo_Last(), 1);
  EXPECT_EQ(module_Count(), 8);
}

TEST_F(MainWindow, WorldModulesStartLower) {
  start();
  const int slot = pick(4);  // ConeWorld
  ASSERT_GE(slot, 0);
  // y = 50 + 35; the bottom edge correction then keeps it inside the window.
  const tes::ModuleRecord& r = tes::module(slot);
  // The lower edge is compared with the current client height, so the check follows the window's
  // size instead of a fixed number.
  EXPECT_LE(r.y1, tes::clientH - 10);
}

TEST_F(MainWindow, SpaceFiresAtOnce) {
  start();
  pick(kConstant);
  key(plat::vk::Space, " ");
  // The title counts from 0, so this text shows that one fire ran, without any timer tick.
  EXPECT_EQ(plat::get_WindowText(tes::hWndMain), "firecount 0");
  EXPECT_EQ(tes::module(0).status, tes::StatusIdle);
  // A lone Constant leaves nothing to play. With a MIDI output module connected, the flag would
  // stay 1 until a tick plays the events.
  EXPECT_EQ(tes::firePosted, 0);
}

// Keys go to the main window whatever was clicked in the palette: letters
// typed after a palette click must not pick (and so create) a module
// through the list's own search, and Space fires.
TEST_F(MainWindow, KeysStayWithTheMainWindowAfterPaletteClicks) {
  start();
  EXPECT_EQ(plat::get_Focus(), tes::hWndMain);
  // Aims at the middle of the Constant's row: with a row height of 16, y is 5 * 16 + 8 = 88. This
  // holds while the list is scrolled to its top.
  const int row = plat::list_ItemHeight(tes::hWndPalette);
  // The press alone would hand a list box the focus.
  plat::sim_MouseDown(tes::hWndPalette, 20, kConstant * row + row / 2);
  EXPECT_EQ(plat::get_Focus(), tes::hWndMain);
  plat::sim_MouseUp(tes::hWndPalette, 20, kConstant * row + row / 2);
  plat::pump_Messages();
  ASSERT_EQ(module_Count(), 1);
  EXPECT_EQ(tes::module(0).t, kConstant);
  EXPECT_EQ(plat::get_Focus(), tes::hWndMain);
  // Uses sim_Key directly, because the fixture's key() sets the focus itself and would hide a
  // palette that had kept it.
  for (const char c : std::string_view("tadr ")) {
    const plat::WParam vk = c == ' ' ? plat::vk::Space : plat::vk::KeyA + (c - 'a');
    plat::sim_Key(vk, std::string_view(&c, 1));
    plat::pump_Messages();
  }
  // Four letters were typed and none of them created a module; the closing space caused the fire
  // checked next.
  EXPECT_EQ(module_Count(), 1);
  EXPECT_EQ(plat::get_WindowText(tes::hWndMain), "firecount 0");
}

TEST_F(MainWindow, BackspaceWithoutSelectionAsksBeforeClearing) {
  start();
  pick(kConstant);
  pick(kRamp);
  // Backspace asks about the whole network only when nothing is selected, so whatever the picks
  // left selected is dropped first.
  tes::clear_Selection();
  cues.clear();

  plat::script_BoxAnswer(plat::id::No);
  key(plat::vk::Back);
  EXPECT_EQ(boxes_With("About to clear network..."), 1);
  EXPECT_EQ(module_Count(), 2);
  // The whole list can be compared because the cues of the two picks were cleared above; a refusal
  // plays just this one.
  EXPECT_EQ(cues, std::vector<std::string>{"tesuhuh.wav"});

  plat::script_BoxAnswer(plat::id::Yes);
  key(plat::vk::Back);
  EXPECT_EQ(module_Count(), 0);
  EXPECT_EQ(cues.back(), "tesbeep4.wav");

  // One journal entry brings the whole network back.
  key('U', {}, 0x100);
  EXPECT_EQ(module_Count(), 2);
}

TEST_F(MainWindow, BackspaceAfterAnInterruptedPlaybackOnlyRepaints) {
  start();
  pick(kConstant);
  tes::clear_Selection();
  // The value 2 stands for the interrupted playback. Backspace then uses up the flag instead of
  // asking, and leaves it at 0.
  tes::fireState.stopFlag = 2;
  key(plat::vk::Back);
  EXPECT_EQ(boxes_With("About to clear network..."), 0);
  EXPECT_EQ(module_Count(), 1);
  EXPECT_EQ(tes::fireState.stopFlag, 0);
  EXPECT_EQ(cues.back(), "tesbeep4.wav");
}

TEST_F(MainWindow, DeleteRemovesTheSelectedModules) {
  start();
  pick(kConstant);
  pick(kRamp);
  pick(kConstant);
  // Slots 0 and 2 are chosen with a gap between them, to show that slot 1 survives and that
  // deleting doesn't move modules to other slots.
  tes::selList[0] = 0;
  tes::selList[1] = 2;
  tes::selCount = 2;
  command(tes::cmd::Delete);
  EXPECT_EQ(tes::module(0).t, -1);
  EXPECT_EQ(tes::module(1).t, kRamp);
  EXPECT_EQ(tes::module(2).t, -1);
  EXPECT_EQ(tes::selCount, 0);
  EXPECT_EQ(boxes_With("About to clear network..."), 0);
  EXPECT_EQ(cues.back(), "tesbeep4.wav");
}

TEST_F(MainWindow, OneUndoBringsADeletedConnectedModuleBack) {
  start();
  pick(kRamp);
  pick(kConstant);
  // Output 0 of the Ramp in slot 0 feeds input 0 of the Constant in slot 1; the return value 0
  // means success.
  ASSERT_EQ(tes::connect_Port(0, 0, 1, 0), 0);
  // Empties the journal of the two creations and the connection, so the undo below can only take
  // back the deletion.
  tes::undo_Reset();
  tes::selList[0] = 1;
  tes::selCount = 1;
  command(tes::cmd::Delete);
  EXPECT_EQ(tes::module(1).t, -1);
  key('U', {}, 0x100);  // Alt+U
  EXPECT_EQ(tes::module(1).t, kConstant);
  // The link must return together with the module: one undo restores both.
  EXPECT_EQ(tes::module(1).ipP[0], tes::make_Link(0, 0));
}

TEST_F(MainWindow, DuplicateCopiesEachSelectedModule) {
  start();
  for (int i = 0; i < 3; ++i) pick(kRamp);
  for (int i = 0; i < 3; ++i) tes::selList[i] = static_cast<std::int16_t>(i);
  tes::selCount = 3;
  // Remembers the journal position, since the three picks have already added entries of their own.
  const int before = tes::undoJournal.next;
  cues.clear();
  key('C', "C", plat::mk::Shift);
  EXPECT_EQ(module_Count(), 6);
  // One entry per copy, so each copy can be undone by itself, while the cue below sounds once for
  // the whole batch.
  ASSERT_EQ(tes::undoJournal.next, before + 3);
  for (int i = before; i < before + 3; ++i) EXPECT_EQ(tes::undoJournal.entries[i].op, tes::UndoCreateModule);
  EXPECT_EQ(cues, std::vector<std::string>{"tesbeep3.wav"});

  // Nothing selected: refused, and a second refusal sounds again.
  tes::clear_Selection();
  cues.clear();
  key('C', {}, 0x100);
  command(tes::cmd::Duplicate);
  // Each refused attempt plays the command's own cue and then the refusal, whether it came by key
  // or by command.
  EXPECT_EQ(cues, (std::vector<std::string>{"tesbeep3.wav", "tesuhuh.wav", "tesbeep3.wav", "tesuhuh.wav"}));
  // Lower-case letters do nothing.
  key('C', "c");
  EXPECT_EQ(module_Count(), 6);
}

TEST_F(MainWindow, DuplicateIntoTheFreedFirstSlot) {
  start();
  pick(kConstant);
  pick(kRamp);
  // Frees slot 0 directly, leaving the Ramp in slot 1 as the only module and as the source of the
  // copy.
  tes::destroy_Module(0);
  tes::selList[0] = 1;
  tes::selCount = 1;
  command(tes::cmd::Duplicate);
  // The copy lands in slot 0: a success, journalled like any other.
  EXPECT_EQ(tes::module(0).t, kRamp);
  // Slot 0 is a valid result, so a zero slot number must not be taken for a failure, which would
  // play the refusal cue.
  EXPECT_EQ(std::count(cues.begin(), cues.end(), "tesuhuh.wav"), 0);
  EXPECT_EQ(tes::undo_Last(), 1);
  EXPECT_EQ(tes::module(0).t, -1);
}

TEST_F(MainWindow, HelpForTheSelectedModuleStartsTheViewer) {
  start();
  const int slot = pick(kRamp);
  tes::selList[0] = static_cast<std::int16_t>(slot);
  tes::selCount = 1;
  cues.clear();
  command(tes::cmd::Help);
  EXPECT_EQ(cues, std::vector<std::string>{"tesbeep1.wav"});
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, "teshelp");
  // The viewer receives the type's name as its single argument, not the slot or the type number.
  EXPECT_EQ(starts[0].args, std::vector<std::string>{"Ramp"});
}

TEST_F(MainWindow, SaveWritesTheChosenFile) {
  start();
  pick(kConstant);
  const std::string path = cwd_.file("saved.net");
  // The answer must be in place before the key, because the dialog opens and returns while the key
  // is being handled.
  plat::script_FileAnswer(path);
  key('S', {}, 0x100);
  const std::string text = testsupport::read_File(path);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.substr(0, 7), "$TESSAR");
  EXPECT_NE(text.find("Constant"), std::string::npos);
  EXPECT_EQ(std::string(tes::netName.data()), path);
  EXPECT_EQ(plat::get_WindowText(tes::hWndMain), "Tessarand - " + path);
  EXPECT_FALSE(tes::netModified);
  ASSERT_FALSE(plat::shown_Dialogs().empty());
  // start() cleared the record, so the first entry is the dialog that this save opened.
  EXPECT_EQ(plat::shown_Dialogs().front().caption, "Save Network...");

  // "S" writes again at once to the same name.
  pick(kRamp);
  // No file answer is scripted here: the name comes from netName, which the first save filled in.
  key('S', "S", plat::mk::Shift);
  EXPECT_NE(testsupport::read_File(path).find("Ramp"), std::string::npos);
}

TEST_F(MainWindow, FailedQuickSaveKeepsTheChangedMark) {
  start();
  pick(kConstant);
  // The parent folder doesn't exist, so the file can't be created.
  const std::string dir = cwd_.file("no-such-folder/x.net");
  // The copy below adds no terminator, so the buffer is zeroed first to end the name correctly.
  tes::netName = {};
  std::copy(dir.begin(), dir.end(), tes::netName.begin());
  tes::markModified();
  key('S', "S", plat::mk::Shift);
  // The network has still not been stored, so the mark has to outlive the failed write.
  EXPECT_TRUE(tes::netModified);
  EXPECT_EQ(boxes_With("could not write db file\n " + dir), 1);
}

TEST_F(MainWindow, OpenLoadsOrRefuses) {
  const std::string other = write_Network("other.net");
  start();
  pick(kRamp);
  // Switched on to show that opening stops continuous firing even when the dialog is then
  // cancelled.
  tes::fireState.contFire = 1;

  // An empty answer stands for Cancel: the refusal cue sounds and the network stays as it was.
  plat::script_FileAnswer(std::nullopt);
  key('O', "O", plat::mk::Shift);
  EXPECT_EQ(cues.back(), "tesuhuh.wav");
  EXPECT_EQ(tes::fireState.contFire, 0);
  EXPECT_EQ(tes::fireState.stopFlag, 1);
  EXPECT_EQ(module_Count(), 1);
  EXPECT_EQ(plat::shown_Dialogs().back().caption, "Load Network...");

  plat::script_FileAnswer(other);
  command(tes::cmd::Open);
  EXPECT_EQ(module_Count(), 2);
  EXPECT_EQ(std::string(tes::netName.data()), other);
  EXPECT_FALSE(tes::netModified);
  // The open is journalled: undoing brings back the Ramp.
  EXPECT_EQ(tes::undo_Last(), 0);
  // The open had replaced the single Ramp by the file's two modules, so the undo goes from 2 back
  // to 1.
  EXPECT_EQ(module_Count(), 1);
  EXPECT_EQ(tes::module(0).t, kRamp);
}

// Needs no window, as only the dialog's description is built. Saving asks before overwriting and
// accepts a new file name; loading demands an existing file.
TEST_F(MainWindow, FileDialogSetUp) {
  const plat::FileDialogSpec save = tes::fileDialog_Setup("S");
  EXPECT_TRUE(save.save);
  EXPECT_EQ(save.title, "Save Network...");
  EXPECT_TRUE(save.overwritePrompt && save.pathMustExist && save.hideReadOnly);
  EXPECT_FALSE(save.fileMustExist);
  const plat::FileDialogSpec open = tes::fileDialog_Setup("L");
  EXPECT_FALSE(open.save);
  EXPECT_EQ(open.title, "Load Network...");
  EXPECT_TRUE(open.fileMustExist && open.pathMustExist && open.hideReadOnly);
  EXPECT_FALSE(open.overwritePrompt);
  ASSERT_EQ(open.filters.size(), 2u);
  EXPECT_EQ(open.filters[0].description, "Network Files (*.net)");
  EXPECT_EQ(open.filters[0].pattern, "*.net");
  EXPECT_EQ(open.filters[1].description, "All Files (*.*)");
  EXPECT_EQ(open.filters[1].pattern, "*.*");
  EXPECT_EQ(open.filterIndex, 1);
}

TEST_F(MainWindow, ChosenNameTooLongForTheBufferIsRefused) {
  start();
  const std::string old = "keep.net";
  std::copy(old.begin(), old.end(), tes::netFname.begin());
  // The path has 1 + 300 + 4 = 305 characters. The test relies on that being more than the name
  // buffer holds.
  plat::script_FileAnswer("/" + std::string(300, 'a') + ".net");
  command(tes::cmd::Open);
  EXPECT_EQ(boxes_With("GetOpenFileName returned Error #12291"), 1);
  EXPECT_EQ(plat::shown_Dialogs().back().caption, "WARNING");
  // The earlier name must survive whole, with no part of the refused path written over it.
  EXPECT_EQ(std::string(tes::netFname.data()), old);
  // A failing dialog is not a cancel: no refusal cue.
  EXPECT_EQ(std::count(cues.begin(), cues.end(), "tesuhuh.wav"), 0);
}

TEST_F(MainWindow, QuitAsksFirst) {
  start();
  plat::script_BoxAnswer(plat::id::No);
  command(tes::cmd::Quit);
  EXPECT_EQ(boxes_With("All done?..."), 1);
  EXPECT_TRUE(plat::is_Window(tes::hWndMain));
  plat::script_BoxAnswer(plat::id::Yes);
  command(tes::cmd::Quit);
  // The window is gone before TearDown, which therefore checks the handle before destroying it.
  EXPECT_FALSE(plat::is_Window(tes::hWndMain));
  EXPECT_TRUE(tes::shutDone);
}

TEST_F(MainWindow, EscapeQuitsOnlyInExitMode) {
  start();
  // Any Escape mode but exit must keep the window; 1 serves as the example here, and 0, the value
  // reset() also sets, is exit mode.
  tes::escapeMode = 1;
  key(plat::vk::Escape);
  EXPECT_TRUE(plat::is_Window(tes::hWndMain));
  tes::escapeMode = 0;
  key(plat::vk::Escape);
  EXPECT_TRUE(tes::shutDone);
  EXPECT_FALSE(plat::is_Window(tes::hWndMain));
}

TEST_F(MainWindow, GroupNeedsTwoModulesAndTheDialog) {
  start();
  pick(kConstant);
  pick(kRamp);
  // A single selected module is one too few, so the command is refused before any group dialog is
  // involved.
  tes::selList[0] = 0;
  tes::selCount = 1;
  key('G', "G", plat::mk::Shift);
  EXPECT_EQ(cues.back(), "tesuhuh.wav");

  // The lambda captures nothing, so its counter must be static. The separate assignment sets it
  // back when the test is repeated in one process, where the initialiser runs only once.
  static int dialogRuns = 0;
  dialogRuns = 0;
  // Returns 1 on the first run and 0 afterwards. The first result counts as a group made and shows
  // the box; the second is a cancel, so the dialog runs again but the box count stays at 1.
  tes::set_GroupDialog([] { return ++dialogRuns == 1 ? 1 : 0; });
  tes::selList[1] = 1;
  tes::selCount = 2;
  cues.clear();
  key('G', {}, 0x100);
  EXPECT_EQ(dialogRuns, 1);
  EXPECT_EQ(boxes_With("created new group"), 1);
  command(tes::cmd::Group);
  EXPECT_EQ(dialogRuns, 2);
  EXPECT_EQ(boxes_With("created new group"), 1);
  EXPECT_TRUE(cues.empty());
}

TEST_F(MainWindow, GroupCommandRunsTheGroupDialog) {
  start();
  pick(kConstant);
  pick(kRamp);
  tes::selList[0] = 0;
  tes::selList[1] = 1;
  tes::selCount = 2;
  plat::script_DialogAnswer({plat::id::Cancel, {}});
  command(tes::cmd::Group);
  const auto& shown = plat::shown_Dialogs();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().kind, "dialog");
  EXPECT_EQ(tes::module(0).t, kConstant);  // cancelled: nothing grouped
}

TEST_F(MainWindow, AltDTogglesTheTrace) {
  start();
  key('D', {}, 0x100);
  EXPECT_TRUE(tes::debugTrace);
  EXPECT_EQ(boxes_With("debug ON"), 1);
  EXPECT_EQ(plat::shown_Dialogs().back().caption, "Tessarand Error");
  // Pressed while the trace is on, so that a known message gets recorded: key down, 0100, with the
  // key code 0010 of Shift, which is the line searched for below.
  key(plat::vk::Shift);
  key('D', {}, 0x100);
  EXPECT_FALSE(tes::debugTrace);
  EXPECT_EQ(boxes_With("debug OFF"), 1);
  // The trace goes to the current directory, which is the test's private folder.
  const std::string trace = testsupport::read_File(cwd_.file("debug.txt"));
  EXPECT_NE(trace.find("Rw:(0100) 0010"), std::string::npos) << trace;
}

TEST_F(MainWindow, ArrowKeysMoveTheCurrentModule) {
  start();
  const int slot = pick(kConstant);
  tes::select_Module(slot);
  // A copy, because the record in the slot changes as the keys move the module; the reference
  // taken later reads the new values.
  const tes::ModuleRecord before = tes::module(slot);
  key(plat::vk::Left);
  key(plat::vk::Down);
  const tes::ModuleRecord& after = tes::module(slot);
  EXPECT_EQ(after.x0, before.x0 - 4);
  EXPECT_EQ(after.y0, before.y0 + 4);
  // The width is unchanged: both edges moved together by the step of 4.
  EXPECT_EQ(after.x1 - after.x0, before.x1 - before.x0);
  EXPECT_TRUE(tes::arrowMoved);
  // The highlight's countdown is still at its start, as no tick has run yet; each tick takes one
  // off.
  EXPECT_EQ(tes::selFlash, 31);
  tick();
  EXPECT_FALSE(tes::arrowMoved);
}

TEST_F(MainWindow, TypingOverThePaletteScrollsToTheLetter) {
  start();
  const plat::Rect frame = plat::get_WindowRect(tes::hWndMain);
  // The cursor over the palette's first line.
  plat::set_CursorPos(plat::Point{frame.left + 20, frame.top + 17 + 2});
  plat::set_Focus(tes::hWndMain);
  // Sends the character message alone, so that no key-down handling takes part in the search.
  plat::send_Message(tes::hWndMain, plat::msg::Char, 'r', 0);
  const int first = plat::list_TopIndex(tes::hWndPalette);
  EXPECT_EQ(tes::type_Name(first).front(), 'R');
  // The row found is remembered, which is how a later letter that finds the same row is
  // recognised.
  EXPECT_EQ(tes::lastTypedIndex, first);

  // "x" names no type: nothing scrolls, and the next hit is taken as new.
  plat::send_Message(tes::hWndMain, plat::msg::Char, 'x', 0);
  // The remembered row is dropped while the list itself stays where it was.
  EXPECT_EQ(tes::lastTypedIndex, -1);
  EXPECT_EQ(plat::list_TopIndex(tes::hWndPalette), first);

  // The only "J" type found twice in a row: the second time the palette
  // goes back to its first entry.
  plat::send_Message(tes::hWndMain, plat::msg::Char, 'j', 0);
  // This is the palette row of the only type starting with J, so the number changes if types are
  // added or removed before it.
  EXPECT_EQ(plat::list_TopIndex(tes::hWndPalette), 54);
  plat::send_Message(tes::hWndMain, plat::msg::Char, 'j', 0);
  // The same row found twice counts as a repeat, and the remembered row becomes 0 along with the
  // scroll position.
  EXPECT_EQ(tes::lastTypedIndex, 0);
  EXPECT_EQ(plat::list_TopIndex(tes::hWndPalette), 0);

  // Away from the palette typing does not scroll it.
  plat::set_CursorPos(plat::Point{frame.left + 300, frame.top + 100});
  plat::send_Message(tes::hWndMain, plat::msg::Char, 'r', 0);
  EXPECT_EQ(plat::list_TopIndex(tes::hWndPalette), 0);
}

TEST_F(MainWindow, DroppedFilesLoadOrPlaceAModule) {
  write_Network("first.net");
  // The capital extension checks that a network file is recognised in either letter case.
  const std::string upper = write_Network("SECOND.NET");
  start();
  pick(kRamp);
  plat::sim_DropFiles(tes::hWndMain, {upper});
  plat::pump_Messages();
  EXPECT_EQ(std::string(tes::netName.data()), upper);
  EXPECT_EQ(module_Count(), 2);

  plat::sim_DropFiles(tes::hWndMain, {cwd_.file("first.net")});
  plat::pump_Messages();
  EXPECT_EQ(std::string(tes::netName.data()), cwd_.file("first.net"));

  // A MIDI file, in either letter case, waits for the next mouse move in the
  // workspace.
  for (const char* name : {"tune.mid", "TUNE.MID"}) {
    // Cleared on each round, so the second name can't pass on the type left pending by the first.
    tes::pendingCreateType = 0;
    // No such file is written to the folder: the drop is judged by the name, and the path is only
    // kept for later.
    plat::sim_DropFiles(tes::hWndMain, {cwd_.file(name)});
    plat::pump_Messages();
    EXPECT_EQ(tes::pendingCreateType, tes::kFromMidFileType) << name;
    EXPECT_EQ(tes::pendingCreateFile, cwd_.file(name));
  }
  // The drop gives no place for the module; the move over the workspace creates it and clears the
  // pending type.
  plat::sim_MouseMove(tes::hWndDog, 150, 150);
  plat::pump_Messages();
  EXPECT_EQ(tes::pendingCreateType, 0);
  // The loaded network fills slots 0 and 1, so the new module is the one in the highest used slot.
  EXPECT_EQ(tes::module(last_Module()).t, tes::kFromMidFileType);

  // Anything else is ignored.
  const int count = module_Count();
  // Neither a network nor a MIDI name: no module appears and none is left waiting for a mouse
  // move.
  plat::sim_DropFiles(tes::hWndMain, {cwd_.file("notes.txt")});
  plat::pump_Messages();
  EXPECT_EQ(module_Count(), count);
  EXPECT_EQ(tes::pendingCreateType, 0);
}

}  // namespace
}  // namespace shelltest
