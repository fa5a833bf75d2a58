// Feeds arbitrary bytes to the choice-file reader: whatever the file holds,
// the list it gives must stay within its buffer and end every choice with ";".
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/shell_state.h"
#include "core/choice_files.h"
#include "fuzz_support.h"
#include "platform/app.h"
#include "platform/dialogs.h"

namespace {

std::string workDir;
fuzzsupport::InputFile input;

void remove_WorkDir() {
  std::error_code ec;
  std::filesystem::remove_all(workDir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (!plat::init_Application(*argc, *argv, true, true)) return 1;
  workDir = fuzzsupport::work_Folder("choice").string();
  std::atexit(remove_WorkDir);
  std::snprintf(tes::homeDir.data(), tes::homeDir.size(), "%s", workDir.c_str());
  if (!input.open(workDir + "/fuzz.asc")) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!input.write(data, size)) return 0;

  tes::ChoiceList list;
  if (tes::load_ChoiceFile("fuzz.asc", list)) {
    // Every choice is followed by ";", and there are as many as counted.
    int separators = 0;
    for (char c : list.text) separators += c == ';';
    if (separators < list.count) std::abort();
    if (list.count > 0 && list.text.back() != ';') std::abort();
  }
  plat::clear_ShownDialogs();
  return 0;
}
