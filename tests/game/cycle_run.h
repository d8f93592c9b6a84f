// Runs of the game binary on the headless host for the cycle tests and for
// the recording of their scripts: a fresh copy of the content for each run,
// and the reading of the high score table it leaves.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cycle {

namespace fs = std::filesystem;

struct Row {
  std::string name;
  int32_t kills;
};

// Decodes "morvek.hgh": 128 pad bytes, 200 masked table bytes, 32-bit sum.
inline bool DecodeTable(const fs::path& file, std::vector<Row>& rows) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != 332) return false;
  uint32_t sum = 0;
  uint8_t plain[200];
  for (int i = 0; i < 128; ++i) sum += bytes[i];
  for (int i = 0; i < 200; ++i) {
    plain[i] = bytes[128 + i] ^ bytes[i % 128];
    sum += plain[i];
  }
  const uint32_t stored = bytes[328] | bytes[329] << 8 | bytes[330] << 16 | uint32_t(bytes[331]) << 24;
  if (sum != stored) return false;
  rows.clear();
  for (int e = 0; e < 10; ++e) {
    const uint8_t* entry = plain + e * 20;
    std::string name(reinterpret_cast<const char*>(entry), strnlen(reinterpret_cast<const char*>(entry), 16));
    const int32_t kills = static_cast<int32_t>(entry[16] | entry[17] << 8 | entry[18] << 16 | uint32_t(entry[19]) << 24);
    rows.push_back({name, kills});
  }
  return true;
}

struct GameRun {
  int status;
  std::string out;
  fs::path dir;
};

// Runs the game in a fresh copy of the content directory.
inline GameRun RunGame(const std::string& script, const std::string& options, const std::string& tag) {
  const fs::path data = MORVEK_DATA_DIR;
  const fs::path binary = data.parent_path() / "morvek";
  // One directory per process, so that runs of the suite side by side
  // (other worktrees, ctest -j) never share files.
  GameRun run{-1, "", fs::temp_directory_path() / ("morvek_cycle_" + std::to_string(getpid()) + "_" + tag)};
  fs::remove_all(run.dir);
  fs::create_directories(run.dir);
  for (const auto& entry : fs::directory_iterator(data))
    if (entry.is_regular_file() && entry.path().filename() != "morvek.hgh")
      fs::copy_file(entry.path(), run.dir / entry.path().filename());
  const std::string command = "cd '" + run.dir.string() + "' && '" + binary.string() +
                              "' --headless --frames 40000 --script '" + script +
                              "' " + options + " > out.txt 2>&1";
  run.status = std::system(command.c_str());
  std::ifstream in(run.dir / "out.txt");
  std::stringstream text;
  text << in.rdbuf();
  run.out = text.str();
  return run;
}

inline bool ContentReady() {
  const fs::path data = MORVEK_DATA_DIR;
  return fs::exists(data.parent_path() / "morvek") && fs::exists(data / "title.pcx") &&
         fs::exists(data / "bgr.pcx") && fs::exists(data / "man0.frm");
}

}  // namespace cycle
