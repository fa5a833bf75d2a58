// The bulk store: 1024 byte arrays, one owned by each output port.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/memory.h"

namespace tes {

constexpr int kBulks = 1024;
constexpr int kMaxBulkElements = 32759;
constexpr int kCreationBulkBytes = 260;
constexpr int kBulkSlackBytes = 8;  // NewBulk's blocks carry this much beyond their count
constexpr std::int16_t kInvalidBulkSize = 32767;

// Block of each bulk; null = the bulk number is free.
extern std::array<std::uint8_t*, kBulks> bulkData;
// Element count of each bulk: 1024 int16 in a global block made by
// init_GlobalBlocks; null before start-up.
extern std::int16_t* bulkSize;
// Changes whenever NewBulk replaces a block, so that cached views of a
// block can tell they are stale.
extern std::uint32_t bulkStamp;
// Changes whenever a bulk's block or its record in madeBlocks changes other
// than by a reuse of the block NewBulk made, and whenever a size is set
// from outside a fire (the network reader, module creation, a hand edit).
// Everything else a fire writes keeps each size within its block's count
// and leaves the blocks in place, so what the short gathering checked of a
// module's bulks holds while this and the heap's generation stay the same.
// Whoever sets bulkData or bulkSize directly calls note_BulkEdit after.
extern std::uint32_t bulkEdits;
inline void note_BulkEdit() {
  if (++bulkEdits == 0) bulkEdits = 1;  // 0 stays "never checked"
}
// The state the checks are valid for; never 0.
inline std::uint64_t bulk_Epoch() { return std::uint64_t{bulkEdits} << 32 | plat::mem_Generation(); }

// Gives the bulk a block for count elements that read as zero (count + 8
// bytes at least) and sets its size to 0. The block an earlier NewBulk made
// is kept when it is large enough, so blocks only grow while their module
// lives. Non-zero after "bad NewBulk alloc" (the bulk then has no block).
int NewBulk(int bulk, int count);
// NewBulk for a producer that writes every element below each size it
// records: a reused block is not zero-filled again (nothing reads past a
// bulk's size).
int ReserveBulk(int bulk, int count);
// What NewBulk made each bulk's block for. A record only counts while the
// bulk still holds that very block: blocks that module creation or the
// network reader put in place are measured whole. Once any block has been
// freed or resized an address may name another block, so the record's
// size is checked against the heap again before it is trusted.
struct MadeBlock {
  const std::uint8_t* block = nullptr;
  std::size_t bytes = 0;  // the block's whole size; it only grows while reused
  int count = 0;          // elements asked for: writes and reads stop here
  std::uint32_t generation = 0;
};
extern std::array<MadeBlock, kBulks> madeBlocks;

// The block NewBulk made takes `count` elements and the slack after them.
inline bool has_Room(const MadeBlock& m, int count) {
  return m.bytes >= static_cast<std::size_t>(count) + kBulkSlackBytes;
}
// Elements the bulk's block can hold (0 when it has none): the count it was
// made for by NewBulk, otherwise the whole block (the 260-byte blocks of
// module creation, blocks resized by the network reader).
int measure_Capacity(int bulk);
// The common case of NewBulk and ReserveBulk, taken on every fire for
// each output: the bulk still holds the block NewBulk made for it and that
// block is large enough. False when the full path must run.
inline bool reuse_OwnBlock(int bulk, int count, bool zeroFill) {
  if (bulk < 0 || bulk >= kBulks || count < 0 || count > kMaxBulkElements) return false;
  MadeBlock& m = madeBlocks[bulk];
  std::uint8_t* const block = bulkData[bulk];
  if (m.block == nullptr || m.block != block || m.generation != plat::mem_Generation() || !has_Room(m, count)) {
    return false;
  }
  ++bulkStamp;
  if (bulkSize != nullptr) bulkSize[bulk] = 0;
  if (zeroFill) std::memset(block, 0, static_cast<std::size_t>(count));
  m.count = count;
  return true;
}
inline int bulk_Capacity(int bulk) {
  if (bulk >= 0 && bulk < kBulks) {
    const MadeBlock& m = madeBlocks[bulk];
    if (m.block != nullptr && m.block == bulkData[bulk] && m.generation == plat::mem_Generation()) return m.count;
  }
  return measure_Capacity(bulk);
}
// The recorded size of a bulk, 0 for a bad bulk number or before start-up.
int bulk_Size(int bulk);

}  // namespace tes
