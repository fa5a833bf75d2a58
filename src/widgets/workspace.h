// The workspace window (class DogWin): the scrolling canvas that holds the
// module windows and their port buttons, its background, scrolling, port
// clicks and the module created from a dropped MIDI file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace tes {

// Control id of the port buttons' commands and of the fire command posted
// to the main window.
constexpr int kPortCommandId = 1111;
constexpr int kFireCommand = 107;

// Workspace state (the selection lives in workspace_state.h).
extern bool ctrlDown;            // the Control key is held
extern bool moveByScroll;        // module window moves come from scrolling
extern std::int16_t scrollX;     // content offset; 0 on creation
extern std::int16_t scrollY;
extern bool thumbTracking;       // a scroll box is being dragged
extern bool captionPressed;      // the next caption mouse move repaints the main window
extern std::int16_t flipModule;  // slot + 1 of the module in back view; 0 = none
extern std::int16_t flipTicks;   // timer ticks left in the back view
extern std::int16_t flipSide;    // 0 control labels, 1 port labels
extern plat::Rect flipRect;      // where the back view is drawn, workspace coordinates
extern std::int16_t pendingCreateType;  // module type to create at the next mouse move; 0 = none
extern std::string pendingCreateFile;   // the dropped file the pending module gets
extern std::array<std::int16_t, 3> bgColor;  // red, green, blue end colours, 0..256
extern bool logoPaintOnly;       // the timer only animates the logo

// Registers DogWin and ModWin. Safe to call again. False when a class could
// not be registered.
bool register_WorkspaceClasses();

// Puts every workspace state variable back to its start-up value.
void reset_WorkspaceState();

// The module type of a module made from a dropped MIDI file (FromMIDFile).
constexpr int kFromMidFileType = 10;
// Makes the next mouse move in the workspace create a module of `type` there
// with `fileName` as the text of its first control.
void set_PendingCreate(int type, std::string_view fileName);

// The workspace window procedure.
plat::Result DOGWINPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l);

// Paints the background gradient of the given area: 32 bands from black to
// bgColor, from (0, 0) to (width, height).
void paint_Background(plat::Dc dc, int width, int height);

}  // namespace tes
