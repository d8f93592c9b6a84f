// What a script or a recorded session brings to a run, for every host that
// plays one (the command line's and the page's): its keys, the game's
// options and sound card settings it was recorded with, and the high score
// table it started from.
#pragma once

#include <string>
#include <vector>

#include "host/script.h"

namespace pc {

// Reads the script at `path`, or with `replay` the recorded session, into
// `script`. False with `error` set ("PATH: what is wrong"); a last line cut
// short in a recording is left out with a notice.
bool load_run_script(const std::string& path, bool replay, Script& script, std::string& error);

// The game's command line for the run: `given` when there is one, else the
// options a recorded session names, else (a run that is no replay) the
// player's settings' `player_options`. A session's sound card settings
// replace those of the environment.
std::vector<std::string> run_game_args(const Script& script, const std::vector<std::string>& given, bool replay,
                                       const std::vector<std::string>& player_options);

// A replay (or a script with a table line) plays against the table its
// recording started with, kept in memory: the player's table is neither read
// nor written. A recording without a table line replays against none.
void use_run_table(const Script& script, bool replay);

}  // namespace pc
