// The main window: the module palette, the workspace, the command icons and
// the animated logo; its start-up, layout, painting and shutdown, and the
// commands, keys, timer and dropped files it answers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace tes {

// The product name: the main window's class name and first title.
inline constexpr std::string_view appName = "Tessarand";

// Control ids and parameters of the main window's commands.
constexpr int kQuitNowId = 17;      // quit at once, without asking
constexpr int kPaletteId = 18;      // the palette list box
constexpr int kCommandId = 1111;    // a user command, its code in the high word
constexpr int kMainTimer = 112;
constexpr int kSecondTimer = 123;   // killed at shutdown with the main timer
constexpr std::uint32_t kMainTimerMs = 300;
constexpr int kIconSlots = 8;
constexpr int kLogoSide = 40;
constexpr int kLogoFrames = 8;

namespace cmd {
constexpr int Help = 101;
constexpr int Duplicate = 102;
constexpr int Delete = 103;
constexpr int Save = 104;
constexpr int Open = 105;
constexpr int Group = 106;
constexpr int Fire = 107;
constexpr int Quit = 108;
}  // namespace cmd

// ---- state of the main window --------------------------------------------

extern plat::Hwnd hWndPromo;                           // the start-up picture; 0 after start-up
extern std::array<plat::Hwnd, kIconSlots> iconWnd;    // slot 5 stays empty
extern std::int16_t logoFrame;                         // 0..7
extern plat::Rect logoRect;                            // (clientW - 40, 0) to (clientW, 40)
extern bool arrowMoved;                                // an arrow key moved the current module
extern std::int16_t lastTypedIndex;                    // palette type-ahead; 0 at start
extern std::int16_t placeOffset;                       // where the next palette module goes

struct ShellBitmaps {
  plat::Handle promo = 0;                              // "promoBmp"
  plat::Handle logo = 0;                               // "logoBmp"
  plat::Handle midi = 0;                               // "midiBmp", while playback runs
  std::array<plat::Handle, kIconSlots> faces{};        // "mainbmp0".."mainbmp7", slot 5 none
};
extern ShellBitmaps shellBitmaps;

// The group dialog: runs modally and answers 1 when it made a group. Until
// one is set, the group command is refused.
using GroupDialog = int (*)();
void set_GroupDialog(GroupDialog dialog);

// ---- program entry -------------------------------------------------------

// The command line, cut to 255 characters, becomes netFname.
void set_CommandLine(std::string_view line);
// Registers the main window class (once) and the widget classes.
bool register_MainClass();
// Creates, shows and updates the main window; its creation runs the
// start-up. 0 when the window could not be made.
plat::Hwnd create_MainWindow();
// Entry of the program after the platform is up: start-up, message loop,
// the exit code of the quit message.
int run_Tessar(std::string_view commandLine);

plat::Result TESSARWNDPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l);

// The shutdown sequence; only its first call after a start does anything.
void shutdown_Main();

// Puts the main window's own state back to its start values (tests).
void reset_MainWindowState();

// ---- pieces of the main window procedure ----------------------------------

void run_Startup(plat::Hwnd h);
// The network loaded at start-up: the one named on the command line, else
// the current folder's tessar.net, else the home folder's.
std::string startNetwork_Path();
void layout_MainWindow(int w, int h);
void paint_Logo(plat::Dc dc);
void repaint_Logo();
void on_Command(plat::WParam id, plat::LParam l);
void on_KeyDown(plat::WParam key, plat::LParam l);
void on_SysKeyDown(plat::WParam key);
void on_Char(plat::WParam ch);
void on_MainTimer();
void on_DropFiles(plat::WParam drop);

// Posts a user command to the main window, as the icons and keys do.
void post_Command(int code);
// Fires every slot now, as the space bar and the fire command do.
void fire_Network();
// Invalidates the workspace without erasing; takes the keyboard focus back.
void repaint_Workspace();
void take_Focus();

}  // namespace tes
