#include "core/choice_files.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/messages.h"
#include "base/shell_state.h"

namespace tes {

namespace {

constexpr int kLineChars = 512;

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string choiceFile_Path(std::string_view fileName) {
  std::string path(homeDir.data(), strnlen(homeDir.data(), homeDir.size()));
  path += '/';
  path += fileName;
  return path;
}

namespace {

void take_Line(ChoiceList& list, const std::string& line) {
  if (!line.empty() && line[0] == '$') return;
  list.text += line;
  list.text += ';';
  ++list.count;
}

}  // namespace

bool load_ChoiceFile(std::string_view fileName, ChoiceList& out) {
  const std::string path = choiceFile_Path(fileName);
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    showError("Bad KFCycle fname (" + path + ")");
    return false;
  }
  ChoiceList list;
  std::string line;
  bool dropping = false;  // the rest of an over-long line
  bool pending = false;   // characters since the last line end
  // Lines end with LF, CR LF or CR alone (files from other systems); a last
  // line without its line end is a choice too.
  for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get())) {
    if (c != '\n' && c != '\r') {
      if (!dropping && line.size() < kLineChars - 1) {
        line += static_cast<char>(c);
      } else {
        dropping = true;
      }
      pending = true;
      continue;
    }
    if (c == '\r') {
      const int next = std::fgetc(file.get());
      if (next != '\n' && next != EOF) std::ungetc(next, file.get());
    }
    take_Line(list, line);
    line.clear();
    dropping = false;
    pending = false;
  }
  if (pending) take_Line(list, line);
  // A file without one choice would leave the knob nothing to show, and
  // saving would then put 0 over the value the network had.
  if (list.count == 0) {
    showError("No choices in KFCycle file (" + path + ")");
    return false;
  }
  out = std::move(list);
  return true;
}

bool load_ChoiceFile(std::string_view fileName, std::string* choices, int* count) {
  ChoiceList list;
  if (!load_ChoiceFile(fileName, list)) return false;
  if (choices != nullptr) *choices = std::move(list.text);
  if (count != nullptr) *count = list.count;
  return true;
}

}  // namespace tes
