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
#pragma once

#include <cstdint>
#include <string>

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
  };
  HeadlessHost(Settings settings, Script script);

  // Becomes the machine's host and frame sink; sends the script's keys of
  // retrace 0.
  void begin();
  // The run is over: no more PNGs, no more throwing. The host stays in place
  // (and must stay alive) for the atexit procedures.
  void finish();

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

  void send_due(uint64_t retrace, Time at);
  bool out_of_input() const;
  void end_if_idle_too_long();
  void write_png(const Frame& frame);
  [[noreturn]] void end_run();
};

}  // namespace pc
