// Loading the viewer's text: one help topic or one text file.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "gen_file/gen_file.h"
#include "platform/memory.h"
#include "platform/window.h"
#include "teshelp/teshelp.h"

namespace tes::teshelp {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// One line as the old line reader gave it: at most 255 bytes, its line feed
// included when it fits.
using LineBuffer = std::array<char, 256>;

bool read_Line(std::FILE* f, LineBuffer& line) {
  return std::fgets(line.data(), static_cast<int>(line.size()), f) != nullptr;
}

// The text being built for Hed, in a zero-filled global block. Lines are
// appended whole or not at all, so a text that does not fit is cut at a line
// boundary and the block is never overrun.
class TextBlock {
 public:
  explicit TextBlock(std::size_t size) : size_(size) {
    handle_ = plat::mem_Alloc(size);
    if (handle_) data_ = static_cast<char*>(plat::mem_Lock(handle_));
    if (!data_) return;
    std::snprintf(data_, size_, "<q>=quit       spacebar=scroll Up/Dn%c%c%c%c%c%c\t", 13, 10, 13, 10,
                  13, 10);
    length_ = headerLength;
    data_[length_] = '\0';
  }
  ~TextBlock() {
    if (!handle_) return;
    if (data_) plat::mem_Unlock(handle_);
    plat::mem_Free(handle_);
  }
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;

  bool ok() const { return data_ != nullptr; }
  std::string_view text() const { return {data_, length_}; }

  // Control bytes (and in topics "|") show as blanks; the line ends in CR LF.
  bool append_Line(std::string_view line, bool pipeIsBlank) {
    if (length_ + line.size() + 3 > size_) return false;
    for (char c : line) {
      auto byte = static_cast<unsigned char>(c);
      bool blank = (byte >= 1 && byte <= 31) || (pipeIsBlank && c == '|');
      data_[length_++] = blank ? ' ' : c;
    }
    data_[length_++] = '\r';
    data_[length_++] = '\n';
    data_[length_] = '\0';
    return true;
  }

 private:
  plat::Handle handle_ = 0;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t length_ = 0;
};

void show_Text(const TextBlock& block) {
  plat::set_WindowText(Hed, block.text());
  numLines = static_cast<std::int16_t>(numLines + 3);
}

FilePtr open_HelpFile() {
  std::string path = std::string(viewerHomeDir.data()) + "/help/tqf4.htm";
  return FilePtr(std::fopen(path.c_str(), "rb"));
}

// The current directory, when it fits; otherwise the home stays as it was.
void use_CurrentDirAsHome() {
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  if (ec || cwd.size() >= viewerHomeDir.size()) return;
  std::memcpy(viewerHomeDir.data(), cwd.c_str(), cwd.size() + 1);
}

}  // namespace

void loadit() {
  std::array<char, sizeof modFname + 2> key{};
  std::snprintf(key.data(), key.size(), "(%s)", modFname.data());

  FilePtr file = open_HelpFile();
  if (!file) {
    use_CurrentDirAsHome();
    file = open_HelpFile();
  }
  if (!file) {
    tessa_err("Cannot find helpfile!");
    return;
  }

  LineBuffer line{};
  bool found = false;
  while (!found && read_Line(file.get(), line)) found = std::strstr(line.data(), key.data()) != nullptr;
  if (!found) return;

  TextBlock block(topicBufferSize);
  if (!block.ok()) return;
  numLines = 0;
  for (;;) {
    // Lines holding markup are left out.
    std::string_view text(line.data());
    if (text.find('>') == std::string_view::npos && !block.append_Line(text, true)) break;
    if (!read_Line(file.get(), line) || std::strstr(line.data(), "<hr>")) break;
    ++numLines;
  }
  show_Text(block);
}

void loadfile() {
  // The whole size, not the wrapped 16-bit one: a file of 70000 bytes must
  // get the full limit, not 4464 bytes.
  std::int64_t size = GFget_filesize_long(modFname.data());
  std::size_t limit = size < 0 || size > static_cast<std::int64_t>(fileTextLimit)
                          ? fileTextLimit
                          : static_cast<std::size_t>(size);
  FilePtr file(std::fopen(modFname.data(), "rb"));
  if (!file) return;
  TextBlock block(limit + 1024);
  if (!block.ok()) return;

  numLines = 0;
  LineBuffer line{};
  while (read_Line(file.get(), line)) {
    if (!block.append_Line(line.data(), false)) break;
    ++numLines;
  }
  show_Text(block);
}

}  // namespace tes::teshelp
