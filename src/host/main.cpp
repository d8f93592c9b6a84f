/*
 * Starts a run: takes the host's options out of the command line and leaves the game's, checks the
 * options against each other, loads the player's settings and any script, and chooses the folders.
 * It then makes one host, headless or windowed, and calls game_main. The steps run in a fixed
 * order. Paths are made absolute before set_up_folders changes the directory. Output files are
 * checked against the inputs before anything is opened, and against the game's files once the
 * folders are known. State lives in file globals so that finish_host, called after game_main or
 * from the atexit handler, closes the outputs only once.
 */
#include "host/main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/hiscore.h"
#include "game/main.h"
#include "host/audio_out.h"
#include "host/folders.h"
#include "host/headless.h"
#include "host/present_picker.h"
#include "host/run_script.h"
#include "host/run_stop.h"
#include "host/screenshot.h"
#include "host/sdl.h"
#include "host/session.h"
#include "host/settings.h"
#include "host/version.h"
#include "pc/crt.h"
#include "pc/disk.h"
#include "pc/host.h"
#include "pc/machine.h"

namespace {

HostOptions g_options;
pc::Script g_script;           // --script or --replay
std::vector<std::string> g_game_args;  // the game's command line (argv[1..])
// Pointers into g_game_args' strings, ending with nullptr, handed to the game as argv. g_game_args
// must not change after this is built, or the pointers would dangle.
std::vector<char*> g_game_argv;
pc::PlayerSettings g_player;   // the settings file's, or the defaults
// Set when the host threw HostExit; passed to stop_recording.
bool g_host_ended_run = false;

// The host of this run. Allocated once and never freed: atexit procedures of
// the game may still wait on it after main has returned.
pc::HeadlessHost* g_headless = nullptr;
// At most one of the two hosts is made per run.
pc::SdlHost* g_sdl = nullptr;
// Makes finish_host's work happen once, whichever of host_main or the atexit handler calls it
// first.
bool g_finished = false;

constexpr const char* kUsage =
    "usage: morvek [host options] [game options]\n"
    "\n"
    "Host options:\n"
    "  --headless        run without a window, on a virtual clock\n"
    "  --script FILE     headless: keys to press, from a script file\n"
    "  --frames N        end the run after N retraces (about 70 a second)\n"
    "  --png DIR         headless: write the shown frames to DIR as PNG\n"
    "  --png-every K     with --png: only every K-th retrace\n"
    "  --seed N          start the machine's clock() at N ms (other random levels)\n"
    "  --scale N         window of 320N x 240N pixels\n"
    "  --fullscreen      start in full screen (Alt+Enter or F11 switch)\n"
    "  --filter NAME     how the picture is stretched: sharp (default), nearest, smooth\n"
    "  --wav FILE        write the sound output to a WAV file\n"
    "  --wav-max MIB     with --wav: stop the sound there at MIB MiB (default 1024, at most 4096)\n"
    "  --png-max N       with --png: write at most N frames (default 100000)\n"
    "  --idle-end S      headless: once the script is spent, end the run after S s\n"
    "                    of game time without input (default 60; 0: never)\n"
    "  --presentation MODE  how the window shows frames: auto (default), vsync\n"
    "                    (in step with the display) or immediate (as they come)\n"
    "  --display-hz R    headless: show the frames on a simulated display of R Hz\n"
    "                    (30 to 1000, e.g. 60 or 70.086) and sum up its pacing\n"
    "  --present-log FILE  with --display-hz: one line per refresh (its time in ns\n"
    "                    and the retrace shown), the figures at the end\n"
    "  --data DIR        the folder with the game's files (default: the install's,\n"
    "                    else the current folder); the high scores go there too\n"
    "  --save DIR        the folder for the high scores and screenshots (default:\n"
    "                    the --data folder, else $XDG_DATA_HOME/morvek or\n"
    "                    ~/.local/share/morvek for an installed morvek)\n"
    "  --record FILE     write what the player does to FILE, as a script\n"
    "  --replay FILE     play a recorded session back (window or headless)\n"
    "  --config FILE     read the settings from FILE instead of the player's file\n"
    "                    ($XDG_CONFIG_HOME/morvek/morvek.ini; headless runs read none)\n"
    "  --no-config       read no settings file (every setting at its default)\n"
    "  -h, --help        this text\n"
    "  --version         the program's version\n"
    "\n"
    "Game options:\n"
    "  /aaargh           extra gore: red blood and flying chunks\n"
    "  /nosound          no music or sound effects\n"
    "  /8b               8-bit Sound Blaster output\n"
    "  /timer            pace the frames by the timer instead of the display\n"
    "  /d N              a horde of N morveks without the title's slider, and\n"
    "                    no high score table\n"
    "\n"
    "The sound card comes from BLASTER (a Sound Blaster, e.g. \"A220 I5 D1 H5 T6\")\n"
    "or ULTRASND (an UltraSound, e.g. \"240,1,1,5,5\"); without either, a Sound\n"
    "Blaster 16. `man 6 morvek` tells more.\n";

// A leading '-' is refused because strtoull would accept it and wrap it round. A range error
// (errno) and trailing characters are refused too, e.g. "12x" stops at 'x'. "0" passes only with
// allow_zero.
bool parse_count(const char* text, uint64_t& value, bool allow_zero) {
  if (!text || !*text || *text == '-') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || *end || (!allow_zero && v == 0)) return false;
  value = v;
  return true;
}

// A refresh rate in Hz with at most three decimals ("60", "59.94",
// "70.086"), from 30 to 1000, as millihertz.
bool parse_millihertz(const std::string& text, uint64_t& millihertz) {
  // Traced: "70.086" gives whole "70" and part "086", so 70000 + 0*100 + 8*10 + 6*1 = 70086.
  // "59.9" gives 59900. "60." and ".5" are refused. At most four whole digits keep stoull and the
  // sum small.
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string part = dot == std::string::npos ? "" : text.substr(dot + 1);
  auto digits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
  if (whole.empty() || whole.size() > 4 || !digits(whole) || part.size() > 3 || !digits(part) ||
      (dot != std::string::npos && part.empty()))
    return false;
  uint64_t v = std::stoull(whole) * 1000;
  for (size_t i = 0, scale = 100; i < part.size(); ++i, scale /= 10) v += static_cast<uint64_t>(part[i] - '0') * scale;
  if (v < 30000 || v > 1000000) return false;
  millihertz = v;
  return true;
}

// Ends the host's work: the last output, then the window. Runs once, either
// after the game has returned or been ended by the host, or at exit().
void finish_host() {
  if (g_finished) return;
  g_finished = true;
  // Headless and window finish first so their last output is out before the recording and the WAV
  // file are closed.
  if (g_headless) g_headless->finish();
  if (g_sdl) g_sdl->finish();
  pc::session::stop_recording(g_host_ended_run);
  if (!g_options.wav_path.empty()) {
    audio_out::close();  // finishes the WAV file
    // Underruns are only reported when a WAV file was written.
    if (uint64_t late = audio_out::stats().underruns)
      std::fprintf(stderr, "morvek: %llu sound frames came too late\n", static_cast<unsigned long long>(late));
  }
  if (std::getenv("MORVEK_AUDIO_STATS")) {
    // For measurements (bench/run): what the sound output did in this run.
    const audio_out::Stats s = audio_out::stats();
    std::fprintf(stderr, "morvek: audio: %d Hz, lead %llu frames, mean ahead %.0f frames, %llu frames, %llu underruns, "
                 "%llu adjusted",
                 s.rate, static_cast<unsigned long long>(s.lead), s.mean_ahead, static_cast<unsigned long long>(s.frames),
                 static_cast<unsigned long long>(s.underruns), static_cast<unsigned long long>(s.adjusted));
    // The window: how late its sound left for the device against the real clock.
    if (g_sdl) {
      std::fprintf(stderr, ", late mean %.1f ms worst %.1f ms", g_sdl->sound_delay().mean_ms(),
                   g_sdl->sound_delay().worst_ms());
      if (g_sdl->keys_timed()) {
        std::fprintf(stderr, ", keys in mean %.1f ms worst %.1f ms (%llu)", g_sdl->key_delay_mean_ms(),
                     g_sdl->key_delay_worst_ms(), static_cast<unsigned long long>(g_sdl->keys_timed()));
      }
    }
    std::fprintf(stderr, "\n");
  }
  std::fflush(stdout);
}

// Registered with atexit, so it also runs when the game calls exit(). If host_main has already
// called finish_host, that call returns at once and only the window close and the signal remain.
void close_window_at_exit() {
  finish_host();
  if (g_sdl) g_sdl->close();
  run_stop::reraise_caught_signal();
  if (run_stop::failed()) {
    // The game ended with exit(): its status said all was well, but an
    // output is incomplete.
    std::fflush(nullptr);
    // _exit skips the remaining atexit handlers and stdio's own flushing, hence the fflush just
    // before it.
    _exit(1);
  }
}

// Reads the script of --script or --replay into g_script.
int load_script(std::string& error) {
  // --replay is taken when both are set, though host_main has already refused that. An unreadable
  // script gives 2, like a usage error.
  const bool replay = !g_options.replay_path.empty();
  const std::string& path = replay ? g_options.replay_path : g_options.script_path;
  if (path.empty()) return 0;
  return pc::load_run_script(path, replay, g_script, error) ? 0 : 2;
}

// The same file, or a file and one that does not exist yet by the same name.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  // When both files exist, the device and inode decide, so a hard link or a symlink to the same
  // file counts as the same file.
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code ea, eb;
  // Otherwise the normalised absolute paths are compared; an error on either side makes them
  // different. E.g. "out.wav" and "./out.wav", neither yet made, match.
  return std::filesystem::weakly_canonical(a, ea) == std::filesystem::weakly_canonical(b, eb) && !ea && !eb;
}

// The file options this run writes to, by name.
std::vector<std::pair<const char*, const std::string*>> outputs() {
  // Pointers into g_options, so each call sees the options' current values.
  return {{"--record", &g_options.record_path},
          {"--wav", &g_options.wav_path},
          {"--present-log", &g_options.present_log}};
}

// "--OPTION PATH" of the output that names `file` (the same file by any
// name, or the same name of a file not made yet); empty when none does.
std::string output_onto(const std::string& file) {
  for (const auto& [name, out] : outputs())
    if (!out->empty() && !file.empty() && same_file(*out, file)) return std::string(name) + " " + *out;
  return "";
}

// A file this run writes must be none that it reads nor another it writes:
// opening it for writing would empty it first.
bool outputs_apart(std::string& error) {
  const std::pair<const char*, const std::string*> inputs[] = {{"--script", &g_options.script_path},
                                                               {"--replay", &g_options.replay_path}};
  for (const auto& [in_name, in] : inputs) {
    if (const std::string out = output_onto(*in); !out.empty()) {
      error = out + " is the file this run reads (" + in_name + " " + *in +
              "): writing it would destroy it; choose another name";
      return false;
    }
  }
  const auto out = outputs();
  for (size_t a = 0; a < out.size(); ++a) {
    // Each pair is compared once, with a before b; an output not given is skipped.
    for (size_t b = a + 1; b < out.size(); ++b) {
      if (out[a].second->empty() || out[b].second->empty() || !same_file(*out[a].second, *out[b].second)) continue;
      error = std::string(out[a].first) + " and " + out[b].first + " name the same file (" + *out[b].second +
              "); choose two";
      return false;
    }
  }
  return true;
}

// Nor may it be one of the game's files or the player's high score table,
// which the run reads too (once the folders are known).
bool outputs_clear_of_game_files(std::string& error) {
  std::vector<std::string> read;
  // Uses the folders that set_up_folders gave disk::set_folders, so it must come after that.
  for (const std::string& name : pc::content_files()) read.push_back(pc::disk::content_path(name.c_str()));
  read.push_back(pc::disk::user_path("morvek.hgh"));
  for (const std::string& file : read) {
    if (const std::string out = output_onto(file); !out.empty()) {
      error = out + " is a file the game reads (" + file + "): writing it would destroy it; choose another name";
      return false;
    }
  }
  return true;
}

// A recorded session brings its sound card settings and, unless the command
// line gives game options of its own, the game's options.
void apply_session_settings(int& argc, char**& argv) {
  g_game_args = pc::run_game_args(g_script, std::vector<std::string>(argv + 1, argv + argc),
                                  !g_options.replay_path.empty(), g_player.options);
  // argv[0] stays the program's own.
  g_game_argv.assign(1, argv[0]);
  for (std::string& a : g_game_args) g_game_argv.push_back(a.data());
  g_game_argv.push_back(nullptr);
  // argc leaves out the closing nullptr.
  argc = static_cast<int>(g_game_argv.size()) - 1;
  argv = g_game_argv.data();
}

// File names given relative to where the program was started stay so after
// --data changes the directory.
void make_paths_absolute() {
  // Must run before set_up_folders' chdir. E.g. "out.wav" becomes "<start folder>/out.wav", and
  // lexically_normal drops "./" and resolves "..". On an error the path is kept as given.
  for (std::string* p : {&g_options.script_path, &g_options.png_dir, &g_options.wav_path,
                         &g_options.record_path, &g_options.replay_path, &g_options.data_dir,
                         &g_options.save_dir, &g_options.config_path, &g_options.present_log}) {
    if (p->empty()) continue;
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(*p, ec);
    if (!ec) *p = abs.lexically_normal().string();
  }
}

// The running program's own path, for finding an install's content.
std::string program_path() {
  std::error_code ec;
  // Empty when the link cannot be read.
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Chooses the content and save folders, checks that the content folder holds
// the game's files, makes the player's folder if it is missing, and runs the
// program in the save folder (the machine's disk sees both).
int set_up_folders(std::string& error) {
  pc::Folders folders;
  const pc::FolderChoice choice{g_options.data_dir, g_options.save_dir, program_path(), env_or_empty("XDG_DATA_HOME"),
                                env_or_empty("HOME")};
  if (!pc::choose_folders(choice, folders, error)) return 1;
  std::error_code ec;
  std::string content = std::filesystem::absolute(folders.content, ec).lexically_normal().string();
  // Drops a trailing slash but keeps the root "/".
  if (content.size() > 1 && content.back() == '/') content.pop_back();
  if (std::vector<std::string> missing = pc::missing_content(content); !missing.empty()) {
    // E.g. three files missing: the first is named, then "and 2 more".
    error = "the game's files are not in " + content + " (" + missing.front() +
            (missing.size() > 1 ? " and " + std::to_string(missing.size() - 1) + " more" : std::string()) +
            " missing); give their folder with --data DIR (in the source tree: --data build/data)";
    return 1;
  }
  // Only a per-user save folder is made here; any other must already exist, or the chdir below
  // fails.
  if (folders.per_user) {
    std::filesystem::create_directories(folders.save, ec);
    if (ec) {
      error = "cannot make the folder for the high scores " + folders.save + ": " + ec.message() +
              "; give another with --save DIR";
      return 1;
    }
  }
  if (chdir(folders.save.c_str()) != 0) {
    // The message names --data when the save folder came from the data folder, with no --save and
    // no per-user folder.
    error = (g_options.save_dir.empty() && !folders.per_user ? "--data " : "--save ") + folders.save + ": " +
            std::strerror(errno);
    return 1;
  }
  // After the chdir, the current path is the save folder as resolved; if that fails, the folder as
  // chosen is used.
  const std::string save = std::filesystem::current_path(ec).string();
  pc::disk::set_folders(content, ec ? folders.save : save);
  return 0;
}

// The player's settings: a window reads the player's file (written with the
// defaults on the first run), a headless run (tests, scripts) only the file
// --config names, so that nothing of the player's changes it; --no-config
// reads none. A --config file that cannot be read is refused.
int load_player_settings(std::string& error) {
  if (g_options.no_config) return 0;
  // A --config file that fails to load is fatal (2). The player's own file below only prints a
  // notice and leaves the defaults.
  if (!g_options.config_path.empty()) {
    if (!pc::load_settings(g_options.config_path, false, g_player, error)) {
      error = "--config " + g_options.config_path + ": " + error;
      return 2;
    }
    return 0;
  }
  // A headless run without --config reads no file.
  if (g_options.headless) return 0;
  const std::string path = pc::settings_path(env_or_empty("XDG_CONFIG_HOME"), env_or_empty("HOME"));
  if (!path.empty() && !pc::load_settings(path, true, g_player, error))
    pc::notice("the settings file " + path + ": " + error + "; playing with the defaults");
  return 0;
}

int start_headless(std::string& error) {
  if (!g_options.png_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(g_options.png_dir, ec);
    if (ec) {
      error = "--png " + g_options.png_dir + ": " + ec.message();
      return 1;
    }
  }
  pc::HeadlessHost::Settings s;
  s.frames = g_options.frames;
  s.png_dir = g_options.png_dir;
  s.png_every = g_options.png_every;
  s.png_max = g_options.png_max;
  s.idle_end = g_options.idle_end * pc::kSecond;
  s.display_millihertz = g_options.display_millihertz;
  s.present_log = g_options.present_log;
  // The settings file's mode unless the command line names one. The name was checked while
  // parsing, so presentation_named's result is not needed.
  s.presentation = g_player.presentation;
  if (!g_options.presentation.empty()) pc::presentation_named(g_options.presentation, s.presentation);
  // Owns the script from here on. The host is never deleted; see g_headless.
  g_headless = new pc::HeadlessHost(s, std::move(g_script));
  if (!g_headless->open_present_log(error)) {
    error = "--present-log " + error;
    return 1;
  }
  return 0;
}

int start_sdl(std::string& error) {
  pc::SdlHost::Settings s;
  pc::apply_to_window(g_player, s);
  // A scale of 0 means --scale was not given, since parse_count refuses 0 for it.
  if (g_options.scale) s.scale = g_options.scale;  // the command line wins for this run
  if (g_options.fullscreen) s.fullscreen = true;
  if (!g_options.filter.empty()) pc::picture_filter_named(g_options.filter, s.filter);
  if (!g_options.presentation.empty()) pc::presentation_named(g_options.presentation, s.presentation);
  s.frames = g_options.frames;
  s.measure_keys = std::getenv("MORVEK_AUDIO_STATS") != nullptr;
  // Sound goes to a device only when it is not being written to a WAV file.
  s.audio_device = g_options.wav_path.empty();
  g_sdl = new pc::SdlHost(s, std::move(g_script));
  if (!g_sdl->open(error)) {
    error = "no display available (" + error +
            "); run with --headless, or under a virtual display: xvfb-run morvek";
    return 1;
  }
  return 0;
}

// 0 when what went to standard output reached it, else 1 with a message (a
// full disk, a closed pipe).
int stdout_written() {
  // ferror catches a write that failed earlier, before this flush; the message uses whatever errno
  // that left.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "morvek: cannot write to standard output: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

const char* host_usage() { return kUsage; }

// Compacts argv in place: each argument that does not begin with "--" (other than "-h") moves down
// to argv[out], so the game sees its own options in order. E.g. "morvek --frames 100 /nosound"
// becomes {"morvek", "/nosound", nullptr} with argc 2. A value is taken as "--name=value" or as
// the next argument, even one that begins with "--".
bool parse_host_options(int& argc, char** argv, HostOptions& o, std::string& error) {
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "-h") == 0) {
      o.help = true;
      continue;
    }
    if (std::strncmp(a, "--", 2) != 0) {
      argv[out++] = argv[i];
      continue;
    }
    std::string name = a;
    std::string value;
    bool inline_value = false;
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      inline_value = true;
    }
    // A flag refuses "--name=value".
    auto flag = [&](bool& target) {
      if (inline_value) {
        error = name + " takes no value";
        return false;
      }
      target = true;
      return true;
    };
    // Without '=', takes the next argument and advances i past it; at the end of argv it is an
    // error.
    auto take = [&](std::string& target) {
      if (!inline_value) {
        if (i + 1 >= argc) {
          error = name + " needs a value";
          return false;
        }
        value = argv[++i];
      }
      target = value;
      return true;
    };
    std::string v;
    uint64_t n = 0;
    bool ok = true;
    if (name == "--headless") {
      ok = flag(o.headless);
    } else if (name == "--fullscreen") {
      ok = flag(o.fullscreen);
    } else if (name == "--help") {
      ok = flag(o.help);
    } else if (name == "--version") {
      ok = flag(o.version);
    } else if (name == "--no-config") {
      ok = flag(o.no_config);
    } else if (name == "--config") {
      ok = take(o.config_path);
      if (ok && o.config_path.empty()) {
        error = "--config needs a file name";
        ok = false;
      }
    } else if (name == "--script") {
      ok = take(o.script_path);
    } else if (name == "--png") {
      ok = take(o.png_dir);
    } else if (name == "--wav") {
      ok = take(o.wav_path);
    } else if (name == "--filter") {
      pc::PictureFilter filter;
      // Only checked here; start_sdl converts the stored name again.
      ok = take(o.filter);
      if (ok && !pc::picture_filter_named(o.filter, filter)) {
        error = "--filter: not a picture filter: '" + o.filter + "' (sharp, nearest or smooth)";
        ok = false;
      }
    } else if (name == "--presentation") {
      pc::Presentation mode;
      ok = take(o.presentation);
      if (ok && !pc::presentation_named(o.presentation, mode)) {
        error = "--presentation: not a way of presenting: '" + o.presentation + "' (auto, vsync or immediate)";
        ok = false;
      }
    } else if (name == "--display-hz") {
      ok = take(v);
      if (ok && !parse_millihertz(v, o.display_millihertz)) {
        error = "--display-hz: not a refresh rate from 30 to 1000 Hz: '" + v + "'";
        ok = false;
      }
    } else if (name == "--present-log") {
      ok = take(o.present_log);
      if (ok && o.present_log.empty()) {
        error = "--present-log needs a file name";
        ok = false;
      }
    } else if (name == "--data") {
      ok = take(o.data_dir);
    } else if (name == "--save") {
      ok = take(o.save_dir);
    } else if (name == "--record") {
      ok = take(o.record_path);
    } else if (name == "--replay") {
      ok = take(o.replay_path);
    } else if (name == "--frames" || name == "--png-every" || name == "--scale" || name == "--wav-max" ||
               name == "--png-max" || name == "--idle-end") {
      ok = take(v);
      // The upper bounds: 16 for --scale, 4096 (MiB) for --wav-max, 1000000000 (seconds) for
      // --idle-end. Only --idle-end accepts 0.
      const uint64_t most = name == "--scale"      ? 16
                            : name == "--wav-max"  ? 4096
                            : name == "--idle-end" ? 1000000000
                                                   : UINT64_MAX;
      if (ok && (!parse_count(v.c_str(), n, name == "--idle-end") || n > most)) {
        error = name + ": not a suitable number: '" + v + "'";
        ok = false;
      }
      if (ok) {
        if (name == "--frames") o.frames = n;
        if (name == "--png-every") o.png_every = n;
        if (name == "--scale") o.scale = static_cast<int>(n);
        if (name == "--wav-max") o.wav_max_mib = n;
        if (name == "--png-max") o.png_max = n;
        if (name == "--idle-end") o.idle_end = n;
      }
    } else if (name == "--seed") {
      ok = take(v);
      char* end = nullptr;
      errno = 0;
      // strtol is called only when a value was taken; unlike the counts, a seed may be negative.
      long s = ok ? std::strtol(v.c_str(), &end, 10) : 0;
      if (ok && (v.empty() || errno || *end)) {
        error = "--seed: not a number: '" + v + "'";
        ok = false;
      }
      if (ok) o.seed = s;
    } else {
      error = "unknown option " + name;
      ok = false;
    }
    if (!ok) return false;
  }
  // The game's argv stays null-terminated after the compaction.
  argv[out] = nullptr;
  argc = out;
  return true;
}

// Returns 2 for a wrong command line or a file clash, 1 for a run that could not start or whose
// output failed, and otherwise the game's or the host's exit code.
int host_main(int argc, char** argv) {
  std::string error;
  if (!parse_host_options(argc, argv, g_options, error)) {
    std::fprintf(stderr, "morvek: %s\n\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (g_options.help || g_options.version) {
    if (g_options.help)
      std::fputs(kUsage, stdout);
    else
      std::printf("morvek %s\n", morvek_version());
    return stdout_written();
  }
  // These checks need nothing but the options, so they come before any file is read or made.
  if (!g_options.headless && (!g_options.script_path.empty() || !g_options.png_dir.empty())) {
    std::fprintf(stderr, "morvek: --script and --png need --headless\n\n%s", kUsage);
    return 2;
  }
  if (!g_options.replay_path.empty() && !g_options.script_path.empty()) {
    std::fprintf(stderr, "morvek: --replay and --script both give the keys: choose one\n\n%s", kUsage);
    return 2;
  }
  if (!g_options.headless && g_options.display_millihertz) {
    std::fprintf(stderr, "morvek: --display-hz simulates a display for --headless; a window follows its real one\n\n%s",
                 kUsage);
    return 2;
  }
  if (!g_options.present_log.empty() && !g_options.display_millihertz) {
    std::fprintf(stderr, "morvek: --present-log needs --display-hz (the display whose refreshes it lists)\n\n%s",
                 kUsage);
    return 2;
  }
  if (g_options.no_config && !g_options.config_path.empty()) {
    std::fprintf(stderr, "morvek: --config and --no-config: choose one\n\n%s", kUsage);
    return 2;
  }
  // Before load_player_settings reads --config and before set_up_folders changes the directory.
  make_paths_absolute();
  if (int code = load_player_settings(error); code != 0) {
    std::fprintf(stderr, "morvek: %s\n", error.c_str());
    return code;
  }
  audio_out::set_volume(g_player.volume);
  if (!outputs_apart(error)) {
    std::fprintf(stderr, "morvek: %s\n", error.c_str());
    return 2;
  }
  if (int code = load_script(error); code != 0) {
    std::fprintf(stderr, "morvek: %s\n", error.c_str());
    return code;
  }
  apply_session_settings(argc, argv);
  pc::use_run_table(g_script, !g_options.replay_path.empty());
  if (int code = set_up_folders(error); code != 0) {
    std::fprintf(stderr, "morvek: %s\n", error.c_str());
    return code;
  }
  if (!outputs_clear_of_game_files(error)) {
    std::fprintf(stderr, "morvek: %s\n", error.c_str());
    return 2;
  }

  // The machine's AUTOEXEC: without a configured card it has a Sound Blaster 16.
  if (!std::getenv("BLASTER") && !std::getenv("ULTRASND")) setenv("BLASTER", "A220 I5 D1 H5 T6", 1);
  run_stop::catch_signals();
  pc::power_on();
  crt_set_clock_offset(g_options.seed);
  // Recording starts before a host exists; if it fails, the run ends with 1 before any host is
  // made.
  if (!g_options.record_path.empty() &&
      !pc::session::start_recording(g_options.record_path, g_game_args, error)) {
    std::fprintf(stderr, "morvek: cannot record: %s\n", error.c_str());
    return 1;
  }
  int code = g_options.headless ? start_headless(error) : start_sdl(error);
  if (code != 0) {
    std::fprintf(stderr, "morvek: %s\n", error.c_str());
    return code;
  }
  if (g_headless) g_headless->begin();
  if (g_sdl) g_sdl->begin();
  // wav_max_mib << 20 turns MiB into bytes: the default 1024 gives 2^30, and the largest, 4096,
  // gives 2^32.
  if (!g_options.wav_path.empty() &&
      !audio_out::open_wav(g_options.wav_path.c_str(), 44100, g_options.wav_max_mib << 20)) {
    std::fprintf(stderr, "morvek: cannot write %s: %s\n", g_options.wav_path.c_str(), std::strerror(errno));
    // The atexit handler is not registered yet, so the host's output is finished here.
    finish_host();
    return 1;
  }
  // Registered only once everything is open, so the early returns above never run it.
  std::atexit(close_window_at_exit);

  try {
    code = game_main(argc, argv);
  } catch (const pc::HostExit& e) {
    code = e.exit_code;
    g_host_ended_run = true;
  }
  finish_host();
  run_stop::reraise_caught_signal();
  // A failed output turns even a game's 0 into 1.
  return run_stop::failed() ? 1 : code;
}
