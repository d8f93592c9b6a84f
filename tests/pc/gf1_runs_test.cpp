// The GF1's voice renderer in runs between events against its frame-by-frame
// reference form: the same output to the bit and the same voice state after
// every piece, for loops wrapped at every position, bidirectional and
// backward voices, one-shot ends, ramps ending inside a run and voices at
// zero gain.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/gf1.h"
#include "pc/pc.h"
#include "simd/frame_ops.h"

namespace {

struct VoiceSetup {
  uint32_t begin, loop_start, end;
  uint8_t mode;
  uint32_t hz;  // at 14 active voices 44100 Hz plays one byte a frame
  int balance;
  uint16_t volume;
  // A ramp from `volume` to ramp_to at ramp_rate, when ramp_rate is not 0.
  uint16_t ramp_to;
  uint8_t ramp_rate;
};

struct Case {
  const char* name;
  std::vector<VoiceSetup> voices;
  int active = 14;  // the card's active voices (its output rate)
};

// Piece lengths that put the ends of pieces at odd places against the
// voices' events (the renderer's own chunk is 512 frames).
const size_t kPieces[] = {1, 2, 7, 240, 513, 1024, 3, 97, 1500};

struct Played {
  std::vector<int16_t> out;
  std::vector<double> positions;
  std::vector<uint16_t> volumes;
};

Played play(const Case& c, bool plain) {
  gf1::use_plain_voice_renderer(plain);
  pc::reset();
  gf1::Card card(gf1::Config{});
  card.reset(c.active);
  uint32_t seed = 12345;
  for (uint32_t a = 0; a < 16384; ++a) {
    seed = seed * 1103515245 + 12345;
    card.poke(a, static_cast<uint8_t>(seed >> 16));
    if (a < 4096) card.poke(gf1::kMaxMemory - 1 - a, static_cast<uint8_t>(seed >> 8));
  }
  for (size_t n = 0; n < c.voices.size(); ++n) {
    const VoiceSetup& s = c.voices[n];
    const int v = static_cast<int>(n);
    card.start_voice(v, s.begin, s.loop_start, s.end, s.mode);
    card.set_frequency(v, s.hz);
    card.set_balance(v, s.balance);
    if (s.ramp_rate) {
      card.ramp_volume(v, s.volume, s.ramp_to, s.ramp_rate);
    } else {
      card.set_volume(v, s.volume);
    }
  }
  Played p;
  for (size_t piece : kPieces) {
    std::vector<int16_t> out(2 * piece);
    card.render(out.data(), piece);
    p.out.insert(p.out.end(), out.begin(), out.end());
    for (size_t v = 0; v < c.voices.size(); ++v) {
      const gf1::VoiceState st = card.voice_state(static_cast<int>(v));
      p.positions.push_back(st.position);
      p.volumes.push_back(st.volume);
    }
  }
  // A sudden change of volume lets the value each voice last played die
  // away: that value must be the same too.
  for (size_t v = 0; v < c.voices.size(); ++v) card.set_volume(static_cast<int>(v), 0xF00);
  std::vector<int16_t> out(2 * 300);
  card.render(out.data(), 300);
  p.out.insert(p.out.end(), out.begin(), out.end());
  gf1::use_plain_voice_renderer(false);
  return p;
}

constexpr uint8_t kLoop = gf1::kLoop, kBidir = gf1::kLoop | gf1::kBidir, kBack = gf1::kBackward;
constexpr uint8_t k16 = gf1::kData16;  // addresses count 16-bit samples: word w is bytes 2w, 2w + 1

TEST(Gf1RunsTest, RunsBetweenEventsMatchTheFrameByFrameRenderer) {
  std::vector<Case> cases = {
      {"short forward loops, steps below, at and above their length",
       {{0, 10, 13, kLoop, 16000, 3, 0xF00, 0, 0},
        {20, 20, 25, kLoop, 44100, 7, 0xE80, 0, 0},
        {30, 31, 34, kLoop, 200000, 12, 0xEFF, 0, 0},
        {40, 40, 41, kLoop, 31111, 0, 0xFFF, 0, 0}}},
      {"bidirectional loops of one to a few bytes",
       {{100, 100, 102, kBidir, 30000, 5, 0xF00, 0, 0},
        {110, 111, 117, kBidir, 97000, 9, 0xF40, 0, 0},
        {130, 130, 131, kBidir, 44100, 15, 0xE00, 0, 0},
        {140, 141, 150, kBidir | kBack, 250000, 2, 0xF80, 0, 0}}},
      {"backward voices, looped and once",
       {{300, 200, 301, kLoop | kBack, 52000, 4, 0xF00, 0, 0},
        {400, 390, 420, kBack, 70000, 11, 0xF20, 0, 0},
        {500, 496, 497, kLoop | kBack, 44100, 6, 0xEE0, 0, 0}}},
      {"one-shot voices ending inside a piece and at once",
       {{600, 600, 650, 0, 23456, 7, 0xF00, 0, 0},
        {700, 700, 700, 0, 44100, 7, 0xF00, 0, 0},
        {800, 800, 3000, 0, 131000, 1, 0xF00, 0, 0},
        {900, 900, 901, kLoop, 0, 8, 0xF00, 0, 0}}},
      {"ramps ending inside a run, every 1, 8 and 64 frames, up and down",
       {{1000, 1000, 1400, kLoop, 44100, 7, 0xA00, 0xF00, 0x3F},
        {1500, 1500, 1533, kLoop, 38000, 3, 0xF00, 0xD00, 0x45},
        {1600, 1600, 1607, kBidir, 61000, 13, 0xC00, 0xFFF, 0x81},
        {1700, 1700, 2500, 0, 17000, 7, 0xF00, 0xE00, 0x07}}},
      {"voices at zero gain: silent, ramping up from and down to it",
       {{2000, 2000, 2009, kLoop, 44100, 7, 0, 0, 0},
        {2100, 2100, 2111, kBidir, 83000, 7, 0, 0xE00, 0x3F},
        {2200, 2205, 2300, kLoop, 29000, 0, 0xE00, 0, 0x3F},
        {2400, 2400, 2402, kBidir | kBack, 120000, 15, 0, 0, 0}}},
      {"16-bit voices: forward loops of odd lengths, steps below, at and above them",
       {{0, 10, 13, k16 | kLoop, 16000, 3, 0xF00, 0, 0},
        {20, 21, 28, k16 | kLoop, 44100, 7, 0xE80, 0, 0},
        {30, 31, 34, k16 | kLoop, 200000, 12, 0xEFF, 0, 0},
        {40, 40, 41, k16 | kLoop, 31111, 0, 0xFFF, 0, 0}}},
      {"16-bit voices: bidirectional and backward, looped and once",
       {{100, 100, 102, k16 | kBidir, 30000, 5, 0xF00, 0, 0},
        {110, 111, 117, k16 | kBidir, 97000, 9, 0xF40, 0, 0},
        {140, 141, 151, k16 | kBidir | kBack, 250000, 2, 0xF80, 0, 0},
        {300, 200, 301, k16 | kLoop | kBack, 52000, 4, 0xF00, 0, 0},
        {400, 390, 421, k16 | kBack, 70000, 11, 0xF20, 0, 0}}},
      {"16-bit voices: one-shot ends, ramps inside runs and zero gain, beside 8-bit ones",
       {{600, 600, 651, k16, 23456, 7, 0xF00, 0, 0},
        {800, 800, 1999, k16, 131000, 1, 0xF00, 0, 0},
        {1000, 1000, 1401, k16 | kLoop, 44100, 7, 0xA00, 0xF00, 0x3F},
        {1500, 1500, 1533, k16 | kLoop, 38000, 3, 0xF00, 0xD00, 0x45},
        {1600, 1600, 1607, k16 | kBidir, 61000, 13, 0xC00, 0xFFF, 0x81},
        {1700, 1700, 1711, k16 | kBidir, 83000, 7, 0, 0xE00, 0x3F},
        {1800, 1805, 1900, k16 | kLoop, 29000, 0, 0xE00, 0, 0x3F},
        {1600, 1600, 1607, kBidir, 61000, 13, 0xC00, 0xFFF, 0x81},
        {2200, 2205, 2300, kLoop, 29000, 0, 0xE00, 0, 0x3F}}},
  };
  // Ramps long enough to cross many wraps and the ends of pieces, moving
  // every frame (a gain of its own for each frame of a run), every 8 and
  // every 512 frames, ending on an odd frame; the tails of runs of every
  // length below eight.
  cases.push_back({"long ramps across wraps and pieces, 8-bit and 16-bit, 26 voices",
                   {{4000, 4000, 4900, kLoop, 30000, 2, 0x100, 0xFFF, 0x3F},
                    {5000, 5000, 5600, kBidir, 71000, 13, 0xFFF, 0x003, 0x7F},
                    {4200, 4201, 4203, k16 | kLoop, 19000, 7, 0x500, 0xF13, 0xBF},
                    {2100, 2100, 2900, k16 | kBidir | kBack, 52000, 9, 0xF00, 0x000, 0x3D},
                    {2950, 2950, 3700, k16 | kLoop, 33000, 5, 0x300, 0xFF0, 0x3E},
                    {4400, 4400, 4999, kLoop, 40000, 0, 0x800, 0xC01, 0x41},
                    {7999, 6000, 8000, kBack, 12000, 15, 0xE00, 0x700, 0x81},
                    {8100, 8100, 8101, kLoop, 9000, 4, 0x000, 0xFFF, 0xFF},
                    {1200, 1203, 1211, k16 | kLoop, 101000, 11, 0xC00, 0xC07, 0x3F}},
                   26});
  // Steps at the edge of what one read of 32 bytes holds for eight frames
  // (4 bytes a frame of 8-bit data, 2 samples of 16-bit) and of 16 bytes
  // (2 bytes, 6/7 of a sample), and just past them, forward and backward,
  // over loops long enough for many groups.
  cases.push_back({"steps at and past the reach of one read",
                   {{9000, 9000, 11000, kLoop, 88200, 2, 0xF00, 0, 0},
                    {9000, 9000, 11000, kLoop | kBack, 92610, 10, 0xF00, 0, 0},
                    {2000, 2000, 3000, k16 | kLoop, 37800, 0, 0xF00, 0, 0},
                    {3500, 2000, 3501, k16 | kLoop | kBack, 39000, 15, 0xF00, 0, 0},
                    {9000, 9000, 11000, kLoop, 176400, 3, 0xF00, 0, 0},
                    {9000, 9000, 11000, kLoop, 180810, 12, 0xF00, 0, 0},
                    {12000, 9000, 12001, kLoop | kBack, 176400, 5, 0xF00, 0, 0},
                    {12000, 9000, 12001, kLoop | kBack, 180810, 9, 0xF00, 0, 0},
                    {2000, 2000, 3000, k16 | kLoop, 88200, 1, 0xF00, 0, 0},
                    {2000, 2000, 3000, k16 | kLoop, 92610, 14, 0xF00, 0, 0},
                    {4000, 3000, 4001, k16 | kLoop | kBack, 88200, 6, 0xF00, 0, 0},
                    {4000, 3000, 4001, k16 | kBidir | kBack, 92610, 8, 0xF00, 0, 0}}});
  Case all32{"32 voices, ramping and not, one-shot ends at every frame of a group", {}, 32};
  for (uint32_t k = 0; k < 32; ++k) {
    const uint8_t width = k % 4 == 3 ? k16 : 0;
    const uint32_t begin = 5000 + 40 * k;
    all32.voices.push_back({begin, begin, begin + 9 + k % 8, static_cast<uint8_t>(width | (k % 8 < 4 ? kLoop : 0)),
                            17000 + k * 3001, static_cast<int>(k % 16), static_cast<uint16_t>(0xD00 + 9 * k),
                            static_cast<uint16_t>(k % 3 ? 0xF00 - 7 * k : 0), static_cast<uint8_t>(k % 2 ? 1 + k : 0)});
  }
  cases.push_back(all32);
  // Every start within a loop of five bytes at a step that is not a divisor:
  // the wrap falls at every place of a run.
  Case every{"a wrap at every position", {}};
  for (uint32_t k = 0; k < 14; ++k) {
    every.voices.push_back({3000 + k % 5, 3000, 3005, static_cast<uint8_t>(k % 2 ? kBidir : kLoop),
                            44100 + k * 7919, static_cast<int>(k), 0xF00, 0, 0});
  }
  cases.push_back(every);
  Case every16{"a wrap at every position of 16-bit voices", {}};
  for (uint32_t k = 0; k < 14; ++k) {
    every16.voices.push_back({1500 + k % 5, 1500, 1505, static_cast<uint8_t>(k16 | (k % 3 == 0 ? kBidir : k % 3 == 1 ? kLoop : kLoop | kBack)),
                              44100 + k * 7919, static_cast<int>(k), 0xF00, 0, 0});
  }
  cases.push_back(every16);
  // The runs in their plain form, and in groups of eight where the
  // processor has AVX2.
  const bool had_vector = frame_ops::use_vector;
  for (bool vector : {false, true}) {
    if (vector && !frame_ops::vector_available()) continue;
    frame_ops::use_vector = vector;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (vector ? ", vector form" : ", plain form"));
      const Played plain = play(c, true), runs = play(c, false);
      EXPECT_EQ(runs.positions, plain.positions);
      EXPECT_EQ(runs.volumes, plain.volumes);
      ASSERT_EQ(runs.out.size(), plain.out.size());
      size_t first = 0;
      while (first < plain.out.size() && runs.out[first] == plain.out[first]) ++first;
      EXPECT_EQ(first, plain.out.size()) << "first difference at sample " << first;
    }
  }
  frame_ops::use_vector = had_vector;
}

// The highest addresses of card memory: a voice looping over the last bytes
// reads the guard byte after them, as the card's interpolation always did.
TEST(Gf1RunsTest, TheLastBytesOfMemoryPlayAlike) {
  const Case c{"a loop at the top of memory",
               {{gf1::kMaxMemory - 40, gf1::kMaxMemory - 33, gf1::kMaxMemory - 1, kLoop, 37000, 7, 0xF00, 0, 0},
                {gf1::kMaxMemory - 9, gf1::kMaxMemory - 9, gf1::kMaxMemory - 1, kBidir, 90000, 3, 0xF00, 0, 0}}};
  const Played plain = play(c, true), runs = play(c, false);
  EXPECT_EQ(runs.out, plain.out);
  EXPECT_EQ(runs.positions, plain.positions);
  // 16-bit voices at the top word addresses read the guard bytes too.
  constexpr uint32_t kTop = gf1::kWordMask + 1;
  const Case c16{"16-bit loops at the top of memory",
                 {{kTop - 40, kTop - 33, kTop - 1, k16 | kLoop, 37000, 7, 0xF00, 0, 0},
                  {kTop - 9, kTop - 9, kTop - 1, k16 | kBidir, 90000, 3, 0xF00, 0, 0}}};
  const Played plain16 = play(c16, true), runs16 = play(c16, false);
  EXPECT_EQ(runs16.out, plain16.out);
  EXPECT_EQ(runs16.positions, plain16.positions);
}

// A ramp runs on whether its voice plays or not: a ramp set on a voice that
// was never started, on one stopped in the middle of its ramp and on one
// whose sample ends early all reach their ends; a voice past the active ones
// is not touched.
TEST(Gf1RunsTest, RampsRunOnInVoicesThatDoNotPlay) {
  pc::reset();
  gf1::Card card(gf1::Config{});
  card.reset(14);
  card.ramp_volume(0, 0x400, 0x800, 0x3F);  // never started
  card.start_voice(1, 0, 0, 1000, kLoop);
  card.set_frequency(1, 44100);
  card.ramp_volume(1, 0x400, 0x800, 0x01);  // stopped below, after 100 of its 1024 frames
  card.start_voice(2, 0, 0, 10, 0);         // ends after 10 frames
  card.set_frequency(2, 44100);
  card.ramp_volume(2, 0x800, 0x400, 0x02);
  card.ramp_volume(20, 0x400, 0x800, 0x3F);  // beyond the 14 active voices
  std::vector<int16_t> out(2 * 100);
  card.render(out.data(), 100);
  card.stop_voice(1);
  for (int k = 0; k < 20; ++k) card.render(out.data(), 100);
  const struct {
    int voice;
    uint16_t volume;
    bool ramping;
  } expected[] = {{0, 0x800, false}, {1, 0x800, false}, {2, 0x400, false}, {20, 0x400, true}};
  for (const auto& e : expected) {
    SCOPED_TRACE(testing::Message() << "voice " << e.voice);
    const gf1::VoiceState st = card.voice_state(e.voice);
    EXPECT_EQ(st.volume, e.volume);
    EXPECT_EQ(st.ramping, e.ramping);
  }
}

}  // namespace

namespace {

// Two voices looping over some data at different rates and balances.
void two_voices(gf1::Card& card) {
  card.reset(14);
  for (uint32_t a = 0; a < 4096; ++a) card.poke(a, static_cast<uint8_t>((a * 7919) >> 3));
  for (int v = 0; v < 2; ++v) {
    card.start_voice(v, 1000 * v, 1000 * v, 1000 * v + 900, kLoop);
    card.set_frequency(v, 30000 + 7000 * v);
    card.set_balance(v, 4 + 6 * v);
    card.set_volume(v, 0xFF0);
  }
}

// Each render must leave nothing of its voices' sums behind for the next:
// the same sound in one render or in two, and after every voice has
// stopped only what the stopped voices leave to die away, whose level never
// rises again and ends at silence, also when a voice was stopped while
// another played on (the render then lets the step die away frame by frame).
TEST(Gf1RunsTest, ARenderLeavesNothingBehindForTheNext) {
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "frame by frame" : "in runs");
    gf1::use_plain_voice_renderer(plain);
    pc::reset();
    gf1::Card whole(gf1::Config{}), parts(gf1::Config{});
    two_voices(whole);
    two_voices(parts);
    std::vector<int16_t> once(2 * 600), twice(2 * 600);
    whole.render(once.data(), 600);
    parts.render(twice.data(), 250);
    parts.render(twice.data() + 2 * 250, 350);
    EXPECT_EQ(twice, once);

    gf1::Card card(gf1::Config{});
    two_voices(card);
    std::vector<int16_t> out(2 * 3000);
    card.render(out.data(), 300);
    card.stop_voice(0);  // dies away while voice 1 plays on
    card.render(out.data(), 700);
    card.stop_voice(1);
    card.render(out.data(), 3000);
    for (size_t k = 1; k < 3000; ++k) {
      ASSERT_LE(std::abs(out[2 * k]), std::abs(out[2 * k - 2])) << "left, frame " << k;
      ASSERT_LE(std::abs(out[2 * k + 1]), std::abs(out[2 * k - 1])) << "right, frame " << k;
    }
    EXPECT_EQ(out[2 * 2999], 0);
    EXPECT_EQ(out[2 * 2999 + 1], 0);
  }
  gf1::use_plain_voice_renderer(false);
}

// What a stopped voice leaves dies away on the side it played on, also when
// the other side is silent: hard left, hard right and in the middle.
TEST(Gf1RunsTest, AStoppedVoiceDiesAwayOnItsOwnSides) {
  const struct {
    int balance;
    bool left, right;  // the sides it is heard on
  } cases[] = {{0, true, false}, {15, false, true}, {7, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "balance " << c.balance);
    pc::reset();
    gf1::Card card(gf1::Config{});
    card.reset(14);
    for (uint32_t a = 0; a < 64; ++a) card.poke(a, 0x70);  // a steady level
    card.start_voice(0, 0, 0, 64, kLoop);
    card.set_frequency(0, 44100);
    card.set_balance(0, c.balance);
    card.set_volume(0, 0xFFF);
    std::vector<int16_t> out(2 * 600);
    card.render(out.data(), 100);
    card.stop_voice(0);
    card.render(out.data(), 600);
    const bool heard[2] = {c.left, c.right};
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(side == 0 ? "left" : "right");
      EXPECT_EQ(out[side] != 0, heard[side]);
      for (size_t k = 1; k < 600; ++k) ASSERT_LE(std::abs(out[2 * k + side]), std::abs(out[2 * k - 2 + side])) << k;
      EXPECT_EQ(out[2 * 599 + side], 0);
    }
  }
}

}  // namespace
