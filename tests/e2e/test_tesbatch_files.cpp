// tesbatch's output files under a hostile run: a writer killed in the middle
// leaves nothing behind, and a failed write names the file the user asked
// for and the system's reason.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

namespace {

using testsupport::read_File;
using testsupport::TempDir;
using testsupport::write_File;

// Starts tesbatch in the folder and kills it with SIGKILL after `delay`.
void kill_After(const std::vector<std::string>& args, const std::string& folder, std::chrono::milliseconds delay) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::vector<std::string> argv{TESBATCH_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  std::this_thread::sleep_for(delay);
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
}

TEST(TesbatchFiles, AKilledRenderLeavesNoTemporaries) {
  TempDir dir;
  e2e::copy_Network("ramp_tomidi.net", dir.path());
  ASSERT_TRUE(write_File(dir.file("out.wav"), "old\n"));
  ASSERT_TRUE(write_File(dir.file("out.net"), "old\n"));
  for (const int ms : {150, 400, 900}) {
    SCOPED_TRACE(ms);
    kill_After({"ramp_tomidi.net", "--fires", "60", "--wav", "out.wav", "--save", "out.net"}, dir.path(),
               std::chrono::milliseconds(ms));
    std::vector<std::string> names;
    for (const std::string& name : e2e::folder_Names(dir.path())) {
      if (name != "tessar.ini") names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"out.net", "out.wav", "ramp_tomidi.net"}));
    // Each output is the old file or a complete new one, never a part.
    const std::string wav = read_File(dir.file("out.wav"));
    EXPECT_TRUE(wav == "old\n" || wav.substr(0, 4) == "RIFF");
  }
}

TEST(TesbatchFiles, AFailedSaveNamesTheTargetAndTheReason) {
  TempDir dir;
  e2e::copy_Network("ramp_tomidi.net", dir.path());
  ASSERT_TRUE(write_File(dir.file("big.net"), "old\n"));
  const e2e::Run run = e2e::tesbatch({"ramp_tomidi.net", "--save", "big.net", "--midi", "big.mid"}, dir.path(), 600);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("cannot write big.net: File too large"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cannot write big.mid: File too large"), std::string::npos) << run.err;
  // No hidden temporary name reaches the user.
  EXPECT_EQ(run.err.find(".big."), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("tes~"), std::string::npos) << run.err;
  EXPECT_EQ(read_File(dir.file("big.net")), "old\n");
  EXPECT_EQ(e2e::folder_Names(dir.path()), (std::vector<std::string>{"big.net", "ramp_tomidi.net"}));
}

TEST(TesbatchFiles, ReplacedOutputsKeepTheirMode) {
  TempDir dir;
  e2e::copy_Network("ramp_tomidi.net", dir.path());
  for (const char* name : {"out.net", "out.mid", "out.json", "out.wav"}) {
    ASSERT_TRUE(write_File(dir.file(name), "old\n"));
    ASSERT_EQ(::chmod(dir.file(name).c_str(), 0600), 0);
  }
  const e2e::Run run = e2e::tesbatch(
      {"ramp_tomidi.net", "--save", "out.net", "--midi", "out.mid", "--dump", "out.json", "--wav", "out.wav"},
      dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* name : {"out.net", "out.mid", "out.json", "out.wav"}) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.file(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    EXPECT_NE(read_File(dir.file(name)), "old\n") << name;
  }
}

// Nothing reads the pipe: each output is refused at once, not waited on.
TEST(TesbatchFiles, APipeWithoutReaderIsRefused) {
  TempDir dir;
  e2e::copy_Network("ramp_tomidi.net", dir.path());
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  for (const char* option : {"--save", "--wav", "--midi", "--events"}) {
    SCOPED_TRACE(option);
    const e2e::Run run = e2e::tesbatch({"ramp_tomidi.net", option, "pipe"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot write pipe: no program is reading from the pipe"), std::string::npos) << run.err;
  }
  // Nor is a pipe read as the network.
  const e2e::Run run = e2e::tesbatch({"pipe", "--events", "out.txt"}, dir.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("not a plain file"), std::string::npos) << run.err;
}

}  // namespace
