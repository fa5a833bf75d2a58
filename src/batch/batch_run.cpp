#include "batch/batch_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "base/shell_state.h"
#include "batch/batch_dump.h"
#include "batch/batch_files.h"
#include "batch/batch_log.h"
#include "batch/batch_render.h"
#include "core/module_store.h"
#include "engine/fire_state.h"
#include "engine/random.h"
#include "media/piano_roll.h"
#include "midi/event_list.h"
#include "midi/midi_file_writer.h"
#include "midi/midi_output.h"
#include "persist/network_file.h"
#include "platform/midi_device.h"
#include "platform/system.h"
#include "shell/startup.h"
#include "widgets/widget_state.h"

namespace tes::batch {

namespace {

// The timer's playback branch, as the main window runs it.
void playback_Step() {
  if (firePosted == 0 || playLock != 0 || midiModuleCount <= 0 || !midiState.midiOpen || playPending == 0) return;
  const bool wasFake = plat::fake_Clock();
  if (!wasFake) plat::use_FakeClock(true, plat::clock_Ms());
  playLock = 1;
  playing = 1;
  playing = static_cast<std::int16_t>(playEventList(eventList));
  playLock = 0;
  if (!wasFake) plat::use_FakeClock(false);
}

std::string why_Unreadable(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return "no such file";
  if (std::filesystem::is_directory(path, ec)) return "it is a folder";
  if (!std::filesystem::is_regular_file(path, ec)) return "not a plain file";
  if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  return "not a network file";
}

bool load_Network(const std::string& path) {
  // The file name buffer shows what the command line named, as in the
  // desktop program; the reader gets the whole path, however long.
  const std::size_t n = std::min(path.size(), netFname.size() - 1);
  std::memcpy(netFname.data(), path.data(), n);
  netFname[n] = '\0';
  // The reader's own box says less than the line below: one message.
  hold_Printing();
  const bool read = read_Network(path.c_str()) == 0;
  release_Printing(read);
  if (!read) say("cannot read the network " + path + ": " + why_Unreadable(path));
  return read;
}

// The fire command: the one-off fire request and the widgets' hold flag are
// cleared, then the network fires (there is no main timer to stop here).
void fire_Command() {
  fireRequest = 0;
  widgetChanged = false;
  FireNetwork();
}

// Fires the network N times, each fire followed by its playback step, and
// keeps what the synthesizer is left with before the last playback: the
// programs and controllers every fire sent and every earlier playback left.
// `lastFired` runs when that is known, before the last playback.
void fire_All(int fires, SynthState& state, const std::function<void()>& lastFired) {
  for (int k = 0; k < fires; ++k) {
    plat::midi_ClearRecord();
    fire_Command();
    state.take(plat::midi_Record());
    plat::midi_ClearRecord();
    if (k + 1 == fires) lastFired();
    playback_Step();
    if (k + 1 < fires) state.take(plat::midi_Record());
  }
  plat::midi_ClearRecord();
}

// True when there is no error; otherwise says it.
bool reported(const std::string& error) {
  if (error.empty()) return true;
  say(error);
  return false;
}

bool write_Report(const std::string& target, const std::string& bytes) {
  return target.empty() || reported(write_OutputFile(target, bytes));
}

// An output made by one of the system's writers, which takes a path and
// returns 0 when it wrote the file.
bool write_With(const std::string& target, int (*writer)(const char* path), const char* failure) {
  return target.empty() || reported(produce_OutputFile(target, [&](const std::string& path, std::string& why) {
           if (writer(path.c_str()) == 0) return true;
           why = failure;
           return false;
         }));
}

bool write_PianoRollPng(const std::string& target, const std::string& network) {
  if (target.empty()) return true;
  const std::string title = std::filesystem::path(network).filename().string();
  return reported(produce_OutputFile(target, [&](const std::string& path, std::string& why) {
    why = write_PianoRoll(path, pianoRoll_Input(title));
    return why.empty();
  }));
}

plat::RenderSettings render_Settings(const BatchOptions& o) {
  plat::RenderSettings settings;
  settings.soundFont = o.soundFont;
  settings.gain = o.gain;
  if (o.sampleRate > 0) settings.sampleRate = o.sampleRate;
  return settings;
}

void start_Wav(const BatchOptions& o, const SynthState& state, WavRender& wav) {
  if (!o.wav.empty() && !wav.started()) wav.start(o.wav, state, render_Settings(o));
}

}  // namespace

void prepare_Render(const BatchOptions& options) {
  if (!options.wav.empty()) plat::midi_PrepareRender(render_Settings(options));
}

int run_Batch(const BatchOptions& o) {
  std::error_code ec;
  if (!o.home.empty() && !std::filesystem::is_directory(o.home, ec)) {
    say("--home " + o.home + ": no such folder; try --help");
    return kExitUsage;
  }
  reserve_StandardOutput();
  clear_RunMessages();
  observe_Run();

  StartOptions start;
  start.midiOutput = "offline";
  start.homeDir = o.home;
  start.seed = o.seed;
  if (start_System(start) != 0) {
    end_Observing();
    return kExitFailed;
  }

  // Without the choice files every module that reads one says so and the
  // run goes on empty: say it once and stop.
  if (!std::filesystem::is_directory(homeDir.data(), ec)) {
    say(std::string("the home folder ") + homeDir.data() + " is missing: set [Directories] Home in " +
        plat::settings_Path() + " or give --home");
    stop_System();
    end_Observing();
    return kExitFailed;
  }
  int status = kExitOk;
  if (!load_Network(o.network)) {
    status = kExitFailed;
  } else {
    if (o.seed) seed_Random(*o.seed);
    SynthState state;
    // The music is known once the last fire is done: it renders beside the
    // last playback and the writers before it.
    WavRender wav;
    fire_All(o.fires, state, [&] { start_Wav(o, state, wav); });
    start_Wav(o, state, wav);
    // The dump comes last, so that its messages include the writers' own.
    bool written = write_With(o.midi, writeMidiFile, "the MIDI file writer could not create it");
    written = (o.wav.empty() || reported(wav.finish())) && written;
    written = write_With(o.save, write_Network, "the network writer could not write it") && written;
    written = write_PianoRollPng(o.png, o.network) && written;
    written = write_Report(o.events, events_Text()) && written;
    written = write_Report(o.dump, dump_Json(o.fires, run_Messages())) && written;
    if (!written) status = kExitFailed;
  }
  stop_System();
  end_Observing();
  return status;
}

}  // namespace tes::batch
