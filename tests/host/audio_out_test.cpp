/*
 * Tests for the audio output stage on a virtual host. Sources write timestamped mono samples at
 * their own rates, and the output mixes them in time into a 44.1 kHz capture sink or a WAV file.
 * Frames that arrive after their time has been handed on are counted as underruns. The fixture
 * installs the virtual host before each test, then closes the output and removes the host
 * afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/audio_out.h"
#include "support/sb_support.h"

namespace {

struct SbAudioOutTest : ::testing::Test {
  sbtest::VirtualHost host;
  void SetUp() override { pc::set_host(&host); }
  void TearDown() override {
    audio_out::close();
    pc::set_host(nullptr);
  }
  pc::Time at(double seconds) const { return host.start + static_cast<pc::Time>(seconds * 1e9); }
};

TEST_F(SbAudioOutTest, SameRateStreamsPassUnchangedAndSumInTime) {
  sbtest::CaptureSink sink(44100);
  audio_out::open(&sink);
  // Machine time is in nanoseconds, so this gives the index of host.start on the output's 44100 Hz
  // grid.
  const uint64_t first = host.start * 44100 / pc::kSecond;  // the output's frame 0
  std::vector<int16_t> a(100), b(50);
  for (int i = 0; i < 100; ++i) a[i] = static_cast<int16_t>(i * 10);
  for (int i = 0; i < 50; ++i) b[i] = 1000;
  audio_out::Source one, two;
  one.write_mono_s16(host.start, 44100, a.data(), 100);
  // The second stream starts 20 frames later.
  two.write_mono_s16(static_cast<pc::Time>((first + 20) * pc::kSecond / 44100 + 1), 44100, b.data(), 50);
  host.run_for(10'000'000);
  audio_out::close();
  ASSERT_GE(sink.frames.size(), 2u * 100);
  for (int i = 0; i < 99; ++i) {
    // Mono input comes out on both channels, and the 1000s of the second source add onto the ramp.
    int want = i * 10 + (i >= 20 && i < 69 ? 1000 : 0);
    ASSERT_EQ(sink.frames[2 * i], want) << i;
    ASSERT_EQ(sink.frames[2 * i + 1], want) << i;
  }
}

TEST_F(SbAudioOutTest, LowerRatesAreInterpolated) {
  sbtest::CaptureSink sink(44100);
  audio_out::open(&sink);
  std::vector<int16_t> ramp(200);
  for (int i = 0; i < 200; ++i) ramp[i] = static_cast<int16_t>(i * 100);
  audio_out::Source s;
  // Written in two pieces that continue one another.
  s.write_mono_s16(host.start, 22050, ramp.data(), 100);
  // The second piece starts exactly 100 input frames later, so it carries the ramp on without a
  // gap.
  s.write_mono_s16(host.start + 100 * pc::kSecond / 22050, 22050, ramp.data() + 100, 100);
  host.run_for(20'000'000);
  audio_out::close();
  ASSERT_GE(sink.frames.size(), 2u * 390);
  // At half the rate, output frame i falls at input i / 2, so frame 3 lies between 100 and 200 and
  // should be 150.
  for (int i = 0; i < 390; ++i) ASSERT_NEAR(sink.frames[2 * i], i * 50, 1) << i;
}

TEST_F(SbAudioOutTest, FramesThatComeTooLateAreCounted) {
  sbtest::CaptureSink sink(44100);
  audio_out::open(&sink);
  host.run_for(50'000'000);
  host.run_for(50'000'000);  // the first 50 ms are handed on by now
  int16_t s[10] = {};
  audio_out::Source late;
  // Stamped at host.start, these frames are already behind the 100 ms handed on, so writing them
  // counts underruns.
  late.write_mono_s16(host.start, 44100, s, 10);
  EXPECT_GT(audio_out::stats().underruns, 0u);
  audio_out::close();
}

TEST_F(SbAudioOutTest, WavFileHoldsTheMachineTime) {
  const std::string path = testing::TempDir() + std::to_string(getpid()) + "_sb_audio_out.wav";
  ASSERT_TRUE(audio_out::open_wav(path.c_str(), 44100));
  uint8_t tone[441];
  for (int i = 0; i < 441; ++i) tone[i] = i % 2 ? 0xC0 : 0x40;
  audio_out::Source s;
  s.write_mono_u8(pc::now(), 44100, tone, 441);
  host.run_for(pc::kSecond);
  audio_out::close();
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A 44-byte header plus one full second of 16-bit stereo frames (4 bytes each) at 44100 Hz: the
  // file holds all the time that ran, not just the 441 tone frames.
  ASSERT_EQ(f.size(), 44u + 4 * 44100);
  auto le32 = [&](size_t o) { return f[o] | f[o + 1] << 8 | f[o + 2] << 16 | uint32_t(f[o + 3]) << 24; };
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
  // The RIFF size is the file size minus its first 8 bytes; offset 24 holds the sample rate and
  // offset 40 the data size.
  EXPECT_EQ(le32(4), 36u + 4 * 44100);
  EXPECT_EQ(le32(24), 44100u);
  EXPECT_EQ(le32(40), 4u * 44100);
  // 8-bit unsigned 0x40 becomes -0x4000 on both channels.
  EXPECT_EQ(int16_t(f[44] | f[45] << 8), -0x4000);
  EXPECT_EQ(int16_t(f[46] | f[47] << 8), -0x4000);
  std::remove(path.c_str());
}

}  // namespace
