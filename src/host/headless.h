// The headless host: a machine with a virtual clock and no window. Time moves
// only when the program waits (pc::idle), straight to the next event of the
// machine, so a run takes no longer than its computing and is the same every
// time. Keys come from a script (host_script.h) sent at given retraces;
// shown frames can be written as PNG files.
//
// The run ends (pc::HostExit thrown from a wait) after --frames retraces, at
// the script's "end", when the script has no more input and the program
// waits for a typed key, when the script has had no more input for a stretch
// of machine time (a screen that polls the keys instead of waiting for one
// would otherwise run for ever), or when run_stop asks (a signal, an output
// that failed). After the end the host keeps the clock moving for atexit
// procedures, and answers any further wait for a typed key with an Enter
// press so that no such wait lasts for ever.
//
// With a simulated display (--display-hz) the host also runs the window's
// present picker (present_picker.h) against a display of that rate, refresh 0
// at time 0, and writes one line per refresh to the present log: the
// refresh's time (ns of machine time) and the retrace shown. Presented
// immediately instead (--presentation immediate), a frame replaces the
// shown one whenever it comes, in the middle of the display's scan-out: the
// line then also says "torn" and the retrace at the bottom of the picture.
// It comes when the window's machine reaches its retrace, which runs up to
// a batch (real_clock.h, 4 ms) ahead of the real clock from wake-ups whose
// phase wanders: simulated as a lead spread evenly over the batch by a fixed
// sequence.
// The log ends with the run's figures (PacingTally) as # comments. Nothing
// of the run itself changes: the machine never learns of the display.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/present_picker.h"
#include "host/session.h"
#include "pc/display.h"
#include "pc/pc.h"

namespace pc {

class HeadlessHost : public Host, public FrameSink {
 public:
  struct Settings {
    uint64_t frames = 0;     // end after this many retraces; 0: no limit
    std::string png_dir;     // write frames here as frame_NNNNNN.png; empty: none
    uint64_t png_every = 1;  // only retraces that are multiples of this
    bool end_when_out_of_input = true;  // false: a wait for a key never ends the run
    // End the run once the script is spent and this much machine time has
    // passed since its last input (from power-on without a script); 0: never.
    Time idle_end = 60 * kSecond;
    uint64_t png_max = 100000;  // PNG files written at most; then no more
    uint64_t display_millihertz = 0;  // a simulated display's rate; 0: none
    std::string present_log;          // its log; empty: only the figures, on standard error
    Presentation presentation = Presentation::kAuto;
  };
  HeadlessHost(Settings settings, Script script);

  // Becomes the machine's host and frame sink; sends the script's keys of
  // retrace 0.
  void begin();
  // The run is over: no more PNGs, no more throwing, the present log
  // finished. The host stays in place (and must stay alive) for the atexit
  // procedures.
  void finish();
  // Opens the present log (false with `error` set when it cannot be made).
  bool open_present_log(std::string& error);

  Time now() override { return clock_; }
  void idle(Time next_event) override;
  void waiting_for_key() override;
  void show_frame(const Frame& frame) override;

  bool ended() const { return ended_; }
  // Frames written, and the first PNG that could not be written (empty: none);
  // that one ends the run with exit status 1.
  uint64_t pngs_written() const { return pngs_written_; }
  const std::string& png_error() const { return png_error_; }

 private:
  Settings settings_;
  ScriptPlayer script_;
  Time clock_ = 0;
  bool end_requested_ = false;
  int exit_code_ = 0;
  bool ended_ = false;
  uint64_t pngs_written_ = 0;
  std::string png_error_;
  Time last_input_ = 0;  // when the script last sent something
  // The simulated display.
  RefreshClock display_{1, 0};
  uint64_t next_refresh_ = 0;
  PresentPicker picker_;
  PresentPicker::Made last_made_;  // its time: when it reached the screen
  Time retrace_times_[PresentPicker::kSlots] = {};  // of the frames the picker keeps
  PacingTally tally_;
  uint64_t torn_ = 0;
  std::FILE* present_log_ = nullptr;

  void send_due(uint64_t retrace, Time at);
  bool out_of_input() const;
  void end_if_idle_too_long();
  void write_png(const Frame& frame);
  // The refreshes that ended before `frame`, then the frame made.
  void simulate_display(const Frame& frame);
  void log_refresh(uint64_t i);
  void finish_present_log();
  [[noreturn]] void end_run();
};

}  // namespace pc
