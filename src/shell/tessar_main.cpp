#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/command_line.h"
#include "shell/main_window.h"

namespace {

constexpr std::string_view kAbout =
    "The desktop program: loads NETWORK (default: tessar.net) and shows the module palette,\n"
    "the workspace and the command buttons. It needs a display; the settings are in\n"
    "$XDG_CONFIG_HOME/tessar.ini (see tessar(1)).\n";

}  // namespace

int main(int argc, char** argv) {
  plat::set_ProgramName("tessar");
  std::vector<std::string> operands;
  if (const int status = plat::parse_PlainCommandLine(plat::arguments_Of(argc, argv), "tessar [NETWORK]", kAbout,
                                                      operands);
      status >= 0)
    return status;
  if (const std::string problem = plat::display_Problem(); !problem.empty()) {
    plat::say_Error(problem);
    return 1;
  }
  // Qt sees the program name only: the arguments are ours.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  if (!plat::init_Application(qtArgc, qtArgv, false)) {
    plat::say_Error("the platform could not be started");
    return 1;
  }
  // The old command line was one network file name: the arguments joined.
  std::string line;
  for (const std::string& operand : operands) line += (line.empty() ? "" : " ") + operand;
  const int code = tes::run_Tessar(line);
  plat::shutdown_Application();
  return code;
}
