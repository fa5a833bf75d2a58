// Feeds arbitrary bytes to the network reader as a network file: it must
// neither crash nor touch memory outside its tables, and every module it
// makes must be destroyed again cleanly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/memory_blocks.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "engine/fire_state.h"
#include "midi/event_list.h"
#include "persist/key_value_file.h"
#include "persist/network_file.h"
#include "persist/undo_journal.h"
#include "platform/app.h"
#include "platform/dialogs.h"
#include "platform/window.h"
#include "shell/shell_state.h"
#include "widgets/widget_classes.h"

namespace {

std::string workDir;
std::string inputPath;

plat::Result plain_Proc(plat::Hwnd h, plat::MsgId m, plat::WParam w, plat::LParam l) {
  return plat::def_WindowProc(h, m, w, l);
}

void write_Bytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void set_Home(const std::string& dir) {
  const std::size_t n = std::min(dir.size(), tes::homeDir.size() - 1);
  std::memcpy(tes::homeDir.data(), dir.data(), n);
  tes::homeDir[n] = '\0';
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (!plat::init_Application(*argc, *argv, true)) return 1;
  if (tes::init_GlobalBlocks() != 0) return 1;
  tes::register_WidgetClasses();
  if (!plat::is_ClassRegistered("ModWin")) plat::register_Class({"ModWin", plain_Proc, 2, 0, 0});
  workDir = (std::filesystem::temp_directory_path() / ("tes-fuzz-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(workDir);
  for (const char* name : {"gen_midi.asc", "keyinton.asc", "liveconz.asc", "drumset.asc", "controlz.asc",
                           "beatvalz.asc"}) {
    const std::string choices = "$ choices\nOne\nTwo\n";
    write_Bytes(workDir + "/" + name, reinterpret_cast<const std::uint8_t*>(choices.data()), choices.size());
  }
  set_Home(workDir);
  inputPath = workDir + "/input.net";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_Bytes(inputPath, data, size);
  tes::clientW = 600;
  tes::clientH = 400;
  tes::read_Network(inputPath.c_str());
  (void)tes::resolve_Link(inputPath.c_str());
  tes::kv_Close();

  tes::undo_SetOff(true);
  for (int s = 0; s < tes::kSlots; ++s) tes::destroy_Module(s);
  tes::undo_SetOff(false);
  tes::reset_ModuleLifecycle();
  tes::fireRequest = 0;
  tes::fireState.contFire = 0;
  plat::clear_ShownDialogs();
  plat::clear_Queue();
  return 0;
}
