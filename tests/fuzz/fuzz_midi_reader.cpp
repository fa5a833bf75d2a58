// Feeds arbitrary bytes to the MIDI file reader as a .MID file: it must
// neither crash nor touch memory outside the event list, the scratch buffer
// and its track buffers, and must leave the list in time order.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/memory_blocks.h"
#include "engine/fire_state.h"
#include "midi/event_list.h"
#include "midi/midi_file_reader.h"
#include "midi/midi_output.h"
#include "platform/app.h"
#include "platform/dialogs.h"
#include "platform/window.h"
#include "fuzz_support.h"

namespace {

std::string inputPath;
std::filesystem::path workDir;
fuzzsupport::InputFile input;

void remove_WorkDir() {
  std::error_code ec;
  std::filesystem::remove_all(workDir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (!plat::init_Application(*argc, *argv, true, true)) return 1;
  if (tes::init_GlobalBlocks() != 0) return 1;
  const auto dir = fuzzsupport::work_Folder("midi");
  workDir = dir;
  std::atexit(remove_WorkDir);
  inputPath = (dir / "input.mid").string();
  if (!input.open(inputPath)) return 1;
  // The reader's diagnostic lines would flood the fuzzer's output.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!input.write(data, size)) return 0;
  tes::midiState = tes::MidiState{};
  tes::eventListBytes = 0;
  tes::playPending = 0;
  // The last byte picks the channel choice, so every choice is reached.
  const int chanOutput = size > 0 ? data[size - 1] % 18 : 0;
  tes::readMidiFile(chanOutput, inputPath.c_str());

  if (tes::eventListBytes > tes::kEventBlockBytes || tes::eventListBytes % sizeof(tes::MidiEvent) != 0) std::abort();
  const std::uint32_t n = tes::eventListBytes / sizeof(tes::MidiEvent);
  for (std::uint32_t k = 1; k < n; ++k) {
    if (tes::event_Time(tes::eventList[k - 1]) > tes::event_Time(tes::eventList[k])) std::abort();
  }
  for (std::uint32_t k = 0; k < n; ++k) {
    if (tes::eventList[k].channel > 15) std::abort();
  }
  plat::clear_ShownDialogs();
  plat::clear_Queue();
  return 0;
}
