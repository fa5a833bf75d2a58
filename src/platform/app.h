// Start and end of the platform: the application object, headless mode,
// and simulated input for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace plat {

// Call once before anything else. Headless runs without a display (Qt's
// offscreen platform) and answers boxes and dialogs from scripts; it is
// chosen by `headless` or by QT_QPA_PLATFORM=offscreen. Otherwise a display
// is needed: without one (see display_Problem) this returns false.
//
// A windowless run is headless, and its windows are records alone, without
// Qt widgets: messages, words, texts, geometry, focus, capture, timers,
// controls and painting behave as with widgets, simulated input takes the
// same road through the records, and render_ToPng draws frames and
// controls plainly. For programs that never show a window (the batch
// runner, fuzzing) and the tests that ask for it.
bool init_Application(int& argc, char** argv, bool headless, bool windowless = false);
// Why a program with windows cannot show them, or empty: no display named
// in DISPLAY or WAYLAND_DISPLAY, or a local one that nobody serves. A
// platform chosen in QT_QPA_PLATFORM is taken as it is.
std::string display_Problem();
void shutdown_Application();
// The whole life of a program with windows: its command line (help,
// version, errors), the display check and the platform, then `run` with the
// operands joined by blanks (the old command line was one string). The exit
// status.
int run_DisplayProgram(int argc, char** argv, std::string_view name, std::string_view synopsis,
                       std::string_view about, int (*run)(const std::string& line));
bool is_Headless();
bool is_Windowless();
std::string application_Name();

// Simulated input, delivered through the same translation as real input
// (positions in the window's client coordinates; for caption clicks use
// sim_NcMouse with positions relative to the window's outer top-left).
enum class Button { Left, Right, Middle };
void sim_MouseDown(Hwnd h, int x, int y, Button b = Button::Left);
void sim_MouseUp(Hwnd h, int x, int y, Button b = Button::Left);
void sim_MouseMove(Hwnd h, int x, int y);
void sim_DoubleClick(Hwnd h, int x, int y);
void sim_NcMouseDown(Hwnd h, int x, int y);
void sim_NcMouseMove(Hwnd h, int x, int y);
void sim_NcMouseUp(Hwnd h, int x, int y);
// A key press (down, its character if any, up) on the focused window. text
// is the character it types ("" for none). Modifiers: mk::Shift, mk::Control
// and 0x100 for Alt.
void sim_Key(WParam vk, std::string_view text = {}, unsigned modifiers = 0);
void sim_KeyDown(WParam vk, unsigned modifiers = 0);
void sim_KeyUp(WParam vk, unsigned modifiers = 0);
void sim_DropFiles(Hwnd h, const std::vector<std::string>& paths, int x = 0, int y = 0);

}  // namespace plat
