// The program's log and the hooks that bring library messages into it.
#include "platform/log.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <glib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/system.h"

namespace plat {

namespace {

// Guards `recent` alone; console output happens without it.
std::mutex logMutex;
std::deque<std::string> recent;

// A non-empty TESSAR_LOG overrides the ini file, and its first character alone decides: "0" and
// "01" mean off, "yes" means on. Set but empty, it counts as unset.
bool asked_ForConsole() {
  if (const char* v = std::getenv("TESSAR_LOG"); v && *v) return v[0] != '0';
  return profile_String(settings_Path(), "Log", "Console", "0") == "1";
}

// Strips line ends from the tail only, so "a\r\n" gives "a" but a newline inside the text stays.
std::string without_Newline(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

void alsa_Message(const char* file, int line, const char* function, int err, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Cuts longer messages to 511 characters plus the terminator.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string where = std::string(file ? file : "?") + ":" + std::to_string(line) + " " + (function ? function : "");
  if (err != 0) where += " (" + std::string(snd_strerror(err)) + ")";
  log_Line("alsa", where + ": " + text);
}

// A null pointer must become "" here, since a string_view cannot be built from one.
void jack_Error(const char* text) { log_Line("jack", text ? text : ""); }
void jack_Info(const char* text) { log_Line("jack", text ? text : ""); }

void fluid_Message(int level, const char* text, void*) {
  // FluidSynth numbers its levels from the most severe up, so `<=` takes in FLUID_PANIC too.
  const char* kind = level <= FLUID_ERR ? "error: " : level == FLUID_WARN ? "warning: " : "";
  log_Line("synth", std::string(kind) + (text ? text : ""));
}

// The synthesizer's DLS loader (libinstpatch) reports through GLib, which
// would print assertion failures on the terminal, beside the program's own
// message, for any font that is not a DLS file.
void glib_Message(const gchar* domain, GLogLevelFlags level, const gchar* text, gpointer) {
  // `level` is a bit mask that can carry extra flags, hence `&` rather than `==`.
  if (level & (G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG)) return;  // GLib hides them too
  const char* kind = (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) ? "error: "
                     : (level & G_LOG_LEVEL_WARNING)                      ? "warning: "
                                                                           : "";
  log_Line(domain && *domain ? domain : "glib", std::string(kind) + (text ? text : ""));
}

}  // namespace

bool log_ToConsole() {
  // Initialised once even when threads race. asked_ForConsole() must not log, or it would re-enter
  // this initialisation.
  static const bool console = asked_ForConsole();
  return console;
}

void log_Line(std::string_view source, std::string_view text) {
  std::string line = std::string(source) + ": " + without_Newline(text);
  // Must come before the push, which moves `line` away.
  if (log_ToConsole()) std::fprintf(stderr, "tessarand: %s\n", line.c_str());
  std::lock_guard lock(logMutex);
  recent.push_back(std::move(line));
  while (recent.size() > kLogKept) recent.pop_front();
}

std::vector<std::string> log_Recent() {
  // Held until the returned copy is built, so no other thread can alter the deque meanwhile.
  std::lock_guard lock(logMutex);
  return {recent.begin(), recent.end()};
}

void log_CaptureLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    snd_lib_error_set_handler(alsa_Message);
    jack_set_error_function(jack_Error);
    jack_set_info_function(jack_Info);
    // FluidSynth keeps a separate handler for each level.
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, fluid_Message, nullptr);
    g_log_set_default_handler(glib_Message, nullptr);
  });
}

}  // namespace plat
