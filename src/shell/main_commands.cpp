// The user commands of the main window, the palette and dropped files.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/messages.h"
#include "base/shell_state.h"
#include "core/catalogue.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "engine/fire_state.h"
#include "media/sound_cues.h"
#include "midi/event_list.h"
#include "persist/network_file.h"
#include "persist/undo_journal.h"
#include "platform/controls.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/file_dialog.h"
#include "shell/main_window.h"
#include "widgets/selection.h"
#include "widgets/widget_state.h"
#include "widgets/workspace.h"

namespace tes {

namespace {

GroupDialog groupDialog = nullptr;

constexpr std::string_view kHelpViewer = "teshelp";
constexpr int kPlaceStep = 15;
constexpr int kPlaceLimit = 100;
constexpr int kPlaceRestart = 10;

bool has_Module(int slot) { return moduleStore != nullptr && slot >= 0 && slot < kSlots && module(slot).t >= 0; }

// The help page's address: "file://" and the absolute path, with every
// byte that may not stand in a URL path written as %XX.
std::string help_PageUrl() {
  std::error_code ec;
  std::filesystem::path page = std::filesystem::path(homeDir.data()) / "help" / "teshelp.htm";
  const std::filesystem::path absolute = std::filesystem::absolute(page, ec);
  if (!ec) page = absolute;
  std::string url = "file://";
  for (const char c : page.generic_string()) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || std::strchr("-._~/", c) != nullptr) {
      url += c;
    } else {
      constexpr char hex[] = "0123456789ABCDEF";
      url += '%';
      url += hex[b >> 4];
      url += hex[b & 15];
    }
  }
  return url;
}

void help() {
  const int current = current_Module();
  if (has_Module(current)) {
    playCue(cueHelp);
    plat::start_Program(std::string(kHelpViewer), {plat::list_Text(hWndPalette, module(current).t)});
    return;
  }
  // The browser gets the page as its one argument; nothing goes through a
  // shell. Without one that starts, the user is told where the page is.
  if (browserPath[0] != '\0' && plat::start_Program(browserPath.data(), {help_PageUrl()})) return;
  showMessage("No web browser to show the help page.\nOpen " + help_PageUrl() +
              "\nor name a browser in tessar.ini: [embedding] NetscapeMarkup=Markup,Web page,/path/to/browser");
}

void duplicate() {
  playCue(cueDuplicate);
  if (playing != 0) return;
  if (selCount <= 0) {
    playCue(cueRefused);
    return;
  }
  for (int i = 0; i < selCount; ++i) {
    // Slot 0 is a valid place for a copy when it was free.
    const int copy = duplicate_Module(selList[i]);
    if (copy < 0) {
      playCue(cueRefused);
      break;
    }
    undo_Record("CreateModule", copy);
  }
  repaint_Workspace();
}

// The "DestroyModule" snapshot taken before is the whole step: the
// connections the destruction cuts are not journaled on their own, so one
// undo brings the network back.
void destroy_AfterSnapshot(int slot) {
  const bool wasOff = undoJournal.off;
  undo_SetOff(true);
  destroy_Module(slot);
  undo_SetOff(wasOff);
}

void destroy_Everything() {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (has_Module(slot)) destroy_AfterSnapshot(slot);
  }
}

void delete_OrClear() {
  bool repainted = false;
  if (selCount > 0) {
    for (int i = 0; i < selCount; ++i) {
      const int slot = selList[i];
      if (!has_Module(slot)) continue;
      undo_Record("DestroyModule");
      destroy_AfterSnapshot(slot);
    }
    clear_Selection();
    repaint_Workspace();
    repainted = true;
  } else if (fireState.stopFlag != 2 && playing == 0) {
    if (askYesNo("About to clear network...")) {
      // One snapshot of the whole network undoes the whole clear.
      undo_Record("DestroyModule");
      destroy_Everything();
      repaint_Workspace();
      repainted = true;
    }
  }
  if (fireState.stopFlag == 2) {
    fireState.stopFlag = 0;
    repaint_Workspace();
    repainted = true;
  }
  playCue(repainted ? cueDelete : cueRefused);
}

void save() {
  if (fileDialog(hWndMain, "S", netFname) != 1) return;
  // A failed write keeps the old name and the changed mark: nothing was
  // saved.
  if (write_Network(netFname.data()) != 0) return;
  netName = netFname;
  setNetTitle();
}

void open() {
  fireState.stopFlag = 1;
  playing = 0;
  fireState.contFire = 0;
  playPending = 0;
  if (fileDialog(hWndMain, "L", netFname) == 1) {
    undo_Record("ReadNet");
    read_Network(netFname.data());
    netModified = false;
  } else if (fileDialog_Error() == 0) {
    playCue(cueRefused);
  }
}

void group() {
  if (selCount > 1 && groupDialog != nullptr) {
    if (groupDialog() == 1) showMessage("created new group");
    return;
  }
  playCue(cueRefused);
}

void fire_Command() {
  plat::kill_Timer(hWndMain, kMainTimer);
  fireRequest = 0;
  fire_Network();
  plat::set_Timer(hWndMain, kMainTimer, kMainTimerMs);
  repaint_Workspace();
}

void quit() {
  if (askYesNo("All done?...")) plat::post_Message(hWndMain, plat::msg::Close, 0, 0);
}

void user_Command(int code) {
  switch (code) {
    case cmd::Help: help(); break;
    case cmd::Duplicate: duplicate(); break;
    case cmd::Delete: delete_OrClear(); break;
    case cmd::Save: save(); break;
    case cmd::Open: open(); break;
    case cmd::Group: group(); break;
    case cmd::Fire: fire_Command(); break;
    case cmd::Quit: quit(); break;
    default: break;
  }
}

// World modules carry a picture area above their controls.
bool is_World(int type) { return type == 4 || type == 8 || type == 23 || type == 25; }

void palette_Pick() {
  const int type = plat::list_CurSel(hWndPalette);
  if (type < 0 || playing != 0) return;
  const int x = 15 + placeOffset;
  const int y = std::max<int>(placeOffset, 50) + (is_World(type) ? 35 : 0);
  const int slot = create_Module(x, y, type, 0);
  plat::list_SetCurSel(hWndPalette, -1);
  if (slot < 0) return;
  placeOffset = static_cast<std::int16_t>(placeOffset + kPlaceStep);
  if (placeOffset > kPlaceLimit) placeOffset = kPlaceRestart;
  undo_Record("CreateModule", slot);
  const ModuleRecord& r = module(slot);
  const plat::Rect frame = plat::get_WindowRect(hWndMain);
  plat::set_CursorPos(plat::Point{frame.left + r.x0 + paletteW + 10, frame.top + r.y0 + 30});
  playCue(cueCreate);
  plat::raise_Window(r.wids[0]);
  take_Focus();
}

bool contains_NoCase(std::string_view text, std::string_view part) {
  const auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

}  // namespace

void set_GroupDialog(GroupDialog dialog) { groupDialog = dialog; }

void post_Command(int code) {
  if (hWndMain != 0) plat::post_Message(hWndMain, plat::msg::Command, kCommandId, plat::make_LParam(code, code));
}

void take_Focus() {
  if (hWndMain != 0 && plat::is_Window(hWndMain)) plat::set_Focus(hWndMain);
}

void repaint_Workspace() {
  take_Focus();
  if (hWndDog != 0) plat::invalidate_Rect(hWndDog, nullptr, false);
}

void fire_Network() {
  widgetChanged = false;
  FireNetwork();
  // A fire that leaves no playback to run ends the posted fire here, so
  // that the timer goes on posting fires and animating the logo.
  const bool willPlay = midiModuleCount > 0 && midiState.midiOpen && playPending != 0 && firePosted != 0;
  if (!willPlay) firePosted = 0;
}

void on_Command(plat::WParam id, plat::LParam l) {
  if (moduleStore == nullptr) return;  // after the shutdown
  if (id == kCommandId) user_Command(plat::hi_Word(l));
  else if (id == kPaletteId) palette_Pick();
}

void on_DropFiles(plat::WParam drop) {
  std::string name = plat::drop_FileName(drop, 0);
  plat::drop_Finish(drop);
  if (name.size() > 255) name.resize(255);
  if (moduleStore == nullptr) return;
  if (contains_NoCase(name, ".NET")) read_Network(name.c_str());
  else if (contains_NoCase(name, ".MID")) set_PendingCreate(kFromMidFileType, name);
}

}  // namespace tes
