// The open and save dialogs for network files.
#pragma once

#include <span>
#include <string_view>

#include "platform/dialogs.h"
#include "platform/types.h"

namespace tes {

// The error code the dialog reports when the chosen name does not fit the
// caller's buffer.
constexpr long kDialogBufferTooSmall = 0x3003;

// How the dialog is set up: mode "S" the save dialog, anything else the
// open dialog.
plat::FileDialogSpec fileDialog_Setup(std::string_view mode);

// Runs the dialog with the buffer's text as the initial name. 1 when a file
// was chosen (the buffer then holds its full path, zero-terminated), 0 when
// the user cancelled or the dialog failed; a failure is shown in a "WARNING"
// box first.
int fileDialog(plat::Hwnd owner, std::string_view mode, std::span<char> name);
// Why the last fileDialog returned 0: 0 when the user cancelled.
long fileDialog_Error();

}  // namespace tes
