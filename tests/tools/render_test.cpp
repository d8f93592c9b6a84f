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

#include "support/installed_modules.h"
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

  Result render(const std::string& args, const std::string& env = "", const std::string& cwd = "") {
    const std::string out = (dir_ / "stdout.txt").string(), err = (dir_ / "stderr.txt").string();
    const std::string command = (cwd.empty() ? "" : "cd '" + cwd + "' && ") + "env -u BLASTER -u ULTRASND -u MORVEK_SB_VERSION -u MORVEK_GUS_MEMORY " + env +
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
  for (const std::string& out : {std::string("/dev/full"), (dir_ / "no-such-dir" / "x.wav").string()}) {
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
                             "--music-voices -1", "--memory 300", "--dsp five", "--card awe", "--loops 0",
                             "--loops x", "--card sb32", "-o ''"}) {
    const Result r = render("'" + m + "' " + option + " -o '" + out + "'");
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_NE(r.err.find(option), std::string::npos) << option << ": " << r.err;
    EXPECT_FALSE(fs::exists(out)) << option;
  }
}

// The three cards, each named by --card: the 16-bit Sound Blaster, the
// 8-bit one and the UltraSound.
TEST_F(RenderTest, EachCardPlaysThroughItsOwnPath) {
  const std::string m = module("song.it", song());
  struct Case {
    const char* card;
    const char* said;
  } cases[] = {{"sb16", "DSP 4.05 16-bit"}, {"sb", "DSP 3.02 8-bit"}, {"gus", "UltraSound with 1024 KiB"}};
  for (const Case& c : cases) {
    const std::string wav = (dir_ / (std::string(c.card) + ".wav")).string();
    const Result r = render("'" + m + "' --card " + c.card + " --seconds 1 -o '" + wav + "'");
    EXPECT_EQ(r.status, 0) << c.card << ": " << r.err;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << c.card << ": " << r.out;
    EXPECT_EQ(r.out.find("silent"), std::string::npos) << c.card << ": " << r.out;
  }
}

// A 16-bit sample plays at full resolution through the UltraSound: one
// quieter than a step of 8-bit data is heard there, while the Sound Blaster
// cards round it to silence and say they play it at 8 bits. A 16-bit sample
// that does not fit in the card's memory at 16 bits plays at 8, and the
// warning says why.
TEST_F(RenderTest, SixteenBitSamplesPlayWholeThroughTheUltraSound) {
  // A looped square wave of `frames` frames at +-amplitude.
  const auto wave = [this](const char* name, int32_t frames, int16_t amplitude) {
    it::Module m = song();
    it::Sample& s = m.samples[0];
    s.data.clear();
    for (int32_t i = 0; i < frames; ++i) s.data16.push_back(static_cast<int16_t>(i % 16 < 8 ? amplitude : -amplitude));
    s.loop = true;
    s.loop_end = static_cast<uint32_t>(frames);
    return module(name, m);
  };
  const std::string quiet = wave("quiet.it", 64, 100), big = wave("big.it", 140000, 10000);
  const char* const kAt8 = "16-bit samples (played at 8 bits) in 1 samples";
  const char* const kNoRoom = "16-bit samples (played at 8 bits: at 16 they do not fit in the card's memory) in 1 samples";
  enum Heard { kSilent, kAudible, kEither };  // the 8-bit card's own output stage may not be silent
  struct Case {
    std::string module, options;
    Heard heard;
    const char* warning;  // or nullptr: no word of 16-bit samples
  } cases[] = {
      {quiet, "--card gus", kAudible, nullptr},
      {quiet, "--card gus --memory 256", kAudible, nullptr},
      {quiet, "--card sb16", kSilent, kAt8},
      {quiet, "--card sb", kEither, kAt8},
      {big, "--card gus --memory 1024", kAudible, nullptr},
      {big, "--card gus --memory 256", kAudible, kNoRoom},
      {big, "--card sb16", kAudible, kAt8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module + " " + c.options);
    const Result r = render("'" + c.module + "' --allow-silence --seconds 1 " + c.options + " -o '" +
                            (dir_ / "w.wav").string() + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    // The quiet sample on the card at 16 bits: 64 frames and 64 frames of tails, two bytes each.
    if (c.module == quiet && c.options == "--card gus") {
      EXPECT_NE(r.out.find("(256 sample bytes)"), std::string::npos) << r.out;
    }
    if (c.heard != kEither) {
      EXPECT_EQ(r.out.find("silent") != std::string::npos, c.heard == kSilent) << r.out;
    }
    if (c.warning) {
      EXPECT_NE(r.err.find(std::string("warning: ") + c.module + ": " + c.warning), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err.find("16-bit"), std::string::npos) << r.err;
    }
  }
}

// --loops plays the song until it comes back to a row it played, that many
// times, and says how long one pass is and what it played; without -o the
// output is named after the module, in the current folder.
TEST_F(RenderTest, LoopsPlayTheSongThatManyTimesAndReportIt) {
  it::Module m = music_test::basic_module(4, 16, 1);  // 16 rows at speed 6, tempo 125: 1.92 s
  m.patterns[0].at(0, 0) = {60, 1, 64, 0, 0};
  const std::string path = module("tune.it", m);
  const Result r = render("'" + path + "' --loops 2", "", dir_.string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("song: length 0:01.9, played 1 order positions (0 to 0) and 32 rows, 2 loops"),
            std::string::npos)
      << r.out;
  const fs::path wav = dir_ / "tune.wav";
  ASSERT_TRUE(fs::exists(wav));
  const double seconds = static_cast<double>(fs::file_size(wav) - 44) / 4 / 44100;
  EXPECT_GT(seconds, 3.6);
  EXPECT_LT(seconds, 4.0);

  const Result both = render("'" + path + "' --loops 2 --seconds 3");
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("give one of them"), std::string::npos) << both.err;
}

// Each thing the player leaves out is named once, with how often the module
// uses it.
TEST_F(RenderTest, WarnsOfWhatThePlayerLeavesOut) {
  it::Module m = song();
  m.patterns[0].at(4, 1) = {0, 0, it::kNoVolume, it::fx('S'), 0xB1};
  m.patterns[0].at(8, 1) = {0, 0, it::kNoVolume, it::fx('S'), 0xB0};
  m.patterns[0].at(9, 2) = {0, 0, it::kNoVolume, it::fx('Y'), 0x44};
  m.patterns[0].at(10, 2) = {0, 0, it::vol_vibrato(3), 0, 0};
  const std::string path = module("odd.it", m, 0x04);  // a stereo sample
  const Result r = render("'" + path + "' --seconds 1 -o '" + (dir_ / "odd.wav").string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* said : {"pattern loop (SBx) in 2 cells", "panbrello (Y) in 1 cells",
                           "vibrato in the volume column (h) in 1 cells", "stereo samples (the first channel plays) in 1 samples"}) {
    EXPECT_NE(r.err.find(std::string("warning: ") + path + ": " + said), std::string::npos) << said << ": " << r.err;
  }
  const Result plain = render("'" + module("song.it", song()) + "' --seconds 1 -o '" + (dir_ / "s.wav").string() + "'");
  EXPECT_EQ(plain.err.find("warning"), std::string::npos) << plain.err;
}

// --compare against a render of the same module on the same card: no
// difference; against a file that is no WAV: an error before any render.
TEST_F(RenderTest, CompareMeasuresARenderAgainstAReference) {
  const std::string m = module("song.it", song());
  const std::string ref = (dir_ / "ref.wav").string(), out = (dir_ / "out.wav").string();
  ASSERT_EQ(render("'" + m + "' --seconds 2 -o '" + ref + "'").status, 0);
  Result r = render("'" + m + "' --seconds 2 --compare '" + ref + "' -o '" + out + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* said : {"(+0.0 dB)", "length: ours 0:02.0, reference 0:02.0 (+0.0 s)", "ours 0 ms later",
                           "loudness envelope correlation: 1.000"}) {
    EXPECT_NE(r.out.find(said), std::string::npos) << said << ": " << r.out;
  }
  fs::remove(out);
  r = render("'" + m + "' --seconds 2 --compare '" + m + "' -o '" + out + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot compare: " + m + ": not a WAV file"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));
}

// Compressed samples and sample mode play.
TEST_F(RenderTest, CompressedSamplesAndSampleModePlay) {
  it::Module m = song();
  m.samples[0].packing = it::Packing::IT215;
  m.sample_mode = true;
  m.instruments.clear();
  const Result r = render("'" + module("packed.it", m) + "' --seconds 1 -o '" + (dir_ / "p.wav").string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("1 compressed samples unpacked"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("sample mode"), std::string::npos) << r.err;
}

// Every module of Debian's game data packages plays, not silent, through
// each card.
TEST_F(RenderTest, EveryInstalledModulePlaysThroughEveryCard) {
  const std::vector<std::string> modules = installed_modules::list();
  if (modules.empty()) GTEST_SKIP() << "no module data package installed (scripts/deps)";
  const std::string out = (dir_ / "m.wav").string();
  for (const std::string& path : modules) {
    for (const char* card : {"sb16", "sb", "gus"}) {
      const Result r = render("'" + path + "' --card " + card + " --seconds 10 -o '" + out + "'");
      EXPECT_EQ(r.status, 0) << path << " " << card << ": " << r.err;
      EXPECT_EQ(r.out.find("silent"), std::string::npos) << path << " " << card << ": " << r.out;
    }
  }
}

// A module that cannot be loaded is named with the reason.
TEST_F(RenderTest, AModuleThatCannotBeLoadedIsNamedWithTheReason) {
  std::vector<uint8_t> whole = it::write_module(song());
  const fs::path cut = dir_ / "cut.it", text = dir_ / "notes.it";
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), 300);
  std::ofstream(text) << std::string(2000, 'x');
  struct Case {
    std::string module;
    const char* said;
  } cases[] = {{dir_.string(), "it is a folder"},
               {(dir_ / "missing.it").string(), "No such file or directory"},
               {text.string(), "not an Impulse Tracker module"},
               {cut.string(), "the file is cut short or damaged"}};
  const fs::path out = dir_ / "out.wav";
  for (const Case& c : cases) {
    const Result r = render("'" + c.module + "' --seconds 1 -o '" + out.string() + "'");
    EXPECT_EQ(r.status, 1) << c.module;
    EXPECT_NE(r.err.find(c.module + ": " + c.said), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.module;
  }
}

}  // namespace
