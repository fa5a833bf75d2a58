// Global memory: zero-filled heap blocks known by a 16-bit handle and by
// their address.
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/memory.h"
#include "platform/qt_bridge.h"

namespace plat {
namespace detail {

namespace {

// Larger requests fail: no block of the program comes near this.
constexpr std::size_t kMaxBlock = std::size_t{1} << 30;

struct Block {
  void* ptr = nullptr;
  std::size_t size = 0;
  int locks = 0;
};

struct MemoryState {
  HandleTable<Block> blocks;
  std::unordered_map<const void*, Handle> byAddress;
  int failNext = 0;
};

// Lives until the process ends: the system takes the memory back at once,
// where a walk over the table at exit would cost a shutdown its time.
MemoryState& ms() {
  static MemoryState& s = *new MemoryState;
  return s;
}

bool should_Fail(std::size_t bytes) {
  if (ms().failNext > 0) {
    --ms().failNext;
    return true;
  }
  return bytes > kMaxBlock;
}

}  // namespace
}  // namespace detail

using namespace detail;

std::uint32_t memGeneration = 0;

Handle mem_Alloc(std::size_t bytes) {
  if (should_Fail(bytes)) return 0;
  void* p = std::calloc(bytes ? bytes : 1, 1);
  if (!p) return 0;
  auto b = std::make_unique<Block>();
  b->ptr = p;
  b->size = bytes;
  const Handle h = ms().blocks.add(std::move(b));
  if (!h) {
    std::free(p);
    return 0;
  }
  ms().byAddress[p] = h;
  return h;
}

void* mem_Lock(Handle block) {
  Block* b = ms().blocks.get(block);
  if (!b) return nullptr;
  ++b->locks;
  return b->ptr;
}

bool mem_Unlock(Handle block) {
  Block* b = ms().blocks.get(block);
  if (!b) return false;
  if (b->locks > 0) --b->locks;
  return b->locks > 0;
}

Handle mem_ReAlloc(Handle block, std::size_t bytes) {
  Block* b = ms().blocks.get(block);
  if (!b || should_Fail(bytes)) return 0;
  ++memGeneration;
  void* p = std::realloc(b->ptr, bytes ? bytes : 1);
  if (!p) return 0;
  if (bytes > b->size) std::memset(static_cast<char*>(p) + b->size, 0, bytes - b->size);
  ms().byAddress.erase(b->ptr);
  b->ptr = p;
  b->size = bytes;
  ms().byAddress[p] = block;
  return block;
}

bool mem_Free(Handle block) {
  std::unique_ptr<Block> b = ms().blocks.take(block);
  if (!b) return false;
  ++memGeneration;
  ms().byAddress.erase(b->ptr);
  std::free(b->ptr);
  return true;
}

Handle mem_HandleOf(const void* address) {
  if (!address) return 0;
  auto it = ms().byAddress.find(address);
  return it == ms().byAddress.end() ? 0 : it->second;
}

std::size_t mem_Size(Handle block) {
  Block* b = ms().blocks.get(block);
  return b ? b->size : 0;
}

int mem_LockCount(Handle block) {
  Block* b = ms().blocks.get(block);
  return b ? b->locks : 0;
}

std::size_t mem_BlockCount() { return ms().blocks.count(); }

void mem_FailNext(int n) { ms().failNext = n > 0 ? n : 0; }

}  // namespace plat
