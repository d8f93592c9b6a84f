/*
 * Loads a script or recording, works out the game's arguments and sound environment for a run, and
 * redirects the high score table to memory. Each step is a separate call reading the same Script.
 */
#include "host/run_script.h"

#include <cstdlib>

#include "game/hiscore.h"
#include "pc/host.h"

namespace pc {

bool load_run_script(const std::string& path, bool replay, Script& script, std::string& error) {
  std::string text, what;
  if (!read_script_file(path, text, error)) return false;
  // The parser's message is prefixed with the path.
  if (!(replay ? parse_recording(text, script, what) : parse_script(text, script, what))) {
    error = path + ": " + what;
    return false;
  }
  if (script.cut_line)
    notice(path + ": line " + std::to_string(script.cut_line) +
           " is cut short (the recording ends in the middle of it): it is left out, the lines before it play");
  return true;
}

std::vector<std::string> run_game_args(const Script& script, const std::vector<std::string>& given, bool replay,
                                       const std::vector<std::string>& player_options) {
  // A session with environment values first clears every kSessionEnvironment name, so the caller's
  // settings do not mix with the recorded ones.
  if (!script.env.empty()) {
    for (const char* name : kSessionEnvironment) unsetenv(name);
    for (const auto& [name, value] : script.env) setenv(name.c_str(), value.c_str(), 1);
  }
  if (!given.empty()) return given;
  if (script.has_options) return script.options;
  // A recording keeps the options it was made with.
  return replay ? std::vector<std::string>() : player_options;
}

void use_run_table(const Script& script, bool replay) {
  // A plain script without a table line keeps the player's table. A replay always uses memory, and
  // kNotGiven becomes kMissing there.
  if (!replay && script.table == ScriptTable::kNotGiven) return;
  const HighScoreFile state = script.table == ScriptTable::kFile         ? HighScoreFile::kPresent
                              : script.table == ScriptTable::kUnreadable ? HighScoreFile::kUnreadable
                                                                         : HighScoreFile::kMissing;
  UseMemoryHighScores(state, script.table_file);
}

}  // namespace pc
