// Module file loader.
//
// The file is outside input, so every read is checked. The rule: the records
// (song header, the three offset tables, sample and instrument headers) must
// be readable whole, otherwise the file cannot be used and Load_IT empties the
// module and returns 0; the data behind them (sample bytes, packed pattern
// bytes) may end early, and what is missing counts as silence / empty cells.
// Counts beyond the fixed tables are cut (the first 98 samples and
// instruments, the first 199 patterns, the first 256 order positions), cells
// of tracks above 32 are dropped, and a loop that does not lie inside its
// sample or has no length is turned off. Sample data are stored as 8-bit
// signed: 16-bit data are rounded to nearest for the store, and kept whole
// beside it for a card that plays 16-bit data (Sample_Wide); compressed data
// (the 2.14 and 2.15 forms) are unpacked first (sample_unpack.h).
#include "music/loader.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "music/driver.h"
#include "music/sample_unpack.h"
#include "pc/disk.h"
#include "sound/card.h"

ITHeader it_mod;
SampleHeader sample_header[MAX_SAMPLES + 1];
Instrument ins[MAX_INSTRUMENTS + 1];
uint8_t* pattern_data[MAX_PATTERNS];
int32_t pattern_length[MAX_PATTERNS];
int32_t pattern_tracks[MAX_PATTERNS];
int32_t DRAM_Stack;

int32_t prevmask[FILE_TRACKS];
int32_t lastnot[FILE_TRACKS];
int32_t lastin[FILE_TRACKS];
int32_t lastvl[FILE_TRACKS];
int32_t lastcom[FILE_TRACKS];
int32_t lastparm[FILE_TRACKS][32];
LoadInfo Load_Info;

namespace {

constexpr long kOrdersOffset = 0xC0;
constexpr int kLoopTail = 32;   // loop bytes repeated behind a looped sample
constexpr int kZeroTail = 32;   // zeros behind every sample
constexpr int kEmptyRows = 64;  // a pattern stored as offset 0

// The file's own counts, which place the offset tables; it_mod holds them
// cut to what the tables can take.
struct FileCounts {
  long ord_num = 0, ins_num = 0, smp_num = 0, pat_num = 0;
} file_counts;

bool read_exact(FILE* file, void* to, size_t bytes) {
  return std::fread(to, 1, bytes, file) == bytes;
}

bool seek(FILE* file, long offset) {
  return offset >= 0 && std::fseek(file, offset, SEEK_SET) == 0;
}

// Reads entry `index` of the offset table that starts `table_start` bytes
// after the order list; -1 when it cannot be read.
long object_offset(FILE* file, long table_start, long index) {
  uint8_t b[4];
  if (!seek(file, kOrdersOffset + file_counts.ord_num + 4 * (table_start + index)) ||
      !read_exact(file, b, 4)) {
    return -1;
  }
  return static_cast<long>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

long instrument_offset(FILE* file, int n) { return object_offset(file, 0, n); }
long sample_offset(FILE* file, int n) { return object_offset(file, file_counts.ins_num, n); }
long pattern_offset(FILE* file, int n) {
  return object_offset(file, file_counts.ins_num + file_counts.smp_num, n);
}

// Set when a record cannot be read: the file cannot be used.
bool bad_file = false;

// The full 16-bit data of the samples whose files held them at 16 bits, with
// the place in the store their header had then (see Sample_Wide).
struct WideSample {
  int32_t wram_pos = -1;
  std::vector<int16_t> data;
};
WideSample wide_samples[MAX_SAMPLES + 1];

void clear_wide_samples() {
  for (WideSample& w : wide_samples) w = WideSample{};
}

// Frames the store holds behind a sample: a looped sample repeats the start
// of its loop, and zeros follow every sample, so that a voice reading a
// little past the end (interpolation, the vector reads) hears what it would.
int32_t tail_frames(const SampleHeader& h) { return (h.flags & SMP_LOOP ? kLoopTail : 0) + kZeroTail; }

void free_patterns() {
  for (uint8_t*& p : pattern_data) {
    std::free(p);
    p = nullptr;
  }
}

// Empties the module: what a file that cannot be used leaves behind, so the
// player has nothing to play.
void clear_module() {
  free_patterns();
  clear_wide_samples();
  std::memset(&it_mod, 0, sizeof it_mod);
  std::memset(sample_header, 0, sizeof sample_header);
  std::memset(ins, 0, sizeof ins);
  std::memset(pattern_length, 0, sizeof pattern_length);
  std::memset(pattern_tracks, 0, sizeof pattern_tracks);
  DRAM_Stack = 0;
}

void clear_memories() {
  std::memset(prevmask, 0, sizeof prevmask);
  std::memset(lastnot, 0, sizeof lastnot);
  std::memset(lastin, 0, sizeof lastin);
  std::memset(lastvl, 0, sizeof lastvl);
  std::memset(lastcom, 0, sizeof lastcom);
  std::memset(lastparm, 0, sizeof lastparm);
}

// A loop must lie inside the sample and be longer than 0 bytes; a voice
// with an empty loop would never get past its end.
void check_loop(SampleHeader* h) {
  if (!(h->flags & SMP_LOOP)) return;
  if (h->loop_end > h->length) h->loop_end = h->length;
  if (h->loop_begin < 0 || h->loop_end <= h->loop_begin) h->flags &= ~(SMP_LOOP | SMP_PINGPONG);
}

// Counts the forms of the sample data the loader met.
void note_sample_form(const SampleHeader& h) {
  if (h.flags & SMP_COMPRESSED) {
    ++((h.convert & CVT_DOUBLE_DELTA) ? Load_Info.compressed_215 : Load_Info.compressed_214);
  }
  if (h.flags & SMP_16BIT) ++Load_Info.sixteen_bit;
  if (h.flags & SMP_STEREO) ++Load_Info.stereo;
}

// A sample without data in the store: nothing a voice could play.
void make_silent(SampleHeader* h) {
  h->length = h->loop_begin = h->loop_end = 0;
  h->flags &= ~(SMP_LOOP | SMP_PINGPONG);
}

void download_to_card() {
  if (const CardDriver* driver = Card_Driver()) driver->download();
}

// Reads one byte of packed pattern data; false at the end of the file.
bool next_byte(FILE* file, int& value) {
  value = std::getc(file);
  return value != EOF;
}

uint8_t* empty_pattern(int n) {
  auto* p = static_cast<uint8_t*>(std::calloc(kEmptyRows, CELL_SIZE));
  if (p == nullptr) {
    std::fputs("Out of memory\n", stdout);
    return nullptr;
  }
  pattern_length[n] = kEmptyRows - 1;
  pattern_tracks[n] = 1;
  return p;
}

bool no_parameter_memory(int effect) {
  switch (effect) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 13:
    case 22:
    case 24: return true;
    default: return false;
  }
}

// The parameter memory has room for effect numbers 0..31 only.
int32_t* parameter_memory(int t, int effect) {
  return effect >= 0 && effect < 32 ? &lastparm[t][effect] : nullptr;
}

// Unpacks one track's entry of a packed row into `cell` (null for a track
// beyond 32 or a row beyond those stored: its bytes are read and its memories
// kept, the cell is dropped).
// False when the file ends inside the entry.
bool unpack_entry(FILE* file, int m, int t, uint8_t* cell) {
  uint8_t scratch[CELL_SIZE] = {};
  if (cell == nullptr) cell = scratch;
  int mask = prevmask[t], b = 0;
  if (m & 0x80) {
    if (!next_byte(file, mask)) return false;
  }
  prevmask[t] = mask;
  if (mask & 1) {
    if (!next_byte(file, b)) return false;
    cell[0] = static_cast<uint8_t>(b);
    lastnot[t] = b;
  }
  if (mask & 2) {
    if (!next_byte(file, b)) return false;
    cell[1] = static_cast<uint8_t>(b);
    lastin[t] = b;
  }
  if (mask & 4) {
    if (!next_byte(file, b)) return false;
    cell[2] = static_cast<uint8_t>(b == 0 ? 1 : b);  // a volume 0 must still mean "set"
    lastvl[t] = cell[2];
  }
  if (mask & 8) {
    int effect = 0, param = 0;
    if (!next_byte(file, effect) || !next_byte(file, param)) return false;
    lastcom[t] = effect;
    int32_t* memory = parameter_memory(t, effect);
    if (param == 0 && !no_parameter_memory(effect) && memory != nullptr) param = *memory;
    if (memory != nullptr) *memory = param;
    cell[3] = static_cast<uint8_t>(effect);
    cell[4] = static_cast<uint8_t>(param);
  }
  if (mask & 16) cell[0] = static_cast<uint8_t>(lastnot[t]);
  if (mask & 32) cell[1] = static_cast<uint8_t>(lastin[t]);
  if (mask & 64) cell[2] = static_cast<uint8_t>(lastvl[t]);
  if (mask & 128) {
    const int32_t* memory = parameter_memory(t, lastcom[t]);
    cell[3] = static_cast<uint8_t>(lastcom[t]);
    cell[4] = static_cast<uint8_t>(memory != nullptr ? *memory : 0);
  }
  return true;
}

}  // namespace

void PokeWRAM(int32_t pos, uint8_t byte) {
  if (Wave_RAM != nullptr && pos >= 0 && pos < WAVE_RAM_SIZE) Wave_RAM[pos] = byte;
}

uint8_t PeekWRAM(int32_t pos) {
  if (Wave_RAM != nullptr && pos >= 0 && pos < WAVE_RAM_SIZE) return Wave_RAM[pos];
  return 0;
}

int Sample_Playable(int sample) {
  if (sample < 1 || sample > MAX_SAMPLES || sample > it_mod.smp_num) return 0;
  const SampleHeader& h = sample_header[sample];
  if (h.length <= 0 || h.loop_end <= 0 || h.wram_pos < 0) return 0;
  return static_cast<int64_t>(h.wram_pos) * 32 + h.loop_end <= WAVE_RAM_SIZE;
}

const int16_t* Sample_Wide(int sample) {
  if (!Sample_Playable(sample)) return nullptr;
  const SampleHeader& h = sample_header[sample];
  const WideSample& w = wide_samples[sample];
  // A header rewritten since (a test's, or one the card's download halved)
  // no longer describes these data.
  if (w.data.empty() || w.wram_pos != h.wram_pos || w.data.size() != static_cast<size_t>(h.loop_end + tail_frames(h)))
    return nullptr;
  return w.data.data();
}

int32_t Sample_Stored_Frames(int sample) {
  if (!Sample_Playable(sample)) return 0;
  const SampleHeader& h = sample_header[sample];
  return std::min<int64_t>(h.loop_end + tail_frames(h), WAVE_RAM_SIZE - static_cast<int64_t>(h.wram_pos) * 32);
}

int _load_hdr(FILE* file) {
  std::memset(&it_mod, 0, sizeof it_mod);
  if (!seek(file, 0)) return 0;
  size_t got = std::fread(&it_mod, 1, sizeof it_mod, file);
  if (got < static_cast<size_t>(kOrdersOffset)) return 0;
  file_counts = {it_mod.ord_num, it_mod.ins_num, it_mod.smp_num, it_mod.pat_num};
  if (file_counts.ord_num < 0 || file_counts.ins_num < 0 || file_counts.smp_num < 0 ||
      file_counts.pat_num < 0) {
    return 0;
  }
  // The order list itself must be there (behind it, up to byte 448, stands
  // whatever the file holds).
  if (got < static_cast<size_t>(std::min<long>(kOrdersOffset + file_counts.ord_num, 448))) return 0;
  if (it_mod.ord_num > 256) it_mod.ord_num = 256;
  if (it_mod.ins_num > MAX_INSTRUMENTS) it_mod.ins_num = MAX_INSTRUMENTS;
  if (it_mod.smp_num > MAX_SAMPLES) it_mod.smp_num = MAX_SAMPLES;
  if (it_mod.pat_num > MAX_PATTERNS) it_mod.pat_num = MAX_PATTERNS;
  return 1;
}

int _load_smp(FILE* file, int n, SampleHeader* header) {
  long offset = sample_offset(file, n);
  if (offset < 0 || !seek(file, offset) || !read_exact(file, header, sizeof *header)) {
    std::memset(header, 0, sizeof *header);
    return 0;
  }
  if (header->length > 0 && seek(file, static_cast<uint32_t>(header->wram_pos))) {
    Download(file, header);
  } else {
    make_silent(header);  // keeps the file's wram_pos; nothing plays it
  }
  return 1;
}

namespace {

constexpr size_t kChunkFrames = 2048;

// 16-bit sample values to the store's 8 bits, rounded to nearest (the top is
// held at 127).
uint8_t to_8_bits(int16_t v) {
  return static_cast<uint8_t>(std::min((static_cast<int>(v) + 128) >> 8, 127));
}

// Reads `length` 16-bit samples into `wide`, made signed; returns how many
// the file held (the rest stay 0).
size_t read_16_bit(FILE* file, int16_t* wide, int32_t length, bool is_signed) {
  uint8_t chunk[2 * kChunkFrames];
  size_t got = 0;
  while (got < static_cast<size_t>(length)) {
    const size_t want = std::min(kChunkFrames, static_cast<size_t>(length) - got);
    const size_t frames = std::fread(chunk, 1, want * 2, file) / 2;
    for (size_t i = 0; i < frames; ++i) {
      uint16_t v = static_cast<uint16_t>(chunk[2 * i] | chunk[2 * i + 1] << 8);
      if (!is_signed) v ^= 0x8000;
      wide[got + i] = static_cast<int16_t>(v);
    }
    got += frames;
    if (frames < want) break;
  }
  return got;
}

// Reads `length` sample frames as the file holds them (8 or 16 bits, signed
// or not, compressed or not; compressed data are always signed, and every
// read of a block is bounded by its count and the file's end) into the store
// at `to` as 8-bit signed data, 16-bit data rounded; the full 16-bit values
// go to `wide`, which is left empty for 8-bit data. A file that ends inside
// the data leaves the rest of the sample silent.
void read_sample_data(FILE* file, uint8_t* to, int32_t length, const SampleHeader& h, std::vector<int16_t>* wide) {
  const size_t n = static_cast<size_t>(length);
  const bool is_signed = (h.convert & CVT_SIGNED) != 0;
  const bool compressed = (h.flags & SMP_COMPRESSED) != 0;
  const bool double_delta = (h.convert & CVT_DOUBLE_DELTA) != 0;
  const sample_unpack::Source source = [file](uint8_t* bytes, size_t count) { return std::fread(bytes, 1, count, file); };
  if (h.flags & SMP_16BIT) {
    wide->assign(n, 0);
    if (compressed) {
      sample_unpack::unpack16(source, double_delta, wide->data(), n);
    } else {
      read_16_bit(file, wide->data(), length, is_signed);
    }
    for (size_t i = 0; i < n; ++i) to[i] = to_8_bits((*wide)[i]);
    return;
  }
  wide->clear();
  if (compressed) {
    sample_unpack::unpack8(source, double_delta, reinterpret_cast<int8_t*>(to), n);
    return;
  }
  const size_t got = std::fread(to, 1, n, file);
  if (!is_signed) {
    for (size_t i = 0; i < got; ++i) to[i] ^= 0x80;
  }
  std::memset(to + got, 0, n - got);
}

// The sample number of a header in sample_header, or 0 for any other header.
int sample_number(const SampleHeader* header) {
  const std::ptrdiff_t n = header - sample_header;
  return n >= 1 && n <= MAX_SAMPLES ? static_cast<int>(n) : 0;
}

// The 16-bit data get the same tails as the store (the loop tail read after
// the values before it are written, as there).
void add_wide_tails(std::vector<int16_t>& wide, const SampleHeader& h) {
  const size_t length = wide.size();
  wide.resize(length + static_cast<size_t>(tail_frames(h)), 0);
  if (!(h.flags & SMP_LOOP)) return;
  for (size_t k = 0; k < static_cast<size_t>(kLoopTail); ++k) wide[length + k] = wide[static_cast<size_t>(h.loop_begin) + k];
}

}  // namespace

int Download(FILE* file, SampleHeader* header) {
  const int32_t place = (DRAM_Stack + 31) & ~31;
  header->wram_pos = place / 32;
  check_loop(header);
  if (header->flags & SMP_LOOP) {
    header->length = header->loop_end;
  } else {
    header->loop_end = header->length;
  }
  const int32_t length = header->length;
  if (Wave_RAM == nullptr || length <= 0 || static_cast<int64_t>(place) + length > WAVE_RAM_SIZE) {
    DRAM_Stack = place;
    make_silent(header);
    return 0;
  }
  std::vector<int16_t> wide;
  read_sample_data(file, Wave_RAM + place, length, *header, &wide);
  note_sample_form(*header);
  header->flags &= ~(SMP_16BIT | SMP_COMPRESSED);  // the store holds 8-bit data, unpacked
  if (const int n = sample_number(header); n != 0) {
    if (!wide.empty()) add_wide_tails(wide, *header);
    wide_samples[n] = WideSample{wide.empty() ? -1 : header->wram_pos, std::move(wide)};
  }
  int32_t end = place + length;
  if (header->flags & SMP_LOOP) {
    // Read after the bytes before it are written, so a loop shorter than the
    // tail repeats.
    for (int k = 0; k < kLoopTail; ++k) PokeWRAM(end + k, PeekWRAM(place + header->loop_begin + k));
    end += kLoopTail;
  }
  for (int k = 0; k < kZeroTail; ++k) PokeWRAM(end + k, 0);
  end += kZeroTail;
  // Tail bytes beyond the store were dropped: the fill level stays inside it.
  DRAM_Stack = end > WAVE_RAM_SIZE ? WAVE_RAM_SIZE : end;
  return end <= WAVE_RAM_SIZE;
}

void Make_Sample_Instruments() {
  it_mod.ins_num = it_mod.smp_num;
  for (int n = 1; n <= it_mod.smp_num; ++n) {
    Instrument& in = ins[n];
    std::memset(&in, 0, sizeof in);
    std::memcpy(in.id, "IMPI", 4);
    in.global_vol = 128;
    const uint8_t pan = sample_header[n].default_pan;
    in.default_pan = (pan & 0x80) ? static_cast<uint8_t>(std::min(pan & 0x7F, 64)) : 0x80;
    for (int note = 0; note < 120; ++note) {
      in.keyboard[note][0] = static_cast<uint8_t>(note);
      in.keyboard[note][1] = static_cast<uint8_t>(n);
    }
  }
}

int _load_ins(FILE* file, int n) {
  Instrument& in = ins[n + 1];
  long offset = instrument_offset(file, n);
  if (offset < 0 || !seek(file, offset) || !read_exact(file, &in, sizeof in)) {
    std::memset(&in, 0, sizeof in);
    return 0;
  }
  // Node values above 64 and global volumes above 128 are outside the
  // format; holding them at the top keeps the envelope within full volume.
  Envelope& env = in.vol_env;
  if (env.num_nodes > 25) env.num_nodes = 25;
  if (in.global_vol > 128) in.global_vol = 128;
  for (int i = 0; i < env.num_nodes; ++i) {
    unsigned y = std::min<unsigned>(env.nodes[i].y, 64);
    env.nodes[i].y = static_cast<uint8_t>((y * in.global_vol) >> 7);
  }
  unsigned percent = in.random_vol > 100 ? 100 : in.random_vol;
  in.random_vol = static_cast<uint8_t>(percent * 64 / 100);
  return 1;
}

uint8_t* _load_pat(FILE* file, int n) {
  long offset = pattern_offset(file, n);
  if (offset < 0) {
    bad_file = true;
    return nullptr;
  }
  if (offset == 0) return empty_pattern(n);
  uint8_t b[2];
  if (!seek(file, offset + 2) || !read_exact(file, b, 2) || !seek(file, offset + 8)) {
    bad_file = true;
    return nullptr;
  }
  const int file_rows = static_cast<int16_t>(b[0] | b[1] << 8);
  if (file_rows < 1) return empty_pattern(n);
  // Rows beyond the stored ones are never played, but they are still read:
  // the parameter memories they set carry over into the next pattern.
  const int rows = std::min(file_rows, MAX_PATTERN_ROWS);

  auto* work =
      static_cast<uint8_t*>(std::calloc(static_cast<size_t>(rows) * MAX_TRACKS, CELL_SIZE));
  if (work == nullptr) {
    std::fputs("Out of memory\n", stdout);
    return nullptr;
  }
  int highest = -1;
  for (int row = 0, m = 0; row < file_rows && next_byte(file, m);) {
    if (m == 0) {
      ++row;
      continue;
    }
    int t = (m - 1) & 63;
    uint8_t* cell = nullptr;
    if (t >= MAX_TRACKS) Load_Info.tracks_above_32 = true;
    if (t < MAX_TRACKS && row < rows) {
      if (t > highest) highest = t;
      cell = work + (static_cast<size_t>(row) * MAX_TRACKS + t) * CELL_SIZE;
    }
    if (!unpack_entry(file, m, t, cell)) break;  // the file ends: the rest stays empty
  }
  const int tracks = highest + 1 > 0 ? highest + 1 : 1;
  auto* pattern =
      static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rows) * tracks * CELL_SIZE));
  if (pattern == nullptr) {
    std::fputs("Out of memory\n", stdout);
    std::free(work);
    return nullptr;
  }
  for (int row = 0; row < rows; ++row) {
    std::memcpy(pattern + static_cast<size_t>(row) * tracks * CELL_SIZE,
                work + static_cast<size_t>(row) * MAX_TRACKS * CELL_SIZE,
                static_cast<size_t>(tracks) * CELL_SIZE);
  }
  std::free(work);
  pattern_tracks[n] = tracks;
  pattern_length[n] = rows - 1;
  return pattern;
}

int Load_IT(const char* name) {
  FILE* file = std::fopen(pc::disk::content_path(name).c_str(), "rb");
  if (file == nullptr) return 0;
  bad_file = false;
  Load_Info = LoadInfo{};
  free_patterns();
  clear_wide_samples();
  std::memset(sample_header, 0, sizeof sample_header);
  std::memset(ins, 0, sizeof ins);
  bool usable = _load_hdr(file) == 1;

  DRAM_Stack = 0;
  for (int n = 0; usable && n < it_mod.smp_num; ++n)
    usable = _load_smp(file, n, &sample_header[n + 1]) == 1;
  if (usable) download_to_card();
  Load_Info.sample_mode = usable && !(it_mod.flags & IT_INSTRUMENTS);
  if (Load_Info.sample_mode) {
    Make_Sample_Instruments();
  } else {
    for (int n = 0; usable && n < it_mod.ins_num; ++n) usable = _load_ins(file, n) == 1;
  }

  clear_memories();
  for (int n = 0; usable && n < it_mod.pat_num; ++n) {
    pattern_data[n] = _load_pat(file, n);
    if (bad_file) usable = false;
    if (usable && pattern_data[n] == nullptr) {  // out of memory: keep what was loaded
      std::fclose(file);
      return 0;
    }
  }
  std::fclose(file);
  if (!usable) {
    clear_module();
    return 0;
  }
  return 1;
}

void Unload_IT() {
  free_patterns();
  clear_wide_samples();
  DRAM_Stack = 0;
}
