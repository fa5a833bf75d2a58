// The undo journal: a ring of 32 steps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tes {

void undo_Record(std::string_view name, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0);
int undo_Last();
// Re-applies the step undone last: 1 when the caller should repaint, 0
// otherwise, -1 after "can't redo" when there is nothing to redo.
int undo_Redo();
void undo_SetOff(bool off);
int undo_Init();
void undo_Reset();
void undo_Free();
void undo_DeleteFiles();

// ---- the table ---------------------------------------------------------

constexpr int kUndoEntries = 32;
constexpr std::int16_t kUndoNameBytes = 256;

// Operation codes of an entry.
constexpr std::int16_t UndoDestroyModule = 1;
constexpr std::int16_t UndoMoveModule = 2;
constexpr std::int16_t UndoReadNet = 3;
constexpr std::int16_t UndoConnectPort = 4;
constexpr std::int16_t UndoDisconnectPort = 5;
constexpr std::int16_t UndoCreateModule = 6;
constexpr std::int16_t UndoCChange = 7;

struct UndoEntry {
  std::int16_t op = 0;
  std::int16_t a1 = 0, a2 = 0, a3 = 0, a4 = 0;
  char* name = nullptr;  // network name saved with a snapshot, in its own block
  std::int16_t nameSize = 0;
};

struct UndoJournal {
  UndoEntry* entries = nullptr;  // kUndoEntries, in one global block
  std::int16_t next = 0;         // the entry the next record fills
  std::int16_t oldest = 0;       // undoing stops here
  bool wrapped = false;
  bool off = false;              // records are ignored
  bool undoing = false;          // records are ignored
  std::int16_t redoEnd = 0;      // undone steps run from next up to here
};
extern UndoJournal undoJournal;

// The snapshot file of entry index (0..31) in the program's private folder.
std::string undo_SnapshotPath(int index);
// The network as it was after the step of that index, saved when the step
// was undone.
std::string undo_RedoSnapshotPath(int index);

}  // namespace tes
