// Global memory: zero-filled blocks known by handle and by address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace plat {

// A zero-filled block; 0 when it cannot be had.
Handle mem_Alloc(std::size_t bytes);
// The address of the block, counting one lock more; nullptr for a bad handle.
void* mem_Lock(Handle block);
// Counts one lock less; returns true while the block stays locked.
bool mem_Unlock(Handle block);
// Resizes; new bytes read as zero. The address may change. Returns the
// handle, or 0 on failure (the old block is then kept as it was).
Handle mem_ReAlloc(Handle block, std::size_t bytes);
// Frees a block; false for a bad handle.
bool mem_Free(Handle block);
// The handle of the block that starts at this address; 0 when none does.
Handle mem_HandleOf(const void* address);
std::size_t mem_Size(Handle block);
int mem_LockCount(Handle block);
// Blocks in use (tests check for leaks with it).
std::size_t mem_BlockCount();
// Changes whenever a block is freed or resized, so that a cached address
// can tell whether it may now name another block.
extern std::uint32_t memGeneration;
inline std::uint32_t mem_Generation() { return memGeneration; }
// Makes the next n allocations or resizes fail (tests of out-of-memory paths).
void mem_FailNext(int n);

}  // namespace plat
