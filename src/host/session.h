// Recorded sessions. Every keyboard byte the hosts hand to the machine goes
// through send_keys, so a recording sees exactly what the game saw, stamped
// with the retrace it came in; the values the machine's clock gave (they seed
// the levels) are kept too. The recording is a script (host/script.h) that
// the headless host or the window plays back frame for frame the same:
// both hosts hand keys to the machine only at the start of a retrace, and
// the machine's time moves only while the program waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/script.h"

namespace pc {

// Sends a script's events as their retraces come: keys to the keyboard
// controller (through the session recorder), clock values to crt_clock.
class ScriptPlayer {
 public:
  ScriptPlayer() = default;
  explicit ScriptPlayer(Script script) : script_(std::move(script)) {}
  // Sends every event due at or before `retrace`; true when one of them is
  // the end of the run.
  bool send_due(uint64_t retrace);
  // Every event has been sent.
  bool done() const { return next_ >= script_.events.size(); }
  // Events sent so far.
  size_t position() const { return next_; }

 private:
  Script script_;
  size_t next_ = 0;
};

}  // namespace pc

namespace pc::session {

// Starts writing the session to `path`: a header naming the game's options
// and the sound card settings of this run. False with `error` set when the
// file cannot be created or written. Every line reaches the system as it is
// written; a write that fails later ends the recording and the run
// (run_stop::output_failed).
bool start_recording(const std::string& path, const std::vector<std::string>& game_options,
                     std::string& error);
bool recording();
// Sends keyboard bytes to the machine now (recorded at the current retrace).
void send_keys(const uint8_t* bytes, size_t count);
// Ends the recording: `end` at the current retrace when the host ended the
// run (the program would otherwise have gone on), then closes the file.
void stop_recording(bool host_ended_run);

}  // namespace pc::session
