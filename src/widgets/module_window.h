// The module window (class ModWin): a captioned child of the workspace that
// shows one module. It keeps the module record in step with its moves and
// sizes, moves the selection with it, turns over on a click at the right end
// of its caption, and copies its widgets' values into the record.
#pragma once

#include "platform/types.h"

namespace tes {

// Window bytes of a module window; word 0 is the module's slot.
constexpr int kModWinBytes = 8;
// The caption height between a module window's top edge and its client area.
constexpr int kCaptionAllowance = 20;
// The right end of the caption that turns the window over.
constexpr int kBackViewZone = 20;

plat::Result MODWINPROC(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l);

// Moves written while a caption drag runs are journalled once per module
// when the drag ends; this writes what is still held back.
void flush_MoveJournal();
// Forgets moves held back by a drag that did not end (a reset).
void drop_HeldMoves();

}  // namespace tes
