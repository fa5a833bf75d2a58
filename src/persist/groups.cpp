#include "persist/groups.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/messages.h"
#include "base/shell_state.h"
#include "base/workspace_state.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "media/sound_cues.h"
#include "midi/event_list.h"
#include "persist/network_file.h"
#include "persist/undo_journal.h"
#include "platform/window.h"

namespace tes {

std::int16_t groupMade = 0;

namespace {

constexpr int TypeInvert = 50;
constexpr std::size_t kBaseChars = 8;
constexpr std::string_view kGroupExt = ".grp";
// A numbered name replaces this many characters at the end ("000.grp").
constexpr std::size_t kNumberedTail = 7;
constexpr int kLastNumber = 999;

// Names are UTF-8: counting and cutting go by characters, so a cut never
// splits one.
bool is_CharStart(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::size_t char_Count(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), is_CharStart));
}

// Byte offset of character `n` (the size when there are fewer).
std::size_t char_Offset(std::string_view s, std::size_t n) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!is_CharStart(s[i])) continue;
    if (n == 0) return i;
    --n;
  }
  return s.size();
}

std::string first_Chars(std::string_view s, std::size_t n) { return std::string(s.substr(0, char_Offset(s, n))); }

std::string without_LastChars(std::string_view s, std::size_t n) {
  const std::size_t count = char_Count(s);
  return first_Chars(s, count > n ? count - n : 0);
}

bool is_PlainName(std::string_view name) {
  if (name.empty() || name.find("..") != std::string_view::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

// Anything of that name, a dangling link or a folder too, keeps the name
// taken: a group never replaces it.
bool name_Taken(const std::string& file) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(file, ec));
}

std::string numbered_Tail(int c) {
  char tail[16];
  std::snprintf(tail, sizeof tail, "%3.3d.grp", c);
  return tail;
}

// Dialog units of the dialog's layout, two pixels each.
constexpr int px(int dialogUnits) { return 2 * dialogUnits; }

plat::DialogItem item(std::string_view cls, std::string text, int x, int y, int w, int h, int id) {
  plat::DialogItem it;
  it.className = cls;
  it.text = std::move(text);
  it.x = px(x);
  it.y = px(y);
  it.w = px(w);
  it.h = px(h);
  it.id = id;
  return it;
}

int selected_Count() { return std::clamp<int>(selCount, 0, kMaxSelection); }

bool is_Used(int slot) { return moduleStore != nullptr && slot >= 0 && slot < kSlots && module(slot).t != -1; }

}  // namespace

plat::DialogSpec group_DialogSpec(std::string_view name) {
  plat::DialogSpec form;
  form.title = "Create Group";
  form.w = px(153);
  form.h = px(150);
  form.items = {
      item("static", "Group Name:", 4, 4, 60, 10, groupdlg::Label),
      item("edit", std::string(name), 4, 16, 100, 12, groupdlg::Name),
      item("button", "Create &Group", 5, 50, 70, 14, plat::id::Ok),
      item("button", "Cancel", 80, 50, 70, 14, plat::id::Cancel),
      // Decoration only: a plain button that does nothing.
      item("button", "Button", 20, 76, 69, 43, groupdlg::Decoration),
  };
  return form;
}

std::string group_FileName(std::string_view name) {
  if (!is_PlainName(name)) return {};
  return first_Chars(name, kBaseChars) + std::string(kGroupExt);
}

std::string free_GroupFileName(std::string file) {
  for (int c = 0; name_Taken(file); ++c) {
    if (c > kLastNumber) {
      showError("no free group file name\n " + file);
      return {};
    }
    if (char_Count(file) > kNumberedTail) {
      showError("bing1");
      file = without_LastChars(file, kNumberedTail) + numbered_Tail(c);
    } else {
      file = first_Chars(file, 1) + numbered_Tail(c);
    }
    showError(file);
  }
  return file;
}

int make_Group(const std::string& file) {
  if (write_Network(file.c_str()) != 0) return 1;
  const int count = selected_Count();
  int first = -1;
  for (int k = 0; k < count && first < 0; ++k)
    if (is_Used(selList[k])) first = selList[k];
  if (first < 0) return 0;
  const ModuleRecord& r = module(first);
  const int cx = (r.x0 + r.x1) / 2;
  const int cy = (r.y0 + r.y1) / 2;
  // One snapshot makes the whole group one step of the journal: undoing the
  // cut connections one by one would wire them into the Invert module that
  // takes the first freed slot.
  undo_Record("DestroyModule");
  const bool wasOff = undoJournal.off;
  undo_SetOff(true);
  for (int k = 0; k < count; ++k) destroy_Module(selList[k]);
  // The destroyed slots are free for new modules: a selection still naming
  // them would take the next delete to whatever lands there.
  clear_Selection();
  create_Module(cx, cy, TypeInvert, 0);
  undo_SetOff(wasOff);
  if (hWndDog != 0 && plat::is_Window(hWndDog)) plat::invalidate_Rect(hWndDog, nullptr, true);
  return 0;
}

int run_GroupDialog() {
  groupMade = 0;
  // Modules cannot be removed while a playback runs.
  if (playing != 0 || selected_Count() < 2) {
    playCue(cueRefused);
    return 0;
  }
  std::string name(kGroupDefaultName);
  for (;;) {
    const plat::DialogResult answer = plat::run_Dialog(hWndMain, group_DialogSpec(name));
    if (answer.button != plat::id::Ok) {
      playCue(cueRefused);
      return 0;
    }
    const auto typed = answer.texts.find(groupdlg::Name);
    name = first_Chars(typed != answer.texts.end() ? typed->second : std::string(), kGroupNameChars);
    const std::string file = group_FileName(name);
    if (file.empty()) {
      showError("a group name is a file name in the current folder\n " + name);
      continue;
    }
    const std::string freeFile = free_GroupFileName(file);
    if (freeFile.empty() || make_Group(freeFile) != 0) return 0;
    groupMade = 1;
    return 1;
  }
}

}  // namespace tes
