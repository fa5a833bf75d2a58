// Groups: the selected modules, with the connections among them, saved as a
// group file (a network file of just those modules, renumbered from 0) and
// replaced in the network by one Invert module. The user names the group in
// the modal "Create Group" dialog.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dialogs.h"

namespace tes {

// 1 when the last group dialog made a group.
extern std::int16_t groupMade;

// Control ids of the dialog.
namespace groupdlg {
constexpr int Label = 115;
constexpr int Name = 116;
constexpr int Decoration = 118;
}  // namespace groupdlg

inline constexpr std::string_view kGroupDefaultName = "group000";
// The edit field holds at most this many characters.
constexpr std::size_t kGroupNameChars = 127;

// The dialog with `name` in its edit field.
plat::DialogSpec group_DialogSpec(std::string_view name);

// Runs the dialog over the selection until the user cancels or a group is
// made; 1 when a group was made. Refused (the "uh-uh" cue, 0) while a
// playback runs or with fewer than two modules selected. Group files are
// written in the current folder.
int run_GroupDialog();

// The file a typed name gives: the name, or its first 8 characters, and
// ".grp". Empty for a name that is not a plain file name (empty, with a
// path separator, "..", or a control character), which could otherwise
// name a file outside the current folder.
std::string group_FileName(std::string_view name);
// The first of `file` and its numbered variants ("group001.grp", ...) that
// names nothing yet, telling the user of every name that was taken; empty
// when all numbers up to 999 are taken.
std::string free_GroupFileName(std::string file);
// Writes the selection to `file` and puts an Invert module at the centre of
// the first selected module in place of the selected ones. 0, or 1 when the
// file could not be written: the network is then left as it was.
int make_Group(const std::string& file);

}  // namespace tes
