#include "shell/bounce.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "base/messages.h"
#include "base/shell_state.h"
#include "gen_file/replacing_file.h"
#include "media/sound_cues.h"
#include "midi/event_list.h"
#include "midi/midi_file_writer.h"
#include "midi/offline_render.h"
#include "platform/midi_device.h"
#include "platform/system.h"

namespace tes {

namespace {

namespace fs = std::filesystem;


// One bounce at a time. The worker only renders into the WAV file and sets
// the result before `done`; everything else happens on the main thread. The
// WAV file has no name until it is committed, and the MIDI file waits in the
// program's private folder, so a killed program leaves neither behind.
struct Bounce {
  std::unique_ptr<ReplacingFile> wav;
  std::string renderedMid;
  std::string wavTarget, midTarget;
  std::uintmax_t expectedBytes = 1;
  int shownPercent = -1;
  std::size_t shownLength = 0;  // of the progress line, in bytes
  std::thread worker;
  std::atomic<bool> done{false};
  bool rendered = false;
  std::string error;
};
std::unique_ptr<Bounce> bounce;

std::string file_Name(const std::string& path) { return fs::path(path).filename().string(); }

std::uintmax_t written_Bytes(const Bounce& b) {
  struct stat st {};
  return ::fstat(b.wav->descriptor(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
}

void show_Progress(Bounce& b, int percent) {
  char text[64];
  std::snprintf(text, sizeof text, ": %3d%%", percent);
  const std::string line = "bouncing " + file_Name(b.wavTarget) + text;
  b.shownPercent = percent;
  b.shownLength = line.size();
  statusPart(line);
}

// Both files in place, the WAV file first: when it cannot be placed,
// neither appears.
void finish() {
  Bounce& b = *bounce;
  if (b.worker.joinable()) b.worker.join();
  std::string error = b.rendered ? std::string() : b.error;
  if (error.empty() && !b.wav->commit()) error = b.wavTarget + ": " + b.wav->error();
  if (error.empty()) {
    if (const std::string why = place_File(b.renderedMid, b.midTarget); !why.empty()) error = b.midTarget + ": " + why;
  } else {
    std::error_code ec;
    fs::remove(b.renderedMid, ec);
  }
  const std::string wavTarget = b.wavTarget, midTarget = b.midTarget;
  // The progress line stays drawn under a shorter text: blank it first
  // (a blank is about half as wide as a letter).
  const std::size_t blanks = 2 * b.shownLength + 4;
  bounce.reset();  // a WAV file not committed goes with it
  statusPart(std::string(blanks, ' '));
  if (!error.empty()) {
    showError("can't bounce\n " + error);
    return;
  }
  std::error_code ec;
  const fs::path where = fs::absolute(wavTarget, ec).parent_path();
  statusLine("bounced to " + (ec ? fs::path(wavTarget).parent_path() : where).string());
  statusLine(" " + file_Name(wavTarget) + " and " + file_Name(midTarget));
}

}  // namespace

std::string bounce_Base() {
  const std::string name(netName.data());
  if (name.empty() || !plat::file_Exists(name)) return "untitled";
  fs::path base(name);
  base.replace_extension();
  return base.string();
}

bool bounce_Running() { return bounce != nullptr; }

int bounce_Start() {
  if (bounce_Running()) {
    playCue(cueRefused);
    return 1;
  }
  if (eventList == nullptr || eventListBytes < sizeof(MidiEvent)) {
    showMessage("Nothing to bounce yet: fire the network first.");
    return 1;
  }
  auto b = std::make_unique<Bounce>();
  const std::string base = bounce_Base();
  b->wavTarget = base + ".wav";
  b->midTarget = base + ".mid";
  b->wav = std::make_unique<ReplacingFile>(b->wavTarget);
  if (!*b->wav) {
    showError("can't bounce\n " + b->wavTarget + ": " + b->wav->error());
    return 1;
  }
  // The capture writer reads the event list, so it runs now, on this thread.
  b->renderedMid = plat::private_Dir() + "/bounce.mid";
  if (writeMidiFile(b->renderedMid.c_str()) != 0) {
    showError("can't bounce\n could not write " + b->midTarget);
    return 1;
  }
  std::vector<plat::TimedMidi> messages = render_Messages(sentState());
  b->expectedBytes = std::max<std::uintmax_t>(1, expected_WavBytes(messages));
  Bounce* job = b.get();
  const int wav = job->wav->descriptor();
  bounce = std::move(b);
  show_Progress(*job, 0);
  job->worker = std::thread([job, wav, messages = std::move(messages)] {
    job->rendered = plat::midi_RenderWav(messages, wav);
    if (!job->rendered) job->error = plat::midi_LastError();
    job->done.store(true, std::memory_order_release);
  });
  return 0;
}

void bounce_Poll() {
  if (!bounce) return;
  if (bounce->done.load(std::memory_order_acquire)) {
    finish();
    return;
  }
  const auto percent =
      static_cast<int>(std::min<std::uintmax_t>(99, written_Bytes(*bounce) * 100 / bounce->expectedBytes));
  if (percent != bounce->shownPercent) show_Progress(*bounce, percent);
}

void bounce_Join() {
  if (bounce) finish();
}

}  // namespace tes
