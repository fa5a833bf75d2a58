/*
 * Joins a cue name to one folder setting shared by the whole program and passes the path to the
 * platform's player; the folder is looked up again for each cue.
 */
#include "media/sound_cues.h"

#include "platform/system.h"

namespace tes {

namespace {

std::string& cue_Folder() {
  static std::string folder;
  return folder;
}

}  // namespace

void set_CueFolder(std::string_view folder) { cue_Folder().assign(folder); }

std::string cue_Path(std::string_view name) {
  const std::string folder = cue_Folder().empty() ? plat::data_Dir() + "/sounds" : cue_Folder();
  std::string path = folder;
  // A folder set as "cues/" gets no second slash.
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

void playCue(std::string_view name) { plat::play_Sound(cue_Path(name)); }

}  // namespace tes
