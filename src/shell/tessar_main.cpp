#include <cstdio>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "shell/main_window.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("tessar %s\n", TES_VERSION);
    return 0;
  }
  if (!plat::init_Application(argc, argv, false)) return 1;
  // The whole command line is one network file name; no options.
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  const int code = tes::run_Tessar(line);
  plat::shutdown_Application();
  return code;
}
