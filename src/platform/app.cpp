// Start and end of the platform: the Qt application object and headless
// mode.
#include <QApplication>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/app.h"
#include "platform/command_line.h"
#include "platform/qt_bridge.h"

namespace plat {
namespace detail {
namespace {

struct AppState {
  QApplication* app = nullptr;
  bool headless = false;
  bool windowless = false;
  bool owned = false;
};

AppState& as() {
  static AppState s;
  return s;
}

// Headless runs keep standard error for the program's own messages: Qt's
// notes about the desktop environment are dropped (TES_QT_MESSAGES=1 keeps
// them).
void quiet_Handler(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool env_Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

bool socket_Answers(const std::string& name, bool abstract) {
  sockaddr_un address{};
  if (name.size() + 1 >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  std::memcpy(address.sun_path + offset, name.data(), name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size());
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  ::close(fd);
  return ok;
}

// A local X display (":N", ":N.S", "unix:N") answers on its socket; other
// forms (a host name, a launcher's path) are taken as they are.
bool x_DisplayServed(std::string_view display) {
  if (display.starts_with("unix:")) display.remove_prefix(4);
  if (!display.starts_with(':')) return true;
  display.remove_prefix(1);
  const std::string number(display.substr(0, display.find('.')));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return true;
  const std::string socket = "/tmp/.X11-unix/X" + number;
  return socket_Answers(socket, true) || socket_Answers(socket, false);
}

bool wayland_Served(const char* display) {
  if (display == nullptr || *display == '\0') return false;
  std::string path = display;
  if (path.front() != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    path = std::string(runtime) + "/" + path;
  }
  return socket_Answers(path, false);
}

}  // namespace
}  // namespace detail

using namespace detail;

std::string display_Problem() {
  if (env_Set("QT_QPA_PLATFORM")) return {};
  if (wayland_Served(std::getenv("WAYLAND_DISPLAY"))) return {};
  const char* x = std::getenv("DISPLAY");
  if (x == nullptr || *x == '\0') {
    return env_Set("WAYLAND_DISPLAY") ? "no display: nobody serves WAYLAND_DISPLAY and DISPLAY is not set"
                                      : "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  if (!x_DisplayServed(x)) return std::string("no display: no X server answers on ") + x;
  return {};
}

bool init_Application(int& argc, char** argv, bool headless, bool windowless) {
  AppState& s = as();
  const char* forced = std::getenv("QT_QPA_PLATFORM");
  const bool offscreen = forced && std::strcmp(forced, "offscreen") == 0;
  s.headless = headless || offscreen || windowless;
  s.windowless = windowless;
  // Pictures are still drawn with Qt's fonts and painters: the offscreen
  // platform serves them.
  if (windowless) forced = nullptr;
  if (!s.headless && !display_Problem().empty()) return false;
  if (s.headless && !(forced && *forced)) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (s.headless && !env_Set("TES_QT_MESSAGES")) qInstallMessageHandler(quiet_Handler);
  if (!QApplication::instance()) {
    s.app = new QApplication(argc, argv);
    s.owned = true;
  }
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QApplication::setApplicationName(QString::fromStdString(application_Name()));
  // Desktops match the windows to the installed entry and its icon by this.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.tessarand.Tessarand"));
  QApplication::setQuitOnLastWindowClosed(false);
  init_Gdi();
  register_BuiltinClasses();
  return true;
}

void shutdown_Application() {
  AppState& s = as();
  destroy_AllWindows();
  reset_Messages();
  drop_Shutdown();
  dialogs_Shutdown();
  system_Shutdown();
  sound_Shutdown();
  clear_Classes();
  shutdown_Gdi();
  remove_Filter();
  // Without widgets nothing of Qt's desktop side needs an orderly end: the
  // application object goes with the process, which saves a shutdown the
  // teardown of the platform plugin and the font database.
  if (s.owned && !s.windowless) {
    delete s.app;
    s.app = nullptr;
    s.owned = false;
  }
}

bool is_Headless() { return as().headless; }
bool is_Windowless() { return as().windowless; }

namespace detail {
bool windowless() { return as().windowless; }
}  // namespace detail

std::string application_Name() { return "Tessarand"; }

int run_DisplayProgram(int argc, char** argv, std::string_view name, std::string_view synopsis,
                       std::string_view about, int (*run)(const std::string& line)) {
  set_ProgramName(name);
  std::vector<std::string> operands;
  if (const int status = parse_PlainCommandLine(arguments_Of(argc, argv), synopsis, about, operands); status >= 0)
    return status;
  if (const std::string problem = display_Problem(); !problem.empty()) {
    say_Error(problem);
    return 1;
  }
  // Qt sees the program name only: the arguments are ours.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  if (!init_Application(qtArgc, qtArgv, false)) {
    say_Error("the platform could not be started");
    return 1;
  }
  std::string line;
  for (const std::string& operand : operands) line += (line.empty() ? "" : " ") + operand;
  const int code = run(line);
  shutdown_Application();
  return code;
}

}  // namespace plat
