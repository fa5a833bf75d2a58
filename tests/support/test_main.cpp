// Test program entry: the platform starts headless before any test runs.
#include <gtest/gtest.h>

#include "platform/app.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!plat::init_Application(argc, argv, true)) return 2;
  const int result = RUN_ALL_TESTS();
  plat::shutdown_Application();
  return result;
}
