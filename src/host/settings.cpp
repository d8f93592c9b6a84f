/*
 * Reads the player's settings text into a PlayerSettings and writes a commented default file when
 * none exists. load_settings checks the path with stat, makes the default file through
 * write_default_file when the file is missing and `create` is set, and otherwise reads a regular
 * file of at most 1 MiB and hands its text to parse_settings. parse_settings follows the current
 * [section], passes lines over unknown sections, and gives each "name = value" to apply, which
 * checks the value and stores it. Rejected lines are reported through notice and left out.
 * apply_to_window then copies the window's share into SdlHost::Settings.
 */
#include "host/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/host.h"

namespace pc {
namespace {

// Written byte for byte by write_default_file and returned by default_settings_text; its section
// names are the ones known_section accepts.
constexpr const char* kDefaultText =
    "# Morvek's settings. Lines starting with # are comments; delete a line to\n"
    "# get its default back. Options on the command line win over this file for\n"
    "# one run (--scale, --fullscreen; --no-config leaves the file unread).\n"
    "\n"
    "[window]\n"
    "# The window's size in whole multiples of 320x240; 0 fits the desktop.\n"
    "scale = 0\n"
    "# Start in full screen (yes or no); Alt+Enter and the fullscreen key switch.\n"
    "fullscreen = no\n"
    "# How the picture is stretched: sharp, nearest or smooth.\n"
    "filter = sharp\n"
    "# Pause the game while another window has the keyboard (yes or no).\n"
    "pause_when_unfocused = yes\n"
    "# How frames reach the screen. auto: in step with the display's refreshes,\n"
    "# each refresh showing the newest frame (smooth motion, no tearing);\n"
    "# vsync: the same through the video driver's vsync; immediate: every frame\n"
    "# the moment it is made (the display may tear and show frames unevenly;\n"
    "# a display with a variable refresh rate follows them, each shown once).\n"
    "presentation = auto\n"
    "# Full screen on the desktop as it is (desktop), or in a 70 Hz (or 140 Hz)\n"
    "# mode where the display has one (70hz): every frame then shown once.\n"
    "fullscreen_mode = desktop\n"
    "\n"
    "[sound]\n"
    "# Loudness of the sound card's output, 0 to 100 (percent). The music and\n"
    "# the effects come out of one card, mixed by the game: one volume for both.\n"
    "volume = 100\n"
    "\n"
    "[keys]\n"
    "# Which keys do what: key names as in \"Left Ctrl, Keypad 8, W\", comma\n"
    "# separated. A key named nowhere keeps doing what it does anyway.\n"
    "walk = Up\n"
    "back = Down\n"
    "turn_left = Left\n"
    "turn_right = Right\n"
    "swing = Return\n"
    "run = Left Ctrl\n"
    "escape = Escape\n"
    "pause = Pause, P\n"
    "fullscreen = F11\n"
    "screenshot = F12\n"
    "volume_down = F9\n"
    "volume_up = F10\n"
    "# Shows the display's rate, frames shown and dropped, and pacing in the title.\n"
    "pacing = F8\n"
    "\n"
    "[controller]\n"
    "# What the game controller's buttons do: walk, back, turn_left, turn_right,\n"
    "# swing, run or escape. The left stick turns and walks, the right trigger runs.\n"
    "a = swing\n"
    "b = run\n"
    "start = swing\n"
    "back = escape\n"
    "up = walk\n"
    "down = back\n"
    "left = turn_left\n"
    "right = turn_right\n"
    "\n"
    "[game]\n"
    "# The game's options when the command line gives none, e.g. /aaargh or /8b.\n"
    "options =\n";

// Bad lines named one by one; a file of anything else (a picture, a
// program) is said in one more line.
constexpr int kBadLinesSaid = 8;

// A settings file is a few hundred bytes; this is far beyond any.
constexpr off_t kMaxFileBytes = 1 << 20;

// A controller button's action is the Gamepads key of the same number.
static_assert(static_cast<int>(KeyAction::kWalk) == Gamepads::kUpKey &&
              static_cast<int>(KeyAction::kTurnRight) == Gamepads::kRightKey &&
              static_cast<int>(KeyAction::kEscape) == Gamepads::kEsc && kGameActions == Gamepads::kKeyCount);

// Index b names PadButton b: apply stores into PlayerSettings::pad[b] and apply_to_window builds
// PadButton b with the same b. The static_assert below checks only the count.
constexpr const char* kPadButtons[] = {"a", "b", "start", "back", "up", "down", "left", "right"};
static_assert(sizeof kPadButtons / sizeof kPadButtons[0] == static_cast<size_t>(PadButton::kCount));

// Strips spaces, tabs and carriage returns at both ends, so files with CRLF line ends parse as
// well; "  scale = 2\r" becomes "scale = 2", and a line of blanks becomes "".
std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// ASCII-only lowering: bytes outside A to Z, including any above 0x7F, pass through unchanged and
// the locale is not consulted.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// `out` is written only on success; a value it does not know leaves the caller's setting as it
// was.
bool parse_yes_no(const std::string& value, bool& out) {
  const std::string v = lower(value);
  if (v == "yes" || v == "true" || v == "on" || v == "1") return out = true, true;
  if (v == "no" || v == "false" || v == "off" || v == "0") return out = false, true;
  return false;
}

// Digits only and at most nine of them, so std::stoi cannot overflow an int (999999999 fits) and
// never throws; a sign is refused, so "-1" fails here rather than at the range check. "017" gives
// 17.
bool parse_number(const std::string& value, int lowest, int highest, int& out) {
  if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos) return false;
  const int v = std::stoi(value);
  if (v < lowest || v > highest) return false;
  out = v;
  return true;
}

bool known_section(const std::string& name) {
  for (const char* known : {"window", "sound", "keys", "controller", "game"})
    if (name == known) return true;
  return false;
}

// Applies one "key = value" of `section`; false with `error` set when it
// cannot be used.
bool apply(const std::string& section, const std::string& key, const std::string& value, PlayerSettings& s,
           std::string& error) {
  // `key` arrives lowered and trimmed from parse_settings; values keep their case except where a
  // branch lowers them, so "Sharp" and "YES" are accepted.
  if (section == "window") {
    if (key == "scale") {
      if (parse_number(value, 0, 16, s.scale)) return true;
      error = "scale must be a whole number from 0 to 16, not '" + value + "'";
      return false;
    }
    if (key == "fullscreen" || key == "pause_when_unfocused") {
      // The conditional picks which of the two fields parse_yes_no writes.
      if (parse_yes_no(value, key == "fullscreen" ? s.fullscreen : s.pause_when_unfocused)) return true;
      error = key + " must be yes or no, not '" + value + "'";
      return false;
    }
    if (key == "filter") {
      const std::string v = lower(value);
      if (v == "sharp") return s.filter = PictureFilter::kSharp, true;
      if (v == "nearest") return s.filter = PictureFilter::kNearest, true;
      if (v == "smooth") return s.filter = PictureFilter::kSmooth, true;
      error = "filter must be sharp, nearest or smooth, not '" + value + "'";
      return false;
    }
    if (key == "presentation") {
      if (presentation_named(lower(value), s.presentation)) return true;
      error = "presentation must be auto, vsync or immediate, not '" + value + "'";
      return false;
    }
    if (key == "fullscreen_mode") {
      const std::string v = lower(value);
      if (v == "desktop") return s.fullscreen_mode = FullscreenMode::kDesktop, true;
      if (v == "70hz") return s.fullscreen_mode = FullscreenMode::k70Hz, true;
      error = "fullscreen_mode must be desktop or 70hz, not '" + value + "'";
      return false;
    }
  } else if (section == "sound") {
    if (key == "volume") {
      if (parse_number(value, 0, 100, s.volume)) return true;
      error = "volume must be a whole number from 0 to 100, not '" + value + "'";
      return false;
    }
  } else if (section == "keys") {
    // A key that action_from_name does not know falls through to the "no setting" error at the
    // end; a known action's success and error come from KeyMap::bind.
    KeyAction action;
    if (action_from_name(key, action)) return s.keys.bind(action, value, error);
  } else if (section == "controller") {
    // The value is lowered before lookup, and only actions is_game_action accepts are stored,
    // because apply_to_window casts each one to a Gamepads key.
    for (int b = 0; b < static_cast<int>(PadButton::kCount); ++b) {
      if (key != kPadButtons[b]) continue;
      KeyAction action;
      if (action_from_name(lower(value), action) && is_game_action(action)) {
        s.pad[b] = action;
        return true;
      }
      error = "a button does one of walk, back, turn_left, turn_right, swing, run, escape; not '" + value + "'";
      return false;
    }
  } else if (section == "game") {
    // Replaces the list rather than adding to it, so the last options line wins, and "options ="
    // with nothing after it leaves no options.
    if (key == "options") {
      std::stringstream words(value);
      s.options.clear();
      for (std::string w; words >> w;) s.options.push_back(w);
      return true;
    }
  }
  // Reached for an unknown name in a known section, including a [keys] or [controller] name that
  // matches nothing.
  error = "no setting '" + key + "' in [" + section + "]";
  return false;
}

}  // namespace

// Fields that no line mentions keep the values `settings` had, and a later line for the same name
// overwrites an earlier one.
void parse_settings(const std::string& text, const std::string& file_name, PlayerSettings& settings) {
  std::stringstream lines(text);
  std::string section;
  bool skipping = false;  // the lines of a section that is none
  int number = 0, bad = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    line = trimmed(line);
    // Lines starting with ';' are comments too, although the default text uses only '#'.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    std::string error;
    if (line[0] == '[') {
      // "[]" gives the empty name, which is not known, so it is reported and its lines are passed
      // over. A line without its closing ']' leaves both section and skipping as they were, so the
      // lines after it still go to the section before.
      if (line.back() == ']') {
        section = lower(trimmed(line.substr(1, line.size() - 2)));
        skipping = !known_section(section);
        if (!skipping) continue;
        error = "no section [" + section + "] (there are [window], [sound], [keys], [controller] and [game])";
      } else {
        error = "a section name needs its closing ]";
      }
    } else if (skipping) {
      continue;  // said at the section's name
    } else if (const size_t eq = line.find('='); eq == std::string::npos) {
      error = "not a setting (settings are written 'name = value')";
    } else if (section.empty()) {
      // section is empty only before the first header line, because a name that has been set is
      // either known or sets skipping.
      error = "a setting before the first [section]";
    } else if (apply(section, lower(trimmed(line.substr(0, eq))), trimmed(line.substr(eq + 1)), settings, error)) {
      continue;
    }
    // bad counts every rejected line, but only the first kBadLinesSaid are named: with 11 bad
    // lines, lines are named for the first 8 and the summary below says "3 more lines".
    if (++bad <= kBadLinesSaid) notice(file_name + ": line " + std::to_string(number) + ": " + error + "; left out");
  }
  if (bad > kBadLinesSaid)
    notice(file_name + ": " + std::to_string(bad - kBadLinesSaid) + " more lines that cannot be used; left out");
}

// volume and options are not copied here. pad_keys is cleared and rebuilt, so calling this twice
// does not double the entries. The cast to Gamepads::Key relies on the shared numbering that the
// static_assert near the top checks.
void apply_to_window(const PlayerSettings& player, SdlHost::Settings& window) {
  window.scale = player.scale;
  window.fullscreen = player.fullscreen;
  window.filter = player.filter;
  window.keys = player.keys;
  window.pad_keys.clear();
  for (int b = 0; b < static_cast<int>(PadButton::kCount); ++b)
    window.pad_keys.emplace_back(static_cast<PadButton>(b), static_cast<Gamepads::Key>(player.pad[b]));
  window.pause_when_unfocused = player.pause_when_unfocused;
  window.presentation = player.presentation;
  window.fullscreen_mode = player.fullscreen_mode;
}

// A relative XDG_CONFIG_HOME is ignored: "/x" gives "/x/morvek/morvek.ini", while "cfg" with home
// "/h" gives "/h/.config/morvek/morvek.ini".
std::string settings_path(const std::string& xdg_config_home, const std::string& home) {
  if (!xdg_config_home.empty() && xdg_config_home[0] == '/') return xdg_config_home + "/morvek/morvek.ini";
  if (!home.empty()) return home + "/.config/morvek/morvek.ini";
  return "";
}

const char* default_settings_text() { return kDefaultText; }

namespace {

// Writes the default file as a new file: one that appeared meanwhile is
// left as it is.
void write_default_file(const std::string& path) {
  // create_directories reports no error for a folder that already exists; ec is set only when the
  // folder cannot be made.
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    notice("could not write the settings file " + path + ": its folder cannot be made (" + ec.message() + ")");
    return;
  }
  // O_EXCL makes open fail with EEXIST when a file appeared after load_settings' stat, and that
  // case is left without a notice.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno != EEXIST) notice("could not write the settings file " + path + ": " + std::strerror(errno));
    return;
  }
  const size_t size = std::strlen(kDefaultText);
  size_t done = 0;
  // Writes may be partial, so the loop carries on from `done`. EINTR retries, while another error
  // or a zero-byte write stops it with `done` short.
  while (done < size) {
    const ssize_t n = write(fd, kDefaultText + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // errno is saved before close, which may overwrite it, so the message names the write's error
  // when the write fell short.
  const int saved = errno;
  if (close(fd) != 0 || done < size) {
    notice("could not write the settings file " + path + ": " + std::strerror(done < size ? saved : errno));
    unlink(path.c_str());  // a cut file would lose settings silently
  }
}

}  // namespace

bool load_settings(const std::string& path, bool create, PlayerSettings& settings, std::string& error) {
  // A failure to write the default file still returns true, with `settings` unchanged, since a
  // missing file counts as read.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if ((errno == ENOENT || errno == ENOTDIR) && create) {
      write_default_file(path);
      return true;
    }
    error = std::strerror(errno);
    return false;
  }
  // Directories, devices and pipes are refused before any read, and so is a file larger than
  // kMaxFileBytes.
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
    error = S_ISREG(st.st_mode) ? "too large for a settings file" : "not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  if (in) text << in.rdbuf();
  // A stream can fail with errno left at 0; EIO is reported then, so `error` is never "Success".
  if (!in || in.bad()) {
    error = std::strerror(errno ? errno : EIO);
    return false;
  }
  parse_settings(text.str(), path, settings);
  return true;
}

}  // namespace pc
