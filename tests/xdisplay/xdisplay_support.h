// The desktop program on a real X server of its own: an Xvfb on a free
// display, tessar started on it, real X input through xdotool and the
// screen read back through ImageMagick's import.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace xdisplay {

// Xvfb, xdotool and import are all on PATH.
bool tools_Available();

struct Output {
  int exitCode = -1;
  std::string out;
};

// Runs a program (looked up on PATH) with the extra environment, waits for
// it and keeps its standard output.
Output run_Program(const std::vector<std::string>& argv,
                   const std::vector<std::pair<std::string, std::string>>& env = {});

// An Xvfb on a display it picks itself (-displayfd), stopped on
// destruction.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool running() const { return pid_ > 0 && !name_.empty(); }
  const std::string& name() const { return name_; }  // ":N"
  // Runs an X client program on this display and waits for it.
  Output run(const std::vector<std::string>& argv) const;

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;
};

struct Rgb {
  int r = 0, g = 0, b = 0;
  int sum() const { return r + g + b; }
};

// One picture of the whole screen.
struct Screen {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb;
  Rgb at(int x, int y) const;
};

// tessar in a folder of its own, with its own settings folder, on the
// display; killed on destruction if it is still running.
class Tessar {
 public:
  // settings: the text of tessar.ini; args: the command line.
  Tessar(const XServer& x, const std::string& folder, const std::string& settings,
         const std::vector<std::string>& args = {});
  ~Tessar();
  Tessar(const Tessar&) = delete;
  Tessar& operator=(const Tessar&) = delete;

  bool started() const { return pid_ > 0; }
  // Waits (bounded) for the program to end; its exit code, or -1.
  int wait_Exit();
  bool running();
  std::string errors() const;

  // The first visible window whose name matches the regular expression,
  // waited for (bounded); 0 when none came.
  std::uint64_t wait_Window(const std::string& nameRegex) const;
  // Whether such a window is there now.
  bool has_Window(const std::string& nameRegex) const;
  std::string window_Name(std::uint64_t id) const;
  // Waits (bounded) until the window's name is `name`; its last name.
  std::string wait_Name(std::uint64_t id, const std::string& name) const;
  Geometry geometry(std::uint64_t id) const;

  // Real X input at screen positions.
  void click(int x, int y, int button = 1) const;
  void move(int x, int y) const;
  void keys(const std::vector<std::string>& names) const;  // xdotool key names
  void type(const std::string& text) const;
  Screen shot() const;

  const std::string& folder() const { return folder_; }

 private:
  const XServer& x_;
  std::string folder_;
  std::string config_;
  std::string errPath_;
  pid_t pid_ = -1;
  int exitCode_ = -1;
};

// Polls until the condition holds, at most a few seconds; whether it held.
bool poll_Until(const std::function<bool()>& done);

// Modules of a saved network: the type names in file order, and the raw
// "  outputs" and "  inputs" lines.
struct SavedModule {
  std::string type;
  std::string inputs;
  std::vector<std::string> outputs;
};
std::vector<SavedModule> read_Saved(const std::string& path);

}  // namespace xdisplay
