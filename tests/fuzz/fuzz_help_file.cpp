// Feeds arbitrary bytes to the viewer's two loaders: the bytes before the
// first NUL are the topic key, the rest is both the help file and a text
// file to show. Neither loader may crash, and the text shown never grows
// past the loader's block.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/dialogs.h"
#include "platform/window.h"
#include "teshelp/teshelp.h"
#include "fuzz_support.h"

namespace {

namespace viewer = tes::teshelp;

std::filesystem::path workDir;
std::string textPath;
fuzzsupport::InputFile helpFile;

template <std::size_t N>
void copy_Into(std::array<char, N>& to, std::string_view text) {
  to.fill('\0');
  if (!text.empty()) std::memcpy(to.data(), text.data(), std::min(text.size(), N - 1));
}

// The header, then at most `limit` bytes of lines.
void check_Shown(std::size_t limit) {
  if (plat::get_WindowText(viewer::Hed).size() > limit) std::abort();
}

void remove_WorkDir() {
  std::error_code ec;
  std::filesystem::remove_all(workDir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  workDir = fuzzsupport::work_Folder("help");
  std::filesystem::create_directories(workDir / "config");
  std::filesystem::create_directories(workDir / "home" / "help");
  std::atexit(remove_WorkDir);
  ::setenv("XDG_CONFIG_HOME", (workDir / "config").c_str(), 1);
  std::filesystem::current_path(workDir);
  if (!plat::init_Application(*argc, *argv, true, true)) return 1;
  // A viewer with nothing to show yet: its window and text control.
  if (!viewer::Initteshelp("nothing.txt", false)) return 1;
  // The text loader shows the help file itself: one file written per input.
  textPath = (workDir / "home" / "help" / "tqf4.htm").string();
  if (!helpFile.open(textPath)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view key = nul == std::string_view::npos ? std::string_view() : input.substr(0, nul);
  const std::string_view file = nul == std::string_view::npos ? input : input.substr(nul + 1);
  if (!helpFile.write(file)) return 0;

  copy_Into(viewer::viewerHomeDir, (workDir / "home").string());
  copy_Into(viewer::modFname, key);
  plat::set_WindowText(viewer::Hed, "");
  viewer::loadit();
  check_Shown(viewer::topicBufferSize);

  copy_Into(viewer::modFname, textPath);
  plat::set_WindowText(viewer::Hed, "");
  viewer::loadfile();
  check_Shown(viewer::fileTextLimit + 1024);

  plat::clear_ShownDialogs();
  plat::clear_Queue();
  return 0;
}
