#include "engine/bulk_store.h"

#include <algorithm>
#include <cstring>

#include "core/memory_blocks.h"
#include "platform/memory.h"
#include "shell/messages.h"

namespace tes {

std::array<std::uint8_t*, kBulks> bulkData{};
std::int16_t* bulkSize = nullptr;
std::uint32_t bulkStamp = 0;

namespace {

// What NewBulk made each bulk's block for. A record only counts while the
// bulk still holds that very block with that byte size: blocks that module
// creation or the network reader put in place are measured whole.
struct MadeBlock {
  const std::uint8_t* block = nullptr;
  std::size_t bytes = 0;
  int count = 0;
};
std::array<MadeBlock, kBulks> made{};

bool valid_Bulk(int bulk) { return bulk >= 0 && bulk < kBulks; }

std::size_t block_Bytes(const void* block) {
  const plat::Handle handle = plat::mem_HandleOf(block);
  return handle == 0 ? 0 : plat::mem_Size(handle);
}

void set_Size(int bulk, int size) {
  if (bulkSize != nullptr) bulkSize[bulk] = static_cast<std::int16_t>(size);
}

}  // namespace

int NewBulk(int bulk, int count) {
  if (!valid_Bulk(bulk)) {
    showError("bad NewBulk alloc");
    return 1;
  }
  if (count < 0) count = 0;
  ++bulkStamp;
  if (bulkData[bulk] != nullptr) {
    free_Block(bulkData[bulk]);
    bulkData[bulk] = nullptr;
  }
  made[bulk] = {};
  set_Size(bulk, 0);
  // The allocator takes a signed 16-bit count, so count + 8 above 32767
  // fails: a bulk holds at most 32759 elements. Larger counts fail the same
  // way instead of wrapping round to a small block.
  const int bytes = count + kBulkSlackBytes;
  auto* block = bytes > 32767 ? nullptr : static_cast<std::uint8_t*>(alloc_Block(bytes));
  if (block == nullptr) {
    showError("bad NewBulk alloc");
    return 1;
  }
  std::memset(block, 0, static_cast<std::size_t>(count));
  bulkData[bulk] = block;
  made[bulk] = {block, static_cast<std::size_t>(bytes), count};
  return 0;
}

int bulk_Capacity(int bulk) {
  if (!valid_Bulk(bulk) || bulkData[bulk] == nullptr) return 0;
  const std::size_t bytes = block_Bytes(bulkData[bulk]);
  const MadeBlock& m = made[bulk];
  if (m.block == bulkData[bulk] && m.bytes == bytes) return m.count;
  return static_cast<int>(std::min<std::size_t>(bytes, kMaxBulkElements));
}

int bulk_Size(int bulk) {
  if (!valid_Bulk(bulk) || bulkSize == nullptr) return 0;
  return bulkSize[bulk];
}

}  // namespace tes
