// Chooses and starts the host (SDL window or headless), takes the host's own
// long options out of the argument list, then runs the game's main program
// with what is left.
//
// How a run ends: the game's main returns, or the game calls exit(), or the
// host ends the run from inside a wait by throwing pc::HostExit (window
// closed, --frames reached, script out of input while the program waits for
// a key or for --idle-end, a signal, an output that could not be written).
// host_main catches HostExit, finishes the host's output (the last PNG, the
// WAV file, the recording, the window) and returns the exit code; on exit()
// the same finishing runs as an atexit procedure registered before the game
// starts, so it comes after the game's own atexit procedures. Those may still
// wait for the retrace or the sound card: the host keeps time moving for them
// and never throws again. An output that failed makes the exit status 1; a
// run ended by a signal ends, once finished, by that signal.
#pragma once

#include <cstdint>
#include <string>

struct HostOptions {
  bool headless = false;
  std::string script_path;   // --script FILE (headless)
  uint64_t frames = 0;       // --frames N: end after N retraces; 0: no limit
  std::string png_dir;       // --png DIR: write shown frames as PNG (headless)
  uint64_t png_every = 1;    // --png-every K: every K-th retrace only
  long seed = 0;             // --seed N: offset of the machine's clock()
  int scale = 0;             // --scale N: window size 320N x 240N; 0: fit the desktop
  bool fullscreen = false;   // --fullscreen
  std::string filter;        // --filter NAME: how the window's picture is stretched; empty: sharp
  std::string wav_path;      // --wav FILE: the sound output written to a WAV file
  std::string data_dir;      // --data DIR: the folder the game's files are in
  std::string save_dir;      // --save DIR: the folder for the high scores and screenshots
  uint64_t wav_max_mib = 1024;  // --wav-max MIB: the WAV file's sound stops at this size
  uint64_t png_max = 100000;    // --png-max N: PNG files written at most
  uint64_t idle_end = 60;       // --idle-end S: headless, script spent: end after S s without input; 0: never
  std::string record_path;   // --record FILE: write the session as a script
  std::string replay_path;   // --replay FILE: play a recorded session back
  uint64_t display_millihertz = 0;  // --display-hz R: headless, a simulated display of R Hz; 0: none
  std::string present_log;   // --present-log FILE: headless, what each of its refreshes shows
  std::string presentation;  // --presentation MODE: auto, vsync or immediate; empty: the settings'
  std::string config_path;   // --config FILE: the settings file to read instead of the player's
  bool no_config = false;    // --no-config: read no settings file
  bool help = false;         // --help, -h
  bool version = false;      // --version
};

// Takes the host's options out of argv (argc shrinks; the program name and
// every other argument stay in order). Returns false with `error` set for an
// unknown "--" option or a bad value.
bool parse_host_options(int& argc, char** argv, HostOptions& options, std::string& error);

// Usage text of the host's options.
const char* host_usage();

int host_main(int argc, char** argv);
