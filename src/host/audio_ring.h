// A lock-free ring of stereo 16-bit frames between exactly one producer
// thread (the machine, inside pc::poll) and one consumer thread (the SDL
// audio callback). The producer owns `head_`, the consumer `tail_`; each
// publishes its index with release after touching the slots, and reads the
// other's with acquire before touching them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace audio_out {

class FrameRing {
 public:
  static constexpr size_t kCapacity = 1 << 15;  // frames

  // Producer: frames waiting for the consumer.
  uint64_t level() const {
    return head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire);
  }

  // Consumer: frames it can take.
  uint64_t available() const {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed);
  }

  // Producer: appends up to `count` interleaved frames; returns how many fit.
  size_t push(const int16_t* frames, size_t count) {
    uint64_t head = head_.load(std::memory_order_relaxed);
    uint64_t room = kCapacity - (head - tail_.load(std::memory_order_acquire));
    count = static_cast<size_t>(std::min<uint64_t>(count, room));
    for (size_t i = 0; i < count; ++i) {
      int16_t* slot = ring_[(head + i) % kCapacity];
      slot[0] = frames[2 * i];
      slot[1] = frames[2 * i + 1];
    }
    head_.store(head + count, std::memory_order_release);
    return count;
  }

  // Consumer: takes up to `want` frames into `out`; returns how many there were.
  size_t pop(int16_t* out, size_t want) {
    uint64_t tail = tail_.load(std::memory_order_relaxed);
    uint64_t avail = head_.load(std::memory_order_acquire) - tail;
    size_t n = static_cast<size_t>(std::min<uint64_t>(avail, want));
    for (size_t i = 0; i < n; ++i) {
      const int16_t* slot = ring_[(tail + i) % kCapacity];
      out[2 * i] = slot[0];
      out[2 * i + 1] = slot[1];
    }
    tail_.store(tail + n, std::memory_order_release);
    return n;
  }

 private:
  int16_t ring_[kCapacity][2] = {};
  std::atomic<uint64_t> head_{0}, tail_{0};
};

// Hands `count` frames on as runs `run(first, n)` of frames first .. first+n-1,
// less `k` frames (k > 0: dropped) or plus -k (k < 0: doubled), the dropped or
// doubled frames spread evenly over the block; the first and the last frame
// always go. |k| must be less than count.
template <class Run>
void spread_adjust(size_t count, int64_t k, Run run) {
  const size_t parts = static_cast<size_t>(k < 0 ? -k : k);
  size_t from = 0;
  for (size_t part = 1; part <= parts; ++part) {
    const size_t at = count * part / (parts + 1);  // the frame dropped or doubled
    if (k > 0) {
      run(from, at - from);
      from = at + 1;
    } else {
      run(from, at + 1 - from);
      from = at;  // goes again with the next run
    }
  }
  run(from, count - from);
}

}  // namespace audio_out
