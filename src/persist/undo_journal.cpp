#include "persist/undo_journal.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/connections.h"
#include "core/memory_blocks.h"
#include "core/module_lifecycle.h"
#include "core/module_store.h"
#include "persist/network_file.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/messages.h"
#include "shell/shell_state.h"
#include "widgets/value_exchange.h"
#include "widgets/widget_create.h"
#include "widgets/widget_state.h"

namespace tes {

UndoJournal undoJournal;

namespace {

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

// Saves the whole network for an entry that replaces it when undone.
void save_Snapshot(int index, UndoEntry& e) {
  if (ensure_Name(e)) copy_Text(e.name, kUndoNameBytes, netName.data());
  write_Network(undo_SnapshotPath(index).c_str());
}

std::uint32_t word_Pair(std::int16_t low, std::int16_t high) {
  return static_cast<std::uint32_t>(static_cast<std::uint16_t>(low)) |
         (static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16);
}

int index_Before(int index) { return index == 0 ? kUndoEntries - 1 : index - 1; }

int undo_ControlChange(const UndoEntry& e) {
  const plat::Hwnd w = static_cast<plat::Hwnd>(e.a1);
  if (!plat::is_Window(w)) return 0;
  switch (widget_Letter(w)) {
    case 'C': set_CycleValue(w, e.a2); break;
    case 'k': set_KCycleValue(w, e.a2); break;
    case 'M': set_MusicNoteValue(w, e.a2); break;
    case 'b': set_BandValues(w, std::min(e.a2, e.a3), std::max(e.a2, e.a3)); break;
    case 's': set_SwitchValue(w, static_cast<std::int32_t>(word_Pair(e.a2, e.a3))); break;
    default: return 0;
  }
  // Tell the module window now, as a user change would, so that it takes the
  // value into the record while undoing is set and records no new step.
  plat::send_Message(plat::get_Parent(w), plat::msg::Command, kWidgetId, plat::make_LParam(w, 2));
  return 0;
}

int undo_Connect(const UndoEntry& e) {
  disconnect_Port(e.a1, e.a2);
  return 1;
}

int undo_Create(const UndoEntry& e) {
  if (e.a1 >= 0 && e.a1 < kSlots && module(e.a1).t != -1) destroy_Module(e.a1);
  return 1;
}

int undo_Disconnect(const UndoEntry& e) {
  connect_Port(e.a1, e.a2, e.a3, e.a4);
  return 1;
}

int undo_Move(const UndoEntry& e) {
  const plat::Hwnd w = static_cast<plat::Hwnd>(e.a1);
  // The module may be gone and its handle taken by another window.
  if (!plat::is_Window(w) || plat::get_ClassName(w) != "ModWin") return 1;
  const plat::Rect r = plat::window_RectInParent(w);
  plat::move_Window(w, r.left - e.a2, r.top - e.a3 + 20, r.width(), r.height(), true);
  return 1;
}

int undo_Snapshot(int index, const UndoEntry& e) {
  read_Network(undo_SnapshotPath(index).c_str());
  if (e.name != nullptr) copy_Text(netName.data(), netName.size(), e.name);
  return 0;
}

}  // namespace

std::string undo_SnapshotPath(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "undo%2.2d.und", index);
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
  switch (e.op) {
    case UndoCChange:
      // The controls leave the value before the change in the shared store.
      e.a2 = prevValue[0];
      e.a3 = prevValue[1];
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
}

int undo_Last() {
  UndoJournal& j = undoJournal;
  if (j.entries == nullptr || j.next == j.oldest) {
    showError("can't undo");
    return -1;
  }
  j.undoing = true;
  const int index = index_Before(j.next);
  const UndoEntry& e = j.entries[index];
  int result = 0;
  switch (e.op) {
    case UndoCChange: result = undo_ControlChange(e); break;
    case UndoConnectPort: result = undo_Connect(e); break;
    case UndoCreateModule: result = undo_Create(e); break;
    case UndoDisconnectPort: result = undo_Disconnect(e); break;
    case UndoDestroyModule:
    case UndoReadNet: result = undo_Snapshot(index, e); break;
    case UndoMoveModule: result = undo_Move(e); break;
    default: break;
  }
  j.next = static_cast<std::int16_t>(index);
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
  return 0;
}

void undo_Reset() {
  undoJournal.next = 0;
  undoJournal.oldest = 0;
  undoJournal.wrapped = false;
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
  for (int i = 0; i < kUndoEntries; ++i) std::remove(undo_SnapshotPath(i).c_str());
}

}  // namespace tes
