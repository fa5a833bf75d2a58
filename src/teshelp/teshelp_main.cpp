// teshelp: shows one help topic or one text file. The command line is the
// topic key or the file name, as tessar passes it ("teshelp mididump.txt").
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/command_line.h"
#include "teshelp/teshelp.h"

namespace {

constexpr std::string_view kAbout =
    "Shows one help topic (a module type's name, as in \"teshelp ToMidi\") or one text file\n"
    "(a name with a dot, as in \"teshelp mididump.txt\"). Space scrolls, q closes.\n"
    "It needs a display.\n";

}  // namespace

int main(int argc, char** argv) {
  plat::set_ProgramName("teshelp");
  std::vector<std::string> operands;
  if (const int status = plat::parse_PlainCommandLine(plat::arguments_Of(argc, argv), "teshelp TOPIC|FILE", kAbout,
                                                      operands);
      status >= 0)
    return status;
  if (const std::string problem = plat::display_Problem(); !problem.empty()) {
    plat::say_Error(problem);
    return 1;
  }
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  if (!plat::init_Application(qtArgc, qtArgv, false)) {
    plat::say_Error("the platform could not be started");
    return 1;
  }
  // The old command line was one string: the arguments joined by blanks.
  std::string cmdLine;
  for (const std::string& operand : operands) cmdLine += (cmdLine.empty() ? "" : " ") + operand;
  const int code = tes::teshelp::run_Teshelp(cmdLine, true);
  plat::shutdown_Application();
  return code;
}
