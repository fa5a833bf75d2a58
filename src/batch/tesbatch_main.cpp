#include <cstdio>

#include "platform/app.h"

int main(int argc, char** argv) {
  if (!plat::init_Application(argc, argv, true)) return 1;
  std::printf("tesbatch %s\n", TES_VERSION);
  plat::shutdown_Application();
  return 0;
}
