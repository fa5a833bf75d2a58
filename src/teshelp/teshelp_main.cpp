// teshelp: shows one help topic or one text file. The command line is the
// topic key or the file name, as tessar passes it ("teshelp mididump.txt").
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/app.h"
#include "teshelp/teshelp.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("teshelp %s\n", TES_VERSION);
    return 0;
  }
  if (!plat::init_Application(argc, argv, false)) return 1;
  // The old command line was one string: the arguments joined by blanks.
  std::string cmdLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) cmdLine += ' ';
    cmdLine += argv[i];
  }
  int code = tes::teshelp::run_Teshelp(cmdLine, true);
  plat::shutdown_Application();
  return code;
}
