// The output stage's resampler in runs against its frame-by-frame reference
// form: streams at rates below, near and above the sink's, mono 8-bit, mono
// 16-bit, both in turn, and stereo, written in pieces of odd lengths around the runs'
// limits, with samples at the 16-bit extremes, late frames and frames
// beyond the mixing window. The sink must get the same frames to the bit
// and the same count of late frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/audio_out.h"
#include "support/sb_support.h"

namespace {

enum class Kind { kU8, kMono16, kStereo16, kMonoBoth };  // kMonoBoth: 16-bit and 8-bit pieces in turn

struct Stream {
  Kind kind;
  double rate;
  std::vector<size_t> pieces;
  double late_ms;  // written this long after the machine's now (negative: too late)
};

struct Heard {
  std::vector<int16_t> frames;
  uint64_t underruns;
};

int16_t sample(size_t k) {
  static const int16_t extremes[] = {-32768, 32767, -32768, 0, 32767, 32767, -1, -32768};
  return k % 64 < 8 ? extremes[k % 8] : static_cast<int16_t>((k * 7919 + k * k * 31) % 65536 - 32768);
}

Heard play(const Stream& s, bool frame_by_frame) {
  audio_out::use_frame_by_frame_resampler(frame_by_frame);
  pc::reset();  // both forms from machine time 0
  sbtest::VirtualHost host;
  pc::set_host(&host);
  sbtest::CaptureSink sink(44100);
  audio_out::open(&sink);
  host.run_for(200'000'000);
  audio_out::Source src;
  // A late stream starts before now: through a signed number, since a
  // negative double does not convert to the unsigned time.
  pc::Time t = pc::now() + static_cast<pc::Time>(static_cast<int64_t>(s.late_ms * 1e6));
  size_t k = 0, piece = 0;
  for (size_t n : s.pieces) {
    std::vector<int16_t> v(2 * n);
    std::vector<uint8_t> u(n);
    for (size_t i = 0; i < 2 * n; ++i) v[i] = sample(2 * k + i);
    for (size_t i = 0; i < n; ++i) u[i] = static_cast<uint8_t>(v[i] >> 8);
    const bool bytes = s.kind == Kind::kU8 || (s.kind == Kind::kMonoBoth && piece++ % 2 == 1);
    if (bytes) src.write_mono_u8(t, s.rate, u.data(), n);
    if (s.kind == Kind::kMonoBoth && !bytes) src.write_mono_s16(t, s.rate, v.data(), n);
    if (s.kind == Kind::kMono16) src.write_mono_s16(t, s.rate, v.data(), n);
    if (s.kind == Kind::kStereo16) src.write_stereo_s16(t, s.rate, v.data(), n);
    t += static_cast<pc::Time>(static_cast<double>(n) * 1e9 / s.rate + 0.5);
    k += n;
    host.run_for(static_cast<pc::Time>(static_cast<double>(n) * 1e9 / s.rate * 0.5));
  }
  host.run_for(pc::kSecond);
  audio_out::close();
  pc::set_host(nullptr);
  audio_out::use_frame_by_frame_resampler(false);
  return {sink.frames, audio_out::stats().underruns};
}

TEST(PlatformAudioRunsTest, RunsGiveTheFrameByFrameResamplersFrames) {
  const std::vector<size_t> odd = {1, 2, 3, 1023, 1024, 1025, 2049, 7, 4096, 5, 333};
  const std::vector<Stream> streams = {
      {Kind::kU8, 22050, odd, 5},         {Kind::kU8, 11025, odd, 5},         {Kind::kU8, 22222.2, odd, 5},
      {Kind::kU8, 1e6 / 23, odd, 5},      {Kind::kU8, 44101, odd, 5},         {Kind::kU8, 96000, odd, 5},
      // The same stream going on in bytes after 16-bit samples and back: the
      // frame held from a 16-bit piece is no byte's sample.
      {Kind::kMonoBoth, 1e6 / 23, {3, 1024, 7, 1025, 2, 333, 8, 64}, 5},
      {Kind::kMono16, 8000, odd, 5},      {Kind::kMono16, 44099, odd, 5},     {Kind::kMono16, 44101, odd, 5},
      {Kind::kMono16, 96000, odd, 5},     {Kind::kMono16, 1000, {1, 4000, 9}, 5},
      {Kind::kStereo16, 23746, odd, 5},   {Kind::kStereo16, 617400.0 / 32, odd, 5},
      {Kind::kStereo16, 48000, odd, 5},   {Kind::kStereo16, 200000, odd, 5},
      // The card's rates with 16 and 15 voices: eight outputs' frames now
      // within eight input frames, now not.
      {Kind::kStereo16, 617400.0 / 16, odd, 5}, {Kind::kStereo16, 617400.0 / 15, odd, 5},
      // Frames whose time has been handed on already; frames far beyond the
      // mixing window (about 1.5 s at 44.1 kHz).
      {Kind::kU8, 22050, odd, -60},       {Kind::kStereo16, 23746, odd, -30},
      {Kind::kMono16, 32000, {1, 50000, 40000}, 5}, {Kind::kStereo16, 7000, {1, 20000}, 5},
      // Bytes across the end of the mixing window's ring and beyond it.
      {Kind::kU8, 1e6 / 23, {1, 50000, 40000, 30000}, 5},
  };
  for (const Stream& s : streams) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(s.kind) << ", rate " << s.rate << ", written "
                                    << s.late_ms << " ms from now");
    const Heard reference = play(s, true), runs = play(s, false);
    EXPECT_EQ(runs.underruns, reference.underruns);
    ASSERT_EQ(runs.frames.size(), reference.frames.size());
    size_t first = 0;
    while (first < runs.frames.size() && runs.frames[first] == reference.frames[first]) ++first;
    EXPECT_EQ(first, runs.frames.size()) << "first difference at sample " << first;
    size_t sounding = 0;
    for (int16_t v : runs.frames) sounding += v != 0;
    EXPECT_GT(sounding, runs.frames.size() / 100) << "the stream was not heard at all";
  }
}

}  // namespace
