// What the software PC asks of the computer it runs on: the one interface
// between the machine (src/pc) and its hosts (src/host). The machine calls
// its host only through what is declared here; a host implements it and
// installs itself with set_host, set_frame_sink and set_sound_output.
//
// - Time: the host says what "now" is in machine time and is told when the
//   program waits (Host).
// - Pictures: the VGA hands every frame it scanned out to the frame sink at
//   the start of the vertical retrace (FrameSink).
// - Notices: what the person at the machine should hear of that the
//   program's own screen does not say (notice).
// - Sound: each sound device writes its samples into a SoundLine; the line
//   hands them to a stream of the host's output stage (SoundOutput), which
//   places them in time, mixes the devices and plays or stores the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pc {

// ---------------------------------------------------------------- time
using Time = uint64_t;  // nanoseconds of machine time
constexpr Time kNever = UINT64_MAX;
constexpr Time kSecond = 1000000000ull;

// What the machine runs on: the SDL host (real clock) or the headless host
// (virtual clock).
class Host {
 public:
  virtual ~Host() = default;
  // The host's "now" in machine time.
  virtual Time now() = 0;
  // The program is waiting (spinning on a status port, a counter, a key).
  // The headless host moves its clock on to `next_event` (kNever: nothing
  // will ever happen); the real-time host sleeps a small slice, no further
  // than `next_event`, and serves its window.
  virtual void idle(Time next_event) = 0;
  // The program waits for a typed key and none is waiting (getch, kbhit). A
  // host that knows no key will ever come may end the run here.
  virtual void waiting_for_key() {}
};

// Thrown by a host, from idle() or waiting_for_key() only (never from inside
// poll, so no device or handler is left half done), to end the run: the
// window was closed, the headless run reached its last frame or ran out of
// input. host_main catches it, finishes its output and returns exit_code;
// atexit procedures run after that as at any normal exit, and a host never
// throws again once the run has ended.
struct HostExit {
  int exit_code;
};

// A host whose clock its owner moves by hand and that skips ahead to the
// next event when the program waits: for tools and tests that run the
// machine in virtual time without the headless host's script and output.
class VirtualClock : public Host {
 public:
  Time t = 0;
  Time now() override { return t; }
  void idle(Time next) override {
    if (next != kNever && next > t) t = next;
  }
};

void set_host(Host* host);  // nullptr: a host whose time never moves
Host* host();

// ---------------------------------------------------------------- pictures
// What the adapter shows: `pixels` is video memory (320x200 bytes in mode
// 0x13), `dac` the 256 entries of 6-bit red, green, blue, `mode` the BIOS mode
// number (3: text mode, shown black), `retrace` the number of the retrace that
// starts now (1 for the first after power-on), `time` when it starts.
struct Frame {
  const uint8_t* pixels;
  const uint8_t* dac;
  int mode;
  uint64_t retrace;
  Time time;
};

// Where frames go. show_frame runs inside pc::poll(): it must not wait, raise
// nor throw; it may queue keyboard bytes.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void show_frame(const Frame& frame) = 0;
};
void set_frame_sink(FrameSink* sink);  // nullptr: frames go nowhere

// ---------------------------------------------------------------- sound
// One device's stream of samples in the host's output stage. `t` is the
// machine time of the first frame, `rate` the frames per second. Consecutive
// writes continue one another when each starts where the last ended (within a
// frame) at the same rate; otherwise the stream starts anew at `t`.
class SoundStream {
 public:
  virtual ~SoundStream() = default;
  virtual void write_mono_u8(Time t, double rate, const uint8_t* samples, size_t count) = 0;
  virtual void write_mono_s16(Time t, double rate, const int16_t* samples, size_t count) = 0;
  virtual void write_stereo_s16(Time t, double rate, const int16_t* frames, size_t count) = 0;
};

// The host's output stage: a stream for each device that writes to it.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  virtual std::unique_ptr<SoundStream> new_stream() = 0;
};
// The output the sound devices write to from now on (nullptr: sound goes
// nowhere). Every call starts every device's stream anew.
void set_sound_output(SoundOutput* output);

// A sound device's end of the line to the host: what the device writes goes
// to its own stream of the output that is set, a stream it opens at its first
// write after each change of the output. Nothing is kept while none is set.
class SoundLine {
 public:
  void write_mono_u8(Time t, double rate, const uint8_t* samples, size_t count) {
    if (SoundStream* s = stream()) s->write_mono_u8(t, rate, samples, count);
  }
  void write_mono_s16(Time t, double rate, const int16_t* samples, size_t count) {
    if (SoundStream* s = stream()) s->write_mono_s16(t, rate, samples, count);
  }
  void write_stereo_s16(Time t, double rate, const int16_t* frames, size_t count) {
    if (SoundStream* s = stream()) s->write_stereo_s16(t, rate, frames, count);
  }

 private:
  SoundStream* stream();

  std::unique_ptr<SoundStream> stream_;
  uint64_t output_serial_ = 0;  // the output stream_ belongs to
};

// ---------------------------------------------------------------- notices
// Something the person at the machine should know that the program's own
// screen does not say (a sound setting the machine refused, no sound device):
// one line on standard error at once, "morvek: TEXT"; the window host shows
// the latest in its title as well.
void notice(const std::string& text);
// Every notice so far, oldest first.
const std::vector<std::string>& notices();

}  // namespace pc
