/*
 * Hands the command line, the usage line and the help text to the platform's display-program
 * runner, together with a callback that passes a single line string on to run_Tessar.
 */
#include <string>
#include <string_view>

#include "platform/app.h"
#include "shell/main_window.h"

namespace {

constexpr std::string_view kAbout =
    "The desktop program: loads NETWORK (default: tessar.net) and shows the module palette,\n"
    "the workspace and the command buttons. It needs a display; the settings are in\n"
    "$XDG_CONFIG_HOME/tessar.ini (see tessar(1)).\n";

}  // namespace

int main(int argc, char** argv) {
  return plat::run_DisplayProgram(argc, argv, "tessar", "tessar [NETWORK]", kAbout,
                                  [](const std::string& line) { return tes::run_Tessar(line); });
}
