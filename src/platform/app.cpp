// Start and end of the platform: the Qt application object and headless
// mode.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/app.h"
#include "platform/qt_bridge.h"

namespace plat {
namespace detail {
namespace {

struct AppState {
  QApplication* app = nullptr;
  bool headless = false;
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

}  // namespace
}  // namespace detail

using namespace detail;

bool init_Application(int& argc, char** argv, bool headless) {
  AppState& s = as();
  const char* forced = std::getenv("QT_QPA_PLATFORM");
  const bool offscreen = forced && std::strcmp(forced, "offscreen") == 0;
  const bool noDisplay = !env_Set("DISPLAY") && !env_Set("WAYLAND_DISPLAY");
  s.headless = headless || offscreen || (noDisplay && !(forced && *forced));
  if (s.headless && !(forced && *forced)) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (s.headless && !env_Set("TES_QT_MESSAGES")) qInstallMessageHandler(quiet_Handler);
  if (!QApplication::instance()) {
    s.app = new QApplication(argc, argv);
    s.owned = true;
  }
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QApplication::setApplicationName(QString::fromStdString(application_Name()));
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
  if (s.owned) {
    delete s.app;
    s.app = nullptr;
    s.owned = false;
  }
}

bool is_Headless() { return as().headless; }

std::string application_Name() { return "Tessarand"; }

}  // namespace plat
