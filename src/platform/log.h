// The program's own log: what libraries would print to the terminal (ALSA,
// JACK, FluidSynth, RtMidi) and the device layer's own notes. Lines go to
// standard error only when asked for (TESSAR_LOG=1 in the environment, or
// [Log] Console=1 in tessar.ini); the last ones are always kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// One line from `source` ("alsa", "jack", "synth", "midi port", ...). Safe
// from any thread, except a real-time audio callback.
void log_Line(std::string_view source, std::string_view text);
// Whether lines are shown on standard error (read once, at the first line).
bool log_ToConsole();
// The last lines logged (at most kLogKept), oldest first.
constexpr std::size_t kLogKept = 200;
std::vector<std::string> log_Recent();
// Routes the libraries' console output into the log; done once, before the
// first device is opened.
void log_CaptureLibraries();

}  // namespace plat
