// WAV reading and the loudness measures of two renders.
#include "wav/wav_compare.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace wav {

namespace {

// Window in seconds of the loudness envelopes whose correlation compare reports.
constexpr double kWindow = 0.05;
// Finer window for the lag search; lags are found in whole steps of this size (10 ms).
constexpr double kLagWindow = 0.01;
// The start's lag is searched from 0 to this many seconds.
constexpr double kMaxLag = 0.3;
constexpr double kPiece = 1;
// Each later piece's lag may move this far in either direction from the previous piece's lag.
constexpr double kPieceLag = 0.04;

// The top byte is widened to uint32 before shifting so the shift does not go into int's sign bit.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

// On an open failure err gets errno and the result is empty. On a read error err gets errno, or
// EIO when errno is zero.
std::vector<uint8_t> whole_file(const std::string& path, int* err) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *err = errno;
    return bytes;
  }
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  if (std::ferror(f)) *err = errno ? errno : EIO;
  std::fclose(f);
  return bytes;
}

}  // namespace

bool read(const std::string& path, Sound* out, std::string* error) {
  int err = 0;
  const std::vector<uint8_t> b = whole_file(path, &err);
  if (err != 0) return fail(error, path + ": " + std::strerror(err));
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return fail(error, path + ": not a WAV file");
  int channels = 0, bits = 0, format = 0;
  out->rate = 0;
  // Walks the RIFF chunks, each an id plus a little-endian size, with odd-sized bodies padded by
  // one byte.
  for (size_t at = 12; at + 8 <= b.size();) {
    const size_t size = le32(b.data() + at + 4);
    const size_t body = at + 8;
    const size_t avail = std::min(size, b.size() - body);  // a data chunk may be cut short
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
      if (avail < 16) return fail(error, path + ": format chunk too short");
      format = le16(b.data() + body);
      channels = le16(b.data() + body + 2);
      out->rate = static_cast<int>(le32(b.data() + body + 4));
      bits = le16(b.data() + body + 14);
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      // The format chunk must come before the data chunk; only format 1 (integer PCM) is read.
      if (format != 1 || channels < 1 || out->rate < 1 || (bits != 8 && bits != 16))
        return fail(error, path + ": not 8- or 16-bit PCM (or no format before the data)");
      const size_t frame = static_cast<size_t>(channels) * (bits / 8);
      // A partial trailing frame is dropped. Channels are averaged to mono: 8-bit is unsigned
      // around 128, 16-bit is signed, and both are scaled to about -1..1.
      const size_t frames = avail / frame;
      out->mono.assign(frames, 0.0f);
      for (size_t i = 0; i < frames; ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
          const uint8_t* p = b.data() + body + i * frame + static_cast<size_t>(c) * (bits / 8);
          sum += bits == 16 ? static_cast<int16_t>(le16(p)) / 32768.0 : (p[0] - 128) / 128.0;
        }
        out->mono[i] = static_cast<float>(sum / channels);
      }
      return true;
    }
    // A chunk claiming more than the file holds ends the walk, which gives the "no sound data"
    // failure.
    if (size > b.size() - body) break;
    at = body + size + (size & 1);
  }
  return fail(error, path + ": no sound data in the file");
}

Sound from_frames(const int16_t* frames, size_t count, int channels, int rate) {
  Sound s;
  s.rate = rate;
  s.mono.resize(count);
  for (size_t i = 0; i < count; ++i) {
    double sum = 0;
    // Frames are interleaved: count * channels values are read.
    for (int c = 0; c < channels; ++c) sum += frames[i * channels + c] / 32768.0;
    s.mono[i] = static_cast<float>(sum / channels);
  }
  return s;
}

double rms_db(const Sound& s) {
  double sum = 0;
  for (float v : s.mono) sum += static_cast<double>(v) * v;
  // Empty or silent sound gives -infinity; otherwise mean square in dB, e.g. a full-scale sine
  // gives about -3 dB.
  if (s.mono.empty() || sum == 0) return -std::numeric_limits<double>::infinity();
  return 10 * std::log10(sum / static_cast<double>(s.mono.size()));
}

std::vector<double> envelope(const Sound& s, double window) {
  // Window length in samples, at least 1; e.g. 44100 Hz * 0.05 = 2205. A trailing partial window
  // is dropped.
  const size_t n = std::max<size_t>(1, static_cast<size_t>(s.rate * window));
  std::vector<double> e;
  for (size_t at = 0; at + n <= s.mono.size(); at += n) {
    double sum = 0;
    for (size_t i = at; i < at + n; ++i) sum += static_cast<double>(s.mono[i]) * s.mono[i];
    e.push_back(std::sqrt(sum / static_cast<double>(n)));
  }
  return e;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  // Pearson correlation over the common length; fewer than 2 values, or a constant series, gives
  // 0.
  if (n < 2) return 0;
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= static_cast<double>(n);
  mb /= static_cast<double>(n);
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  if (saa <= 0 || sbb <= 0) return 0;
  return sab / std::sqrt(saa * sbb);
}

// The lag in [low, high] seconds at which the envelopes correlate best.
double best_lag(const Sound& ours, const Sound& ref, double low, double high) {
  const std::vector<double> a = envelope(ours, kLagWindow), b = envelope(ref, kLagWindow);
  double best = -2;
  long best_k = 0;
  // k counts lag-window steps; e.g. high = 0.3 gives k up to 30. Positive k drops k entries from
  // the start of ours (ours late), negative k drops them from ref. The strict > keeps the earliest
  // of equal scores.
  for (long k = std::lround(low / kLagWindow); k <= std::lround(high / kLagWindow); ++k) {
    const size_t skip = static_cast<size_t>(k < 0 ? -k : k);
    if (skip >= a.size() || skip >= b.size()) continue;
    const std::vector<double> x(a.begin() + static_cast<long>(k > 0 ? skip : 0), a.end());
    const std::vector<double> y(b.begin() + static_cast<long>(k < 0 ? skip : 0), b.end());
    const double r = correlation(x, y);
    if (r > best) best = r, best_k = k;
  }
  return static_cast<double>(best_k) * kLagWindow;
}

double lag(const Sound& ours, const Sound& ref, double max_lag) { return best_lag(ours, ref, -max_lag, max_lag); }

Sound piece(const Sound& s, double start, double length) {
  Sound out;
  out.rate = s.rate;
  // The start is clamped to 0 and the end to the sound's length; a start past the end gives an
  // empty piece.
  const size_t from = static_cast<size_t>(std::max(0.0, start) * s.rate);
  const size_t to = std::min(s.mono.size(), from + static_cast<size_t>(length * s.rate));
  if (from < to) out.mono.assign(s.mono.begin() + static_cast<long>(from), s.mono.begin() + static_cast<long>(to));
  return out;
}

Sound shifted(const Sound& s, double seconds) {
  Sound out;
  out.rate = s.rate;
  // Positive seconds drops leading samples, and a shift past the end gives an empty sound;
  // negative seconds pads the start with zeros.
  const long n = std::lround(seconds * s.rate);
  if (n >= 0) {
    if (static_cast<size_t>(n) < s.mono.size()) out.mono.assign(s.mono.begin() + n, s.mono.end());
  } else {
    out.mono.assign(static_cast<size_t>(-n), 0.0f);
    out.mono.insert(out.mono.end(), s.mono.begin(), s.mono.end());
  }
  return out;
}

Difference compare(const Sound& ours, const Sound& ref) {
  Difference d;
  d.ours_db = rms_db(ours);
  d.ref_db = rms_db(ref);
  d.ours_seconds = ours.seconds();
  d.ref_seconds = ref.seconds();
  // The first piece gives the start's lag; each next piece is lined up
  // within kPieceLag of the last, and the lined-up pieces of ours, put end
  // to end, are compared with the reference's.
  d.lag = best_lag(piece(ours, 0, kPiece + kMaxLag), piece(ref, 0, kPiece), 0, kMaxLag);
  // end_lag is the running lag, updated piece by piece as the alignment drifts.
  d.end_lag = d.lag;
  std::vector<double> mine, theirs;
  // Continues only while both the reference piece and ours, shifted by the running lag, fit whole;
  // the 1e-9 absorbs rounding in the sums.
  for (double at = 0; at + kPiece <= d.ref_seconds + 1e-9 && at + d.end_lag + kPiece <= d.ours_seconds + 1e-9;
       at += kPiece) {
    const Sound reference_piece = piece(ref, at, kPiece);
    if (at > 0) {
      // The window starts kPieceLag early and runs kPieceLag past each side, so a best lag in
      // 0..0.08 minus 0.04 is a correction of -0.04..+0.04 s; e.g. a best of 0.05 adds 0.01 s.
      const Sound around = piece(ours, at + d.end_lag - kPieceLag, kPiece + 2 * kPieceLag);
      d.end_lag += best_lag(around, reference_piece, 0, 2 * kPieceLag) - kPieceLag;
    }
    const std::vector<double> a = envelope(piece(ours, at + d.end_lag, kPiece), kWindow);
    const std::vector<double> b = envelope(reference_piece, kWindow);
    mine.insert(mine.end(), a.begin(), a.end());
    theirs.insert(theirs.end(), b.begin(), b.end());
  }
  if (mine.empty()) {  // shorter than a piece: the whole, lined up at the start
    mine = envelope(shifted(ours, d.lag), kWindow);
    theirs = envelope(ref, kWindow);
  }
  // The correlation of the concatenated per-piece envelopes is the measure of how alike the two
  // renders' loudness shapes are.
  d.correlation = correlation(mine, theirs);
  return d;
}

}  // namespace wav
