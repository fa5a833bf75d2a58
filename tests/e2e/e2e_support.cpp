/*
 * Starts a program in a child process, captures its output in temporary files and hands back the
 * exit code and texts once it has ended. The other functions build on this or deal with the data
 * around a run: one puts the tesbatch path in front of the arguments, one probes Python
 * interpreters by running them, and the rest copy networks or pick events and numbers out of text.
 */
#include "e2e/e2e_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "platform/system.h"

namespace e2e {

namespace fs = std::filesystem;

Run run_Program(const std::vector<std::string>& argv, const std::string& folder,
                const std::vector<std::pair<std::string, std::string>>& env, std::uint64_t fileSizeLimit) {
  testsupport::TempDir io;
  const std::string outPath = io.file("stdout");
  const std::string errPath = io.file("stderr");
  const std::string config = io.file("config");
  fs::create_directory(config);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  Run run;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit ends the child without flushing buffers or running exit handlers it inherited from the
    // test process. A failure in the child's setup or in exec shows as exit code 127.
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0) _exit(127);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Set last and with overwrite on, so a caller can replace the two settings above.
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    if (fileSizeLimit > 0) {
      // A write past the limit then fails with EFBIG instead of killing.
      std::signal(SIGXFSZ, SIG_IGN);
      // The limit also covers the files that stdout and stderr are redirected to.
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    ::execv(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return run;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  // A program ended by a signal leaves exitCode at -1, as does a failed fork.
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.out = testsupport::read_File(outPath);
  run.err = testsupport::read_File(errPath);
  return run;
}

Run tesbatch(const std::vector<std::string>& args, const std::string& folder, std::uint64_t fileSizeLimit) {
  std::vector<std::string> argv{TESBATCH_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_Program(argv, folder, {}, fileSizeLimit);
}

std::string networks_Dir() { return E2E_NETWORKS_DIR; }

void copy_Network(const std::string& name, const std::string& folder) {
  fs::copy_file(fs::path(networks_Dir()) / name, fs::path(folder) / name, fs::copy_options::overwrite_existing);
}

// Reading stops at the first event without five readable numbers, so an incomplete last one is not
// added.
std::vector<Event> parse_Events(const std::string& text) {
  std::vector<Event> events;
  std::istringstream in(text);
  Event e{};
  while (in >> e.time >> e.channel >> e.note >> e.velocity >> e.value) events.push_back(e);
  return events;
}

long dump_Number(const std::string& dump, const std::string& field) {
  std::smatch m;
  if (!std::regex_search(dump, m, std::regex("\"" + field + "\":(-?[0-9]+)"))) return -1;
  return std::stol(m[1]);
}

// An interpreter counts only if importing mido ends with 0; the fixed path is tried before the one
// found on PATH.
std::string python_WithMido() {
  std::vector<std::string> candidates{"/usr/bin/python3"};
  if (const std::string onPath = plat::find_OnPath("python3"); !onPath.empty()) candidates.push_back(onPath);
  for (const std::string& python : candidates) {
    if (fs::exists(python) && run_Program({python, "-c", "import mido"}, ".").exitCode == 0) return python;
  }
  return {};
}

}  // namespace e2e
