/*
 * Turns a field's text into a FieldFile that holds either a usable path or the reason for refusing
 * it. Reads and writes share one length check and one resolution against the network's folder. A
 * write then has its resolved path tested against the protected files, and after that against the
 * folder limit. Showing a refusal is a separate step for the caller, and the texts already shown
 * stay in a set until they are forgotten.
 */
#include "base/field_files.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <set>

#include "base/messages.h"
#include "base/shell_state.h"
#include "gen_file/confined_paths.h"
#include "platform/system.h"

namespace tes {

namespace {

namespace fs = std::filesystem;

// The shipped files of the home folder that a module must not write over.
constexpr std::array<const char*, 6> kChoiceFiles = {"gen_midi.asc", "keyinton.asc", "liveconz.asc",
                                                     "drumset.asc",  "controlz.asc", "beatvalz.asc"};
constexpr std::array<const char*, 2> kHomeFolders = {"help", "sounds"};

// Keyed by the whole text, so the same file refused for a different reason is shown again.
std::set<std::string> shownRefusals;

// strnlen stops at 256, so a field filled to its last byte without a terminating zero is still
// read within the array.
std::string text_Of(const std::array<char, 256>& field) { return std::string(field.data(), strnlen(field.data(), field.size())); }

bool write_Anywhere() {
  const std::string value = plat::profile_String(plat::settings_Path(), "Files", "WriteAnywhere", "0");
  // Only the first character counts: "1" and "10" allow, while "0", "yes" and an empty value do
  // not.
  return !value.empty() && value[0] == '1';
}

// The open network, the settings, the undo snapshots and the files shipped
// in the home folder.
bool is_ProgramFile(const std::string& path) {
  if (lands_On(path, text_Of(netName)) || lands_On(path, plat::settings_Path())) return true;
  const std::string home = text_Of(homeDir);
  // With an empty home folder the joined names would become relative ones such as "help", and
  // would protect the wrong places.
  if (!home.empty()) {
    for (const char* name : kChoiceFiles) {
      if (lands_On(path, (fs::path(home) / name).string())) return true;
    }
    for (const char* folder : kHomeFolders) {
      if (lands_Inside(path, (fs::path(home) / folder).string())) return true;
    }
  }
  return lands_Inside(path, plat::private_Dir());
}

FieldFile checked_Name(const std::string& name) {
  FieldFile f;
  if (name.size() > kMaxFieldFileName) {
    f.refusal = "Can't use the file name " + name.substr(0, 40) + "...: it is longer than " +
                std::to_string(kMaxFieldFileName) + " characters";
    return f;
  }
  // An empty name skips this and leaves both strings empty, so the result tests false without
  // being a refusal.
  if (!name.empty()) f.path = resolve_FileName(name, network_Folder());
  return f;
}

}  // namespace

std::string network_Folder() {
  const fs::path folder = fs::path(text_Of(netName)).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

FieldFile field_FileToRead(const std::string& name) { return checked_Name(name); }

FieldFile field_FileToWrite(const std::string& name) {
  FieldFile f = checked_Name(name);
  if (!f) return f;
  // Tested before the folder rule, so WriteAnywhere=1 does not open these files to writing.
  if (is_ProgramFile(f.path)) {
    f.refusal = "Can't write " + f.path + ": it is the open network or one of the program's own files";
  } else if (!lands_Inside(f.path, network_Folder()) && !write_Anywhere()) {
    f.refusal = "Can't write " + f.path + ": it is outside the network's folder " + network_Folder() +
                " (set [Files] WriteAnywhere=1 in " + plat::settings_Path() + " to allow it)";
  }
  // Cleared only now because the messages above quote the path.
  if (!f.refusal.empty()) f.path.clear();
  return f;
}

void report_Refusal(const FieldFile& file) {
  // insert reports false for a text already in the set, so this one test both checks and records
  // it.
  if (file.refusal.empty() || !shownRefusals.insert(file.refusal).second) return;
  showError(file.refusal);
}

void forget_Refusals() { shownRefusals.clear(); }

}  // namespace tes
