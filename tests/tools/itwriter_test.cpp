// The IT writer: its packing must unpack, cell for cell, the same in an
// independent reader (libopenmpt) and in a reader that keeps the last-value
// memories across patterns as the game's loader does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "it/it_writer.h"

#ifdef MORVEK_HAVE_OPENMPT
#include <libopenmpt/libopenmpt.hpp>
#endif

namespace {

uint16_t rd16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
// The top byte is widened to uint32_t before the 24-bit shift, so the shift never lands in a
// signed int's sign bit.
uint32_t rd32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A module whose patterns exercise every packing case: repeated values on a
// track (the "same as last" bits), a repeated mask (no mask byte), values that
// return after a gap, note off/cut/fade, every volume-column range, every
// effect letter, a zero parameter, 1, 37 and 200 rows, wide and narrow
// patterns, and the same track values carried into the next pattern.
it::Module make_fixture() {
  it::Module m;
  m.name = "fixture";
  m.initial_speed = 5;
  m.initial_tempo = 140;
  for (int i = 0; i < 3; ++i) {
    it::Sample s;
    s.name = "s" + std::to_string(i + 1);
    // The speeds are 22050, 23050 and 24050. The data lengths below are 100, 150 and 200, with
    // values in -100..99.
    s.c5speed = 22050 + 1000 * i;
    for (int k = 0; k < 100 + 50 * i; ++k) s.data.push_back(static_cast<int8_t>((k * 7 + i * 13) % 200 - 100));
    // Sample 1 does not loop, sample 2 loops forward and sample 3 loops ping-pong. The header test
    // checks the flag bits 0x10 and 0x40 for these.
    s.loop = i > 0;
    s.pingpong = i == 2;
    s.loop_begin = 10;
    s.loop_end = static_cast<uint32_t>(s.data.size());
    m.samples.push_back(s);
  }
  for (int i = 0; i < 2; ++i) {
    it::Instrument ins;
    ins.name = "i" + std::to_string(i + 1);
    ins.map_all(static_cast<uint8_t>(i + 1));
    // Instrument 1 cuts and instrument 2 fades; the header test expects these as new-note action
    // bytes 0 and 3.
    ins.nna = i ? it::NewNoteAction::Fade : it::NewNoteAction::Cut;
    ins.fadeout = 256;
    // The nodes are {y, tick} pairs. The header test checks node 1 as y 40, tick 10, and the flag
    // byte 1 | 4 (envelope on, sustain loop).
    ins.volume_envelope = {true, false, true, 0, 0, 1, 1, {{64, 0}, {40, 10}, {0, 30}}};
    m.instruments.push_back(ins);
  }
  // There are thirteen volume-column values, one from each range plus the edges 0, 1 and 64.
  // Indexing by (r + t) % 13 reaches all of them.
  const uint8_t vols[] = {0, 1, 64, it::vol_fine_up(3), it::vol_fine_down(9), it::vol_slide_up(0), it::vol_slide_down(5),
                          it::vol_pitch_down(2), it::vol_pitch_up(9), it::vol_pan(0), it::vol_pan(64), it::vol_porta(4),
                          it::vol_vibrato(7)};
  it::Pattern a(64, 20);
  for (int r = 0; r < 64; ++r) {
    // Only tracks 0, 3, ..., 18 are filled here, so most tracks of the 20 stay empty.
    for (int t = 0; t < 20; t += 3) {
      if ((r + t) % 5 == 4) continue;  // gaps between uses of a track
      it::Cell& c = a.at(r, t);
      // Every fourth row gets 48 + t; the others repeat 60, which packs as a "same as last" note.
      c.note = static_cast<uint8_t>(r % 4 == 0 ? 48 + t : 60);  // often the same note again
      // The instrument switches between 1 and 2 every eight rows.
      c.instrument = static_cast<uint8_t>(1 + (r / 8) % 2);
      if (r % 3) c.volume = vols[(r + t) % std::size(vols)];
      if (r % 2) {
        // Odd rows carry effects, and (r / 2 + t) % 26 + 1 cycles through all 26 letters.
        c.effect = static_cast<uint8_t>(1 + (r / 2 + t) % 26);
        // The parameter is zero on rows 1, 7, 13, ... (r % 6 == 1).
        c.param = static_cast<uint8_t>(r % 6 == 1 ? 0 : 0x10 + r);
      }
    }
  }
  // Track 19 holds only these five special cells: off, cut and fade notes, then the highest note
  // (119) and the lowest (1).
  a.at(5, 19) = {it::kNoteOff, 0, it::kNoVolume, 0, 0};
  a.at(6, 19) = {it::kNoteCut, 0, it::kNoVolume, 0, 0};
  a.at(7, 19) = {it::kNoteFade, 0, it::kNoVolume, 0, 0};
  a.at(8, 19) = {119, 2, 64, it::fx('S'), 0xC3};
  a.at(9, 19) = {1, 2, 64, it::fx('S'), 0xC3};
  // Pattern b repeats a's row 63 cell of track 0. Its first cell can therefore match what the
  // per-track memories hold after a, which tests the memory carried between patterns.
  it::Pattern b(37, 2);  // carries the same values as the end of `a` on track 0
  for (int r = 0; r < 37; ++r) b.at(r, 0) = a.at(63, 0);
  b.at(36, 1) = {60, 1, 32, it::fx('C'), 0};
  it::Pattern c(200, 1);
  // Only the last of the 200 rows holds a cell.
  c.at(199, 0) = {72, 1, it::kNoVolume, it::fx('B'), 0};
  it::Pattern d(1, 4);  // no cell at all
  m.patterns = {a, b, c, d};
  // Pattern 1 is played twice. The written order count is six, because the writer appends a
  // closing 255.
  m.orders = {0, 1, 2, 1, 3};
  return m;
}

struct Unpacked {
  int rows = 0;
  // Each row always has 64 cells, whatever the pattern's width. Unused tracks stay as empty cells.
  std::vector<it::Cell> cells;  // rows * 64
};

// Unpacks every pattern with memories that are never cleared between
// patterns, as the game's loader does.
std::vector<Unpacked> unpack_with_carried_memory(const std::vector<uint8_t>& f) {
  // The counts of orders, instruments, samples and patterns are little-endian words at 0x20..0x27.
  const uint16_t ords = rd16(f, 0x20), ins = rd16(f, 0x22), smp = rd16(f, 0x24), pats = rd16(f, 0x26);
  // These per-track memories are declared outside the pattern loop, so values from one pattern
  // stay in effect for the next.
  uint8_t prevmask[64] = {}, lastnote[64] = {}, lastins[64] = {}, lastvol[64] = {}, lastcmd[64] = {}, lastparm[64] = {};
  std::vector<Unpacked> out;
  for (int n = 0; n < pats; ++n) {
    // After the order list come the instrument pointers, then the sample pointers, then the
    // pattern pointers, each four bytes. With 6 orders, 2 instruments and 3 samples, pattern 0's
    // pointer is at 0xC0 + 6 + 20.
    size_t at = rd32(f, 0xC0 + ords + 4 * (ins + smp + n));
    Unpacked u;
    // The row count is the word at offset 2 of the pattern's 8-byte header, and the packed data
    // follows that header.
    u.rows = rd16(f, at + 2);
    u.cells.assign(static_cast<size_t>(u.rows * 64), it::Cell{});
    at += 8;
    for (int row = 0; row < u.rows;) {
      // f.at checks bounds, so a packed stream that runs off the file throws rather than reading
      // outside it.
      const uint8_t var = f.at(at++);
      if (var == 0) {
        ++row;
        continue;
      }
      // The low bits of the channel byte give the track as (var − 1) & 63. Bit 7 says a new mask
      // byte follows; without it, the track's last mask is used again.
      const int t = (var - 1) & 63;
      if (var & 0x80) prevmask[t] = f.at(at++);
      const uint8_t mask = prevmask[t];
      it::Cell& c = u.cells[static_cast<size_t>(row * 64 + t)];
      // The low four mask bits read a fresh note, instrument, volume or effect and store it as the
      // track's last value.
      if (mask & 1) lastnote[t] = c.note = f.at(at++);
      if (mask & 2) lastins[t] = c.instrument = f.at(at++);
      if (mask & 4) lastvol[t] = c.volume = f.at(at++);
      if (mask & 8) {
        lastcmd[t] = c.effect = f.at(at++);
        lastparm[t] = c.param = f.at(at++);
      }
      // The high four bits take the stored value instead. For example, mask 0xF0 repeats all four
      // without any bytes.
      if (mask & 16) c.note = lastnote[t];
      if (mask & 32) c.instrument = lastins[t];
      if (mask & 64) c.volume = lastvol[t];
      if (mask & 128) c.effect = lastcmd[t], c.param = lastparm[t];
    }
    out.push_back(u);
  }
  return out;
}

TEST(ItWriterTest, HeaderTablesPointAtTheirStructures) {
  const it::Module m = make_fixture();
  const std::vector<uint8_t> f = it::write_module(m);
  ASSERT_EQ(std::string(f.begin(), f.begin() + 4), "IMPM");
  // Five orders plus the appended 255 make six.
  EXPECT_EQ(rd16(f, 0x20), 6);  // the writer appends the closing 255
  EXPECT_EQ(f[0xC0 + 5], 255);
  // The word at 0x2A is the format version the file declares itself compatible with.
  EXPECT_EQ(rd16(f, 0x2A), 0x0214);
  EXPECT_TRUE(rd16(f, 0x2C) & 4);  // instrument mode
  EXPECT_EQ(f[0x32], 5);
  EXPECT_EQ(f[0x33], 140);
  // The pointer tables start right after the six order bytes: two instrument pointers, then three
  // sample pointers.
  const size_t tab = 0xC0 + 6;
  for (int i = 0; i < 2; ++i) {
    const size_t at = rd32(f, tab + 4 * i);
    EXPECT_EQ(std::string(f.begin() + at, f.begin() + at + 4), "IMPI");
    EXPECT_EQ(f[at + 0x11], i ? 3 : 0);      // new-note action
    EXPECT_EQ(rd16(f, at + 0x14), 256);      // fade-out
    EXPECT_EQ(f[at + 0x130], 1 | 4);         // envelope on, sustain loop
    EXPECT_EQ(f[at + 0x131], 3);             // nodes
    EXPECT_EQ(f[at + 0x130 + 6 + 3], 40);    // node 1 y
    EXPECT_EQ(rd16(f, at + 0x130 + 7 + 3), 10);  // node 1 tick
    // The keyboard table starts at 0x40 and has two bytes per note, the second being the sample.
    // Note 60 therefore lands at 0x40 + 121.
    EXPECT_EQ(f[at + 0x40 + 2 * 60 + 1], i + 1);  // keyboard: C-5 plays sample i+1
  }
  for (int i = 0; i < 3; ++i) {
    const size_t at = rd32(f, tab + 8 + 4 * i);
    const it::Sample& s = m.samples[i];
    EXPECT_EQ(std::string(f.begin() + at, f.begin() + at + 4), "IMPS");
    EXPECT_EQ(f[at + 0x12], 1 | (i ? 0x10 : 0) | (i == 2 ? 0x40 : 0));
    EXPECT_EQ(f[at + 0x2E] & 1, 1);  // signed
    EXPECT_EQ(rd32(f, at + 0x30), s.data.size());
    EXPECT_EQ(rd32(f, at + 0x3C), s.c5speed);
    const size_t data = rd32(f, at + 0x48);
    // The data's bounds are checked first, so std::equal never reads past the file.
    ASSERT_LE(data + s.data.size(), f.size());
    EXPECT_TRUE(std::equal(s.data.begin(), s.data.end(), reinterpret_cast<const int8_t*>(f.data() + data)));
  }
}

TEST(ItWriterTest, PackingRoundTripsWithMemoriesCarriedAcrossPatterns) {
  const it::Module m = make_fixture();
  const std::vector<Unpacked> got = unpack_with_carried_memory(it::write_module(m));
  ASSERT_EQ(got.size(), m.patterns.size());
  for (size_t p = 0; p < got.size(); ++p) {
    const it::Pattern& want = m.patterns[p];
    ASSERT_EQ(got[p].rows, want.rows);
    for (int r = 0; r < want.rows; ++r)
      for (int t = 0; t < 64; ++t) {
        // Tracks beyond the pattern's width must unpack as empty cells.
        const it::Cell expected = t < want.tracks ? want.at(r, t) : it::Cell{};
        const it::Cell& c = got[p].cells[static_cast<size_t>(r * 64 + t)];
        ASSERT_EQ(c, expected) << "pattern " << p << " row " << r << " track " << t;
      }
  }
}

TEST(ItWriterTest, RepeatedValuesUseTheLastValueBitsAndOmitTheMask) {
  it::Pattern p(3, 1);
  for (int r = 0; r < 3; ++r) p.at(r, 0) = {60, 1, 64, it::fx('D'), 4};
  const std::vector<uint8_t> packed = it::pack_pattern(p);
  // Row 0: 0x81 mask 0x0F, note, ins, vol, cmd, param, end. Row 1: 0x81 0xF0
  // end. Row 2: 0x01 (same mask) end.
  const std::vector<uint8_t> want = {0x81, 0x0F, 60, 1, 64, 4, 4, 0, 0x81, 0xF0, 0, 0x01, 0};
  EXPECT_EQ(packed, want);
}

TEST(ItWriterTest, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* what;
    void (*spoil)(it::Module&);
  };
  // Each case breaks exactly one limit of the format, and write_module must throw invalid_argument
  // for each.
  const Case cases[] = {
      {"65 tracks", [](it::Module& m) { m.patterns[0] = it::Pattern(64, 65); }},
      {"201 rows", [](it::Module& m) { m.patterns[0] = it::Pattern(201, 1); }},
      {"100 samples", [](it::Module& m) { m.samples.resize(100); }},
      {"26 envelope nodes", [](it::Module& m) { m.instruments[0].volume_envelope.nodes.resize(26); }},
      {"loop past the data", [](it::Module& m) { m.samples[1].loop_end = 100000; }},
      {"cells do not match size", [](it::Module& m) { m.patterns[0].cells.pop_back(); }},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case keeps the broken limits from adding up.
    it::Module m = make_fixture();
    c.spoil(m);
    EXPECT_THROW(it::write_module(m), std::invalid_argument) << c.what;
  }
}

TEST(ItWriterTest, SaveReplacesTheFileWholeOrReportsTheError) {
  const it::Module m = make_fixture();
  // The process id keeps parallel runs from writing the same file.
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_itwriter_save.it";
  std::string error;
  ASSERT_TRUE(it::save_module(m, path, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, it::write_module(m));
  std::remove(path.c_str());

  // Saving into a missing directory fails, and the error text must name the path.
  EXPECT_FALSE(it::save_module(m, "/nonexistent-dir/x.it", &error));
  EXPECT_NE(error.find("/nonexistent-dir/"), std::string::npos);
  it::Module bad = m;
  // With 300 rows, packing fails. The file was removed above, and save_module must not create it
  // again.
  bad.patterns[0] = it::Pattern(300, 1);
  EXPECT_FALSE(it::save_module(bad, path, &error));
  EXPECT_FALSE(std::ifstream(path).good());
}

#ifdef MORVEK_HAVE_OPENMPT
// The volume column as the file's byte, from libopenmpt's letter and value.
uint8_t file_volume(const std::string& letter, int v) {
  // libopenmpt formats an empty volume column as empty, a space or a dot.
  if (letter.empty() || letter == " " || letter == ".") return it::kNoVolume;
  switch (letter[0]) {
    case 'v': return static_cast<uint8_t>(v);
    case 'p': return it::vol_pan(v);
    case 'a': return it::vol_fine_up(v);
    case 'b': return it::vol_fine_down(v);
    case 'c': return it::vol_slide_up(v);
    case 'd': return it::vol_slide_down(v);
    case 'e': return it::vol_pitch_down(v);
    case 'f': return it::vol_pitch_up(v);
    case 'g': return it::vol_porta(v);
    case 'h': return it::vol_vibrato(v);
  }
  // An unknown letter gives 0xEE, so the cell comparison fails visibly.
  return 0xEE;
}

uint8_t file_note(int n) {
  if (n == 0) return 0;
  // libopenmpt numbers notes 1..120, while the file stores 0..119.
  if (n >= 1 && n <= 120) return static_cast<uint8_t>(n - 1);
  if (n == 253) return it::kNoteFade;  // libopenmpt folds every fade value into one
  return static_cast<uint8_t>(n);
}

TEST(ItWriterTest, IndependentReaderSeesTheSameModuleCellForCell) {
  const it::Module m = make_fixture();
  const std::vector<uint8_t> bytes = it::write_module(m);
  openmpt::module mod(bytes);
  EXPECT_EQ(mod.get_num_orders(), 5);
  EXPECT_EQ(mod.get_num_patterns(), 4);
  EXPECT_EQ(mod.get_num_instruments(), 2);
  EXPECT_EQ(mod.get_num_samples(), 3);
  EXPECT_EQ(mod.get_current_speed(), 5);
  EXPECT_EQ(mod.get_current_tempo(), 140);
  // Pattern a's 20 tracks set the module's channel count.
  ASSERT_EQ(mod.get_num_channels(), 20);
  for (int p = 0; p < 4; ++p) {
    const it::Pattern& want = m.patterns[static_cast<size_t>(p)];
    ASSERT_EQ(mod.get_pattern_num_rows(p), want.rows);
    for (int r = 0; r < want.rows; ++r)
      for (int t = 0; t < want.tracks && t < mod.get_num_channels(); ++t) {
        it::Cell c;
        c.note = file_note(mod.get_pattern_row_channel_command(p, r, t, openmpt::module::command_note));
        c.instrument = mod.get_pattern_row_channel_command(p, r, t, openmpt::module::command_instrument);
        c.volume = file_volume(mod.format_pattern_row_channel_command(p, r, t, openmpt::module::command_volumeffect),
                               mod.get_pattern_row_channel_command(p, r, t, openmpt::module::command_volume));
        const std::string letter =
            mod.format_pattern_row_channel_command(p, r, t, openmpt::module::command_effect);
        // Only a capital letter is mapped back through fx; anything else counts as no effect.
        c.effect = letter.empty() || letter[0] < 'A' || letter[0] > 'Z' ? 0 : it::fx(letter[0]);
        c.param = mod.get_pattern_row_channel_command(p, r, t, openmpt::module::command_parameter);
        ASSERT_EQ(c, want.at(r, t)) << "pattern " << p << " row " << r << " track " << t;
      }
  }
}
#endif

}  // namespace
