// Reaches up, as the system's start-up is built: the program-wide blocks
// include the engine's bulk sizes (engine/bulk_store.h), the event list
// (midi/event_list.h) and the undo journal (persist/undo_journal.h).
#include "core/memory_blocks.h"

#include <type_traits>

#include "base/messages.h"
#include "core/module_store.h"
#include "engine/bulk_store.h"
#include "midi/event_list.h"
#include "persist/undo_journal.h"
#include "platform/memory.h"

namespace tes {

// The store lives in raw zero-filled memory, so records must be plain data.
static_assert(std::is_trivially_copyable_v<ModuleRecord>);
static_assert(std::is_trivially_default_constructible_v<ModuleRecord>);

namespace {

constexpr int kMaxSmallBlock = 32767;
constexpr std::uint32_t kBulkSizeBytes = kBulks * sizeof(std::int16_t);

void* lock_New(plat::Handle block) {
  if (block == 0) return nullptr;
  void* address = plat::mem_Lock(block);
  if (address == nullptr) plat::mem_Free(block);
  return address;
}

}  // namespace

void* alloc_Block(int bytes) {
  // A 16-bit count above 32767 reads as negative: such a size never exists.
  if (bytes < 0 || bytes > kMaxSmallBlock) return nullptr;
  return lock_New(plat::mem_Alloc(static_cast<std::size_t>(bytes)));
}

void* alloc_LargeBlock(std::uint32_t bytes) { return lock_New(plat::mem_Alloc(bytes)); }

void* realloc_Block(void* block, int bytes) {
  if (block == nullptr || bytes < 0 || bytes > kMaxSmallBlock) return nullptr;
  const plat::Handle handle = plat::mem_HandleOf(block);
  if (handle == 0) return nullptr;
  plat::mem_Unlock(handle);
  const plat::Handle resized = plat::mem_ReAlloc(handle, static_cast<std::size_t>(bytes));
  if (resized == 0) {
    plat::mem_Lock(handle);  // the old block stays as it was, locked again
    return nullptr;
  }
  return plat::mem_Lock(resized);
}

void free_Block(void* block) {
  if (block == nullptr) return;
  const plat::Handle handle = plat::mem_HandleOf(block);
  if (handle == 0) {
    showError("bad freehandle");
    return;
  }
  if (plat::mem_Unlock(handle)) {
    showError("bad unlock!");
    return;
  }
  plat::mem_Free(handle);
}

int init_GlobalBlocks() {
  // Every allocation is tried before any result is looked at.
  eventList = static_cast<MidiEvent*>(alloc_LargeBlock(kEventBlockBytes));
  scratchEvents = static_cast<MidiEvent*>(alloc_LargeBlock(kEventBlockBytes));
  bulkSize = static_cast<std::int16_t*>(alloc_LargeBlock(kBulkSizeBytes));
  note_BulkEdit();
  moduleStore = static_cast<ModuleRecord*>(alloc_LargeBlock(kSlots * sizeof(ModuleRecord)));
  if (eventList == nullptr || scratchEvents == nullptr) return 1;
  if (bulkSize == nullptr) return 2;
  if (moduleStore == nullptr) return 3;
  for (int slot = 0; slot < kSlots; ++slot) moduleStore[slot].t = -1;
  note_WiringChanged();
  if (undo_Init() != 0) return 4;
  return 0;
}

namespace {

template <typename T>
void free_AndClear(T*& block) {
  if (block == nullptr) return;
  free_Block(block);
  block = nullptr;
}

}  // namespace

int free_GlobalBlocks() {
  free_AndClear(eventList);
  free_AndClear(scratchEvents);
  free_AndClear(bulkSize);
  note_BulkEdit();
  free_AndClear(moduleStore);
  note_WiringChanged();
  undo_Free();
  return 0;
}

}  // namespace tes
