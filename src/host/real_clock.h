// The window host's rule for keeping the machine's clock with the real one,
// as a function of the two clocks alone, so that it can be tried against a
// clock made up by a test.
//
// The machine runs up to a batch ahead of the real clock: everything due
// that soon is done in one go, then the host sleeps until the next thing is
// due (one wake-up every few milliseconds instead of one for every event of
// the machine: the sound's steps, the retrace, the timer). Behind the real
// clock it catches up one event at a time, so that the program still sees
// every change of a status bit it spins on, such as the short vertical
// retrace. After a stall (the window dragged or hidden, the process stopped)
// it follows at most kMaxLag behind: the rest of the lost time is let go
// instead of being raced through.
//
// Paced by the display (paced_step), the host wakes once a refresh: at each
// it shows a frame, then lets the machine run up to a little past the next
// refresh, so that the frame that refresh needs is made in time, and sleeps
// until then. The sound's steps and the retraces between two refreshes are
// done in that one go, a few dozen wake-ups a second instead of hundreds.
#pragma once

#include <cstdint>

#include "pc/host.h"

namespace pc {

constexpr Time kSleepSlice = 4000000;  // 4 ms: the longest single sleep
constexpr Time kBatch = 4000000;       // 4 ms: how far the machine runs ahead
constexpr Time kMaxLag = 100000000;    // 100 ms: how far it follows behind

// What to do when the machine, at `machine`, waits for its next event at
// `next_event` (kNever: none) and the real clock, in machine time, reads
// `real`.
struct PaceStep {
  bool run = false;  // true: step the machine to `target`; false: sleep
  Time target = 0;   // run: how far the machine may go now
  Time sleep = 0;    // sleep: for how long
  Time let_go = 0;   // real time dropped after a stall (the clock slips by it)
};
PaceStep pace_step(Time machine, Time next_event, Time real);

constexpr Time kPacedSleepMax = 20000000;  // 20 ms: window events are served at least this often

// The same, paced by the display: the machine may run up to `limit` (a
// little past the next refresh; never less than kBatch ahead of `real`),
// and otherwise sleeps until `wake` (the next refresh), at most
// kPacedSleepMax.
PaceStep paced_step(Time machine, Time next_event, Time real, Time limit, Time wake);

// How late the window's sound leaves the ring for the audio device, against
// the real clock (the clock the player's keys come on): the host's own part
// of the delay from a key to its sound. At a hand-over the newest frame,
// `held_back` frames behind the machine's now, goes in behind the others
// queued: it leaves when the device has taken `queued` frames (itself the
// last of them), that long after now, while its place on the real clock is
// `ahead` after now (the machine runs ahead of the real clock, or behind it
// after a stall). Every frame of a hand-over is as late as its newest. The
// mean is over the frames, the worst over the hand-overs.
class SoundDelay {
 public:
  void hand_over(uint64_t frames, uint64_t queued, int rate, uint64_t held_back, int64_t ahead);
  double mean_ms() const { return frames_ ? sum_ / static_cast<double>(frames_) / 1e6 : 0; }
  double worst_ms() const { return frames_ ? static_cast<double>(worst_) / 1e6 : 0; }

 private:
  uint64_t frames_ = 0;
  double sum_ = 0;  // ns x frames
  int64_t worst_ = INT64_MIN;
};

}  // namespace pc
