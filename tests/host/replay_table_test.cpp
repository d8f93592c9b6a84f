// A replay plays against the high score table its recording started with,
// kept in memory: a whole cycle (a level, a name typed into the table) is
// recorded in a folder without a table and replayed in a player's folder
// whose table would take the same score. The replay must show the live
// run's frames and leave the player's folder exactly as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/text_files.h"

namespace {

namespace fs = std::filesystem;
using test_files::read_text;

// Every file in `dir` with its bytes.
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) files[entry.path().filename().string()] = read_text(entry);
  return files;
}

// A table of ten rows of 1 to 10 kills under a plain pad: any count of one
// or more would enter it.
std::string low_table() {
  std::vector<uint8_t> plain(200, 0);
  for (int e = 0; e < 10; ++e) {
    plain[e * 20] = static_cast<uint8_t>('a' + e);
    plain[e * 20 + 16] = static_cast<uint8_t>(10 - e);
  }
  std::string file(332, '\0');
  uint32_t sum = 0;
  for (int i = 0; i < 128; ++i) sum += static_cast<uint8_t>(file[i] = static_cast<char>(i * 3));
  for (int i = 0; i < 200; ++i) {
    file[128 + i] = static_cast<char>(plain[i] ^ static_cast<uint8_t>(file[i % 128]));
    sum += plain[i];
  }
  for (int i = 0; i < 4; ++i) file[328 + i] = static_cast<char>(sum >> (8 * i));
  return file;
}

int run_game(const fs::path& dir, const std::string& args) {
  const fs::path binary = fs::path(MORVEK_DATA_DIR).parent_path() / "morvek";
  const std::string command = "cd '" + dir.string() + "' && '" + binary.string() +
                              "' --headless --frames 40000 --png-every 16 " + args + " > out.txt 2>&1";
  return std::system(command.c_str());
}

TEST(PlayersReplayTable, ReplayPlaysAgainstTheRecordedTableAndLeavesThePlayersAlone) {
  const fs::path data = MORVEK_DATA_DIR;
  if (!fs::exists(data.parent_path() / "morvek") || !fs::exists(data / "title.pcx") || !fs::exists(data / "man0.frm"))
    GTEST_SKIP() << "the game's content is not built";
  const fs::path root = fs::temp_directory_path() / ("morvek_replay_table_" + std::to_string(getpid()));
  fs::remove_all(root);
  for (const char* run : {"live", "replay"}) {
    fs::create_directories(root / run);
    for (const auto& entry : fs::directory_iterator(data))
      if (entry.is_regular_file() && entry.path().filename() != "morvek.hgh")
        fs::copy_file(entry.path(), root / run / entry.path().filename());
  }
  const std::string script = std::string(MORVEK_SOURCE_DIR) + "/tests/golden/cycle_victory.script";
  ASSERT_EQ(run_game(root / "live", "--script '" + script + "' --record ../session.txt --png frames /nosound"), 0)
      << read_text(root / "live" / "out.txt");
  ASSERT_TRUE(fs::exists(root / "live" / "morvek.hgh")) << "the live run did not reach the table";
  EXPECT_NE(read_text(root / "session.txt").find("\ntable none\n"), std::string::npos);

  {
    std::ofstream table(root / "replay" / "morvek.hgh", std::ios::binary);
    table << low_table();
  }
  fs::remove(root / "replay" / "out.txt");
  const auto before = contents(root / "replay");
  ASSERT_EQ(run_game(root / "replay", "--replay ../session.txt --png ../replay_frames"), 0)
      << read_text(root / "replay" / "out.txt");
  auto after = contents(root / "replay");
  after.erase("out.txt");
  EXPECT_TRUE(after == before) << "the replay changed the player's folder";

  const auto live_frames = contents(root / "live" / "frames");
  const auto replay_frames = contents(root / "replay_frames");
  EXPECT_GT(live_frames.size(), 100u);
  EXPECT_EQ(live_frames.size(), replay_frames.size());
  int differing = 0;
  for (const auto& [name, bytes] : live_frames) {
    auto it = replay_frames.find(name);
    if (it == replay_frames.end() || it->second != bytes) ++differing;
  }
  EXPECT_EQ(differing, 0) << "frames differ between the live run and the replay";
  if (!testing::Test::HasFailure()) fs::remove_all(root);
}

}  // namespace
