// Feeds arbitrary bytes to the network reader as a network file, straight
// from memory, and fires what it loaded once, as the fire command does: it
// must neither crash nor touch memory outside its tables, every module it
// makes must be destroyed again cleanly, and nothing may pile up from one
// input to the next. Modules that write files write them in a folder of the
// fuzzer's own (their names are taken there and may not leave it).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/shell_state.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "engine/fire_state.h"
#include "fuzz_support.h"
#include "midi/event_list.h"
#include "persist/key_value_file.h"
#include "persist/network_file.h"
#include "persist/undo_journal.h"
#include "platform/app.h"
#include "platform/dialogs.h"
#include "platform/midi_device.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/startup.h"
#include "widgets/widget_state.h"

namespace {

std::filesystem::path workDir;

void write_Text(const std::filesystem::path& path, std::string_view text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// At exit only the folder goes: the system's tables may already be gone
// by then, and what they hold is still reachable, so nothing leaks.
void remove_WorkDir() {
  std::error_code ec;
  std::filesystem::remove_all(workDir, ec);
}

// Files the modules wrote pile up in the run folder and slow every folder
// scan down: now and then they go.
void clear_RunFolder() {
  static int runs = 0;
  if (++runs % 1000 != 0) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(workDir / "run", ec)) {
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

void clear_Network() {
  tes::undo_SetOff(true);
  for (int s = 0; s < tes::kSlots; ++s) tes::destroy_Module(s);
  tes::undo_SetOff(false);
  tes::reset_ModuleLifecycle();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  workDir = fuzzsupport::work_Folder("net");
  std::filesystem::create_directories(workDir / "config");
  std::filesystem::create_directories(workDir / "home");
  std::filesystem::create_directories(workDir / "run");
  ::setenv("XDG_CONFIG_HOME", (workDir / "config").c_str(), 1);
  for (const char* name : {"gen_midi.asc", "keyinton.asc", "liveconz.asc", "drumset.asc", "controlz.asc",
                           "beatvalz.asc"}) {
    write_Text(workDir / "home" / name, "$ choices\nOne\nTwo\nThree\n");
  }
  std::filesystem::current_path(workDir / "run");
  if (!fuzzsupport::start_OfflineSystem(argc, argv, workDir / "home")) return 1;
  std::atexit(remove_WorkDir);
  // No viewer or browser is started, no sound played.
  plat::set_StartObserver([](const std::string&, const std::vector<std::string>&) {});
  plat::set_SoundObserver([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tes::clientW = 600;
  tes::clientH = 400;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (tes::read_NetworkBytes(bytes, "fuzz.net") == 0) {
    // One fire, as the fire command makes it; a network it loads in turn
    // is read from the fuzzer's folder.
    tes::fireRequest = 0;
    tes::widgetChanged = false;
    tes::FireNetwork();
  }
  tes::kv_Close();

  // The messages the fire posted go first: every window destroyed would
  // search them.
  plat::clear_Queue();
  clear_Network();
  tes::eventListBytes = 0;
  tes::playPending = 0;
  tes::firePosted = 0;
  tes::fireRequest = 0;
  tes::fireState.contFire = 0;
  tes::fireState.networkToLoad = 0;
  plat::midi_ClearRecord();
  plat::clear_ShownDialogs();
  plat::clear_Queue();
  clear_RunFolder();
  return 0;
}
