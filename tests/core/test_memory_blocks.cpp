// Global memory blocks and the long-lived blocks of start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/memory_blocks.h"
#include "core/module_store.h"
#include "core_fixture.h"
#include "engine/bulk_store.h"
#include "midi/event_list.h"
#include "platform/dialogs.h"
#include "platform/memory.h"

namespace {

// The range is half open, from included and to excluded, so an empty range counts as zero. The
// 0-byte block relies on that.
bool all_Zero(const void* block, std::size_t from, std::size_t to) {
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  return std::all_of(bytes + from, bytes + to, [](std::uint8_t b) { return b == 0; });
}

class MemoryBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::clear_ShownDialogs();
    // The count is taken before each test, so blocks that exist already don't matter; TearDown
    // checks that the test gave back as many as it took.
    blocksBefore = plat::mem_BlockCount();
  }
  void TearDown() override {
    EXPECT_EQ(plat::mem_BlockCount(), blocksBefore) << "blocks leaked";
    plat::clear_ShownDialogs();
  }
  std::size_t blocksBefore = 0;
};

TEST_F(MemoryBlocks, SmallBlocksAreSigned16BitSizes) {
  struct Case {
    int bytes;
    bool ok;
  };
  // The size has to be checked before it is narrowed to 16 bits: 65536 + 100 would otherwise
  // become 100 and quietly give a block far too small. Zero is a valid size and yields a real
  // block that must be freed.
  const Case cases[] = {{0, true}, {1, true}, {260, true}, {32767, true}, {32768, false}, {-1, false}, {65536 + 100, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    void* block = tes::alloc_Block(c.bytes);
    EXPECT_EQ(block != nullptr, c.ok);
    if (block == nullptr) continue;
    EXPECT_TRUE(all_Zero(block, 0, static_cast<std::size_t>(c.bytes)));
    tes::free_Block(block);
  }
  EXPECT_TRUE(plat::shown_Dialogs().empty());
}

TEST_F(MemoryBlocks, LargeBlocksAreZeroFilled) {
  // 65536 bytes is beyond the 32767 limit of alloc_Block, hence the separate call. Both kinds are
  // released with free_Block.
  void* block = tes::alloc_LargeBlock(65536);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(all_Zero(block, 0, 65536));
  tes::free_Block(block);
}

TEST_F(MemoryBlocks, GrowingKeepsDataAndZeroFillsTheRest) {
  auto* block = static_cast<std::uint8_t*>(tes::alloc_Block(100));
  ASSERT_NE(block, nullptr);
  // A pattern other than zero lets the checks tell kept bytes from newly filled ones.
  std::memset(block, 0xAB, 100);
  // After a successful resize the returned pointer is the one to use, since the block may have
  // moved. A null return means the old pointer is still valid.
  auto* grown = static_cast<std::uint8_t*>(tes::realloc_Block(block, 5000));
  ASSERT_NE(grown, nullptr);
  EXPECT_TRUE(std::all_of(grown, grown + 100, [](std::uint8_t b) { return b == 0xAB; }));
  EXPECT_TRUE(all_Zero(grown, 100, 5000));

  // Impossible sizes fail and leave the block as it was.
  EXPECT_EQ(tes::realloc_Block(grown, 32768), nullptr);
  EXPECT_EQ(tes::realloc_Block(grown, -5), nullptr);
  EXPECT_EQ(grown[99], 0xAB);

  auto* shrunk = static_cast<std::uint8_t*>(tes::realloc_Block(grown, 10));
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(shrunk[9], 0xAB);
  tes::free_Block(shrunk);  // locked exactly once after every resize
  EXPECT_TRUE(plat::shown_Dialogs().empty());
}

TEST_F(MemoryBlocks, FailedResizeKeepsTheOldBlock) {
  auto* block = static_cast<std::uint8_t*>(tes::alloc_Block(64));
  ASSERT_NE(block, nullptr);
  block[5] = 42;
  plat::mem_FailNext(1);
  EXPECT_EQ(tes::realloc_Block(block, 128), nullptr);
  EXPECT_EQ(block[5], 42);
  // The lock count must be back at exactly 1 after the failure; with 2, the free below would
  // answer "bad unlock!" and keep the block.
  EXPECT_EQ(plat::mem_LockCount(plat::mem_HandleOf(block)), 1);
  tes::free_Block(block);  // still freeable, no message
  EXPECT_TRUE(plat::shown_Dialogs().empty());
}

TEST_F(MemoryBlocks, BadFreesAreReportedAndFreeNothing) {
  auto* block = static_cast<std::uint8_t*>(tes::alloc_Block(32));
  ASSERT_NE(block, nullptr);
  // A pointer into the middle of a block is reported and the block stays, so the proper free
  // afterwards still works.
  tes::free_Block(block + 4);  // not the start of a block
  EXPECT_EQ(coretest::last_Box(), "bad freehandle");
  EXPECT_NE(plat::mem_HandleOf(block), 0);

  tes::free_Block(block);
  EXPECT_EQ(plat::mem_HandleOf(block), 0);
  // The earlier message is cleared so that the count of 1 proves that the second free reported by
  // itself.
  plat::clear_ShownDialogs();
  tes::free_Block(block);  // twice
  ASSERT_EQ(plat::shown_Dialogs().size(), 1u);
  EXPECT_EQ(plat::shown_Dialogs()[0].text, "bad freehandle");
  EXPECT_EQ(plat::shown_Dialogs()[0].caption, "Tessarand Error");

  tes::free_Block(nullptr);  // nothing to free, nothing to say
  EXPECT_EQ(plat::shown_Dialogs().size(), 1u);
}

TEST_F(MemoryBlocks, BlockLockedTwiceIsNotFreed) {
  void* block = tes::alloc_Block(16);
  const plat::Handle handle = plat::mem_HandleOf(block);
  plat::mem_Lock(handle);
  // The refused free still takes one lock away, going from 2 to 1. That is why simply repeating
  // the call succeeds.
  tes::free_Block(block);
  EXPECT_EQ(coretest::last_Box(), "bad unlock!");
  EXPECT_EQ(plat::mem_HandleOf(block), handle);
  tes::free_Block(block);  // one lock left now: freed
  EXPECT_EQ(plat::mem_HandleOf(block), 0);
}

TEST_F(MemoryBlocks, GlobalBlocks) {
  ASSERT_EQ(tes::init_GlobalBlocks(), 0);
  ASSERT_NE(tes::eventList, nullptr);
  ASSERT_NE(tes::scratchEvents, nullptr);
  ASSERT_NE(tes::bulkSize, nullptr);
  ASSERT_NE(tes::moduleStore, nullptr);
  EXPECT_EQ(plat::mem_Size(plat::mem_HandleOf(tes::eventList)), 65536u);
  EXPECT_EQ(plat::mem_Size(plat::mem_HandleOf(tes::scratchEvents)), 65536u);
  EXPECT_GE(plat::mem_Size(plat::mem_HandleOf(tes::bulkSize)), 2048u);
  EXPECT_TRUE(all_Zero(tes::bulkSize, 0, 2048));
  // Type -1 marks a free slot. Zero-filled memory would not do, because 0 is a valid type, so
  // start-up has to set it for each slot.
  for (int slot = 0; slot < tes::kSlots; ++slot) ASSERT_EQ(tes::module(slot).t, -1) << slot;
  EXPECT_EQ(tes::find_FreeSlot(), 0);
  EXPECT_EQ(tes::free_GlobalBlocks(), 0);
  EXPECT_EQ(tes::eventList, nullptr);
  EXPECT_EQ(tes::scratchEvents, nullptr);
  EXPECT_EQ(tes::bulkSize, nullptr);
  EXPECT_EQ(tes::moduleStore, nullptr);
  // With the store gone, the search must report no free slot instead of reading through the null
  // pointer.
  EXPECT_EQ(tes::find_FreeSlot(), -1);
  EXPECT_TRUE(plat::shown_Dialogs().empty());
}

TEST_F(MemoryBlocks, StartUpWithoutMemory) {
  // One failed allocation makes start-up return 1 but doesn't stop the others. The caller still
  // has to call free_GlobalBlocks, which copes with the null event list and releases the rest.
  plat::mem_FailNext(1);  // the event list
  EXPECT_EQ(tes::init_GlobalBlocks(), 1);
  EXPECT_EQ(tes::eventList, nullptr);
  EXPECT_NE(tes::moduleStore, nullptr);  // every allocation was still tried
  EXPECT_EQ(tes::free_GlobalBlocks(), 0);
}

}  // namespace
