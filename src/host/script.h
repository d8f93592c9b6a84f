// The input script of the headless host: keys pressed and released at given
// retraces, text typed, the end of the run. One command a line; '#' starts a
// comment; blank lines are ignored. A cursor, counted in retraces from 0 (the
// machine just switched on; 1 is the first retrace), says when a command acts:
//
//   wait N          move the cursor N retraces on
//   at N            move the cursor to retrace N (never backwards)
//   down KEY        press KEY (its make code) at the cursor
//   up KEY          release KEY (its break code) at the cursor
//   press KEY [N]   press KEY at the cursor, release it N retraces later
//                   (default 2); the cursor moves on to the retrace after
//                   the release
//   type TEXT       type the rest of the line (after one space), one
//                   character per retrace, with Shift where a character needs
//                   it; the cursor moves on one retrace per character
//   bytes B ...     send raw bytes from the keyboard (0x.. hex or decimal)
//   end             end the run at the cursor (exit code 0)
//   clock V         the first reading of the machine's clock (crt_clock) at
//                   or after the cursor gives V: a recorded session brings
//                   back the values its levels were seeded with
//   options ARG ... the game's command line of a recorded session ("/d 5")
//   env NAME VALUE  a sound card setting of a recorded session (BLASTER,
//                   ULTRASND, MORVEK_SB_VERSION, MORVEK_GUS_MEMORY); a script
//                   with env lines leaves the others unset
//   table HEX       the high score table file a recorded session started
//                   with, as hex digits (at most 332 bytes; "empty" for an
//                   empty file); "table none": there was none; "table
//                   unreadable": it could not be read. A run with a table line keeps its table in memory
//                   and never touches the player's table file
//
// KEY is a name (case does not matter): a letter or digit; esc, enter, space,
// tab, backspace, minus, equals, lbracket, rbracket, semicolon, quote,
// backquote, backslash, comma, period, slash; ctrl (or lctrl), shift (or
// lshift), rshift, alt (or lalt), capslock, numlock, scrolllock; f1..f12;
// keypad kp0..kp9, kpstar, kpminus, kpplus, kpperiod; the grey keys up, down,
// left, right, home, end, pgup, pgdn, insert, delete, rctrl, ralt, kpenter,
// kpslash (sent with the 0xE0 prefix); or a scan code as a number (0x1c, 28).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pc {

struct ScriptEvent {
  uint64_t retrace;            // when: at the start of this retrace (0: at once)
  std::vector<uint8_t> bytes;  // keyboard bytes to send, in order
  bool end = false;            // end the run here
  bool has_clock = false;      // a clock value to give back (`clock V`)
  long clock = 0;
};

// The high score table a recorded session started with.
enum class ScriptTable { kNotGiven, kNone, kUnreadable, kFile };

struct Script {
  std::vector<ScriptEvent> events;  // in time order
  bool has_options = false;         // an `options` line was given
  std::vector<std::string> options; // the game's arguments
  std::vector<std::pair<std::string, std::string>> env;  // sound card settings
  ScriptTable table = ScriptTable::kNotGiven;
  std::vector<uint8_t> table_file;  // with kFile: the file's bytes
  // Recordings: the number of the last line when it was cut short (no
  // newline at its end, and not a whole command: what a recorder killed in
  // the middle of a line leaves) and left out; 0 when every line was whole.
  int cut_line = 0;
};

// The longest table file a `table` line holds: all a table file is read for.
constexpr size_t kScriptTableBytes = 332;

// A `table` line's argument for the bytes of a table file, and back; false
// for anything but pairs of hex digits, at most kScriptTableBytes of them.
std::string table_hex(const std::vector<uint8_t>& bytes);
bool parse_table_hex(const std::string& hex, std::vector<uint8_t>& bytes);

// The environment variables a recorded session keeps.
extern const char* const kSessionEnvironment[4];

// Parses a script. On an error returns false and sets `error` to
// "line N: what is wrong".
bool parse_script(const std::string& text, Script& script, std::string& error);
// Parses a recorded session. The recorder ends every line it writes, so a
// last line without its newline that is not a whole command was cut short:
// it is no error, it is left out and script.cut_line says so.
bool parse_recording(const std::string& text, Script& script, std::string& error);

// No script or recording is longer: a longer file (or one without end, such
// as a device) is refused instead of being read into memory.
constexpr size_t kScriptMaxBytes = 64u << 20;
// Reads a script file whole into `text`. False with `error` set ("PATH:
// what is wrong") when it cannot be read, is a directory, or is longer than
// kScriptMaxBytes.
bool read_script_file(const std::string& path, std::string& text, std::string& error);

// The bytes a key sends when pressed (release: make | 0x80, after the same
// prefix), by name as above; false for an unknown name.
bool key_by_name(const std::string& name, std::vector<uint8_t>& press_bytes);

// The script name of a key (scan code without the release bit; `grey` for
// the 0xE0 keys); empty when it has none.
std::string key_name(uint8_t scan, bool grey);

}  // namespace pc
