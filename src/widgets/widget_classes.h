// The widget window classes: start-up registration, the widget bitmaps and
// the window procedures.
#pragma once

#include "platform/types.h"

namespace tes {

// Registers Cycle, KCycle, MusicNote, Band, SwitchPanel, Drawit, Bmp,
// Editsky, Icon and Iconlet, loads the widget bitmaps, creates widgetFont and
// resets the shared widget state. Safe to call again: what exists already is
// kept. False when a class could not be registered or a bitmap is missing
// (everything else is still set up).
bool register_WidgetClasses();
// Deletes the bitmaps and the font and unregisters the classes (a class
// with windows left stays registered).
void release_WidgetClasses();

// Widget bitmaps; 0 before register_WidgetClasses.
extern plat::Handle noteBmp;    // 14 x 12, the MusicNote picture
extern plat::Handle luPortBmp;  // 14 x 14 port faces: input unconnected,
extern plat::Handle rcPortBmp;  //   input connected,
extern plat::Handle ruPortBmp;  //   output unconnected,
extern plat::Handle lcPortBmp;  //   output connected
// The face of a port button: input or output, connected or not.
plat::Handle port_Face(bool input, bool connected);

// Window procedures of the widget classes.
plat::Result CYCLEPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l);
plat::Result KCYCLEPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l);
plat::Result MUSICNOTEPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l);
plat::Result BANDPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l);
plat::Result SWITCHPANELPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l);
plat::Result DRAWITPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l);
plat::Result BMPPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l);
plat::Result EDITPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l);
plat::Result ICONPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l);
plat::Result ICONLETPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l);

}  // namespace tes
