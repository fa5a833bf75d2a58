#include "core/choice_files.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "shell/messages.h"
#include "shell/shell_state.h"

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
  for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get())) {
    if (c != '\n') {
      if (!dropping && line.size() < kLineChars - 1) {
        line += static_cast<char>(c);
      } else {
        dropping = true;
      }
      continue;
    }
    // Files written on other systems end their lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] != '$') {
      list.text += line;
      list.text += ';';
      ++list.count;
    }
    line.clear();
    dropping = false;
  }
  // A last line without its line feed is not a choice.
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
