// Private to the MIDI device files: timed messages on their way from the
// senders (the playback thread, the main thread) to a real-time callback
// (JACK's process callback, the synthesizer's audio callback).
//
// Senders lock among themselves; the callback never waits. A drop bumps the
// generation: timed messages of older generations are forgotten, messages
// sent at once are always kept.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace plat::midi_detail {

struct TimedBytes {
  std::int64_t due = 0;  // on the callback's own clock; 0: at once
  std::uint32_t message = 0;
  std::uint32_t generation = 0;
  std::uint8_t length = 0;
};

class TimedQueue {
 public:
  static constexpr std::size_t kSize = 8192;  // a power of two

  // Senders' side. False when the ring is full (the message is lost).
  bool push(std::uint32_t message, int length, std::int64_t due) {
    std::lock_guard lock(sendMutex_);
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) >= kSize) {
      lost_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    ring_[head % kSize] = {due, message, generation_.load(std::memory_order_relaxed),
                           static_cast<std::uint8_t>(length)};
    head_.store(head + 1, std::memory_order_release);
    return true;
  }
  void drop_Timed() {
    std::lock_guard lock(sendMutex_);
    generation_.fetch_add(1, std::memory_order_acq_rel);
  }
  std::uint64_t lost() const { return lost_.load(std::memory_order_relaxed); }

  // The callback's side: moves what the senders handed over into the pending
  // list, in due order (messages at once first).
  void take() {
    const std::uint32_t generation = generation_.load(std::memory_order_acquire);
    if (generation != seen_) forget_Older(generation);
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    for (; tail != head; ++tail) {
      const TimedBytes e = ring_[tail % kSize];
      // A message sent after a drop also drops what came before it, even if
      // the drop was not seen at the start of this cycle.
      if (newer(e.generation, seen_)) forget_Older(e.generation);
      if (e.due != 0 && newer(seen_, e.generation)) continue;
      add_Pending(e);
    }
    tail_.store(tail, std::memory_order_release);
  }
  std::size_t pending_Count() const { return pendingCount_; }
  const TimedBytes& pending(std::size_t k) const { return pending_[k]; }
  // Removes the first n pending messages (those played).
  void consume(std::size_t n) {
    if (n == 0) return;
    std::memmove(pending_.data(), pending_.data() + n, (pendingCount_ - n) * sizeof(TimedBytes));
    pendingCount_ -= n;
  }

 private:
  static bool newer(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

  void forget_Older(std::uint32_t generation) {
    std::size_t kept = 0;
    for (std::size_t k = 0; k < pendingCount_; ++k) {
      const TimedBytes& e = pending_[k];
      if (e.due != 0 && newer(generation, e.generation)) continue;
      pending_[kept++] = e;
    }
    pendingCount_ = kept;
    seen_ = generation;
  }

  void add_Pending(const TimedBytes& e) {
    if (pendingCount_ == pending_.size()) {
      lost_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    // Mostly in due order already: walk back from the end.
    std::size_t at = pendingCount_;
    while (at > 0 && pending_[at - 1].due > e.due) {
      pending_[at] = pending_[at - 1];
      --at;
    }
    pending_[at] = e;
    ++pendingCount_;
  }

  std::mutex sendMutex_;
  std::atomic<std::uint32_t> generation_{0};
  std::array<TimedBytes, kSize> ring_{};
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
  std::array<TimedBytes, kSize> pending_{};
  std::size_t pendingCount_ = 0;
  std::uint32_t seen_ = 0;
  std::atomic<std::uint64_t> lost_{0};
};

}  // namespace plat::midi_detail
