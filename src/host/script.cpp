/*
 * Turns the text of a script or a recorded session into a Script: timed keyboard events and the
 * session's options, sound card settings and high score table. read_script_file loads the file
 * whole, up to kScriptMaxBytes. parse_script and parse_recording both go through parse, which
 * clears the Script, runs parse_lines and then sorts the events by retrace. parse_lines keeps one
 * cursor, the retrace the next command acts at, which wait, at, press and type move on. Key names
 * map to scan codes both ways through kKeys, and letters, digits and function keys are worked out
 * from their codes.
 */
#include "host/script.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "pc/keyboard.h"

namespace pc {
namespace {

// One entry of the name table; the same scan code can appear twice with a different grey flag,
// e.g. "up" (0x48, grey) and "kp8" (0x48, not grey).
struct NamedKey {
  const char* name;
  uint8_t scan;
  bool grey;  // sent with the 0xE0 prefix
};

// Aliases share a code, e.g. "ctrl" and "lctrl" are both 0x1D. key_name returns the first match,
// so it gives "ctrl". Letters, digits and F1..F10 are not listed; they are derived.
constexpr NamedKey kKeys[] = {
    {"esc", 0x01, false},       {"minus", 0x0C, false},    {"equals", 0x0D, false},
    {"backspace", 0x0E, false}, {"tab", 0x0F, false},      {"lbracket", 0x1A, false},
    {"rbracket", 0x1B, false},  {"enter", 0x1C, false},    {"ctrl", 0x1D, false},
    {"lctrl", 0x1D, false},     {"semicolon", 0x27, false}, {"quote", 0x28, false},
    {"backquote", 0x29, false}, {"shift", 0x2A, false},    {"lshift", 0x2A, false},
    {"backslash", 0x2B, false}, {"comma", 0x33, false},    {"period", 0x34, false},
    {"slash", 0x35, false},     {"rshift", 0x36, false},   {"kpstar", 0x37, false},
    {"alt", 0x38, false},       {"lalt", 0x38, false},     {"space", 0x39, false},
    {"capslock", 0x3A, false},  {"numlock", 0x45, false},  {"scrolllock", 0x46, false},
    {"kp7", 0x47, false},       {"kp8", 0x48, false},      {"kp9", 0x49, false},
    {"kpminus", 0x4A, false},   {"kp4", 0x4B, false},      {"kp5", 0x4C, false},
    {"kp6", 0x4D, false},       {"kpplus", 0x4E, false},   {"kp1", 0x4F, false},
    {"kp2", 0x50, false},       {"kp3", 0x51, false},      {"kp0", 0x52, false},
    {"kpperiod", 0x53, false},  {"f11", 0x57, false},      {"f12", 0x58, false},
    {"up", 0x48, true},         {"down", 0x50, true},      {"left", 0x4B, true},
    {"right", 0x4D, true},      {"home", 0x47, true},      {"end", 0x4F, true},
    {"pgup", 0x49, true},       {"pgdn", 0x51, true},      {"insert", 0x52, true},
    {"delete", 0x53, true},     {"rctrl", 0x1D, true},     {"ralt", 0x38, true},
    {"kpenter", 0x1C, true},    {"kpslash", 0x35, true},
};

std::string lower(std::string s) {
  // Cast to unsigned char because std::tolower on a negative char is undefined.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Base 0 reads "0x1c" as hex and "28" as decimal, and a leading 0 as octal ("010" is 8). It
// rejects an empty string, trailing characters, overflow (errno ERANGE) and a leading '-', which
// strtoull would otherwise wrap to a huge value.
bool parse_number(const std::string& s, uint64_t& value) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (errno || *end || s[0] == '-') return false;
  value = v;
  return true;
}

// Sets the release bit on the last byte only, so a grey key keeps its prefix: {0xE0, 0x48} becomes
// {0xE0, 0xC8}. `press` must not be empty; key_by_name always gives at least one byte on success.
std::vector<uint8_t> released(std::vector<uint8_t> press) {
  press.back() |= 0x80;
  return press;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

// Two lowercase digits per byte, high nibble first: 0xA7 becomes "a7".
std::string table_hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// Odd lengths and more than 664 digits (2 * 332) are refused before any decoding. `bytes` is
// cleared first, so on a bad digit it holds the bytes decoded so far. An empty string gives true
// with no bytes.
bool parse_table_hex(const std::string& hex, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (hex.size() % 2 != 0 || hex.size() > 2 * kScriptTableBytes) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_digit(hex[i]), low = hex_digit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return true;
}

const char* const kSessionEnvironment[4] = {"BLASTER", "ULTRASND", "MORVEK_SB_VERSION",
                                            "MORVEK_GUS_MEMORY"};

// Grey keys are found only in the table. Plain scans 0x3B..0x44 are F1..F10, so 0x3D gives "f3".
// Anything else is matched against the letters and digits by asking key_for_character, and comes
// back lowercase.
std::string key_name(uint8_t scan, bool grey) {
  for (const NamedKey& k : kKeys)
    if (k.scan == scan && k.grey == grey) return k.name;
  if (grey) return "";
  if (scan >= 0x3B && scan <= 0x44) return "f" + std::to_string(scan - 0x3B + 1);
  for (char c : std::string("abcdefghijklmnopqrstuvwxyz0123456789")) {
    uint8_t s;
    bool shift;
    if (key_for_character(c, s, shift) && s == scan) return std::string(1, c);
  }
  return "";
}

// Tried in order: the table, f1..f9, f10, one letter or digit, then a scan code as a number.
bool key_by_name(const std::string& name, std::vector<uint8_t>& bytes) {
  std::string n = lower(name);
  bytes.clear();
  for (const NamedKey& k : kKeys) {
    if (n == k.name) {
      if (k.grey) bytes.push_back(0xE0);
      bytes.push_back(k.scan);
      return true;
    }
  }
  if (n.size() == 2 && n[0] == 'f' && n[1] >= '1' && n[1] <= '9') {
    // "f1" gives 0x3B and "f9" gives 0x43; f10 needs its own case because this test wants exactly
    // two characters.
    bytes.push_back(static_cast<uint8_t>(0x3B + (n[1] - '1')));
    return true;
  }
  if (n == "f10") {
    bytes.push_back(0x44);
    return true;
  }
  uint8_t scan;
  bool shift;
  if (n.size() == 1 && std::isalnum(static_cast<unsigned char>(n[0])) &&
      key_for_character(n[0], scan, shift)) {
    bytes.push_back(scan);
    return true;
  }
  uint64_t v;
  // A number needs two or more characters, so "5" is the digit key while "0x05" is scan code 5.
  // Codes stop below 0x80 because that bit marks a release.
  if (n.size() > 1 && parse_number(n, v) && v >= 1 && v < 0x80) {
    bytes.push_back(static_cast<uint8_t>(v));
    return true;
  }
  return false;
}

bool read_script_file(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  struct stat info {};
  // Checked before opening so that a directory gets its own message rather than a read error.
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = path + ": is a directory, not a script";
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // Read in pieces up to one byte past the limit: a file of unknown length
  // (a pipe, a device) is found too long without being read on.
  char buffer[1 << 16];
  size_t n = 0;
  while (text.size() <= kScriptMaxBytes && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno.
  const int read_error = errno;
  std::fclose(f);
  if (failed) {
    error = path + ": " + std::strerror(read_error);
    return false;
  }
  if (text.size() > kScriptMaxBytes) {
    // kScriptMaxBytes >> 20 is 64, the limit in MiB.
    error = path + ": longer than " + std::to_string(kScriptMaxBytes >> 20) +
            " MiB, more than a script or a recording can be";
    text.clear();
    return false;
  }
  return true;
}

namespace {

// The lines of a script, in the order they come.
bool parse_lines(const std::string& text, Script& script, std::string& error, bool last_line_may_be_cut) {
  std::istringstream in(text);
  std::string line;
  // The retrace the next command acts at; it only ever grows.
  uint64_t cursor = 0;
  int number = 0;
  size_t line_events = 0;  // events before the current line
  auto fail = [&](const std::string& what) {
    // getline sets eof only on a last line that has no newline. In a recording an error there
    // drops that line's events, and the parse ends successfully.
    if (last_line_may_be_cut && in.eof()) {
      // The last line, without its newline: cut short, not wrong. What it
      // added goes again.
      script.cut_line = number;
      script.events.resize(line_events);
      return true;
    }
    error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  auto add = [&](uint64_t at, std::vector<uint8_t> bytes) {
    script.events.push_back({at, std::move(bytes), false});
  };

  while (std::getline(in, line)) {
    ++number;
    line_events = script.events.size();
    // Drops the carriage return of CRLF line endings.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('\0') != std::string::npos) return fail("a zero byte: not a line of text");
    std::string command;
    std::istringstream words(line);
    words >> command;
    if (command.empty() || command[0] == '#') continue;
    command = lower(command);

    if (command == "type") {
      // The text is the rest of the line after one space, taken literally.
      size_t start = line.find_first_not_of(" \t") + command.size();
      std::string t = start < line.size() ? line.substr(start + 1) : "";
      if (t.empty()) return fail("type needs text");
      for (char c : t) {
        uint8_t scan;
        bool shift;
        if (!key_for_character(c, scan, shift))
          return fail(std::string("no key types '") + c + "'");
        std::vector<uint8_t> b;
        // One event per character at its own retrace. Shift's make (0x2A) and break (0xAA) wrap
        // the key when needed, so 'A' sends {0x2A, scan, scan|0x80, 0xAA}.
        if (shift) b.push_back(0x2A);
        b.push_back(scan);
        b.push_back(static_cast<uint8_t>(scan | 0x80));
        if (shift) b.push_back(0xAA);
        add(cursor, b);
        ++cursor;
      }
      continue;
    }

    std::vector<std::string> args;
    for (std::string a; words >> a;) {
      // A word starting with '#' begins a comment, and the rest of the line is ignored.
      if (a[0] == '#') break;
      args.push_back(a);
    }
    auto want_args = [&](size_t lo, size_t hi) { return args.size() >= lo && args.size() <= hi; };

    if (command == "wait" || command == "at") {
      uint64_t n;
      if (!want_args(1, 1) || !parse_number(args[0], n))
        return fail(command + " needs one number of retraces");
      if (command == "wait") {
        cursor += n;
      } else if (n < cursor) {
        return fail("at " + args[0] + " is before the cursor (" + std::to_string(cursor) + ")");
      } else {
        cursor = n;
      }
    } else if (command == "down" || command == "up" || command == "press") {
      std::vector<uint8_t> key;
      if (!want_args(1, command == "press" ? 2 : 1)) return fail(command + " needs a key");
      if (!key_by_name(args[0], key)) return fail("unknown key '" + args[0] + "'");
      // With cursor c and the default hold of 2, the make goes at c, the break at c+2, and the
      // cursor moves to c+3.
      uint64_t hold = 2;
      if (args.size() == 2 && (!parse_number(args[1], hold) || hold == 0))
        return fail("press: hold time must be a number of retraces above 0");
      if (command == "down") {
        add(cursor, key);
      } else if (command == "up") {
        add(cursor, released(key));
      } else {
        add(cursor, key);
        add(cursor + hold, released(key));
        cursor += hold + 1;
      }
    } else if (command == "bytes") {
      if (args.empty()) return fail("bytes needs at least one byte");
      std::vector<uint8_t> b;
      for (const std::string& a : args) {
        uint64_t v;
        if (!parse_number(a, v) || v > 0xFF) return fail("not a byte: '" + a + "'");
        b.push_back(static_cast<uint8_t>(v));
      }
      // All the bytes of one line form one event, sent together in the order written.
      add(cursor, b);
    } else if (command == "clock") {
      char* end = nullptr;
      errno = 0;
      // Base 10 and signed, so negative clock values are accepted.
      long v = args.size() == 1 ? std::strtol(args[0].c_str(), &end, 10) : 0;
      if (args.size() != 1 || errno || *end) return fail("clock needs one number");
      ScriptEvent e{cursor, {}, false};
      e.has_clock = true;
      e.clock = v;
      script.events.push_back(e);
    } else if (command == "options") {
      script.has_options = true;
      // A later options line replaces an earlier one; it may hold no arguments at all.
      script.options = args;
    } else if (command == "env") {
      // The value is the rest of the line after the name, taken literally.
      if (args.empty()) return fail("env needs a name");
      bool known = false;
      for (const char* name : kSessionEnvironment) known = known || args[0] == name;
      if (!known) return fail("env: not a sound card setting: '" + args[0] + "'");
      // The value is the rest of the line after the name, without its leading blanks: "env BLASTER
      // A220 I5 D1" gives ("BLASTER", "A220 I5 D1").
      size_t at = line.find(args[0], line.find("env") + 3) + args[0].size();
      size_t start = line.find_first_not_of(" \t", at);
      script.env.emplace_back(args[0], start == std::string::npos ? "" : line.substr(start));
    } else if (command == "table") {
      if (args.size() != 1) return fail("table needs one word: hex digits, none or unreadable");
      if (script.table != ScriptTable::kNotGiven) return fail("a second table line");
      const std::string word = lower(args[0]);
      if (word == "none") {
        script.table = ScriptTable::kNone;
      } else if (word == "empty") {
        // "empty" means a table file of zero bytes, unlike "none" (no file at all).
        script.table = ScriptTable::kFile;
      } else if (word == "unreadable") {
        script.table = ScriptTable::kUnreadable;
      } else if (parse_table_hex(word, script.table_file)) {
        script.table = ScriptTable::kFile;
      } else {
        return fail("table: not a table file's bytes in hex (at most " + std::to_string(kScriptTableBytes) +
                    "): '" + args[0].substr(0, 16) + (args[0].size() > 16 ? "...'" : "'"));
      }
    } else if (command == "end") {
      if (!args.empty()) return fail("end takes nothing");
      // An end event carries no bytes.
      script.events.push_back({cursor, {}, true});
    } else {
      return fail("unknown command '" + command + "'");
    }
  }
  return true;
}

bool parse(const std::string& text, Script& script, std::string& error, bool last_line_may_be_cut) {
  // Cleared first, so nothing from an earlier parse stays in `script`.
  script = Script{};
  if (!parse_lines(text, script, error, last_line_may_be_cut)) return false;
  // A stable sort keeps events of the same retrace in the order the lines gave them.
  std::stable_sort(script.events.begin(), script.events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.retrace < b.retrace; });
  return true;
}

}  // namespace

bool parse_script(const std::string& text, Script& script, std::string& error) {
  return parse(text, script, error, false);
}

bool parse_recording(const std::string& text, Script& script, std::string& error) {
  // Recordings may end in a cut-short line; see fail in parse_lines.
  return parse(text, script, error, true);
}

}  // namespace pc
