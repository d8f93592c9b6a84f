// Where the program finds the game's files and where it keeps the player's.
//
// The content folder holds the game's files (pictures, frames, palettes, the
// module), read only. The save folder holds what the program writes for the
// player: the high score table and the screenshots.
//
// - `--data DIR` names the content folder; the save folder is then DIR too
//   (the source tree's build/data, a test's folder), unless `--save DIR`
//   names another.
// - Without `--data`, an installed program reads its content from the
//   install (share/morvek beside its bin/) and keeps the player's files in
//   $XDG_DATA_HOME/morvek, else ~/.local/share/morvek (or `--save DIR`).
// - Otherwise both are the current directory.
#pragma once

#include <string>
#include <vector>

namespace pc {

struct FolderChoice {
  std::string data_option;    // --data, or empty
  std::string save_option;    // --save, or empty
  std::string program;        // the running program's own path
  std::string xdg_data_home;  // $XDG_DATA_HOME, or empty
  std::string home;           // $HOME, or empty
};

struct Folders {
  std::string content;
  std::string save;
  bool per_user = false;  // the save folder is the player's own, made if missing
};

// Chooses the two folders. False with `error` set when the per-user folder is
// needed and neither XDG_DATA_HOME (absolute) nor HOME gives it.
bool choose_folders(const FolderChoice& choice, Folders& folders, std::string& error);

// The per-user folder: $XDG_DATA_HOME/morvek (an absolute XDG_DATA_HOME
// only), else HOME/.local/share/morvek; empty when neither is set.
std::string per_user_folder(const std::string& xdg_data_home, const std::string& home);

// The files the game reads at some point of a run.
const std::vector<std::string>& content_files();
// The game's files that `folder` lacks (not there, or not a readable file).
std::vector<std::string> missing_content(const std::string& folder);

}  // namespace pc
