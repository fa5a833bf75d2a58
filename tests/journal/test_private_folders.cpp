// Private folders left behind by programs that were killed are removed at
// the next start; those of living programs, other machines and unknown
// owners stay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string host() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// A child that has ended but is not reaped yet; reaped by the caller.
pid_t zombie_Pid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  // Wait until it has ended, without reaping it.
  siginfo_t info{};
  waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
  return child;
}

// The id of a process that has ended and been reaped.
pid_t dead_Pid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

class PrivateFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program's own folder stays in the real temporary folder.
    ASSERT_FALSE(plat::private_Dir().empty());
    const char* old = std::getenv("TMPDIR");
    oldTemp = old ? old : "";
    hadTemp = old != nullptr;
    setenv("TMPDIR", temp.path().c_str(), 1);
  }
  void TearDown() override {
    if (hadTemp)
      setenv("TMPDIR", oldTemp.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  fs::path folder(const std::string& name, const std::string& owner) {
    const fs::path p = fs::path(temp.path()) / name;
    fs::create_directory(p);
    std::ofstream(p / "undo00.und") << "snapshot";
    if (!owner.empty()) std::ofstream(p / "owner") << owner;
    return p;
  }

  testsupport::TempDir temp;
  std::string oldTemp;
  bool hadTemp = false;
};

TEST_F(PrivateFolders, OnlyThoseOfDeadProgramsOnThisMachineGo) {
  const std::string dead = host() + " " + std::to_string(dead_Pid()) + "\n";
  const fs::path gone = folder("tessarand-aaaaaa", dead);
  const fs::path living = folder("tessarand-bbbbbb", host() + " " + std::to_string(getpid()) + "\n");
  const fs::path elsewhere = folder("tessarand-cccccc", "another-machine-name " + std::to_string(dead_Pid()) + "\n");
  const fs::path unknown = folder("tessarand-dddddd", "");
  const fs::path garbled = folder("tessarand-eeeeee", host() + " -5\n");
  const fs::path notOurs = folder("something-else", dead);
  // A link named like a private folder is never followed.
  const fs::path linked = folder("target-of-link", dead);
  fs::create_directory_symlink(linked, fs::path(temp.path()) / "tessarand-ffffff");

  const pid_t zombie = zombie_Pid();
  const fs::path unreaped = folder("tessarand-gggggg", host() + " " + std::to_string(zombie) + "\n");

  EXPECT_EQ(plat::remove_DeadPrivateDirs(), 2);
  waitpid(zombie, nullptr, 0);
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_FALSE(fs::exists(unreaped));
  for (const fs::path& p : {living, elsewhere, unknown, garbled, notOurs, linked})
    EXPECT_TRUE(fs::exists(p / "undo00.und")) << p;
  EXPECT_EQ(plat::remove_DeadPrivateDirs(), 0);
}

TEST_F(PrivateFolders, OwnFolderNamesItsProgram) {
  std::ifstream in(plat::private_Dir() + "/owner");
  std::string name;
  long pid = 0;
  ASSERT_TRUE(in >> name >> pid);
  EXPECT_EQ(name, host());
  EXPECT_EQ(pid, getpid());
}

}  // namespace
