// Feeds arbitrary bytes to the readers of data files (FromFile) and text
// files (FromTextFile) in a started system. The first four bytes set the
// text reader's offset and length controls, whatever their range; the rest
// is the file. Every output must stay within its block.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "engine/fire_state.h"
#include "persist/undo_journal.h"
#include "platform/app.h"
#include "platform/dialogs.h"
#include "platform/window.h"
#include "shell/startup.h"
#include "widgets/value_exchange.h"
#include "fuzz_support.h"

namespace {

constexpr int kTypeFromFile = 9;
constexpr int kTypeFromTextFile = 11;
constexpr std::size_t kControlBytes = 4;

std::filesystem::path workDir;
fuzzsupport::InputFile input;
int fromFile = -1;
int fromTextFile = -1;

void check_Outputs(int slot) {
  const tes::ModuleRecord& m = tes::module(slot);
  for (int k = 0; k < m.opNum; ++k) {
    const int b = m.bp[k];
    if (b < 0) continue;
    if (tes::bulkSize[b] < 0 || tes::bulkSize[b] > tes::bulk_Capacity(b)) std::abort();
  }
}

// At exit: the modules and blocks go before the leak check looks for them.
void stop_All() {
  tes::stop_System();
  plat::destroy_AllWindows();
  std::error_code ec;
  std::filesystem::remove_all(workDir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  workDir = fuzzsupport::work_Folder("data");
  std::filesystem::create_directories(workDir / "config");
  std::filesystem::create_directories(workDir / "home");
  ::setenv("XDG_CONFIG_HOME", (workDir / "config").c_str(), 1);
  std::filesystem::current_path(workDir);
  if (!fuzzsupport::start_OfflineSystem(argc, argv, workDir / "home")) return 1;
  if (!input.open(workDir / "frakrw00.asc")) return 1;
  std::atexit(stop_All);
  tes::undo_SetOff(true);
  fromFile = tes::create_Module(20, 200, kTypeFromFile, 1);
  fromTextFile = tes::create_Module(200, 200, kTypeFromTextFile, 1);
  if (fromFile < 0 || fromTextFile < 0) return 1;
  // Both readers read the one file written for each input.
  tes::set_WidgetText(tes::module(fromTextFile).wids[3], " frakrw00.asc ");
  plat::clear_Queue();
  plat::clear_ShownDialogs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int16_t offset = 0;
  std::int16_t length = 64;
  if (size >= kControlBytes) {
    offset = static_cast<std::int16_t>(data[0] | data[1] << 8);
    length = static_cast<std::int16_t>(data[2] | data[3] << 8);
    data += kControlBytes;
    size -= kControlBytes;
  }
  if (!input.write(data, size)) return 0;

  tes::module(fromFile).wvals[0] = 0;
  tes::module(fromTextFile).wvals[1] = offset;
  tes::module(fromTextFile).wvals[2] = length;
  for (const int slot : {fromFile, fromTextFile}) {
    tes::FireModule(slot);
    check_Outputs(slot);
  }
  plat::clear_ShownDialogs();
  plat::clear_Queue();
  return 0;
}
