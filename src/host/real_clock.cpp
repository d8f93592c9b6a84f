/*
 * Computes one pacing decision from the times passed in; pace_step and paced_step keep no state,
 * and SoundDelay only accumulates how late the sound is handed over.
 */
#include "host/real_clock.h"

#include <algorithm>

#include "pc/muldiv.h"

namespace pc {

PaceStep pace_step(Time machine, Time next_event, Time real) {
  PaceStep step;
  if (next_event <= machine) {  // already there: nothing to wait for
    step.run = true;
    step.target = machine;
    return step;
  }
  // With no event, or one more than kBatch past real, it sleeps at most kSleepSlice and checks
  // again.
  if (next_event == kNever || next_event > real + kBatch) {
    step.sleep = next_event == kNever ? kSleepSlice : std::min(next_event - real, kSleepSlice);
    return step;
  }
  step.run = true;
  step.target = next_event;
  // For example, with real 300 ms past the event, let_go is 200 ms, leaving the machine 100 ms
  // behind.
  if (real > next_event + kMaxLag) step.let_go = real - next_event - kMaxLag;
  return step;
}

PaceStep paced_step(Time machine, Time next_event, Time real, Time limit, Time wake) {
  // Raising limit keeps the machine at least a batch ahead even when the refresh is nearer.
  limit = std::max(limit, real + kBatch);
  PaceStep step;
  if (next_event > machine && next_event > limit) {
    step.sleep = wake > real ? std::min(wake - real, kPacedSleepMax) : 0;
    return step;
  }
  // Due within the limit: the same steps as pace_step's.
  step.run = true;
  step.target = std::max(machine, next_event);
  if (next_event > machine && real > next_event + kMaxLag) step.let_go = real - next_event - kMaxLag;
  return step;
}

void SoundDelay::hand_over(uint64_t frames, uint64_t queued, int rate, uint64_t held_back, int64_t ahead) {
  if (frames == 0 || rate <= 0) return;
  // For example, 4410 frames at 44100 Hz leave 100 ms from now; late is that time less `ahead`.
  const int64_t leaves = static_cast<int64_t>(pc::mul_div(queued + held_back, kSecond, static_cast<uint64_t>(rate)));
  const int64_t late = leaves - ahead;
  frames_ += frames;
  sum_ += static_cast<double>(late) * static_cast<double>(frames);
  worst_ = std::max(worst_, late);
}

}  // namespace pc
