// Test program entry: the platform starts headless before any test runs.
// TES_WINDOWLESS=1 runs the tests on windows without Qt widgets, to show
// that both kinds behave alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/app.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* windowless = std::getenv("TES_WINDOWLESS");
  if (!plat::init_Application(argc, argv, true, windowless && std::strcmp(windowless, "1") == 0)) return 2;
  const int result = RUN_ALL_TESTS();
  plat::shutdown_Application();
  return result;
}
