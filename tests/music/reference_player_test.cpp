// The modules of Debian's game data packages against the reference player
// (libopenmpt): the song position row by row (order, row, ticks per row and
// tempo) and the loudness envelope of a render through the whole 16-bit
// Sound Blaster path against the reference's mono render with the nearest
// sample (as our mixer plays).
//
// Where the player's timing rules differ from the reference's, the position
// check stops at the first row they touch; each is named in reference_diff():
//   - a pattern break (C) goes to row 0 of the next pattern, whatever row it names;
//   - an order list entry 254 (skip) ends the song, as the end marker 255 does;
//   - pattern loop (SBx), pattern delay (SEx) and fine pattern delay (S6x) are not played;
//   - a tempo slide (T0x, T1x) also acts on the row's first tick.
// The tick's length from the tempo is the card's own: the Sound Blaster's
// whole ticks per second of its mixer from tempo 80 up (882 samples at 125,
// the format's 2.5 / tempo s = 918.75 samples at 120 becomes 918), and the
// UltraSound's timer; the check compares tempos, not times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "host/audio_out.h"
#include "pc/pc.h"
#include "pc/sb16.h"
#include "it/it_features.h"
#include "support/installed_modules.h"
#include "support/music_engine_fixtures.h"
#include "support/text_files.h"
#include "wav/wav_compare.h"

#ifdef MORVEK_HAVE_OPENMPT
#include <libopenmpt/libopenmpt.h>

namespace {

using namespace music_test;

constexpr int kRate = 44100;
constexpr int kBreak = it::fx('C'), kSpecial = it::fx('S'), kTempo = it::fx('T');

struct Reference {
  openmpt_module* mod = nullptr;
  explicit Reference(const std::vector<uint8_t>& bytes) {
    mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr);
    if (mod == nullptr) return;
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    openmpt_module_ctl_set_integer(mod, "dither", 0);
  }
  ~Reference() {
    if (mod != nullptr) openmpt_module_destroy(mod);
  }
};

// One row as played: where, for how many ticks, at which tempo.
struct Row {
  int order, row, ticks, tempo;
  bool operator==(const Row&) const = default;
};

// The reference's rows, followed in steps of 16 frames (a row lasts at least
// one tick, 432 frames at tempo 255).
std::vector<Row> reference_rows(openmpt_module* mod, size_t count) {
  std::vector<Row> rows;
  int16_t scratch[16];
  int order = -1, row = -1;
  for (size_t steps = 0; rows.size() < count && steps < 40'000'000; ++steps) {
    // The row's first tick is played before its speed and tempo are read;
    // at the song's end the reference goes back to its start, unplayed.
    if (openmpt_module_read_mono(mod, kRate, 16, scratch) < 16) break;
    const int o = openmpt_module_get_current_order(mod), r = openmpt_module_get_current_row(mod);
    if (o != order || r != row) {
      order = o;
      row = r;
      rows.push_back({o, r, openmpt_module_get_current_speed(mod), openmpt_module_get_current_tempo(mod)});
    }
  }
  return rows;
}

// Ours, card-less: the rows the player starts, each with the ticks it lasts,
// up to the song's first loop (after it, the two players start the song
// again differently: ours with the module's initial speed and tempo).
std::vector<Row> our_rows(size_t count) {
  std::vector<Row> rows;
  std::set<std::pair<int, int>> played;
  Play(0);
  for (int t = 0; rows.size() <= count && t < 2'000'000; ++t) {
    const PlayerState& ps = Player_State;
    const bool row_start = ps.tick == 0;
    if (row_start && !played.insert({ps.order, ps.row}).second) break;
    if (row_start) rows.push_back({ps.order, ps.row, 0, 0});
    ++rows.back().ticks;
    Tracker();
    if (row_start) rows.back().tempo = Player_State.tempo;  // as the row set it
    for (Channel& c : Player_State.chan) c.trigger = 0;
  }
  if (rows.size() > count) rows.pop_back();  // its ticks are not all counted
  return rows;
}

// The first thing in row `r` (order, row) whose timing the two players play
// differently, or "" when none.
std::string reference_diff(const Row& r) {
  if (r.order < 0 || r.order >= it_mod.ord_num) return "";
  if (it_mod.orders[r.order] == 254) return "order 254 (skip)";
  const int p = it_mod.orders[r.order];
  if (p >= MAX_PATTERNS || pattern_data[p] == nullptr || r.row > pattern_length[p]) return "";
  for (int t = 0; t < pattern_tracks[p]; ++t) {
    const Cell& c = cell_at(p, r.row, t);
    if (c.effect == kBreak && c.param != 0) return "pattern break to a row other than 0";
    if (c.effect == kSpecial && (c.param >> 4 == 0xB || c.param >> 4 == 0xE || c.param >> 4 == 0x6))
      return "pattern loop or delay (S" + std::string(1, "0123456789ABCDEF"[c.param >> 4]) + "x)";
    if (c.effect == kTempo && c.param < 0x20) return "tempo slide";
  }
  return "";
}

class ReferencePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    modules_ = installed_modules::list();
    if (modules_.empty()) GTEST_SKIP() << "no module data package installed (scripts/deps)";
  }
  void TearDown() override { reset_engine(); }
  std::vector<std::string> modules_;
};

TEST_F(ReferencePlayerTest, SongPositionFollowsTheReferenceRowByRow) {
  constexpr size_t kRows = 600;
  int compared_modules = 0;
  for (const std::string& path : modules_) {
    reset_engine();
    const std::vector<uint8_t> bytes = test_files::read_bytes(path);
    ASSERT_EQ(load_bytes(bytes, "reference"), 1) << path;
    const std::vector<Row> ours = our_rows(kRows);
    Reference ref(bytes);
    ASSERT_NE(ref.mod, nullptr) << path;
    const std::vector<Row> theirs = reference_rows(ref.mod, kRows);
    size_t i = 0;
    std::string stop;
    for (; i < std::min(ours.size(), theirs.size()); ++i) {
      stop = reference_diff(ours[i]);
      if (!stop.empty()) break;
      ASSERT_EQ(ours[i], theirs[i]) << path << " row " << i << ": ours order " << ours[i].order << " row "
                                    << ours[i].row << " ticks " << ours[i].ticks << " tempo " << ours[i].tempo
                                    << ", reference order " << theirs[i].order << " row " << theirs[i].row
                                    << " ticks " << theirs[i].ticks << " tempo " << theirs[i].tempo;
    }
    std::printf("%s: %zu rows alike%s%s\n", path.c_str(), i, stop.empty() ? "" : ", then ", stop.c_str());
    compared_modules += i >= 64;
  }
  EXPECT_GE(compared_modules * 3, static_cast<int>(modules_.size()) * 2) << "most modules compare a pattern or more";
}

// The game's 16-bit Sound Blaster through the whole path, as the render tool
// plays it: mono (its two channels are equal), 44.1 kHz.
class Capture : public audio_out::Sink {
 public:
  int rate() const override { return kRate; }
  void put(const int16_t* frames, size_t count) override {
    for (size_t i = 0; i < count; ++i) left.push_back(frames[2 * i]);
  }
  std::vector<int16_t> left;
};

std::vector<int16_t> render_sound_blaster(const std::string& path, double seconds) {
  pc::reset();
  pc::VirtualClock clock;
  pc::set_host(&clock);
  sb16::install(sb16::Config{});
  Capture sink;
  audio_out::open(&sink);
  Sound_CFG = SoundConfig{0x220, 1, 5, 5, CARD_SB16, WAVE_RAM_SIZE, 26, 18, kRate};
  Init_Card(26);
  Sound_CFG.music_channels = 18;
  if (Load_IT(path.c_str()) == 1) {
    Play(0);
    const pc::Time end = static_cast<pc::Time>(seconds * pc::kSecond);
    while (clock.t < end) {
      clock.t = std::min(end, clock.t + 10'000'000);
      pc::poll();
    }
    Stop();
  }
  Deinit_Card();
  audio_out::close();
  sb16::remove();
  pc::set_host(nullptr);
  return sink.left;
}

std::vector<int16_t> render_reference(const std::vector<uint8_t>& bytes, size_t frames) {
  Reference ref(bytes);
  std::vector<int16_t> out(frames);
  if (ref.mod == nullptr) return {};
  openmpt_module_set_repeat_count(ref.mod, -1);
  for (size_t done = 0; done < frames;) {
    const size_t got = openmpt_module_read_mono(ref.mod, kRate, std::min<size_t>(4096, frames - done), out.data() + done);
    if (got == 0) break;
    done += got;
  }
  return out;
}

// What the player leaves out that changes how loud a note is or how long it
// sounds, as the render tool names it (it/it_features.h); a module using
// any of it is measured and its correlation printed, not held to 0.9.
std::string loudness_feature_left_out() {
  static const char* const kLoud[] = {"new note action", "duplicate check", "filter", "pitch envelope", "tremor",
                                      "pattern loop", "pattern delay", "instrument control",
                                      // the reference's mono render cancels surround against the rest
                                      "surround"};
  for (const it::Unplayed& u : it::unplayed_features()) {
    for (const char* k : kLoud) {
      if (u.what.find(k) != std::string::npos) return u.what;
    }
  }
  return "";
}

TEST_F(ReferencePlayerTest, LoudnessFollowsTheReference) {
  constexpr double kSeconds = 30;
  int held = 0;
  for (const std::string& path : modules_) {
    reset_engine();
    ASSERT_EQ(load_bytes(test_files::read_bytes(path), "features"), 1) << path;
    const std::string left_out = loudness_feature_left_out();
    reset_engine();
    const std::vector<int16_t> ours = render_sound_blaster(path, kSeconds);
    const std::vector<int16_t> theirs = render_reference(test_files::read_bytes(path), ours.size());
    const wav::Sound a = wav::from_frames(ours.data(), ours.size(), 1, kRate);
    const wav::Sound b = wav::from_frames(theirs.data(), theirs.size(), 1, kRate);
    const wav::Difference d = wav::compare(a, b);
    std::printf("%s: loudness envelope correlation %.3f, ours %.0f ms later, %.0f ms at the end, %+.1f dB%s%s\n",
                path.c_str(), d.correlation, d.lag * 1000, d.end_lag * 1000, d.ours_db - d.ref_db,
                left_out.empty() ? "" : "; not held: ", left_out.c_str());
    if (left_out.empty()) {
      EXPECT_GE(d.correlation, 0.9) << path;
      ++held;
    }
    // The card's output buffers: ours starts a little later, never earlier.
    EXPECT_GE(d.lag, 0) << path;
    EXPECT_LE(d.lag, 0.15) << path;
  }
  EXPECT_GE(held * 2, static_cast<int>(modules_.size())) << "most modules are held to the reference";
}

}  // namespace

#endif
