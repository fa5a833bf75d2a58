/*
 * Starts a private Xvfb and a tessar process on it, drives them by running xdotool, and reads back
 * windows, pixels and saved files for tests to check. The XServer has to come first and outlive
 * the Tessar, which keeps a reference to it and sends its window queries, input and screenshots
 * through XServer::run. That call adds DISPLAY and hands over to run_Program, which forks,
 * collects standard output and reaps the child. Waiting for windows, names and exit goes through
 * poll_Until, so a condition that never comes true ends in a return value and not a hang.
 */
#include "xdisplay/xdisplay_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/test_support.h"

namespace xdisplay {

namespace fs = std::filesystem;

namespace {

constexpr auto kPatience = std::chrono::seconds(15);
constexpr auto kPollStep = std::chrono::milliseconds(20);

// Empty PATH entries are skipped, so the current directory is not searched through them. An unset
// PATH finds nothing.
bool on_Path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The pointers borrow from the strings in argv, which must stay alive until exec. The closing null
// is how exec finds the end of the list.
std::vector<char*> argv_Of(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

void to_DevNull(int fd) {
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) ::dup2(null, fd);
}

// Reads until every write end of the pipe is closed. An interrupted read is retried; another error
// ends the text early and keeps what came before it.
std::string read_All(int fd) {
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  return text;
}

// Asks with SIGTERM first and allows about 5 s (250 steps of 20 ms) before SIGKILL. The waitpid in
// the loop also reaps the child, so no zombie stays behind. A pid of 0 or -1 must not reach kill,
// where it would address a whole group of processes.
void stop_Process(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 250; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(kPollStep);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

}  // namespace

bool tools_Available() { return on_Path("Xvfb") && on_Path("xdotool") && on_Path("import"); }

// The condition is tested before the clock, so it runs at least once and one that already holds
// returns without sleeping. The 15 s limit is checked only between calls: a slow condition can
// overrun it.
bool poll_Until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

// ---- the X server ------------------------------------------------------

XServer::XServer() {
  int fds[2];
  if (::pipe(fds) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    to_DevNull(0);
    to_DevNull(1);
    to_DevNull(2);
    ::setsid();
    // The child inherits the pipe's write end across exec, and its number is passed as text for
    // the server to write its display number to.
    const std::vector<std::string> argv{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                        "1280x1024x24", "-nolisten", "tcp"};
    ::execvp("Xvfb", argv_Of(argv).data());
    // Reached only when exec fails. _exit skips the exit handlers and buffered output copied from
    // the test process.
    _exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return;
  }
  // Stored before the display number is known, so the destructor stops the server even when the
  // wait below fails and running() is false.
  pid_ = pid;
  // Xvfb writes the display number once it accepts clients.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
    // A timeout or an interrupted poll comes back here every 100 ms at most, which lets the loop
    // notice its deadline.
    if (::poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    // If Xvfb dies early, the read returns 0 because the parent has closed its own write end, and
    // the wait ends at once.
    if (::read(fds[0], &c, 1) != 1) break;
    number += c;
  }
  ::close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  // Output of "99\n" gives the name ":99". With no output the name stays empty and running()
  // reports false.
  if (!number.empty()) name_ = ":" + number;
}

XServer::~XServer() { stop_Process(pid_); }

Output XServer::run(const std::vector<std::string>& argv) const { return run_Program(argv, {{"DISPLAY", name_}}); }

// Has no time limit: it returns when the child has closed its output and ended. exitCode is 127
// when the program can't be executed, and stays -1 when it never started or was killed by a
// signal.
Output run_Program(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env) {
  Output result;
  int fds[2];
  if (argv.empty() || ::pipe(fds) != 0) return result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 1);
    to_DevNull(2);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::execvp(argv[0].c_str(), argv_Of(argv).data());
    _exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return result;
  }
  // Drained before waitpid, since a child with more output than the pipe holds, such as a
  // screenshot, would block on writing and never exit.
  result.out = read_All(fds[0]);
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

// ---- the screen --------------------------------------------------------

Rgb Screen::at(int x, int y) const {
  // Points outside the picture read as black, and so does every point of an empty Screen from a
  // failed shot.
  if (x < 0 || y < 0 || x >= w || y >= h) return {};
  // Rows are stored top to bottom, three bytes a pixel: at width 1280, point (2, 1) starts at
  // (1280 + 2) * 3 = 3846.
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
  return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
}

namespace {

// A binary PPM (P6, maxval 255).
Screen parse_Ppm(const std::string& data) {
  Screen s;
  std::size_t pos = 0;
  auto token = [&]() {
    while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
    const std::size_t start = pos;
    while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
    return data.substr(start, pos - start);
  };
  if (token() != "P6") return s;
  const int w = std::atoi(token().c_str());
  const int h = std::atoi(token().c_str());
  if (token() != "255") return s;
  // Exactly one whitespace byte ends the header. Skipping more could swallow pixels, whose values
  // may equal a space or newline.
  ++pos;
  const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
  if (w <= 0 || h <= 0 || data.size() < pos + bytes) return s;
  s.w = w;
  s.h = h;
  s.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(pos), data.begin() + static_cast<std::ptrdiff_t>(pos + bytes));
  return s;
}

}  // namespace

// ---- the program -------------------------------------------------------

Tessar::Tessar(const XServer& x, const std::string& folder, const std::string& settings,
               const std::vector<std::string>& args)
    : x_(x), folder_(folder) {
  config_ = folder + "/.config";
  errPath_ = folder + "/.stderr";
  std::error_code ec;
  fs::create_directories(config_, ec);
  // On failure pid_ stays -1, so started() is false and nothing is launched.
  if (!testsupport::write_File(config_ + "/tessar.ini", settings)) return;
  std::vector<std::string> argv{TESSAR_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    to_DevNull(0);
    to_DevNull(1);
    const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || ::dup2(err, 2) < 0 || ::chdir(folder_.c_str()) != 0) _exit(127);
    ::setenv("DISPLAY", x_.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    // Under AddressSanitizer: the X keyboard library hands strndup a string
    // without its terminator, which the strict string checks take for an
    // overflow before the program has done anything.
    if (const char* asan = std::getenv("ASAN_OPTIONS"); asan && *asan)
      ::setenv("ASAN_OPTIONS", (std::string(asan) + ":strict_string_checks=0").c_str(), 1);
    ::execv(argv[0].c_str(), argv_Of(argv).data());
    _exit(127);
  }
  pid_ = pid;
}

Tessar::~Tessar() {
  if (pid_ > 0) stop_Process(pid_);
}

// Also collects the exit status, which the system gives out only once. Clearing pid_ afterwards
// keeps later calls and the destructor from waiting for or signalling a number that may by then
// belong to another process.
bool Tessar::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return false;
}

// The code comes from the running() call that reaped the program. -1 means either still running at
// the deadline or ended by a signal.
int Tessar::wait_Exit() {
  poll_Until([this] { return !running(); });
  return pid_ > 0 ? -1 : exitCode_;
}

std::string Tessar::errors() const { return testsupport::read_File(errPath_); }

bool Tessar::has_Window(const std::string& nameRegex) const {
  return !x_.run({"xdotool", "search", "--onlyvisible", "--name", nameRegex}).out.empty();
}

std::uint64_t Tessar::wait_Window(const std::string& nameRegex) const {
  std::uint64_t id = 0;
  poll_Until([&] {
    const Output o = x_.run({"xdotool", "search", "--onlyvisible", "--name", nameRegex});
    // Takes the first line, as strtoull stops at the newline. Empty output gives 0, which keeps
    // the poll going.
    id = std::strtoull(o.out.c_str(), nullptr, 10);
    return id != 0;
  });
  return id;
}

std::string Tessar::window_Name(std::uint64_t id) const {
  std::string name = x_.run({"xdotool", "getwindowname", std::to_string(id)}).out;
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// Returning the last name seen, even after a timeout, lets a failed comparison show what the
// window was really called.
std::string Tessar::wait_Name(std::uint64_t id, const std::string& name) const {
  std::string last;
  poll_Until([&] {
    last = window_Name(id);
    return last == name;
  });
  return last;
}

Geometry Tessar::geometry(std::uint64_t id) const {
  const std::string text = x_.run({"xdotool", "getwindowgeometry", "--shell", std::to_string(id)}).out;
  Geometry g;
  // Lines of KEY=NUMBER.
  auto field = [&](const std::string& key) {
    // The added newline makes a key match only at a line start, the first line included. It also
    // shifts positions by one, so `at` is the key's own index in text: in "WINDOW=5\nX=10", X
    // gives 9, and 9 + 1 + 1 points at "10".
    const std::size_t at = ("\n" + text).find("\n" + key + "=");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size() + 1);
  };
  g.x = field("X");
  g.y = field("Y");
  g.w = field("WIDTH");
  g.h = field("HEIGHT");
  return g;
}

void Tessar::move(int x, int y) const {
  // The server handles each client's requests in order and xdotool waits for
  // its own: the next command sees the pointer moved. (--sync would wait
  // forever when the pointer is there already.)
  x_.run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
}

void Tessar::click(int x, int y, int button) const {
  move(x, y);
  x_.run({"xdotool", "click", std::to_string(button)});
}

void Tessar::keys(const std::vector<std::string>& names) const {
  std::vector<std::string> argv{"xdotool", "key", "--delay", "30"};
  argv.insert(argv.end(), names.begin(), names.end());
  x_.run(argv);
}

void Tessar::type(const std::string& text) const { x_.run({"xdotool", "type", "--delay", "30", text}); }

// The 8-bit depth matches the maxval of 255 that parse_Ppm insists on. If import fails, the result
// is an empty Screen with w and h 0.
Screen Tessar::shot() const { return parse_Ppm(x_.run({"import", "-window", "root", "-depth", "8", "ppm:-"}).out); }

// ---- saved networks ----------------------------------------------------

std::vector<SavedModule> read_Saved(const std::string& path) {
  std::vector<SavedModule> modules;
  std::istringstream in(testsupport::read_File(path));
  std::string line;
  auto value = [](const std::string& l) {
    const std::size_t colon = l.find(':');
    // Keeps everything after the first colon, a leading space included: "  inputs: 3" gives " 3".
    return colon == std::string::npos ? std::string() : l.substr(colon + 1);
  };
  while (std::getline(in, line)) {
    // A type line opens a new module, and the lines after it attach to the latest one. Inputs or
    // outputs before the first type line are ignored.
    if (line.rfind("  Tes. Type", 0) == 0) {
      modules.push_back(SavedModule{value(line), {}, {}});
    } else if (!modules.empty() && line.rfind("  inputs", 0) == 0) {
      modules.back().inputs = value(line);
    } else if (!modules.empty() && line.rfind("  outputs", 0) == 0) {
      modules.back().outputs.push_back(value(line));
    }
  }
  return modules;
}

}  // namespace xdisplay
