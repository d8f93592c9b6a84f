// Modules written by others load and play without fault, and the loader's
// unpacked cells agree with an independent reader (libopenmpt), allowing for
// what this loader does on purpose: a zero parameter resolved from the
// track's memory, a volume 0 stored as 1, tracks above 32 and rows above 201
// left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "music/loader.h"
#include "music/period.h"
#include "music/tracker.h"
#include "support/installed_modules.h"
#include "support/music_engine_fixtures.h"
#include "support/text_files.h"

#ifdef MORVEK_HAVE_OPENMPT
#include <libopenmpt/libopenmpt.h>
#endif

namespace {

using namespace music_test;

// The game's own module, once built, and the cuyo and biniax2 modules. The
// cell-by-cell check against the reference reader leaves out pingus's: the
// reader tidies effect parameters the format leaves undefined (D83 reads as
// D03), where our loader keeps the file's bytes.
std::vector<std::string> real_modules() {
  std::vector<std::string> found;
  const std::string ours = std::string(MORVEK_DATA_DIR) + "/morvek.it";
  if (std::filesystem::exists(ours)) found.push_back(ours);
  for (const std::string& path : installed_modules::list({installed_modules::kBiniax2, installed_modules::kCuyo})) {
    found.push_back(path);
  }
  return found;
}

bool has_parameter_memory(int effect) {
  return effect != 0 && effect != 1 && effect != 2 && effect != 3 && effect != 13 && effect != 22 &&
         effect != 24;
}

#ifdef MORVEK_HAVE_OPENMPT

struct Reader {
  openmpt_module* mod = nullptr;
  explicit Reader(const std::vector<uint8_t>& bytes) {
    mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr);
  }
  ~Reader() {
    if (mod != nullptr) openmpt_module_destroy(mod);
  }
  int get(int p, int r, int c, int what) const {
    return openmpt_module_get_pattern_row_channel_command(mod, p, r, c, what);
  }
  char letter(int p, int r, int c, int what) const {
    const char* s = openmpt_module_format_pattern_row_channel_command(mod, p, r, c, what);
    char ch = s != nullptr && s[0] != '\0' ? s[0] : ' ';
    openmpt_free_string(s);
    return ch;
  }
};

// The file's note byte from the reader's note.
int expected_note(int n) {
  if (n >= 1 && n <= 120) return n - 1;
  return n;  // 0 none, 254 cut, 255 off; a fade is any of 120..253 in the file
}

// The file's volume-column byte from the reader's volume command and value.
int expected_volume(char command, int value) {
  switch (command) {
    case 'v': return value == 0 ? 1 : value;  // a volume 0 is stored as 1
    case 'p': return 128 + value;
    case 'a': return 65 + value;
    case 'b': return 75 + value;
    case 'c': return 85 + value;
    case 'd': return 95 + value;
    case 'e': return 105 + value;
    case 'f': return 115 + value;
    case 'g': return 193 + value;
    case 'h': return 203 + value;
    default: return 0;
  }
}

// Compares every cell of every pattern; returns the number of cells checked.
int cross_check(const std::string& what, const std::vector<uint8_t>& bytes) {
  Reader r(bytes);
  EXPECT_NE(r.mod, nullptr) << what;
  if (r.mod == nullptr) return 0;
  const int patterns = std::min(openmpt_module_get_num_patterns(r.mod), int{it_mod.pat_num});
  const int channels = std::min(openmpt_module_get_num_channels(r.mod), MAX_TRACKS);
  int checked = 0, failures = 0;
  for (int p = 0; p < patterns && failures < 10; ++p) {
    const int rows = openmpt_module_get_pattern_num_rows(r.mod, p);
    if (rows == 0) continue;
    EXPECT_EQ(pattern_length[p] + 1, std::min(rows, MAX_PATTERN_ROWS)) << what << " pattern " << p;
    for (int row = 0; row < std::min(rows, MAX_PATTERN_ROWS); ++row) {
      for (int c = 0; c < channels; ++c) {
        Cell ours{};
        if (c < pattern_tracks[p]) ours = cell_at(p, row, c);
        const int note = expected_note(r.get(p, row, c, OPENMPT_MODULE_COMMAND_NOTE));
        const int instrument = r.get(p, row, c, OPENMPT_MODULE_COMMAND_INSTRUMENT);
        const int volume = expected_volume(r.letter(p, row, c, OPENMPT_MODULE_COMMAND_VOLUMEEFFECT),
                                           r.get(p, row, c, OPENMPT_MODULE_COMMAND_VOLUME));
        const char letter = r.letter(p, row, c, OPENMPT_MODULE_COMMAND_EFFECT);
        const int effect = letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : 0;
        const int param = r.get(p, row, c, OPENMPT_MODULE_COMMAND_PARAMETER);
        const bool note_ok = ours.note == note || (note == 253 && ours.note >= 120 && ours.note <= 253);
        const bool param_ok = ours.param == param || (param == 0 && has_parameter_memory(effect));
        // The reader gives a note cut a volume of 0 that the file does not hold.
        const bool volume_ok = ours.volume == volume || (note == 254 && volume == 1 && ours.volume == 0);
        const bool ok = note_ok && ours.instrument == instrument && volume_ok &&
                        ours.effect == effect && param_ok;
        EXPECT_TRUE(ok) << what << " pattern " << p << " row " << row << " track " << c
                        << ": ours " << int{ours.note} << "/" << int{ours.instrument} << "/"
                        << int{ours.volume} << "/" << int{ours.effect} << "/" << int{ours.param}
                        << ", reader " << note << "/" << instrument << "/" << volume << "/"
                        << effect << "/" << param;
        if (!ok) ++failures;
        ++checked;
      }
    }
  }
  return checked;
}

#endif

class LoaderRealModulesTest : public ::testing::Test {
 protected:
  void TearDown() override { reset_engine(); }
};

// Plays `ticks` ticks, checking on every one that the state stays in range,
// and returns how many ticks had a channel with a non-zero final volume.
int play_and_check(const std::string& what, int ticks) {
  Play(0);
  int audible = 0;
  const bool failed_before = ::testing::Test::HasFailure();
  for (int i = 0; i < ticks; ++i) {
    Tracker();
    bool any = false;
    for (int c = 0; c < PLAYER_CHANNELS; ++c) {
      const Channel& ch = Player_State.chan[c];
      EXPECT_TRUE(ch.status >= CH_FREE && ch.status <= CH_BACKGROUND) << what;
      EXPECT_TRUE(ch.sample >= 0 && ch.sample <= MAX_SAMPLES) << what;
      const int v = Get_Volume(c);
      EXPECT_TRUE(v >= 0 && v <= 511) << what;
      if (ch.status != CH_FREE && c < Sound_CFG.music_channels && v > 0) {
        any = true;
        EXPECT_EQ(Sample_Playable(ch.sample), 1) << what;
        EXPECT_GT(GetFrequency(c), 0) << what;
      }
      Player_State.chan[c].trigger = 0;
    }
    audible += any;
    if (!failed_before && ::testing::Test::HasFailure()) break;
  }
  return audible;
}

TEST_F(LoaderRealModulesTest, ModulesOfOthersLoadAndPlay) {
  const auto modules = real_modules();
  if (modules.empty()) GTEST_SKIP() << "biniax2-data / cuyo-data not installed";
  for (const std::string& path : modules) {
    reset_engine();
    ASSERT_EQ(Load_IT(path.c_str()), 1) << path;
    EXPECT_GT(it_mod.smp_num, 0) << path;
    EXPECT_GT(DRAM_Stack, 0) << path;
#ifdef MORVEK_HAVE_OPENMPT
    EXPECT_GT(cross_check(path, test_files::read_bytes(path)), 0) << path;
#endif
    EXPECT_GT(play_and_check(path, 5000), 100) << path;
  }
}

#ifdef MORVEK_HAVE_OPENMPT
TEST_F(LoaderRealModulesTest, GeneratedModuleAgreesWithTheReader) {
  it::Module m = basic_module(6, 64, 2);
  m.patterns.push_back(it::Pattern(32, 3));
  m.orders = {0, 1};
  const uint8_t volumes[] = {0,  1,  40, 64, 65, 74, 75, 84, 85, 94, 95, 104, 105, 114, 115, 124,
                             128, 160, 192, 193, 202, 203, 212};
  int row = 0;
  for (uint8_t v : volumes) m.patterns[0].at(row++, 0) = {60, 1, v, 0, 0};
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = 0; i < 26; ++i) {
    m.patterns[0].at(i, 1) = {0, 0, it::kNoVolume, it::fx(letters[i]), static_cast<uint8_t>(i * 7 + 1)};
    m.patterns[0].at(i + 26, 1) = {0, 0, it::kNoVolume, it::fx(letters[i]), 0};  // from memory
  }
  m.patterns[0].at(3, 2) = {it::kNoteCut, 0, it::kNoVolume, 0, 0};
  m.patterns[0].at(4, 2) = {it::kNoteOff, 2, it::kNoVolume, 0, 0};
  m.patterns[0].at(5, 2) = {119, 2, it::kNoVolume, 0, 0};
  m.patterns[1].at(31, 2) = {1, 1, 64, it::fx('D'), 0};  // memory across patterns
  const std::vector<uint8_t> bytes = it::write_module(m);
  ASSERT_EQ(load_bytes(bytes), 1);
  EXPECT_GE(cross_check("generated", bytes), 64 * 3 + 32 * 3);  // the reader counts used tracks
}
#endif

}  // namespace
