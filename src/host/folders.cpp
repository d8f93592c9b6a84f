/*
 * Chooses the content and save folders from the command-line options, the program's own path and
 * the environment, and checks a folder for the game's files. choose_folders tries `--data` first,
 * then a content folder found beside an installed program, then the current directory; the save
 * folder follows the same order, and the per-user folder is used only for an installed program
 * given no `--save`. missing_content checks each name of content_files' fixed list in the folder.
 */
#include "host/folders.h"

#include <unistd.h>

#include <filesystem>

namespace pc {
namespace {

// Where the installed content lies, seen from the folder of the installed
// program (set by the build from the install's directories).
#ifndef MORVEK_CONTENT_FROM_PROGRAM
#define MORVEK_CONTENT_FROM_PROGRAM "../share/morvek"
#endif

// The install's content folder when `program` is an installed morvek (its
// content folder exists beside it), else empty.
std::string installed_content(const std::string& program) {
  if (program.empty()) return "";
  std::error_code ec;
  // The content path is relative to the program's folder; weakly_canonical resolves the `..`
  // steps, and the error_code forms keep the filesystem calls from throwing, so any failure gives
  // an empty result.
  std::filesystem::path dir = std::filesystem::path(program).parent_path() / MORVEK_CONTENT_FROM_PROGRAM;
  dir = std::filesystem::weakly_canonical(dir, ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) return "";
  return dir.string();
}

}  // namespace

std::string per_user_folder(const std::string& xdg_data_home, const std::string& home) {
  // A relative XDG_DATA_HOME is passed over: with it "" or "data" and HOME "/home/p", the result
  // is "/home/p/.local/share/morvek".
  if (!xdg_data_home.empty() && xdg_data_home[0] == '/') return xdg_data_home + "/morvek";
  if (!home.empty()) return home + "/.local/share/morvek";
  return "";
}

bool choose_folders(const FolderChoice& choice, Folders& folders, std::string& error) {
  // Starting from a fresh Folders keeps per_user false in every branch but the last.
  folders = Folders{};
  if (!choice.data_option.empty()) {
    folders.content = choice.data_option;
    folders.save = choice.save_option.empty() ? choice.data_option : choice.save_option;
    return true;
  }
  folders.content = installed_content(choice.program);
  // No install found beside the program: both folders fall back to the current directory.
  if (folders.content.empty()) {
    folders.content = ".";
    folders.save = choice.save_option.empty() ? "." : choice.save_option;
    return true;
  }
  if (!choice.save_option.empty()) {
    folders.save = choice.save_option;
    return true;
  }
  folders.save = per_user_folder(choice.xdg_data_home, choice.home);
  folders.per_user = true;
  if (folders.save.empty()) {
    error = "neither XDG_DATA_HOME nor HOME is set: give the folder for the high scores with --save DIR";
    return false;
  }
  return true;
}

const std::vector<std::string>& content_files() {
  // Built once, on the first call, and shared by every later caller.
  static const std::vector<std::string> files = {
      "axe0.frm",    "axe1.frm", "axe2.frm",    "bgr.pcx",     "blood.pcx",   "chunks.frm",  "death.frm",
      "defeat.pcx",  "hero.pal", "hiscore.pcx", "man0.frm",    "mdeath.frm",  "morvek.it",   "morvek.pal",
      "morvek0.frm", "morvek1.frm", "morvek2.frm", "text.frm", "title.pcx", "victory.pcx",
  };
  return files;
}

std::vector<std::string> missing_content(const std::string& folder) {
  std::vector<std::string> missing;
  for (const std::string& name : content_files()) {
    // An empty folder is taken as the current directory.
    std::string path = (folder.empty() ? std::string(".") : folder) + "/" + name;
    std::error_code ec;
    // A name counts as missing unless it is a regular file and access grants reading.
    if (!std::filesystem::is_regular_file(path, ec) || access(path.c_str(), R_OK) != 0) missing.push_back(name);
  }
  return missing;
}

}  // namespace pc
