// tesbatch without its home folder stops with one message instead of
// running on with every choice list empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

namespace {

using testsupport::TempDir;

TEST(HomeFolder, AMissingHomeFolderIsOneMessageAndStatusOne) {
  TempDir dir;
  e2e::copy_Network("ramp_tomidi.net", dir.path());
  std::filesystem::create_directory(dir.file("config"));
  ASSERT_TRUE(testsupport::write_File(dir.file("config/tessar.ini"), "[Directories]\nHome=/nonexistent/home\n"));
  const e2e::Run run = e2e::run_Program({TESBATCH_PROGRAM, "ramp_tomidi.net", "--midi", "out.mid"}, dir.path(),
                                        {{"XDG_CONFIG_HOME", dir.file("config")}});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tesbatch: the home folder /nonexistent/home is missing: set [Directories] Home in " +
                         dir.file("config") + "/tessar.ini or give --home\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.mid")));
  // The settings file is read, never written.
  EXPECT_EQ(testsupport::read_File(dir.file("config/tessar.ini")), "[Directories]\nHome=/nonexistent/home\n");
}

}  // namespace
