// Serialises the in-memory module into the Impulse Tracker file format.
#include "it/it_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

#include "it/it_compress.h"

namespace it {

namespace {

// Written as both the created-with and compatible-with version in the song header, and as the
// version in every instrument header.
constexpr uint16_t kTrackerVersion = 0x0214;

// The put helpers write into bytes that already exist, so the caller sizes the vector first;
// multi-byte values go low byte first.
void put8(std::vector<uint8_t>& out, size_t at, uint8_t v) { out[at] = v; }
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The field is expected to be zero-filled already, so the terminator comes from that: a 26-byte
// name field holds at most 25 characters and byte 25 stays 0.
void put_text(std::vector<uint8_t>& out, size_t at, const std::string& s, size_t field) {
  // Zero-terminated within the field: at most field - 1 characters.
  for (size_t i = 0; i + 1 < field && i < s.size(); ++i) out[at + i] = static_cast<uint8_t>(s[i]);
}

// Only std::invalid_argument is thrown here, and save_module catches exactly that type to turn it
// into an error string.
void require(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(std::string("IT writer: ") + what);
}

// Runs before any byte is produced, so a model the format cannot hold throws without output; the
// order list is checked again after write_module appends its end marker.
void check(const Module& m) {
  require(m.instruments.size() <= 99, "more than 99 instruments");
  require(m.samples.size() <= 99, "more than 99 samples");
  require(m.patterns.size() <= 200, "more than 200 patterns");
  require(m.orders.size() <= 255, "order list longer than 255 entries");
  for (const Pattern& p : m.patterns) {
    require(p.rows >= kMinRows && p.rows <= kMaxRows, "pattern rows outside 1..200");
    require(p.tracks >= 1 && p.tracks <= kMaxTracks, "pattern tracks outside 1..64");
    require(p.cells.size() == static_cast<size_t>(p.rows * p.tracks), "pattern cell count");
  }
  for (const Instrument& ins : m.instruments)
    require(ins.volume_envelope.nodes.size() <= 25, "envelope with more than 25 nodes");
  for (const Sample& s : m.samples) {
    if (s.loop) require(s.loop_begin < s.loop_end && s.loop_end <= s.frames(), "sample loop outside its data");
  }
}

// order_count is the length after the 255 end marker is added, so a list of {0} is written as 2
// entries.
std::vector<uint8_t> song_header(const Module& m, size_t order_count) {
  std::vector<uint8_t> h(kSongHeaderSize, 0);
  std::memcpy(h.data(), "IMPM", 4);
  put_text(h, 0x04, m.name, 26);
  put8(h, 0x1E, m.rows_per_beat);
  put8(h, 0x1F, m.rows_per_measure);
  put16(h, 0x20, static_cast<uint16_t>(order_count));
  put16(h, 0x22, static_cast<uint16_t>(m.instruments.size()));
  put16(h, 0x24, static_cast<uint16_t>(m.samples.size()));
  put16(h, 0x26, static_cast<uint16_t>(m.patterns.size()));
  put16(h, 0x28, kTrackerVersion);
  put16(h, 0x2A, kTrackerVersion);
  // The conditional binds more loosely than |, so sample mode gives 1 (stereo) and instrument mode
  // 5 (stereo plus bit 2, instruments).
  uint16_t flags = m.sample_mode ? 1 : 1 | 4;  // stereo, instrument mode
  if (m.linear_slides) flags |= 8;
  if (m.old_effects) flags |= 0x10;
  if (m.compatible_gxx) flags |= 0x20;
  put16(h, 0x2C, flags);
  put16(h, 0x2E, 0);  // no message, no embedded MIDI
  put8(h, 0x30, m.global_volume);
  put8(h, 0x31, m.mix_volume);
  put8(h, 0x32, m.initial_speed);
  put8(h, 0x33, m.initial_tempo);
  put8(h, 0x34, m.separation);
  put8(h, 0x35, 0);
  // All 64 channel pans and volumes are written, whatever number of tracks the patterns use.
  for (int c = 0; c < 64; ++c) {
    put8(h, 0x40 + c, m.channel_pan[c]);
    put8(h, 0x80 + c, m.channel_volume[c]);
  }
  return h;
}

// Layout: a flag byte, the node count, four node numbers, then 3 bytes per node (y, then a 16-bit
// tick); node 2, for example, has y at at+12 and its tick at at+13.
void write_envelope(std::vector<uint8_t>& out, size_t at, const Envelope& e) {
  uint8_t flags = 0;
  if (e.enabled) flags |= 1;
  if (e.loop) flags |= 2;
  if (e.sustain) flags |= 4;
  put8(out, at + 0, flags);
  put8(out, at + 1, static_cast<uint8_t>(e.nodes.size()));
  put8(out, at + 2, e.loop_begin);
  put8(out, at + 3, e.loop_end);
  put8(out, at + 4, e.sus_begin);
  put8(out, at + 5, e.sus_end);
  for (size_t i = 0; i < e.nodes.size(); ++i) {
    put8(out, at + 6 + 3 * i, e.nodes[i].y);
    put16(out, at + 7 + 3 * i, e.nodes[i].tick);
  }
}

// Every byte not set here stays 0 from the zero-filled vector.
std::vector<uint8_t> instrument_header(const Instrument& ins) {
  std::vector<uint8_t> h(kInstrumentSize, 0);
  std::memcpy(h.data(), "IMPI", 4);
  put8(h, 0x11, static_cast<uint8_t>(ins.nna));
  put16(h, 0x14, ins.fadeout);
  put8(h, 0x18, ins.global_volume);
  put8(h, 0x19, ins.default_pan);
  put8(h, 0x1A, ins.random_volume);
  put16(h, 0x1C, kTrackerVersion);
  put_text(h, 0x20, ins.name, 26);
  put8(h, 0x3A, 0);     // no filter cutoff
  put8(h, 0x3B, 0);     // no filter resonance
  put8(h, 0x3C, 0);     // MIDI channel off
  put8(h, 0x3D, 0xFF);  // no MIDI program
  put16(h, 0x3E, 0xFFFF);
  // 120 note/sample byte pairs from 0x40 end at 0x130, where the volume envelope starts.
  for (int n = 0; n < 120; ++n) {
    put8(h, 0x40 + 2 * n, ins.key_note[n]);
    put8(h, 0x41 + 2 * n, ins.key_sample[n]);
  }
  write_envelope(h, 0x130, ins.volume_envelope);
  // Pan and pitch envelopes: off, with the single neutral node a tracker writes.
  Envelope flat;
  flat.nodes = {{0, 0}, {0, 100}};
  write_envelope(h, 0x182, flat);
  write_envelope(h, 0x1D4, flat);
  return h;
}

// data_offset is the file position of this sample's data, or 0 when it has none; write_module
// knows it only after every pattern is placed.
std::vector<uint8_t> sample_header(const Sample& s, uint32_t data_offset) {
  std::vector<uint8_t> h(kSampleHeaderSize, 0);
  std::memcpy(h.data(), "IMPS", 4);
  put8(h, 0x11, s.global_volume);
  // Bit 1 marks 16-bit data, bit 3 compression, bit 4 a loop; the ping-pong bit is set only
  // together with a loop.
  uint8_t flags = s.frames() == 0 ? 0 : 1;  // bit 0: the header has data
  if (!s.data16.empty()) flags |= 0x02;
  if (s.packing != Packing::None) flags |= 0x08;
  if (s.loop) flags |= 0x10;
  if (s.loop && s.pingpong) flags |= 0x40;
  put8(h, 0x12, flags);
  put8(h, 0x13, s.default_volume);
  put_text(h, 0x14, s.name, 26);
  put8(h, 0x2E, s.packing == Packing::IT215 ? 1 | 4 : 1);  // signed data; bit 2: the 2.15 form
  put8(h, 0x2F, s.default_pan);
  put32(h, 0x30, static_cast<uint32_t>(s.frames()));
  // With no loop, both loop points are written as 0 whatever the model holds.
  put32(h, 0x34, s.loop ? s.loop_begin : 0);
  put32(h, 0x38, s.loop ? s.loop_end : 0);
  put32(h, 0x3C, s.c5speed);
  put32(h, 0x48, data_offset);
  return h;
}

// The sample's data as the file holds them.
std::vector<uint8_t> sample_data(const Sample& s) {
  // 16-bit data win over 8-bit whenever present; double_delta selects the 2.15 form of
  // compression.
  const bool double_delta = s.packing == Packing::IT215;
  if (!s.data16.empty()) {
    if (s.packing != Packing::None) return compress16(s.data16, double_delta);
    std::vector<uint8_t> out(2 * s.data16.size());
    // Each value is cast to its 16-bit pattern, so -2 becomes 0xFFFE and is stored as FE FF.
    for (size_t i = 0; i < s.data16.size(); ++i) put16(out, 2 * i, static_cast<uint16_t>(s.data16[i]));
    return out;
  }
  if (s.packing != Packing::None) return compress8(s.data, double_delta);
  return {s.data.begin(), s.data.end()};
}

// The packer's memory of one track within the current pattern.
struct TrackMemory {
  // -1 never equals a byte mask, so the first cell packed for a track always writes its mask.
  int mask = -1;  // -1: nothing written yet in this pattern
  bool has_note = false, has_ins = false, has_vol = false, has_cmd = false;
  uint8_t note = 0, ins = 0, vol = 0, cmd = 0, param = 0;
};

// For each part present, the cell sets either a "same as last" bit (0x10, 0x20, 0x40, 0x80) with
// no bytes, or a value bit (0x01, 0x02, 0x04, 0x08) followed by the value. Example: C-5,
// instrument 1 writes channel|0x80, 0x03, 60, 1; the same cell on the next row writes
// channel|0x80, 0x30; a third time, only the channel byte.
void pack_cell(std::vector<uint8_t>& out, TrackMemory& mem, int track, const Cell& c) {
  uint8_t mask = 0;
  std::vector<uint8_t> values;
  if (c.note != 0) {
    if (mem.has_note && mem.note == c.note) {
      mask |= 0x10;
    } else {
      mask |= 0x01;
      values.push_back(c.note);
      mem.has_note = true;
      mem.note = c.note;
    }
  }
  if (c.instrument != 0) {
    if (mem.has_ins && mem.ins == c.instrument) {
      mask |= 0x20;
    } else {
      mask |= 0x02;
      values.push_back(c.instrument);
      mem.has_ins = true;
      mem.ins = c.instrument;
    }
  }
  if (c.volume != kNoVolume) {
    if (mem.has_vol && mem.vol == c.volume) {
      mask |= 0x40;
    } else {
      mask |= 0x04;
      values.push_back(c.volume);
      mem.has_vol = true;
      mem.vol = c.volume;
    }
  }
  // An effect counts as present when either its number or its parameter is non-zero, and both must
  // match for the "same as last" bit.
  if (c.effect != 0 || c.param != 0) {
    if (mem.has_cmd && mem.cmd == c.effect && mem.param == c.param) {
      mask |= 0x80;
    } else {
      mask |= 0x08;
      values.push_back(c.effect);
      values.push_back(c.param);
      mem.has_cmd = true;
      mem.cmd = c.effect;
      mem.param = c.param;
    }
  }
  if (mask == mem.mask) {
    // A channel byte without bit 7 tells the reader to reuse the mask it last read for this
    // channel.
    out.push_back(static_cast<uint8_t>(track + 1));
  } else {
    out.push_back(static_cast<uint8_t>((track + 1) | 0x80));
    out.push_back(mask);
    mem.mask = mask;
  }
  out.insert(out.end(), values.begin(), values.end());
}

}  // namespace

// key_sample stays all zero, so no note plays a sample until map_all or map_range is called.
Instrument::Instrument() {
  for (int n = 0; n < 120; ++n) key_note[n] = static_cast<uint8_t>(n);
}

void Instrument::map_all(uint8_t sample) { map_range(0, 119, sample); }

// Played notes are clamped to 0..119: map_range(0, 11, 2, -12) maps notes 0..11 to note 0 with
// sample 2, and notes beyond 119 are never written.
void Instrument::map_range(int first, int last, uint8_t sample, int transpose) {
  for (int n = first; n <= last && n < 120; ++n) {
    int played = n + transpose;
    key_note[n] = static_cast<uint8_t>(played < 0 ? 0 : played > 119 ? 119 : played);
    key_sample[n] = sample;
  }
}

// Every channel starts centred (32) at full volume (64).
Module::Module() {
  channel_pan.fill(32);
  channel_volume.fill(64);
}

// A fresh memory per call restarts the "same as last" state at the top of every pattern; empty
// cells write nothing and every row ends with a 0 byte, so an empty 64-row pattern packs to 64
// zero bytes.
std::vector<uint8_t> pack_pattern(const Pattern& p) {
  std::vector<uint8_t> out;
  std::vector<TrackMemory> memory(static_cast<size_t>(p.tracks));
  for (int row = 0; row < p.rows; ++row) {
    for (int t = 0; t < p.tracks; ++t) {
      const Cell& c = p.at(row, t);
      if (!c.empty()) pack_cell(out, memory[static_cast<size_t>(t)], t, c);
    }
    out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> write_module(const Module& m) {
  check(m);
  std::vector<uint8_t> orders = m.orders;
  // A list that already ends in 255 is kept as it is; any other list, empty included, gets one.
  if (orders.empty() || orders.back() != 255) orders.push_back(255);
  require(orders.size() <= 256, "order list longer than 255 entries");

  const size_t ni = m.instruments.size(), ns = m.samples.size(), np = m.patterns.size();
  std::vector<uint8_t> out = song_header(m, orders.size());
  out.insert(out.end(), orders.begin(), orders.end());
  const size_t table = out.size();
  // One 4-byte offset per instrument, then sample, then pattern, zero-filled here and set as each
  // part is placed.
  out.resize(table + 4 * (ni + ns + np), 0);

  for (size_t i = 0; i < ni; ++i) {
    // The offset is taken before the insert, so it is where this header begins.
    put32(out, table + 4 * i, static_cast<uint32_t>(out.size()));
    std::vector<uint8_t> h = instrument_header(m.instruments[i]);
    out.insert(out.end(), h.begin(), h.end());
  }
  // Sample headers come before the data, whose offsets are known only once
  // the patterns are placed: reserve them now, fill them in at the end.
  std::vector<size_t> sample_at(ns);
  for (size_t i = 0; i < ns; ++i) {
    // Positions are kept rather than pointers, because later resizes and inserts can move the
    // vector's storage.
    sample_at[i] = out.size();
    put32(out, table + 4 * (ni + i), static_cast<uint32_t>(out.size()));
    out.resize(out.size() + kSampleHeaderSize, 0);
  }
  for (size_t i = 0; i < np; ++i) {
    const Pattern& p = m.patterns[i];
    std::vector<uint8_t> packed = pack_pattern(p);
    // The pattern header holds the packed length in 16 bits.
    require(packed.size() <= 0xFFFF, "packed pattern larger than 64 KiB");
    const size_t at = out.size();
    put32(out, table + 4 * (ni + ns + i), static_cast<uint32_t>(at));
    // The 8-byte pattern header is the packed length, the row count, then four zero bytes.
    out.resize(at + 8, 0);
    put16(out, at, static_cast<uint16_t>(packed.size()));
    put16(out, at + 2, static_cast<uint16_t>(p.rows));
    out.insert(out.end(), packed.begin(), packed.end());
  }
  for (size_t i = 0; i < ns; ++i) {
    const Sample& s = m.samples[i];
    // A sample without data gets offset 0, which matches its header's cleared bit 0.
    const uint32_t data_at = s.frames() == 0 ? 0 : static_cast<uint32_t>(out.size());
    std::vector<uint8_t> h = sample_header(s, data_at);
    std::memcpy(out.data() + sample_at[i], h.data(), h.size());
    const std::vector<uint8_t> data = sample_data(s);
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

bool save_module(const Module& m, const std::string& path, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  std::vector<uint8_t> bytes;
  try {
    bytes = write_module(m);
  } catch (const std::invalid_argument& e) {
    return fail(e.what());
  }
  // The temporary file sits beside path, so the final rename replaces path in one step; the
  // process id keeps two concurrent writers apart.
  const std::string temp = path + ".tmp" + std::to_string(getpid());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return fail("cannot create " + temp + ": " + std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Saved now because fclose may change errno.
  const int write_errno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    std::remove(temp.c_str());
    // If the write succeeded, the failure came from fclose and the current errno describes it.
    return fail("cannot write " + temp + ": " + std::strerror(written ? errno : write_errno));
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    std::remove(temp.c_str());
    return fail("cannot rename " + temp + " to " + path + ": " + std::strerror(e));
  }
  return true;
}

}  // namespace it
