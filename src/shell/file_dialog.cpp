/*
 * Runs the platform's open or save dialog on the caller's fixed-size buffer. Each run clears the
 * stored error code first, and a failure stores its code again while warning the user, so callers
 * can tell it from a cancel.
 */
#include "shell/file_dialog.h"

#include <cstring>
#include <string>

namespace tes {

namespace {

long lastError = 0;

void warn(plat::Hwnd owner, long code) {
  lastError = code;
  const std::string text = "GetOpenFileName returned Error #" + std::to_string(code);
  plat::message_Box(owner, text, "WARNING", plat::BoxIcon::Stop, plat::BoxButtons::Ok);
}

}  // namespace

plat::FileDialogSpec fileDialog_Setup(std::string_view mode) {
  plat::FileDialogSpec setup;
  setup.save = mode == "S";
  setup.title = setup.save ? "Save Network..." : "Load Network...";
  setup.filters = {{"Network Files (*.net)", "*.net"}, {"All Files (*.*)", "*.*"}};
  setup.filterIndex = 1;
  setup.defaultExt = "*";
  setup.hideReadOnly = true;
  setup.pathMustExist = true;
  setup.overwritePrompt = setup.save;
  setup.fileMustExist = !setup.save;
  return setup;
}

int fileDialog(plat::Hwnd owner, std::string_view mode, std::span<char> name) {
  lastError = 0;
  if (name.empty()) return 0;
  // Stops at the buffer's end, so text without a terminating zero is not read past it.
  std::string path(name.data(), strnlen(name.data(), name.size()));
  if (plat::file_Dialog(owner, fileDialog_Setup(mode), path) == 1) {
    // A name that does not fit is refused as a whole, never cut to a
    // different file.
    if (path.size() < name.size()) {
      // Copies the terminating zero too: a 256-byte buffer takes at most 255 characters.
      std::memcpy(name.data(), path.c_str(), path.size() + 1);
      return 1;
    }
    warn(owner, kDialogBufferTooSmall);
    return 0;
  }
  // Code 0 means a cancel: no box appears and lastError stays 0.
  if (const long code = plat::file_DialogError(); code != 0) warn(owner, code);
  return 0;
}

long fileDialog_Error() { return lastError; }

}  // namespace tes
