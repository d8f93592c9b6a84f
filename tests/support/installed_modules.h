// The IT modules of Debian's game data packages (cuyo-data, biniax2-data,
// pingus-data; scripts/deps installs them for the tests): real modules made
// by other trackers' users, which the player must load and play.
#pragma once

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace installed_modules {

inline constexpr const char* kCuyo = "/usr/share/games/cuyo/sounds";
inline constexpr const char* kBiniax2 = "/usr/share/games/biniax2/music";
inline constexpr const char* kPingus = "/usr/share/games/pingus/data/music";

// Every ".it" file of the given packages' music folders (all three by
// default), sorted; empty when none of them is installed.
inline std::vector<std::string> list(std::initializer_list<const char*> folders = {kCuyo, kBiniax2, kPingus}) {
  std::vector<std::string> found;
  for (const char* dir : folders) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      if (e.path().extension() == ".it") found.push_back(e.path().string());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace installed_modules
