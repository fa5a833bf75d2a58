// Start-up on the main window's creation, and the shutdown.
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/messages.h"
#include "base/shell_state.h"
#include "core/catalogue.h"
#include "media/sound_cues.h"
#include "persist/groups.h"
#include "persist/network_file.h"
#include "persist/undo_journal.h"
#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "widgets/selection.h"
#include "widgets/widget_create.h"
#include "widgets/workspace.h"

namespace tes {

namespace {

constexpr std::string_view kPromoClass = "PromoWin";
constexpr int kPromoW = 366;
constexpr int kPromoH = 193;
constexpr int kPromoBytes = 8;
constexpr std::string_view kStartNetwork = "tessar.net";

// Guards the shutdown against a second run from inside itself.
bool shuttingDown = false;

struct IconRow {
  int number;  // 0: the slot stays empty
  int command;
  std::string_view face;
};
constexpr std::array<IconRow, kIconSlots> kIcons = {{
    {1, cmd::Help, "mainbmp0"},
    {2, cmd::Duplicate, "mainbmp1"},
    {3, cmd::Delete, "mainbmp2"},
    {4, cmd::Save, "mainbmp3"},
    {5, cmd::Open, "mainbmp4"},
    {0, cmd::Group, ""},
    {7, cmd::Fire, "mainbmp6"},
    {8, cmd::Quit, "mainbmp7"},
}};

plat::Result PROMOWINPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  switch (m) {
    case plat::msg::Paint: {
      const plat::Dc dc = plat::begin_Paint(h);
      if (shellBitmaps.promo != 0) {
        const plat::Dc mem = plat::create_MemoryDc(dc);
        const plat::Handle old = plat::select_Object(mem, shellBitmaps.promo);
        plat::bit_Blt(dc, 0, 0, kPromoW, kPromoH, mem, 0, 0);
        plat::select_Object(mem, old);
        plat::delete_Dc(mem);
      }
      plat::end_Paint(h, dc);
      return 0;
    }
    case plat::msg::Destroy:
      plat::delete_Object(shellBitmaps.promo);
      shellBitmaps.promo = 0;
      break;
    default:
      break;
  }
  return plat::def_WindowProc(h, m, w, l);
}

void make_PaletteColumn(plat::Hwnd main) {
  plat::create_Window("static", "Module List--------", plat::ws::Child | plat::ws::Visible, 0, 0, 120, 18, main, 0);
  hWndPalette = plat::create_Window(
      "listbox", "X",
      plat::ws::Child | plat::ws::Visible | plat::ws::VScroll | plat::ws::ListNotify | plat::ws::ListNoIntegralHeight,
      0, 20, 120, 200, main, kPaletteId);
  // Keys belong to the main window: the list's own type-to-search would pick
  // (and so create) a module for every letter typed after a palette click.
  plat::list_SetTakesFocus(hWndPalette, false);
  paletteW = 120;
}

// The picture shown while the rest of the start-up runs.
void show_Promo(plat::Hwnd main) {
  shellBitmaps.promo = plat::load_Bitmap("promoBmp");
  if (!plat::is_ClassRegistered(kPromoClass)) {
    plat::WindowClass cls;
    cls.name = kPromoClass;
    cls.proc = PROMOWINPROC;
    cls.windowBytes = kPromoBytes;
    cls.background = plat::stock_Object(plat::Stock::WhiteBrush);
    cls.style = plat::cs::HRedraw | plat::cs::VRedraw;
    plat::register_Class(cls);
  }
  const plat::Size desk = plat::desktop_Size();
  hWndPromo = plat::create_Window(kPromoClass, "Promo", plat::ws::Popup | plat::ws::Visible, (desk.w - kPromoW) / 2,
                                  (desk.h - kPromoH) / 2, kPromoW, kPromoH, main, 0);
  if (hWndPromo == 0) return;
  plat::invalidate_Rect(hWndPromo, nullptr, true);
  plat::update_Window(hWndPromo);
}

void end_Promo() {
  if (hWndPromo != 0) plat::destroy_Window(hWndPromo);
  hWndPromo = 0;
  // Without a window the picture is still ours.
  plat::delete_Object(shellBitmaps.promo);
  shellBitmaps.promo = 0;
}

void fill_Palette() {
  for (int type = 0; type < kTypeCount; ++type) plat::list_AddString(hWndPalette, type_Name(type));
}

void load_ShellBitmaps() {
  shellBitmaps.logo = plat::load_Bitmap("logoBmp");
  shellBitmaps.midi = plat::load_Bitmap("midiBmp");
  for (int slot = 0; slot < kIconSlots; ++slot) {
    if (!kIcons[slot].face.empty()) shellBitmaps.faces[slot] = plat::load_Bitmap(kIcons[slot].face);
  }
}

void delete_ShellBitmaps() {
  for (plat::Handle* bmp : {&shellBitmaps.logo, &shellBitmaps.midi}) {
    plat::delete_Object(*bmp);
    *bmp = 0;
  }
  for (plat::Handle& bmp : shellBitmaps.faces) {
    plat::delete_Object(bmp);
    bmp = 0;
  }
}

void make_CommandIcons(plat::Hwnd main) {
  for (int slot = 0; slot < kIconSlots; ++slot) {
    const IconRow& row = kIcons[slot];
    if (row.number == 0) continue;
    iconWnd[slot] = create_CommandIcon(main, 200, 200, row.number, row.command);
    set_IconFace(iconWnd[slot], shellBitmaps.faces[slot]);
  }
}

}  // namespace

std::string startNetwork_Path() {
  // A command line that starts with a blank or is empty means the default:
  // the current folder's tessar.net, else the one of the home folder (a
  // starter network ships there). With neither, the reader says so.
  if (static_cast<unsigned char>(netFname[0]) > ' ') return std::string(netFname.data());
  std::error_code ec;
  if (std::filesystem::exists(kStartNetwork, ec)) return std::string(kStartNetwork);
  const std::filesystem::path home = std::filesystem::path(homeDir.data()) / kStartNetwork;
  if (homeDir[0] != '\0' && std::filesystem::is_regular_file(home, ec)) return home.string();
  return std::string(kStartNetwork);
}

namespace {

// The home folder's starter is often read-only and shared: once loaded it
// stands for the current folder's tessar.net, so that saving it writes there
// and the next start finds the user's own.
void load_StartNetwork() {
  const bool named = static_cast<unsigned char>(netFname[0]) > ' ';
  const std::string path = startNetwork_Path();
  if (read_Network(path.c_str()) != 0 || named || path == kStartNetwork) return;
  const std::string local(kStartNetwork);
  std::snprintf(netFname.data(), netFname.size(), "%s", local.c_str());
  std::snprintf(netName.data(), netName.size(), "%s", local.c_str());
  if (hWndMain != 0) plat::set_WindowText(hWndMain, "Tessarand2.0 - " + local);
}

}  // namespace

void run_Startup(plat::Hwnd h) {
  hWndMain = h;
  make_PaletteColumn(h);
  show_Promo(h);
  fill_Palette();
  // Settings, home folder, seed, global blocks, classes, tempo, workspace,
  // tables and journal; the MIDI output opens once the network is loaded.
  StartOptions options;
  options.deferMidi = true;
  if (start_System(options) != 0) {
    plat::post_Quit(1);
    end_Promo();
    return;
  }
  set_GroupDialog(run_GroupDialog);
  set_CueFolder(std::string(homeDir.data()) + "/sounds");
  playCue(cueHello);
  load_ShellBitmaps();
  plat::set_Timer(h, kMainTimer, kMainTimerMs);
  load_StartNetwork();
  // Loading the start-up network leaves nothing to undo.
  undo_Reset();
  netModified = false;
  clear_Selection();
  plat::accept_Files(h, true);
  flipModule = 0;
  arrowMoved = false;
  ctrlDown = false;
  make_CommandIcons(h);
  end_Promo();
  // The main window is on screen before a box about the MIDI output.
  plat::show_Window(h, true);
  plat::update_Window(h);
  open_SystemMidi(options);
  take_Focus();
  plat::invalidate_Rect(h, nullptr, true);
}

void shutdown_Main() {
  if (shutDone || shuttingDown) return;
  shuttingDown = true;
  if (hWndMain != 0) {
    plat::accept_Files(hWndMain, false);
    plat::kill_Timer(hWndMain, kMainTimer);
    plat::kill_Timer(hWndMain, kSecondTimer);
  }
  // Stops firing and playback, closes the MIDI output, removes the journal's
  // files, destroys every module, frees the widget pictures and the blocks.
  stop_System();
  delete_ShellBitmaps();
  shuttingDown = false;
}

}  // namespace tes
