// Ending a run from outside the game's own flow: an output that can no
// longer be written, or a signal (Ctrl+C, SIGTERM, SIGHUP). Either only
// raises a flag here; the host looks at it whenever the program waits and
// then ends the run as it ends any other (pc::HostExit from its wait), so
// host_main finishes every output: the WAV file gets its sizes, the
// recording its last lines and `end`.
//
// After a signal the outputs are finished and the signal is raised again with
// its default action, so that whoever started the program sees how it ended.
// A second signal before that ends the program at once.
#pragma once

#include <string>

namespace run_stop {

// Something the run writes failed: `text` names the file and what went wrong.
// Says so at once (pc::notice) and asks the host to end the run with exit
// status 1. Only the first failure is told as the cause.
void output_failed(const std::string& text);
// Some output failed during this run: the exit status must be 1.
bool failed();

// The host should end the run at its next wait.
bool requested();
// The exit status for the run ended on request.
int exit_code();

// From now on SIGINT, SIGTERM and SIGHUP ask for the end of the run, and
// SIGXFSZ is ignored (a write past the file size limit fails instead).
void catch_signals();
// The signal that asked for the end (0: none).
int caught_signal();
// Raises the caught signal again with its default action (the program ends
// here); nothing when none was caught.
void reraise_caught_signal();

// Back to no request and no failure (tests).
void reset();

}  // namespace run_stop
