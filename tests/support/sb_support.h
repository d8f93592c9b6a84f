// Helpers of the Sound Blaster tests: a virtual clock and a sink that keeps
// what the machine's sound output hands over.
#pragma once

#include <vector>

#include "host/audio_out.h"
#include "pc/pc.h"

namespace sbtest {

// A test's clock starts at `start`: call restart() after pc::reset(), which
// puts the machine's clock back to 0.
class VirtualHost : public pc::VirtualClock {
 public:
  VirtualHost() { start = t = pc::now(); }
  pc::Time start = 0;
  void restart() { start = t = pc::now(); }
  // Moves the machine on to `start` + `when`, delivering everything due on the way.
  void run_to(pc::Time when) {
    t = start + when;
    pc::poll();
  }
  // Moves the machine on by `dt` from its now.
  void run_for(pc::Time dt) {
    t = pc::now() + dt;
    pc::poll();
  }
};

class CaptureSink : public audio_out::Sink {
 public:
  explicit CaptureSink(int rate) : rate_(rate) {}
  int rate() const override { return rate_; }
  void put(const int16_t* f, size_t n) override { frames.insert(frames.end(), f, f + 2 * n); }
  std::vector<int16_t> frames;  // interleaved left, right

 private:
  int rate_;
};

}  // namespace sbtest
