// Start-up and shutdown of the system, shared by the desktop program and the
// batch runner: settings, home folder, global blocks, window classes, the
// workspace, tables, the journal and the MIDI output. The main window's own
// parts (palette, logo, icons, timer) are the main window's business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tes {

struct StartOptions {
  // The MIDI output to open ("synth", "port:NAME", "virtual", "offline");
  // empty: the [MIDI] Output setting.
  std::string midiOutput;
  // The home folder; empty: [Directories] Home of the settings file.
  std::string homeDir;
  // The generator's first seed; none: the clock.
  std::optional<std::uint16_t> seed;
  // Leave the MIDI output to open_SystemMidi, for a caller that loads its
  // start-up network first.
  bool deferMidi = false;
};

// The shutdown has run (it runs at most once per start).
extern bool shutDone;

// 0 when the system is ready (the MIDI output may still be closed after
// "Can't open MIDI output"); 1 after "Out of memory!", with nothing left
// allocated.
int start_System(const StartOptions& options = {});
// Opens the MIDI output chosen by the options (the settings by default).
void open_SystemMidi(const StartOptions& options = {});
// Stops firing and playback, closes the MIDI output, removes the journal's
// files, destroys every module and frees what start_System made. Only the
// first call after a start does anything.
void stop_System();

// The browser named by a [embedding] NetscapeMarkup value: the field after
// the second comma, cut at the next comma and to 127 characters; empty when
// the value starts with a control or non-ASCII character or has fewer than
// two commas.
std::string browser_FromMarkup(std::string_view value);

}  // namespace tes
