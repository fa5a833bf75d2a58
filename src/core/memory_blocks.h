// Global memory blocks: every larger piece of program data lives in a
// zero-filled block of the platform's global heap, found again from its
// address when it is resized or freed.
#pragma once

#include <cstdint>
#include <memory>

namespace tes {

// A zero-filled, locked block of `bytes` bytes, or null. The count is a
// signed 16-bit size: anything outside 0..32767 cannot be had.
void* alloc_Block(int bytes);
// The same for sizes beyond 32767 bytes (the 64 KB blocks, the undo table).
void* alloc_LargeBlock(std::uint32_t bytes);
// Resizes the block that starts at `block` to `bytes` (0..32767); the new
// bytes read as zero and the block may move. Null on failure: the old block
// is then kept as it was and stays valid.
void* realloc_Block(void* block, int bytes);
// Frees a block. A pointer that belongs to no block shows "bad freehandle",
// a block that stays locked shows "bad unlock!"; neither frees anything. A
// null pointer is ignored.
void free_Block(void* block);

// Start-up: the event list and scratch buffer, the bulk size array, the
// module store (all records free) and the undo journal. 0 on success;
// 1 event blocks, 2 bulk sizes, 3 module store, 4 undo journal missing.
int init_GlobalBlocks();
// Shutdown, after every module is gone: frees the long-lived blocks and the
// undo journal. Returns 0.
int free_GlobalBlocks();

// Owns one block for a scope.
struct BlockFree {
  void operator()(void* block) const { free_Block(block); }
};
template <typename T>
using BlockPtr = std::unique_ptr<T, BlockFree>;

}  // namespace tes
