// The game's options as the player meets them, in whole runs of the game
// binary on the headless host (silent, frames kept as PNG every 50 retraces).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cycle_run.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Frame(const cycle::GameRun& run, int retrace) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06d.png", retrace);
  const std::string bytes = Bytes(run.dir / "png" / name);
  EXPECT_FALSE(bytes.empty()) << "no frame " << name;
  return bytes;
}

cycle::GameRun RunWith(const std::string& script_text, const std::string& options, const std::string& tag) {
  const fs::path script = fs::temp_directory_path() / ("morvek_options_" + std::to_string(getpid()) + "_" + tag);
  std::ofstream(script) << script_text;
  cycle::GameRun run = cycle::RunGame(script.string(), "/nosound --png png --png-every 50 " + options, tag);
  fs::remove(script);
  return run;
}

// Without "/d" the title is the slider's: a key of no meaning to it (Space)
// leaves the title as it was.
TEST(GameOptionsRunTest, TheSliderIgnoresAPlainKey) {
  if (!cycle::ContentReady()) GTEST_SKIP() << "the game's content is not built";
  const cycle::GameRun run = RunWith("at 150\npress space\nat 400\nend\n", "", "slider");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(Frame(run, 300), Frame(run, 150)) << "the title is still there";
  if (!::testing::Test::HasFailure()) fs::remove_all(run.dir);
}

// "/d 12": any key on the title starts a level of 72 at once; the man falls
// (no key is held), the defeat picture waits for a key, and after it comes
// the title again, with no high score table and no table file.
TEST(GameOptionsRunTest, CustomHordeStartsOnAnyKeyAndEndsWithoutTheTable) {
  if (!cycle::ContentReady()) GTEST_SKIP() << "the game's content is not built";
  const cycle::GameRun run =
      RunWith("at 150\npress space\nat 2500\npress space\nat 2700\npress space\nat 3200\nend\n", "/d 12", "horde");
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string title = Frame(run, 150);
  EXPECT_NE(Frame(run, 300), title) << "the level began on Space";
  EXPECT_EQ(Frame(run, 3100), title) << "the title again, not the table";
  EXPECT_FALSE(fs::exists(run.dir / "morvek.hgh"));
  if (!::testing::Test::HasFailure()) fs::remove_all(run.dir);
}

}  // namespace
