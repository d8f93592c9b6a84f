// The player's settings: a small text file in the per-user config folder
// ($XDG_CONFIG_HOME/morvek/morvek.ini, else ~/.config/morvek/morvek.ini),
// read at every start of a window and written, with comments, when it is
// missing (never over a file that is there). Sections and keys:
//
//   [window]      scale = 0..16 (0: fit the desktop), fullscreen = yes|no,
//                 filter = sharp|nearest|smooth, pause_when_unfocused = yes|no,
//                 presentation = auto|vsync|immediate, fullscreen_mode = desktop|70hz
//   [sound]       volume = 0..100 (percent of the machine's sound output)
//   [keys]        ACTION = KEY, KEY...  (host/keymap.h)
//   [controller]  a|b|start|back|up|down|left|right = one of the game's actions
//   [game]        options = the game's options when the command line gives none
//
// A line that cannot be used is reported (file and line number, through
// pc::notice) and left out; nothing in the file stops the game.
#pragma once

#include <string>
#include <vector>

#include "host/gamepad.h"
#include "host/keymap.h"
#include "host/present_picker.h"
#include "host/screenshot.h"
#include "host/sdl.h"

namespace pc {

struct PlayerSettings {
  int scale = 0;  // 0: the largest that fits
  bool fullscreen = false;
  PictureFilter filter = PictureFilter::kSharp;
  bool pause_when_unfocused = true;
  Presentation presentation = Presentation::kAuto;
  FullscreenMode fullscreen_mode = FullscreenMode::kDesktop;
  int volume = 100;  // percent
  KeyMap keys;
  // The game's action of each controller button (Gamepads' defaults).
  KeyAction pad[static_cast<int>(PadButton::kCount)] = {KeyAction::kSwing, KeyAction::kRun,     KeyAction::kSwing,
                                                        KeyAction::kEscape, KeyAction::kWalk,   KeyAction::kBack,
                                                        KeyAction::kTurnLeft, KeyAction::kTurnRight};
  std::vector<std::string> options;  // the game's options, split at blanks
};

// Applies the lines of `text` over `settings`; bad lines are reported as
// "FILE: line N: ..." and skipped.
void parse_settings(const std::string& text, const std::string& file_name, PlayerSettings& settings);

// The window's share of the settings: size, full screen, filter, keys,
// controller, pausing, presentation.
void apply_to_window(const PlayerSettings& player, SdlHost::Settings& window);

// Where the player's file is: under `xdg_config_home` when that is an
// absolute path, else under `home`/.config; empty when neither is known.
std::string settings_path(const std::string& xdg_config_home, const std::string& home);

// The file written on the first run: every setting at its default, with
// comments that say what it does.
const char* default_settings_text();

// Reads the settings at `path` over `settings`. A missing file is, with
// `create`, written new with the defaults (its folder made; failing that is
// a notice) and counts as read. False with `error` set when the file is
// missing (without `create`), unreadable, not a file or far too large: the
// settings are left as they were.
bool load_settings(const std::string& path, bool create, PlayerSettings& settings, std::string& error);

}  // namespace pc
