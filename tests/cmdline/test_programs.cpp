// The three programs' command lines as a user meets them: help and version
// everywhere, display or not; one line for a bad command line; the desktop
// programs refuse to start without a display instead of running unseen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using testsupport::read_File;
using testsupport::TempDir;

// Starts the real programs as child processes and compares their exit status, standard output and
// standard error with exact expectations. Each call of run() makes a temporary folder, builds the
// argument and environment lists, forks, redirects both streams into files there and reads them
// back once the child has ended. The tests loop over kPrograms, or its first two entries for the
// desktop programs, and vary only arguments and environment. An exitCode of -1 means that the
// program did not end by a normal exit.
struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the program with exactly the environment given (plus a settings
// folder, HOME and PATH of its own), in a temporary folder; a program that hangs
// is killed after a minute.
ProgramRun run(const std::string& program, const std::vector<std::string>& args, std::vector<std::string> env = {}) {
  TempDir dir;
  const std::string outPath = dir.file("stdout"), errPath = dir.file("stderr");
  std::filesystem::create_directory(dir.file("config"));
  env.push_back("HOME=" + dir.path());
  env.push_back("XDG_CONFIG_HOME=" + dir.file("config"));
  env.push_back("PATH=/usr/bin:/bin");
  // A sanitizer build's options (leak suppressions) pass.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    // The child gets only what is in env, so these must be copied over by hand; a variable that is
    // not set is left out.
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> a, e;
  // The pointers refer into the strings of argv and env, so neither vector may change from here
  // until execve. Both arrays need a closing null pointer.
  for (std::string& s : argv) a.push_back(s.data());
  for (std::string& s : env) e.push_back(s.data());
  a.push_back(nullptr);
  e.push_back(nullptr);
  ProgramRun r;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 127 is none of the statuses the tests expect (0, 1 and 2), so a failed setup cannot pass for
    // a result. After the chdir, relative file names in the arguments refer to the temporary
    // folder.
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(dir.path().c_str()) != 0) _exit(127);
    ::alarm(60);
    ::execve(a[0], a.data(), e.data());
    // Reached only if execve fails. The alarm set before it stays in force in the new program.
    _exit(127);
  }
  int status = 0;
  // A wait interrupted by a signal returns -1 and is repeated. If fork failed, pid is -1 and the
  // loop is not entered.
  while (pid > 0 && ::waitpid(pid, &status, 0) < 0) {
  }
  // Death by a signal, such as the alarm's, leaves exitCode at -1.
  if (pid > 0 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.out = read_File(outPath);
  r.err = read_File(errPath);
  return r;
}

struct Program {
  const char* name;
  const char* path;
};
// The order matters: the display test takes entries 0 and 1 as the desktop programs.
const Program kPrograms[] = {
    {"tessar", TESSAR_PROGRAM},
    {"teshelp", TESHELP_PROGRAM},
    {"tesbatch", TESBATCH_PROGRAM},
};

// Without a display and without a platform chosen.
const std::vector<std::string> kNoDisplay{};

TEST(ProgramCommandLines, HelpAndVersionWorkWithoutADisplay) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    for (const char* help : {"--help", "-h"}) {
      const ProgramRun r = run(p.path, {help}, kNoDisplay);
      EXPECT_EQ(r.exitCode, 0);
      // Searching backwards from position 0 can match only at the very start, so a result of 0
      // means that the output begins with the usage line.
      EXPECT_EQ(r.out.rfind(std::string("usage: ") + p.name, 0), 0u) << r.out;
      EXPECT_NE(r.out.find("-V, --version"), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "");
    }
    for (const char* version : {"--version", "-V"}) {
      const ProgramRun r = run(p.path, {version}, kNoDisplay);
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_EQ(r.out, std::string(p.name) + " " + TES_VERSION + "\n");
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(ProgramCommandLines, ABadCommandLineIsOneLineAndStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--x"}, "unknown option --x"},
      {{"-hV"}, "unknown option -hV"},
      {{"--help=yes"}, "--help takes no value"},
  };
  for (const Program& p : kPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + " " + c.args[0]);
      const ProgramRun r = run(p.path, c.args, kNoDisplay);
      EXPECT_EQ(r.exitCode, 2);
      // For example "tessar: unknown option --x; try --help". Comparing the whole text also rules
      // out any further line.
      EXPECT_EQ(r.err, std::string(p.name) + ": " + c.message + "; try --help\n");
      EXPECT_EQ(r.out, "");
    }
  }
}

// A display number nobody serves.
std::string free_Display() {
  // A display counts as unused when neither its socket nor its lock file exists. If all of 917 to
  // 999 are taken, the result is empty and the caller's assertion stops the test.
  for (int n = 917; n < 1000; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (!std::filesystem::exists(socket) && !std::filesystem::exists(lock)) return ":" + std::to_string(n);
  }
  return {};
}

TEST(ProgramCommandLines, DesktopProgramsWithoutADisplaySaySoAndExitOne) {
  const std::string display = free_Display();
  ASSERT_FALSE(display.empty());
  struct Case {
    std::vector<std::string> env;
    std::string message;
  };
  // The cases are no variable at all, an X display without a server, and only a Wayland name whose
  // runtime folder does not exist.
  const Case cases[] = {
      {{}, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {{"DISPLAY=" + display}, "no display: no X server answers on " + display},
      {{"WAYLAND_DISPLAY=wayland-917", "XDG_RUNTIME_DIR=/nonexistent"},
       "no display: nobody serves WAYLAND_DISPLAY and DISPLAY is not set"},
  };
  for (const Program& p : {kPrograms[0], kPrograms[1]}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + " " + c.message);
      // The fresh folder holds no tessar.net, yet the expected message speaks only of the display.
      const ProgramRun r = run(p.path, {"tessar.net"}, c.env);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.err, std::string(p.name) + ": " + c.message + "\n");
    }
  }
}

TEST(ProgramCommandLines, TheRunnerNeedsNoDisplay) {
  TempDir dir;
  // The complaint about the missing file shows that the program got as far as reading its network
  // without a display.
  const ProgramRun r = run(TESBATCH_PROGRAM, {"missing.net"}, kNoDisplay);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "tesbatch: cannot read the network missing.net: no such file\n");
}

}  // namespace
