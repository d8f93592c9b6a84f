// morvek-render on outputs it cannot write, renders that come out silent and
// option values it cannot use: a message naming what failed, a non-zero exit
// status, and an output file that is either complete or left as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/music_engine_fixtures.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status;  // exit status, or -1
  std::string out, err;
};

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = fs::path(MORVEK_DATA_DIR).parent_path() / "tools" / "morvek-render";
    if (!fs::exists(binary_)) GTEST_SKIP() << "morvek-render not built";
    dir_ = fs::temp_directory_path() / ("morvek_render_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes module `m` as `name` in the test's folder; returns its path.
  // `cut` bytes are left off the file's end (the last sample's data).
  std::string module(const std::string& name, const it::Module& m, uint8_t sample_flags_or = 0, size_t cut = 0) {
    std::vector<uint8_t> bytes = it::write_module(m);
    bytes.resize(bytes.size() - cut);
    if (sample_flags_or) {  // the flags byte of every sample header
      const size_t table = 0xC0 + (bytes[0x20] | bytes[0x21] << 8) + 4u * (bytes[0x22] | bytes[0x23] << 8);
      for (int n = 0; n < (bytes[0x24] | bytes[0x25] << 8); ++n) {
        const size_t at = table + 4u * n;
        const uint32_t header = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
        bytes[header + 0x12] |= sample_flags_or;
      }
    }
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  // A module whose one note plays sample 1 (or nothing, with no samples).
  static it::Module song(int samples = 1) {
    it::Module m = music_test::basic_module(4, 64, samples);
    m.patterns[0].at(0, 0) = {60, static_cast<uint8_t>(samples ? 1 : 0), 64, 0, 0};
    return m;
  }

  Result render(const std::string& args, const std::string& env = "") {
    const std::string out = (dir_ / "stdout.txt").string(), err = (dir_ / "stderr.txt").string();
    const std::string command = "env -u BLASTER -u ULTRASND -u MORVEK_SB_VERSION -u MORVEK_GUS_MEMORY " + env +
                                " '" + binary_.string() + "' " + args + " > '" + out + "' 2> '" + err + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(out), read(err)};
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path binary_, dir_;
};

TEST_F(RenderTest, AGoodRenderWritesItsFileAndSaysWhatPlayed) {
  const std::string m = module("song.it", song());
  for (const char* card : {"sb", "gus"}) {
    const std::string wav = (dir_ / (std::string(card) + ".wav")).string();
    const Result r = render("'" + m + "' --card " + card + " --seconds 1 -o '" + wav + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("44100 frames"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("silent"), std::string::npos) << r.out;
    EXPECT_EQ(fs::file_size(wav), 44u + 44100u * 4u);
    EXPECT_FALSE(fs::exists(wav + ".part"));
  }
}

TEST_F(RenderTest, AnOutputThatCannotBeWrittenFailsByName) {
  const std::string m = module("song.it", song());
  for (const std::string out : {std::string("/dev/full"), (dir_ / "no-such-dir" / "x.wav").string()}) {
    const Result r = render("'" + m + "' --seconds 1 -o '" + out + "'");
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_NE(r.err.find("cannot write " + out), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "no success line";
  }
}

TEST_F(RenderTest, ASilentRenderIsAnErrorUnlessAllowed) {
  struct Case {
    const char* what;
    std::string module;
    std::string options, env;
    const char* said;
  } cases[] = {
      {"no samples or instruments", module("empty.it", song(0)), "", "", "has no sample the player can play"},
      {"sample data missing from the file", module("cut.it", song(), 0, 1000), "", "",
       "every frame of the output is silent"},
      {"a DSP that cannot play the game's rate", module("song.it", song()), "", "MORVEK_SB_VERSION=2.00",
       "the card did not come up"},
      {"an UltraSound on an IRQ it cannot use", module("song.it", song()), "--card gus", "ULTRASND=240,1,1,9,9",
       "the card did not come up"},
  };
  const fs::path wav = dir_ / "out.wav";
  for (const Case& c : cases) {
    {
      std::ofstream before(wav);
      before << "kept";  // what was there before stays when nothing is written
    }
    Result r = render("'" + c.module + "' --seconds 1 " + c.options + " -o '" + wav.string() + "'", c.env);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("--allow-silence"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_TRUE(read(wav) == "kept") << c.what;
    EXPECT_EQ(r.out.find("Hz"), std::string::npos) << c.what << ": " << r.out;

    r = render("'" + c.module + "' --seconds 1 --allow-silence " + c.options + " -o '" + wav.string() + "'", c.env);
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.out.find("silent"), std::string::npos) << c.what << ": " << r.out;
    EXPECT_EQ(r.out.find("1000000000"), std::string::npos) << c.what << ": " << r.out;
    EXPECT_EQ(fs::file_size(wav), 44u + 44100u * 4u) << c.what;
  }
}

TEST_F(RenderTest, OptionValuesItCannotUseAreRefusedByName) {
  const std::string m = module("song.it", song());
  const std::string out = (dir_ / "x.wav").string();
  for (const char* option : {"--seconds abc", "--seconds 0", "--seconds 1e300", "--voices 99", "--voices x",
                             "--music-voices -1", "--memory 300", "--dsp five", "--card awe"}) {
    const Result r = render("'" + m + "' " + option + " -o '" + out + "'");
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_NE(r.err.find(option), std::string::npos) << option << ": " << r.err;
    EXPECT_FALSE(fs::exists(out)) << option;
  }
}

}  // namespace
