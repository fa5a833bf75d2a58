// The hand-over of timed MIDI messages to a real-time callback: due order,
// messages at once first, and a drop that forgets only timed messages.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/midi_timed_queue.h"

namespace {

using plat::midi_detail::TimedQueue;

std::vector<std::uint32_t> pending_Messages(const TimedQueue& q) {
  std::vector<std::uint32_t> out;
  for (std::size_t k = 0; k < q.pending_Count(); ++k) out.push_back(q.pending(k).message);
  return out;
}

TEST(TimedQueue, KeepsDueOrderWithMessagesAtOnceFirstAndTiesInHandOverOrder) {
  auto q = std::make_unique<TimedQueue>();
  q->push(1, 3, 300);
  q->push(2, 3, 100);
  q->push(3, 3, 0);
  q->push(4, 3, 100);
  q->push(5, 1, 200);
  q->take();
  EXPECT_EQ(pending_Messages(*q), (std::vector<std::uint32_t>{3, 2, 4, 5, 1}));
  q->consume(2);
  EXPECT_EQ(pending_Messages(*q), (std::vector<std::uint32_t>{4, 5, 1}));
}

TEST(TimedQueue, ADropForgetsTimedMessagesButNotThoseAtOnce) {
  auto q = std::make_unique<TimedQueue>();
  // Some already taken by the callback, some still in the ring.
  q->push(1, 3, 500);
  q->push(2, 3, 0);
  q->take();
  q->push(3, 3, 600);
  q->push(4, 3, 0);
  q->drop_Timed();
  q->push(5, 3, 700);  // after the drop: kept
  q->take();
  EXPECT_EQ(pending_Messages(*q), (std::vector<std::uint32_t>{2, 4, 5}));
}

TEST(TimedQueue, AFullRingLosesTheNewMessageAndCountsIt) {
  auto q = std::make_unique<TimedQueue>();
  for (std::size_t k = 0; k < TimedQueue::kSize; ++k) ASSERT_TRUE(q->push(static_cast<std::uint32_t>(k), 1, 0));
  EXPECT_FALSE(q->push(99999, 1, 0));
  EXPECT_EQ(q->lost(), 1u);
  q->take();
  EXPECT_EQ(q->pending_Count(), TimedQueue::kSize);
  EXPECT_EQ(q->pending(TimedQueue::kSize - 1).message, TimedQueue::kSize - 1);
  // Room again once taken; the pending list is full, so a further one is lost there.
  EXPECT_TRUE(q->push(7, 1, 0));
  q->take();
  EXPECT_EQ(q->lost(), 2u);
}

}  // namespace
