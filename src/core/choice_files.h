// Choice files: the lists behind the file-fed choice knobs, one choice a
// line, "$" lines being comments, kept in the home directory.
#pragma once

#include <string>
#include <string_view>

namespace tes {

struct ChoiceList {
  int count = 0;
  std::string text;  // the choices, each followed by ";"
};

// homeDir + "/" + fileName.
std::string choiceFile_Path(std::string_view fileName);
// Reads the file into `out`. Lines end with LF, CR LF or CR; a last line
// without a line end counts. When it cannot be opened, shows
// "Bad KFCycle fname (<path>)" and returns false, leaving `out` alone; a
// file without a choice (empty, or only comments) shows "No choices in
// KFCycle file (<path>)" and returns false the same way, so that the knob
// takes no part in value exchange and the network keeps its value.
bool load_ChoiceFile(std::string_view fileName, ChoiceList& out);
// The same, filling the text and the count separately (either may be null).
bool load_ChoiceFile(std::string_view fileName, std::string* choices, int* count);

}  // namespace tes
