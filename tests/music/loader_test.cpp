// Module loader: unpacking, parameter memory, the sample store's layout,
// instrument conversion, and input that is cut, corrupt or beyond the tables.
#include <gtest/gtest.h>

#include <cstring>

#include "music/loader.h"
#include "support/music_engine_fixtures.h"

namespace {

using namespace music_test;

// ----------------------------------------------------------------- raw file access

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  // Assembles a little-endian 32-bit value; the top byte is widened to uint32_t before the shift
  // by 24 so that a byte of 0x80 or more does not land in the sign bit of an int. Bytes 01 02 03
  // 04 give 0x04030201.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
// Writes `v` low byte first over bytes already present; `b` must hold at least at+4 bytes, since
// indexing does not grow the vector.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Position of entry n of the offset table of kind 0 instruments, 1 samples,
// 2 patterns.
size_t table_entry(const std::vector<uint8_t>& b, int kind, int n) {
  // Tables follow the order list at 0xC0, whose length is the 16-bit count at 0x20; the instrument
  // table comes first, then samples (skipping 4 bytes per instrument counted at 0x22), then
  // patterns (also skipping 4 bytes per sample counted at 0x24). With 3 orders, 2 instruments and
  // 3 samples, sample entry 1 sits at 0xC0 + 3 + 8 + 4 = 0xCF.
  size_t at = 0xC0 + le16(b, 0x20);
  if (kind > 0) at += 4u * le16(b, 0x22);
  if (kind > 1) at += 4u * le16(b, 0x24);
  return at + 4u * n;
}
// Reads the offset stored in the sample table, i.e. where the header of sample `n` (counted from
// 0) begins in the file; entry 1 is the loader's sample_header[2].
size_t sample_header_at(const std::vector<uint8_t>& b, int n) { return le32(b, table_entry(b, 1, n)); }

// A pattern given by its packed bytes; `absent` stores offset 0.
struct RawPattern {
  // Row count written into the pattern's header; the loader stores one less in pattern_length.
  int rows = 64;
  std::vector<uint8_t> packed;
  bool absent = false;
};

// Replaces the file's patterns by raw ones (as many as the file has),
// appended at its end.
std::vector<uint8_t> with_patterns(std::vector<uint8_t> b, const std::vector<RawPattern>& pats) {
  // Overwrites one pattern table entry per raw pattern, so `pats` must not outnumber the file's
  // patterns; module_with_patterns sizes the module to match.
  for (size_t n = 0; n < pats.size(); ++n) {
    const RawPattern& p = pats[n];
    // Each pattern goes at the file's current end, which is exactly where its header and bytes are
    // appended below.
    uint32_t offset = p.absent ? 0 : static_cast<uint32_t>(b.size());
    put32(b, table_entry(b, 2, static_cast<int>(n)), offset);
    if (p.absent) continue;
    // The 8-byte header: packed length in the first word, row count in the second, the remaining
    // four bytes zero.
    std::vector<uint8_t> head(8, 0);
    put16(head, 0, static_cast<uint16_t>(p.packed.size()));
    put16(head, 2, static_cast<uint16_t>(p.rows));
    b.insert(b.end(), head.begin(), head.end());
    b.insert(b.end(), p.packed.begin(), p.packed.end());
  }
  return b;
}

// The module gets as many 64-row, 1-track patterns as `pats`, and orders 0..n-1 so each pattern is
// played once in turn; their written data are then bypassed by the table entries with_patterns
// rewrites.
std::vector<uint8_t> module_with_patterns(const std::vector<RawPattern>& pats) {
  it::Module m = basic_module();
  m.patterns.assign(pats.size(), it::Pattern(64, 1));
  m.orders.clear();
  for (size_t n = 0; n < pats.size(); ++n) m.orders.push_back(static_cast<uint8_t>(n));
  return with_patterns(it::write_module(m), pats);
}

class LoaderTest : public ::testing::Test {
 protected:
  // Each test starts from, and leaves behind, emptied loader and player tables.
  void SetUp() override { reset_engine(); }
  void TearDown() override { reset_engine(); }
};

// ----------------------------------------------------------------- unpacking

TEST_F(LoaderTest, VolumeZeroIsStoredAsOne) {
  // Track 1: volume 0; track 2: volume 1; track 3: volume 64.
  RawPattern p{1, {0x81, 0x04, 0, 0x82, 0x04, 1, 0x83, 0x04, 64, 0}};
  ASSERT_EQ(load_bytes(module_with_patterns({p})), 1);
  EXPECT_EQ(cell_at(0, 0, 0).volume, 1);
  EXPECT_EQ(cell_at(0, 0, 1).volume, 1);
  EXPECT_EQ(cell_at(0, 0, 2).volume, 64);
  // The track 1 volume memory keeps the stored 1, not the file's 0.
  EXPECT_EQ(lastvl[0], 1);
}

TEST_F(LoaderTest, ZeroParameterComesFromTheMemoryOfItsTrackAndEffect) {
  // Effect numbers are the letters' places in the alphabet (A=1 .. X=24).
  const uint8_t D = 4, K = 11, H = 8, A = 1, B = 2, C = 3, M = 13, V = 22, X = 24;
  auto fx = [](int track, uint8_t effect, uint8_t param) {
    // 0x80 on the track byte means a mask byte follows; mask 0x08 means an effect byte and a
    // parameter byte follow.
    return std::vector<uint8_t>{static_cast<uint8_t>(0x80 | track), 0x08, effect, param};
  };
  std::vector<uint8_t> rows;
  auto row = [&](std::initializer_list<std::vector<uint8_t>> entries) {
    for (const auto& e : entries) rows.insert(rows.end(), e.begin(), e.end());
    // A zero byte ends the row.
    rows.push_back(0);
  };
  row({fx(1, D, 0x04), fx(3, A, 0x06)});
  row({fx(1, D, 0x00), fx(2, D, 0x00), fx(3, A, 0x00)});  // track 2 has no D memory
  row({fx(1, K, 0x00), fx(3, H, 0x42)});                  // K does not share D's memory
  row({fx(1, B, 0x00), fx(2, C, 0x00), fx(3, H, 0x00)});
  row({fx(1, M, 0x00), fx(2, V, 0x00), fx(3, X, 0x00)});
  RawPattern first{5, rows};
  RawPattern second{1, fx(1, D, 0x00)};  // memories last across patterns
  second.packed.push_back(0);
  ASSERT_EQ(load_bytes(module_with_patterns({first, second})), 1);
  // Memory is kept per track and per effect: D00 on track 1 becomes D04, D00 on track 2 stays 0
  // having none, K00 stays 0 although D holds 04, H00 becomes H42, while A, B, C, M, V and X keep
  // their 0.
  struct Expect {
    int row, track, effect, param;
  } expected[] = {
      {0, 0, D, 0x04}, {0, 2, A, 0x06}, {1, 0, D, 0x04}, {1, 1, D, 0x00}, {1, 2, A, 0x00},
      {2, 0, K, 0x00}, {2, 2, H, 0x42}, {3, 0, B, 0x00}, {3, 1, C, 0x00}, {3, 2, H, 0x42},
      {4, 0, M, 0x00}, {4, 1, V, 0x00}, {4, 2, X, 0x00},
  };
  for (const auto& e : expected) {
    const Cell& c = cell_at(0, e.row, e.track);
    EXPECT_EQ(c.effect, e.effect) << "row " << e.row << " track " << e.track;
    EXPECT_EQ(c.param, e.param) << "row " << e.row << " track " << e.track;
  }
  // Pattern 1's D00 on track 1 still takes the 04 set in pattern 0.
  EXPECT_EQ(cell_at(1, 0, 0).param, 0x04);
}

TEST_F(LoaderTest, MaskRepeatBitsUseTheTrackMemories) {
  const std::vector<uint8_t> packed = {
      // row 0: note 60, instrument 1, volume 40, D05
      0x81, 0x0F, 60, 1, 40, 4, 0x05, 0,
      // row 1: K03
      0x81, 0x08, 11, 0x03, 0,
      // row 2: mask 0x80 only: the last effect (K) with its own last parameter
      0x81, 0x80, 0,
      // row 3: same mask as before without a mask byte; then note/ins/vol repeats
      0x01, 0x81, 0x70, 0,
  };
  // Row 3 holds two entries for track 1: the bare 0x01 reuses the previous mask 0x80 and so
  // repeats K03, then mask 0x70 repeats the note, instrument and volume of row 0.
  ASSERT_EQ(load_bytes(module_with_patterns({{4, packed}})), 1);
  EXPECT_EQ(cell_at(0, 2, 0).effect, 11);
  EXPECT_EQ(cell_at(0, 2, 0).param, 0x03);
  const Cell& r3 = cell_at(0, 3, 0);
  EXPECT_EQ(r3.note, 60);
  EXPECT_EQ(r3.instrument, 1);
  EXPECT_EQ(r3.volume, 40);
  EXPECT_EQ(r3.effect, 11);
  EXPECT_EQ(r3.param, 0x03);
  // prevmask keeps the mask last read for each track, here the 0x70 of row 3's second entry.
  EXPECT_EQ(prevmask[0], 0x70);
}

TEST_F(LoaderTest, EmptyAbsentAndShortPatterns) {
  RawPattern absent;
  absent.absent = true;
  RawPattern no_cells{32, std::vector<uint8_t>(32, 0)};
  RawPattern wide{2, {0x85, 0x01, 50, 0, 0}};  // one cell on track 5
  RawPattern cut_short{10, {0x81, 0x0F, 60}};   // the data end inside a cell
  ASSERT_EQ(load_bytes(module_with_patterns({absent, no_cells, wide, cut_short})), 1);
  // An absent pattern unpacks as 64 empty rows on one track.
  EXPECT_EQ(pattern_length[0], 63);
  EXPECT_EQ(pattern_tracks[0], 1);
  for (int r = 0; r < 64; ++r) EXPECT_EQ(cell_at(0, r, 0).note, 0);
  EXPECT_EQ(pattern_length[1], 31);
  EXPECT_EQ(pattern_tracks[1], 1);
  // Track 5's cell widens the pattern to 5 tracks; it is stored at index 4.
  EXPECT_EQ(pattern_tracks[2], 5);
  EXPECT_EQ(cell_at(2, 0, 4).note, 50);
  // Data that end inside a cell still keep the note read before the end and the pattern's full row
  // count.
  EXPECT_EQ(pattern_length[3], 9);
  EXPECT_EQ(pattern_tracks[3], 1);
  EXPECT_EQ(cell_at(3, 0, 0).note, 60);
}

TEST_F(LoaderTest, TracksAbove32AreDroppedAndRowsBeyondThePlayedOnesCut) {
  it::Module m = basic_module(40, 200);
  m.patterns[0].at(0, 5) = {60, 1, it::kNoVolume, 0, 0};
  m.patterns[0].at(0, 35) = {62, 1, it::kNoVolume, 0, 0};
  ASSERT_EQ(load_module(m), 1);
  // The note on track index 5 sets the width to 6; the one on index 35 is dropped.
  EXPECT_EQ(pattern_tracks[0], 6);
  EXPECT_EQ(pattern_length[0], 199);
  RawPattern tall{250, std::vector<uint8_t>(250, 0)};
  tall.packed[0] = 0x81;  // corrupt start: still unpacks within its table
  reset_engine();
  ASSERT_EQ(load_bytes(module_with_patterns({tall})), 1);
  // 250 rows are cut to the table's height; the stray 0x81 only makes the next zero byte a mask of
  // 0, so the rest still unpacks as empty rows.
  EXPECT_EQ(pattern_length[0], MAX_PATTERN_ROWS - 1);
}

// Rows past the stored ones are still parsed so that memories carry forward, but their cells
// neither land nor widen the pattern.
TEST_F(LoaderTest, RowsBeyondTheStoredOnesStillSetTheMemories) {
  const uint8_t D = 4;
  // 210 rows: row 0 sets D04 on track 1; row 205 (never stored) sets D07 on
  // track 1 and puts a note on track 6.
  std::vector<uint8_t> tall;
  for (int row = 0; row < 210; ++row) {
    if (row == 0) tall.insert(tall.end(), {0x81, 0x08, D, 0x04});
    if (row == 205) tall.insert(tall.end(), {0x81, 0x08, D, 0x07, 0x86, 0x01, 60});
    tall.push_back(0);
  }
  RawPattern next{1, {0x81, 0x08, D, 0x00, 0}};  // D00: the memory of track 1
  ASSERT_EQ(load_bytes(module_with_patterns({{210, tall}, next})), 1);
  EXPECT_EQ(pattern_length[0], MAX_PATTERN_ROWS - 1);
  EXPECT_EQ(pattern_tracks[0], 1);  // the cell of a row not stored widens nothing
  EXPECT_EQ(cell_at(1, 0, 0).effect, D);
  EXPECT_EQ(cell_at(1, 0, 0).param, 0x07);
  // lastnot still records the note of row 205 on track 6.
  EXPECT_EQ(lastnot[5], 60);
}

// ----------------------------------------------------------------- samples

TEST_F(LoaderTest, SampleStoreLayoutWithLoopTails) {
  // Samples start on 32-byte steps (wram_pos counts them). A looped sample is followed by 32 bytes
  // that repeat its loop, then 32 zero bytes; an unlooped one by 32 zero bytes.
  it::Module m = basic_module(1, 1, 0);
  it::Sample looped = ramp_sample(10);
  looped.loop = true;
  looped.loop_begin = 4;
  looped.loop_end = 10;
  it::Sample plain = ramp_sample(40);
  it::Sample long_loop = ramp_sample(100);
  long_loop.loop = true;
  long_loop.loop_begin = 10;
  long_loop.loop_end = 60;  // the sample is cut at its loop end
  m.samples = {looped, plain, long_loop};
  ASSERT_EQ(load_module(m), 1);

  const SampleHeader& a = sample_header[1];
  EXPECT_EQ(a.wram_pos, 0);
  EXPECT_EQ(a.length, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Wave_RAM[i], static_cast<uint8_t>(i * 3 + 1));
  // Tail byte k repeats loop byte 4 + k % 6: k = 6 wraps back to sample byte 4.
  for (int k = 0; k < 32; ++k) EXPECT_EQ(Wave_RAM[10 + k], static_cast<uint8_t>((4 + k % 6) * 3 + 1)) << k;
  for (int k = 0; k < 32; ++k) EXPECT_EQ(Wave_RAM[42 + k], 0);
  // 74 bytes used: the next sample starts at 96.
  const SampleHeader& b = sample_header[2];
  EXPECT_EQ(b.wram_pos, 3);
  EXPECT_EQ(b.loop_end, 40);  // an unlooped sample ends at its length
  for (int k = 0; k < 32; ++k) EXPECT_EQ(Wave_RAM[96 + 40 + k], 0);
  // 96 + 40 + 32 = 168: next at 192.
  const SampleHeader& c = sample_header[3];
  EXPECT_EQ(c.wram_pos, 6);
  EXPECT_EQ(c.length, 60);
  // The tail of the cut sample begins again at its loop start, byte 10.
  EXPECT_EQ(Wave_RAM[192 + 60], Wave_RAM[192 + 10]);
  // 192 + 60 + 32 + 32 = 316: the fill level is the end of the last padding, not rounded to 32.
  EXPECT_EQ(DRAM_Stack, 192 + 60 + 64);
  for (int s = 1; s <= 3; ++s) EXPECT_EQ(Sample_Playable(s), 1);
  EXPECT_EQ(Sample_Playable(0), 0);
  EXPECT_EQ(Sample_Playable(4), 0);
}

TEST_F(LoaderTest, UnsignedSampleDataIsMadeSigned) {
  it::Module m = basic_module(1, 1, 0);
  it::Sample s;
  s.data = {static_cast<int8_t>(0x80), 0x00, 0x7F, static_cast<int8_t>(0xFF)};
  m.samples = {s, s};
  std::vector<uint8_t> b = it::write_module(m);
  // Byte 0x2E of an IT sample header is its conversion flags; clearing bit 0 marks the data as
  // unsigned, which the loader turns signed by flipping each byte's top bit.
  b[sample_header_at(b, 1) + 0x2E] &= ~1;  // the second one unsigned
  ASSERT_EQ(load_bytes(b), 1);
  const uint8_t signed_bytes[] = {0x80, 0x00, 0x7F, 0xFF};
  const uint8_t flipped[] = {0x00, 0x80, 0xFF, 0x7F};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Wave_RAM[sample_header[1].wram_pos * 32 + i], signed_bytes[i]);
    EXPECT_EQ(Wave_RAM[sample_header[2].wram_pos * 32 + i], flipped[i]);
  }
}

TEST_F(LoaderTest, SamplesThatCannotPlayAreMadeSilent) {
  it::Module m = basic_module(1, 1, 0);
  it::Sample zero_loop = ramp_sample(50);
  m.samples = {ramp_sample(64), ramp_sample(64), zero_loop, it::Sample{}, ramp_sample(64)};
  std::vector<uint8_t> b = it::write_module(m);
  // Offset 0x30 is the sample's length; offsets 0x34 and 0x38 below are loop begin and end, 0x12
  // the flags.
  put32(b, sample_header_at(b, 1) + 0x30, 0x200000);  // 2 MiB: does not fit
  size_t z = sample_header_at(b, 2);
  b[z + 0x12] |= SMP_LOOP;  // a loop of no length
  put32(b, z + 0x34, 20);
  put32(b, z + 0x38, 20);
  ASSERT_EQ(load_bytes(b), 1);
  EXPECT_EQ(Sample_Playable(1), 1);
  EXPECT_EQ(Sample_Playable(2), 0);
  EXPECT_EQ(sample_header[2].length, 0);
  // A sample that does not fit takes no room: the next is placed where it would have gone.
  EXPECT_EQ(sample_header[2].wram_pos, sample_header[3].wram_pos);  // the next one takes its place
  EXPECT_EQ(Sample_Playable(3), 1);
  // A loop of no length is dropped and the sample plays through to its end, 50.
  EXPECT_FALSE(sample_header[3].flags & SMP_LOOP);
  EXPECT_EQ(sample_header[3].loop_end, 50);
  EXPECT_EQ(Sample_Playable(4), 0);  // length 0
  EXPECT_EQ(Sample_Playable(5), 1);
}

TEST_F(LoaderTest, StoreAccessOutsideTheStoreIsIgnored) {
  // Writes before the start or past the last address 0xFFFFF are ignored, and such reads give 0.
  PokeWRAM(-1, 5);
  PokeWRAM(0x100000, 5);
  PokeWRAM(0xFFFFF, 9);
  EXPECT_EQ(PeekWRAM(0xFFFFF), 9);
  EXPECT_EQ(PeekWRAM(0x100000), 0);
  EXPECT_EQ(PeekWRAM(-7), 0);
}

// The big sample leaves 16 bytes, too few for its 64 bytes of tail and padding: the tail is cut,
// the fill level stops at the store's size, and the sample behind it finds no room.
TEST_F(LoaderTest, FullStoreDropsTheTailAndHoldsTheFillLevel) {
  it::Module m = basic_module(1, 1, 0);
  it::Sample big;
  big.data.assign(WAVE_RAM_SIZE - 16, 1);
  big.loop = true;
  big.loop_begin = 0;
  big.loop_end = static_cast<uint32_t>(big.data.size());
  m.samples = {big, ramp_sample(10)};
  ASSERT_EQ(load_module(m), 1);
  EXPECT_EQ(DRAM_Stack, WAVE_RAM_SIZE);
  EXPECT_EQ(Sample_Playable(1), 1);
  EXPECT_EQ(Sample_Playable(2), 0);
}

// ----------------------------------------------------------------- instruments

TEST_F(LoaderTest, InstrumentConversion) {
  // Envelope heights are scaled by global volume over 128 (64 → 32, 40 → 20 at 64) with node ticks
  // unchanged; random volume 50 comes out as 32 and 100 as 64.
  it::Module m = basic_module(1, 1, 1);
  it::Instrument half = m.instruments[0];
  half.global_volume = 64;
  half.random_volume = 50;
  half.volume_envelope.enabled = true;
  half.volume_envelope.nodes = {{64, 0}, {40, 10}, {0, 20}};
  it::Instrument full = half;
  full.global_volume = 128;
  full.random_volume = 100;
  m.instruments = {half, full};
  ASSERT_EQ(load_module(m), 1);
  EXPECT_EQ(ins[1].vol_env.nodes[0].y, 32);
  EXPECT_EQ(ins[1].vol_env.nodes[1].y, 20);
  EXPECT_EQ(ins[1].vol_env.nodes[2].tick, 20);
  EXPECT_EQ(ins[1].random_vol, 32);
  EXPECT_EQ(ins[2].vol_env.nodes[0].y, 64);
  EXPECT_EQ(ins[2].vol_env.nodes[1].y, 40);
  EXPECT_EQ(ins[2].random_vol, 64);
}

// ----------------------------------------------------------------- limits and bad input

TEST_F(LoaderTest, CountsBeyondTheTablesAreCut) {
  it::Module m = basic_module(1, 1, 1);
  m.samples.assign(99, ramp_sample(8));
  m.instruments.assign(99, m.instruments[0]);
  m.patterns.assign(200, it::Pattern(1, 1));
  m.patterns[198].at(0, 0).note = 61;
  m.patterns[199].at(0, 0).note = 62;
  m.orders = {198, 199, 0};
  ASSERT_EQ(load_module(m), 1);
  // One fewer than the file's 99 samples and instruments is kept, and 199 of its 200 patterns.
  EXPECT_EQ(it_mod.smp_num, 98);
  EXPECT_EQ(it_mod.ins_num, 98);
  EXPECT_EQ(it_mod.pat_num, 199);
  EXPECT_EQ(cell_at(198, 0, 0).note, 61);
  Play(0);
  ticks(6 * 4);  // order 1 names pattern 199, which is not loaded: 64 empty rows
  // Pattern 198 has one row, so playback reaches order 1 and stays in its 64 empty rows.
  EXPECT_EQ(Player_State.order, 1);
}

TEST_F(LoaderTest, FileThatCannotBeOpenedLeavesTheTables) {
  it::Module m = basic_module();
  ASSERT_EQ(load_module(m), 1);
  const int32_t stack = DRAM_Stack;
  // A file that cannot be opened returns 0 and leaves the previous module's tables and fill level
  // as they were.
  EXPECT_EQ(Load_IT("/nonexistent/dir/morvek.it"), 0);
  EXPECT_EQ(DRAM_Stack, stack);
  EXPECT_NE(pattern_data[0], nullptr);
}

TEST_F(LoaderTest, UnusableFilesLoadNothing) {
  it::Module m = basic_module(4, 64, 2);
  const std::vector<uint8_t> good = it::write_module(m);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  // 100 bytes end before the order list at 0xC0.
  cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 100)});
  std::vector<uint8_t> b = good;
  put32(b, table_entry(b, 1, 1), 0x7FFFFFF0);  // a sample header past the end
  cases.push_back({"sample offset", b});
  b = good;
  put32(b, table_entry(b, 0, 0), static_cast<uint32_t>(good.size() - 10));  // instrument cut
  cases.push_back({"instrument offset", b});
  b = good;
  put32(b, table_entry(b, 2, 0), 0xFFFFFFFF);
  cases.push_back({"pattern offset", b});
  b = good;
  // The count field read back as -1.
  put16(b, 0x24, 0xFFFF);  // negative sample count
  cases.push_back({"negative count", b});
  for (const Case& c : cases) {
    // Loading a good module first shows that each refused file also clears what was loaded before:
    // no patterns, samples or store, and silent play.
    ASSERT_EQ(load_module(m), 1);
    EXPECT_EQ(load_bytes(c.bytes), 0) << c.what;
    EXPECT_EQ(pattern_data[0], nullptr) << c.what;
    EXPECT_EQ(it_mod.smp_num, 0) << c.what;
    EXPECT_EQ(DRAM_Stack, 0) << c.what;
    Play(0);
    ticks(100);  // plays silence
    for (const Channel& ch : Player_State.chan) EXPECT_EQ(ch.status, CH_FREE) << c.what;
  }
}

}  // namespace

namespace {

// 16-bit data are rounded to their high bytes (the low byte's top bit rounds
// up), signed or not; 8-bit samples behind them are placed as usual.
TEST_F(LoaderTest, SixteenBitSamplesAreRoundedToTheirHighBytes) {
  it::Module m = basic_module(1, 1, 0);
  it::Sample s;
  for (int i = 0; i < 16; ++i) s.data.push_back(static_cast<int8_t>(i * 16 + 1));
  m.samples = {s, s, ramp_sample(16)};
  std::vector<uint8_t> b = it::write_module(m);
  for (int n = 0; n < 2; ++n) {
    // Setting the 16-bit flag with length 8 makes the 16 bytes read as 8 little-endian frames, low
    // byte first.
    size_t h = sample_header_at(b, n);
    b[h + 0x12] |= SMP_16BIT;
    put32(b, h + 0x30, 8);  // 8 frames of 2 bytes
  }
  b[sample_header_at(b, 1) + 0x2E] &= ~1;  // the second one unsigned
  ASSERT_EQ(load_bytes(b), 1);
  EXPECT_EQ(sample_header[1].length, 8);
  EXPECT_FALSE(sample_header[1].flags & SMP_16BIT);
  for (int i = 0; i < 8; ++i) {
    // Frame 4: low byte 0x81 rounds up the high byte 0x91 to 0x92.
    const int low = (2 * i * 16 + 1) & 0xFF, high = ((2 * i + 1) * 16 + 1) & 0xFF;
    const uint8_t want = static_cast<uint8_t>(high + (low >= 0x80 ? 1 : 0));
    EXPECT_EQ(Wave_RAM[sample_header[1].wram_pos * 32 + i], want) << i;
    // For the unsigned copy the stored byte differs only in its top bit.
    EXPECT_EQ(Wave_RAM[sample_header[2].wram_pos * 32 + i], want ^ 0x80) << i;
  }
  EXPECT_EQ(Sample_Playable(2), 1);
  EXPECT_EQ(Sample_Playable(3), 1);
}

// The top of the range does not round over into the bottom.
TEST_F(LoaderTest, SixteenBitRoundingHoldsTheTop) {
  it::Module m = basic_module(1, 1, 0);
  it::Sample s;
  s.data16 = {32767, 32640, 32639, -32768, -129, -128, 127, 128};
  m.samples = {s};
  ASSERT_EQ(load_module(m), 1);
  // 0x7FFF and 0x7F80 stay 0x7F rather than rounding over to 0x80; 0xFF80 (-128) rounds up to 0x00
  // and 0x0080 (128) to 0x01.
  const uint8_t want[] = {0x7F, 0x7F, 0x7F, 0x80, 0xFF, 0x00, 0x00, 0x01};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Wave_RAM[sample_header[1].wram_pos * 32 + i], want[i]) << i;
}

}  // namespace
