#include "persist/undo_journal.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <utility>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/shell_state.h"
#include "core/connections.h"
#include "core/memory_blocks.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "core/module_view.h"
#include "persist/network_file.h"
#include "platform/system.h"
#include "platform/window.h"

namespace tes {

UndoJournal undoJournal;

namespace {

using SlotSet = std::bitset<kSlots>;

// Operation names as the callers pass them, in the order they are looked
// for: "CChange" first, so that a name holding several matches the first.
struct OpName {
  std::string_view name;
  std::int16_t code;
};
constexpr std::array<OpName, 7> kOpNames{{
    {"CChange", UndoCChange},
    {"ConnectPort", UndoConnectPort},
    {"CreateModule", UndoCreateModule},
    {"DisconnectPort", UndoDisconnectPort},
    {"DestroyModule", UndoDestroyModule},
    {"ReadNet", UndoReadNet},
    {"MoveModule", UndoMoveModule},
}};

std::int16_t op_OfName(std::string_view name) {
  for (const OpName& op : kOpNames) {
    if (name.find(op.name) != std::string_view::npos) return op.code;
  }
  return 0;
}

void copy_Text(char* out, std::size_t size, const char* text) {
  const std::size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

void free_Name(UndoEntry& e) {
  if (e.name != nullptr) free_Block(e.name);
  e.name = nullptr;
  e.nameSize = 0;
}

bool ensure_Name(UndoEntry& e) {
  if (e.name != nullptr) return true;
  e.name = static_cast<char*>(alloc_Block(kUndoNameBytes));
  e.nameSize = e.name != nullptr ? kUndoNameBytes : 0;
  return e.name != nullptr;
}

// What reading a network file does not give back exactly: where each
// module stood and its values as the record held them.
struct ModulePlace {
  std::int16_t t = -1;
  std::int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::array<std::int32_t, kValueSlots> wvals{};
  std::array<plat::Rect, kMaxPorts * 2> ports{};  // the port buttons, inputs first
};

// The wids entries of a module's port buttons.
std::pair<int, int> port_Entries(const ModuleRecord& m) {
  const int first = m.ipW > 0 ? m.ipW : m.opW;
  if (first <= 0) return {0, 0};
  return {first, std::min<int>({static_cast<int>(m.lW), kWidEntries, first + kMaxPorts * 2})};
}

struct Snapshot {
  SlotSet fillers;                  // slots filled only while the file was written
  std::vector<ModulePlace> places;  // kSlots of them once written
};

// What an undone step needs to be done again, taken when it is undone.
struct RedoStep {
  std::int16_t a = kNoLink, b = 0;  // CChange: the control's values; MoveModule: the position; ConnectPort: a = source
  std::array<char, kUndoNameBytes> name{};  // snapshot steps: the network name after the step
  Snapshot after;
};

// Where the window an entry names sits: module slot and index in its wids.
// Reading a snapshot makes new windows, so the handle alone goes stale.
struct WindowPlace {
  std::int16_t slot = -1;
  std::int16_t wid = -1;
  char letter = 0;  // a control's class letter when recorded
};

struct JournalSide {
  std::array<WindowPlace, kUndoEntries> places;
  std::array<Snapshot, kUndoEntries> before;
  std::array<RedoStep, kUndoEntries> redo;
};
JournalSide side;

// Comments: no ports, and nothing it does when read.
constexpr int kFillerType = 3;

void remove_Fillers(const SlotSet& fillers) {
  const bool wasOff = undoJournal.off;
  undoJournal.off = true;
  for (int s = 0; s < kSlots; ++s) {
    if (fillers.test(static_cast<std::size_t>(s)) && module(s).t == kFillerType) destroy_Module(s);
  }
  undoJournal.off = wasOff;
}

// Writes the network so that reading it back puts every module in the slot
// it has now: the reader fills slots from 0, so while the file is written
// fillers take the free slots below the highest used one. Keeping the slots
// keeps every other journal step pointing at the right modules.
Snapshot write_Snapshot(const std::string& path) {
  Snapshot snap;
  snap.places.resize(kSlots);
  int highest = -1;
  for (int s = 0; s < kSlots; ++s) {
    const ModuleRecord& m = module(s);
    if (m.t == -1) continue;
    highest = s;
    ModulePlace& p = snap.places[static_cast<std::size_t>(s)];
    p = ModulePlace{m.t, m.x0, m.y0, m.x1, m.y1, m.wvals, {}};
    const auto [first, end] = port_Entries(m);
    for (int k = first; k < end; ++k) {
      const plat::Hwnd port = m.wids[static_cast<std::size_t>(k)];
      if (port != 0 && plat::is_Window(port)) p.ports[static_cast<std::size_t>(k - first)] = plat::window_RectInParent(port);
    }
  }
  const bool wasOff = undoJournal.off;
  undoJournal.off = true;
  for (int free = find_FreeSlot(); free >= 0 && free < highest; free = find_FreeSlot()) {
    if (create_Module(0, 0, kFillerType, 1) != free) break;
    snap.fillers.set(static_cast<std::size_t>(free));
  }
  undoJournal.off = wasOff;
  write_Network(path.c_str());
  remove_Fillers(snap.fillers);
  return snap;
}

// By the difference, whatever the window's offset from its record; the
// module window's move handling takes the record and the ports along, and
// the record is set as well for a window without it.
void restore_Module(ModuleRecord& m, const ModulePlace& p) {
  if (m.x0 == p.x0 && m.y0 == p.y0 && m.x1 == p.x1 && m.y1 == p.y1) return;
  if (m.wids[0] != 0 && plat::is_Window(m.wids[0])) {
    const plat::Rect at = plat::window_RectInParent(m.wids[0]);
    plat::move_Window(m.wids[0], at.left + p.x0 - m.x0, at.top + p.y0 - m.y0, at.width(), at.height(), true);
  }
  m.x0 = p.x0;
  m.y0 = p.y0;
  m.x1 = p.x1;
  m.y1 = p.y1;
}

// The reader places port buttons by its own rule, a pixel off at times.
void restore_Ports(const ModuleRecord& m, const ModulePlace& p) {
  const auto [first, end] = port_Entries(m);
  for (int k = first; k < end; ++k) {
    const plat::Hwnd port = m.wids[static_cast<std::size_t>(k)];
    const plat::Rect& want = p.ports[static_cast<std::size_t>(k - first)];
    if (port == 0 || !plat::is_Window(port) || want.width() <= 0) continue;
    if (plat::window_RectInParent(port) != want) plat::move_Window(port, want.left, want.top, want.width(), want.height(), true);
  }
}

// Puts each module back where it stood, with the values it had.
void restore_Places(const Snapshot& snap) {
  if (snap.places.size() != static_cast<std::size_t>(kSlots)) return;
  for (int s = 0; s < kSlots; ++s) {
    const ModulePlace& p = snap.places[static_cast<std::size_t>(s)];
    ModuleRecord& m = module(s);
    if (m.t == -1 || m.t != p.t) continue;
    if (m.wvals != p.wvals) apply_Values(s, p.wvals);
    restore_Module(m, p);
    restore_Ports(m, p);
  }
}

// The title a read network gets, with the network's own name rather than the
// snapshot's; a network put back by the journal differs from its file.
void show_NetTitle(bool changed) {
  char title[300];
  std::snprintf(title, sizeof title, "Tessarand2.0 - %.255s", netName.data());
  showTitle(title);
  netModified = false;
  if (changed) markModified();
}

void read_Snapshot(const std::string& path, const Snapshot& snap, const char* name, bool changed) {
  if (read_Network(path.c_str()) != 0) return;
  remove_Fillers(snap.fillers);
  restore_Places(snap);
  if (name != nullptr) copy_Text(netName.data(), netName.size(), name);
  show_NetTitle(changed);
}

// Saves the whole network for an entry that replaces it when undone.
void save_Snapshot(int index, UndoEntry& e) {
  if (ensure_Name(e)) copy_Text(e.name, kUndoNameBytes, netName.data());
  side.before[static_cast<std::size_t>(index)] = write_Snapshot(undo_SnapshotPath(index));
}

// The network as the step left it, for doing the step again.
void save_RedoSnapshot(int index) {
  RedoStep& r = side.redo[static_cast<std::size_t>(index)];
  copy_Text(r.name.data(), r.name.size(), netName.data());
  r.after = write_Snapshot(undo_RedoSnapshotPath(index));
}

int index_Before(int index) { return index == 0 ? kUndoEntries - 1 : index - 1; }
int index_After(int index) { return index == kUndoEntries - 1 ? 0 : index + 1; }

bool is_ModuleWindow(plat::Hwnd w) { return w != 0 && plat::is_Window(w) && plat::get_ClassName(w) == "ModWin"; }

WindowPlace place_Of(plat::Hwnd w) {
  WindowPlace p;
  if (w == 0 || !plat::is_Window(w)) return p;
  const plat::Hwnd owner = is_ModuleWindow(w) ? w : plat::get_Parent(w);
  if (!is_ModuleWindow(owner)) return p;
  const int slot = plat::get_WindowWord(owner, 0);
  if (slot < 0 || slot >= kSlots || module(slot).t == -1) return p;
  for (int k = 0; k < kWidEntries; ++k) {
    if (module(slot).wids[static_cast<std::size_t>(k)] != w) continue;
    p.slot = static_cast<std::int16_t>(slot);
    p.wid = static_cast<std::int16_t>(k);
    p.letter = k == 0 ? 0 : widget_Letter(w);
    return p;
  }
  return p;
}

// The entry's window now: found again by its place, else the recorded handle.
plat::Hwnd window_Of(int index, UndoEntry& e) {
  const WindowPlace& p = side.places[static_cast<std::size_t>(index)];
  if (p.slot >= 0 && module(p.slot).t != -1) {
    const plat::Hwnd w = module(p.slot).wids[static_cast<std::size_t>(p.wid)];
    if (w != 0 && plat::is_Window(w) && (p.wid == 0 || widget_Letter(w) == p.letter)) {
      e.a1 = static_cast<std::int16_t>(w);
      return w;
    }
  }
  return static_cast<plat::Hwnd>(e.a1);
}

int undo_ControlChange(int index, UndoEntry& e, RedoStep& r) {
  const plat::Hwnd w = window_Of(index, e);
  if (!plat::is_Window(w)) return 0;
  const std::array<std::int16_t, 2> now = control_Pair(w);
  r.a = now[0];
  r.b = now[1];
  restore_Control(w, e.a2, e.a3);
  return 0;
}

int undo_Connect(const UndoEntry& e, RedoStep& r) {
  r.a = e.a1 >= 0 && e.a1 < kSlots && e.a2 >= 0 && e.a2 < kMaxPorts ? module(e.a1).ipP[e.a2] : kNoLink;
  disconnect_Port(e.a1, e.a2);
  return 1;
}

int undo_Create(int index, const UndoEntry& e) {
  if (e.a1 >= 0 && e.a1 < kSlots && module(e.a1).t != -1) {
    save_RedoSnapshot(index);
    destroy_Module(e.a1);
  }
  return 1;
}

int undo_Disconnect(const UndoEntry& e) {
  connect_Port(e.a1, e.a2, e.a3, e.a4);
  return 1;
}

int undo_Move(int index, UndoEntry& e, RedoStep& r) {
  const plat::Hwnd w = window_Of(index, e);
  // The module may be gone and its handle taken by another window.
  if (!is_ModuleWindow(w)) return 1;
  const plat::Rect place = plat::window_RectInParent(w);
  r.a = static_cast<std::int16_t>(place.left);
  r.b = static_cast<std::int16_t>(place.top);
  plat::move_Window(w, place.left - e.a2, place.top - e.a3 + 20, place.width(), place.height(), true);
  return 1;
}

int undo_Snapshot(int index, const UndoEntry& e) {
  save_RedoSnapshot(index);
  read_Snapshot(undo_SnapshotPath(index), side.before[static_cast<std::size_t>(index)], e.name, true);
  return 0;
}

int redo_Step(int index, UndoEntry& e) {
  const RedoStep& r = side.redo[static_cast<std::size_t>(index)];
  switch (e.op) {
    case UndoCChange: restore_Control(window_Of(index, e), r.a, r.b); return 0;
    case UndoConnectPort:
      if (r.a != kNoLink) connect_Port(link_Slot(r.a), link_Port(r.a), e.a1, e.a2);
      return 1;
    case UndoDisconnectPort: disconnect_Port(e.a3, e.a4); return 1;
    case UndoCreateModule:
    case UndoDestroyModule:
    case UndoReadNet:
      // No snapshot when the undo found nothing to take back.
      if (r.after.places.empty()) return 0;
      // Reading a network back as it was read leaves it unchanged.
      read_Snapshot(undo_RedoSnapshotPath(index), r.after, r.name.data(), e.op != UndoReadNet);
      return 0;
    case UndoMoveModule: {
      const plat::Hwnd w = window_Of(index, e);
      if (!is_ModuleWindow(w)) return 1;
      const plat::Rect place = plat::window_RectInParent(w);
      plat::move_Window(w, r.a, r.b, place.width(), place.height(), true);
      return 1;
    }
    default: return 0;
  }
}

}  // namespace

std::string undo_SnapshotPath(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "undo%2.2d.und", index);
  return plat::private_Dir() + "/" + name;
}

std::string undo_RedoSnapshotPath(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "redo%2.2d.und", index);
  return plat::private_Dir() + "/" + name;
}

void undo_Record(std::string_view name, int a1, int a2, int a3, int a4) {
  UndoJournal& j = undoJournal;
  if (j.entries == nullptr || j.off || j.undoing) return;
  const int index = j.next;
  UndoEntry& e = j.entries[index];
  e.op = op_OfName(name);
  e.a1 = static_cast<std::int16_t>(a1);
  e.a2 = static_cast<std::int16_t>(a2);
  e.a3 = static_cast<std::int16_t>(a3);
  e.a4 = static_cast<std::int16_t>(a4);
  side.places[static_cast<std::size_t>(index)] =
      e.op == UndoCChange || e.op == UndoMoveModule ? place_Of(static_cast<plat::Hwnd>(e.a1)) : WindowPlace{};
  // What an earlier step of this index left for redoing is no longer it.
  side.redo[static_cast<std::size_t>(index)] = RedoStep{};
  switch (e.op) {
    case UndoCChange:
      // The controls keep the value from before the change.
      {
        const std::array<std::int16_t, 2> before = gesture_StartPair();
        e.a2 = before[0];
        e.a3 = before[1];
      }
      break;
    case UndoReadNet:
      free_Name(e);
      save_Snapshot(index, e);
      break;
    case UndoDestroyModule:
      save_Snapshot(index, e);
      break;
    default: break;
  }
  j.next = static_cast<std::int16_t>(j.next + 1);
  if (j.next > kUndoEntries - 1) {
    j.wrapped = true;
    j.next = 0;
  }
  if (j.wrapped) j.oldest = static_cast<std::int16_t>(index_Before(j.next));
  // A new step leaves nothing to redo.
  j.redoEnd = j.next;
}

int undo_Last() {
  UndoJournal& j = undoJournal;
  if (j.entries == nullptr || j.next == j.oldest) {
    showError("can't undo");
    return -1;
  }
  j.undoing = true;
  const int index = index_Before(j.next);
  UndoEntry& e = j.entries[index];
  RedoStep& r = side.redo[static_cast<std::size_t>(index)];
  int result = 0;
  switch (e.op) {
    case UndoCChange: result = undo_ControlChange(index, e, r); break;
    case UndoConnectPort: result = undo_Connect(e, r); break;
    case UndoCreateModule: result = undo_Create(index, e); break;
    case UndoDisconnectPort: result = undo_Disconnect(e); break;
    case UndoDestroyModule:
    case UndoReadNet: result = undo_Snapshot(index, e); break;
    case UndoMoveModule: result = undo_Move(index, e, r); break;
    default: break;
  }
  j.next = static_cast<std::int16_t>(index);
  j.undoing = false;
  return result;
}

int undo_Redo() {
  UndoJournal& j = undoJournal;
  if (j.entries == nullptr || j.next == j.redoEnd) {
    showError("can't redo");
    return -1;
  }
  j.undoing = true;
  const int index = j.next;
  const int result = redo_Step(index, j.entries[index]);
  j.next = static_cast<std::int16_t>(index_After(index));
  j.undoing = false;
  return result;
}

void undo_SetOff(bool off) { undoJournal.off = off; }

int undo_Init() {
  UndoJournal& j = undoJournal;
  if (j.entries != nullptr) {
    for (int i = 0; i < kUndoEntries; ++i) free_Name(j.entries[i]);
  } else {
    j.entries = static_cast<UndoEntry*>(alloc_LargeBlock(sizeof(UndoEntry) * kUndoEntries));
    if (j.entries == nullptr) return 4;
  }
  for (int i = 0; i < kUndoEntries; ++i) new (&j.entries[i]) UndoEntry{};
  j.next = 0;
  j.oldest = 0;
  j.wrapped = false;
  j.undoing = false;
  j.off = false;
  j.redoEnd = 0;
  side = JournalSide{};
  return 0;
}

void undo_Reset() {
  undoJournal.next = 0;
  undoJournal.oldest = 0;
  undoJournal.wrapped = false;
  undoJournal.redoEnd = 0;
}

void undo_Free() {
  UndoJournal& j = undoJournal;
  if (j.entries != nullptr) {
    for (int i = 0; i < kUndoEntries; ++i) free_Name(j.entries[i]);
    free_Block(j.entries);
  }
  j = UndoJournal{};
}

void undo_DeleteFiles() {
  // Snapshots live in the private folder: without it there are none, and
  // asking for their names would make it.
  if (!plat::private_DirMade()) return;
  for (int i = 0; i < kUndoEntries; ++i) {
    std::remove(undo_SnapshotPath(i).c_str());
    std::remove(undo_RedoSnapshotPath(i).c_str());
  }
}

}  // namespace tes
