#include "engine/bulk_store.h"

#include <algorithm>
#include <cstring>

#include "base/messages.h"
#include "core/memory_blocks.h"
#include "platform/memory.h"

namespace tes {

std::array<std::uint8_t*, kBulks> bulkData{};
std::int16_t* bulkSize = nullptr;
std::uint32_t bulkStamp = 0;
std::uint32_t bulkEdits = 1;
std::array<MadeBlock, kBulks> madeBlocks{};

namespace {

std::array<MadeBlock, kBulks>& made = madeBlocks;

bool valid_Bulk(int bulk) { return bulk >= 0 && bulk < kBulks; }

std::size_t block_Bytes(const void* block) {
  const plat::Handle handle = plat::mem_HandleOf(block);
  return handle == 0 ? 0 : plat::mem_Size(handle);
}

void set_Size(int bulk, int size) {
  if (bulkSize != nullptr) bulkSize[bulk] = static_cast<std::int16_t>(size);
}

// True when the bulk still holds the block NewBulk made for it.
bool is_Made(int bulk) {
  MadeBlock& m = made[bulk];
  if (bulkData[bulk] == nullptr || m.block != bulkData[bulk]) return false;
  const std::uint32_t now = plat::mem_Generation();
  if (m.generation == now) return true;
  if (block_Bytes(m.block) != m.bytes) return false;
  m.generation = now;
  return true;
}

void drop_Block(int bulk) {
  note_BulkEdit();
  if (bulkData[bulk] != nullptr) {
    free_Block(bulkData[bulk]);
    bulkData[bulk] = nullptr;
  }
  made[bulk] = {};
}

}  // namespace

namespace {

int make_Bulk(int bulk, int count, bool zeroFill) {
  if (reuse_OwnBlock(bulk, count, zeroFill)) return 0;
  note_BulkEdit();  // the record or the block may change below
  if (!valid_Bulk(bulk)) {
    showError("bad NewBulk alloc");
    return 1;
  }
  if (count < 0) count = 0;
  ++bulkStamp;
  set_Size(bulk, 0);
  // The allocator takes a signed 16-bit count, so count + 8 above 32767
  // fails: a bulk holds at most 32759 elements. Larger counts fail the same
  // way instead of wrapping round to a small block.
  const int bytes = count + kBulkSlackBytes;
  if (bytes > 32767) {
    drop_Block(bulk);
    showError("bad NewBulk alloc");
    return 1;
  }
  // A block NewBulk made earlier is used again when it is large enough:
  // only the elements asked for need to read as zero, nothing reads
  // beyond them.
  if (is_Made(bulk) && made[bulk].bytes >= static_cast<std::size_t>(bytes)) {
    if (zeroFill) std::memset(bulkData[bulk], 0, static_cast<std::size_t>(count));
    made[bulk].count = count;
    return 0;
  }
  drop_Block(bulk);
  auto* block = static_cast<std::uint8_t*>(alloc_Block(bytes));  // zero-filled
  if (block == nullptr) {
    showError("bad NewBulk alloc");
    return 1;
  }
  bulkData[bulk] = block;
  made[bulk] = {block, static_cast<std::size_t>(bytes), count, plat::mem_Generation()};
  return 0;
}

}  // namespace

int NewBulk(int bulk, int count) { return make_Bulk(bulk, count, true); }

int ReserveBulk(int bulk, int count) { return make_Bulk(bulk, count, false); }

int measure_Capacity(int bulk) {
  if (!valid_Bulk(bulk) || bulkData[bulk] == nullptr) return 0;
  if (is_Made(bulk)) return made[bulk].count;
  return static_cast<int>(std::min<std::size_t>(block_Bytes(bulkData[bulk]), kMaxBulkElements));
}

int bulk_Size(int bulk) {
  if (!valid_Bulk(bulk) || bulkSize == nullptr) return 0;
  return bulkSize[bulk];
}

}  // namespace tes
