// The UltraSound music driver on the software card: memory probe, download
// with halving, the volume table and balance, timer ticks per tempo, the tick
// operation's starts and updates, effects and stopping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "host/audio_out.h"
#include "it/it_writer.h"
#include "music/frontend.h"
#include "music/gravis.h"
#include "music/loader.h"
#include "music/period.h"
#include "music/tracker.h"
#include "pc/gf1.h"
#include "pc/pc.h"
#include "pc/ultra.h"

namespace {

using ManualHost = pc::VirtualClock;

constexpr int kPort = 0x240;

class GravisTest : public ::testing::Test {
 protected:
  void SetUp() override { open_card(gf1::kMaxMemory); }
  void TearDown() override {
    Deinit_Card();
    gf1::remove();
    pc::set_host(nullptr);
    Sound_CFG = SoundConfig{};
  }

  // A machine with an UltraSound of `memory` bytes at 0x240, IRQ 5, brought
  // up as the game does: detected, 26 voices, 18 of them for the music.
  void open_card(uint32_t memory) {
    if (Wave_RAM) Deinit_Card();
    pc::reset();
    host.t = pc::now();
    pc::set_host(&host);
    gf1::Config cfg;
    cfg.port = kPort;
    cfg.memory = memory;
    gf1::install(cfg);
    Sound_CFG = SoundConfig{};
    Sound_CFG.card_type = CARD_GUS;
    Sound_CFG.port = kPort;
    Sound_CFG.dma = 1;
    Sound_CFG.irq = 5;
    Sound_CFG.memory = Gravis_Memsize();
    ASSERT_EQ(Init_Card(26), 0);
    Sound_CFG.music_channels = 18;
    Unload_IT();
    it_mod = ITHeader{};
    for (SampleHeader& h : sample_header) h = SampleHeader{};
    Player_State = PlayerState{};
    Tracker_Call = 0;
    Timer_On = 0;
    Gravis_FX_Channel = 0;
  }

  // Sample n of `length` bytes at byte `place` of the sample store, its data
  // the low byte of each byte's position, downloaded into the card.
  void add_sample(int n, int32_t place, int32_t length, uint8_t flags = 0, int32_t loop_begin = 0) {
    SampleHeader& h = sample_header[n];
    h.flags = flags;
    h.global_vol = 64;
    h.length = length;
    h.loop_begin = loop_begin;
    h.loop_end = length;
    h.c5speed = 8363;
    h.wram_pos = place / 32;
    for (int32_t i = 0; i < length; ++i) Wave_RAM[place + i] = static_cast<uint8_t>(place + i);
    it_mod.smp_num = static_cast<int16_t>(std::max<int>(it_mod.smp_num, n));
    DRAM_Stack = std::max(DRAM_Stack, place + length + 64);
    Gravis_Download();
  }

  // Channel i playing sample 1 at full scale (final volume 256).
  Channel& playing(int i) {
    Channel& c = Player_State.chan[i];
    c.status = CH_PLAYING;
    c.sample = 1;
    c.note_num = 60;
    c.frequency = 8363;
    c.volume = 64;
    c.env_volume = 0x4000;
    c.fade = 512;
    c.random_volume = 64;
    c.pan = 128;
    c.owner = static_cast<int8_t>(i);
    Player_State.trk[i].track_volume = 64;
    Player_State.global_volume = 128;
    return c;
  }

  static gf1::VoiceState voice(int v) { return gf1::card()->voice_state(v); }
  static bool stopped(int v) { return voice(v).control & gf1::kStopped; }

  ManualHost host;
};

TEST_F(GravisTest, MemsizeFindsTheFittedMemory) {
  for (uint32_t size : {262144u, 524288u, 786432u, 1048576u}) {
    open_card(size);
    EXPECT_EQ(Gravis_Memsize(), static_cast<int32_t>(size));
    EXPECT_EQ(Sound_CFG.memory, static_cast<int32_t>(size));
  }
}

TEST_F(GravisTest, InitFailsWithoutACard) {
  Deinit_Card();
  gf1::remove();
  EXPECT_EQ(Init_Card(26), 1);
}

TEST_F(GravisTest, VolumeTableFollowsItsRule) {
  struct Entry {
    int index;
    int32_t value;
  } entries[] = {{0, 0},       {1, 0x700},   {2, 0x7FF},   {3, 0x880},   {4, 0x8FF},
                 {5, 0x940},   {255, 0xEFE}, {256, 0xEFF}, {511, 0xFFF}};
  for (const Entry& e : entries) EXPECT_EQ(_gf1_volumes[e.index], e.value) << e.index;
  for (int i = 1; i < 512; ++i) EXPECT_GT(_gf1_volumes[i], _gf1_volumes[i - 1]) << i;

  struct Limit {
    int engine;
    unsigned card;
  } limits[] = {{511, 0xFFF}, {600, 0xFFF}, {-5, 0}, {1, 0x700}};
  for (const Limit& l : limits) {
    UltraInstantVol(3, l.engine);
    EXPECT_EQ(UltraReadVolume(3), l.card) << l.engine;
  }
  UltraInstantVol(3, 0);
  UltraSetVol(3, 700);  // ramps toward 0xFFF
  EXPECT_TRUE(voice(3).ramping);
  host.t += pc::kSecond / 10;
  pc::poll();
  EXPECT_EQ(UltraReadVolume(3), 0xFFFu);
}

TEST_F(GravisTest, BalanceFromPan) {
  struct Case {
    int pan, balance;
  } cases[] = {{0, 0}, {15, 0}, {16, 1}, {128, 8}, {255, 15}, {256, 15}, {-20, 0}, {400, 15}};
  for (const Case& c : cases) {
    UltraPan(5, c.pan);
    EXPECT_EQ(voice(5).balance, c.balance) << c.pan;
  }
}

TEST_F(GravisTest, DownloadCopiesAsIsWhenTheSamplesFit) {
  add_sample(1, 0, 1000, SMP_LOOP, 100);
  add_sample(2, 1056, 600);
  Gravis_Download();
  EXPECT_EQ(sample_header[1].c5speed, 8363);
  for (uint32_t a : {0u, 999u, 1056u, 1600u}) EXPECT_EQ(UltraPeekData(kPort, a), Wave_RAM[a]) << a;
}

TEST_F(GravisTest, DownloadPlacesOnlySamplesThatPlay) {
  // A sample without data keeps its file's data offset in wram_pos: any
  // number, 32 times which need not fit an int (UndefinedBehaviorSanitizer
  // catches the product, scripts/sanitize).
  add_sample(1, 0, 1000);
  const int32_t offsets[] = {0x4000000, 0x7FFFFFFF, -0x4000001};
  for (int i = 0; i < 3; ++i) {
    SampleHeader& h = sample_header[2 + i];
    h.wram_pos = offsets[i];
    h.c5speed = 8363;
  }
  it_mod.smp_num = 4;
  Gravis_Download();
  Gravis_FX(1, 256, 22050, 128);
  EXPECT_DOUBLE_EQ(voice(19).position, 0.0);
  for (int s = 2; s <= 4; ++s) {
    Gravis_FX(s, 256, 22050, 128);
    EXPECT_TRUE(stopped(18 + s)) << s;
  }
}

TEST_F(GravisTest, DownloadHalvesOnceWhenTwiceTooBig) {
  open_card(262144);
  add_sample(1, 0, 1000, SMP_LOOP, 100);
  add_sample(2, 1056, 600);  // an odd place in units of 32 bytes
  DRAM_Stack = 400000;       // more than 256 KiB, less than 512 KiB
  Gravis_Download();
  EXPECT_EQ(DRAM_Stack, 200000);
  const SampleHeader& h = sample_header[1];
  EXPECT_EQ(h.length, 500);
  EXPECT_EQ(h.loop_begin, 50);
  EXPECT_EQ(h.loop_end, 500);
  EXPECT_EQ(h.c5speed, 4181);
  EXPECT_EQ(sample_header[2].c5speed, 4181);
  for (uint32_t a : {0u, 1u, 499u, 528u, 827u}) EXPECT_EQ(UltraPeekData(kPort, a), Wave_RAM[2 * a]) << a;
  // The odd place stays exact: sample 2 starts at byte 528 of the card.
  Gravis_FX(2, 256, 22050, 128);
  EXPECT_DOUBLE_EQ(voice(19).position, 528.0);
  EXPECT_EQ(voice(19).end, 528u + 300u);
}

TEST_F(GravisTest, QuarterSizeCardHalvesTwiceAndKeepsThePitch) {
  open_card(262144);
  add_sample(1, 0, 4000);
  DRAM_Stack = 1048576;
  Gravis_Download();
  EXPECT_EQ(DRAM_Stack, 262144);
  EXPECT_EQ(sample_header[1].length, 1000);
  EXPECT_EQ(sample_header[1].c5speed, 2090);
  // A note plays the quartered data at a quarter of the rate ...
  Channel& c = playing(0);
  c.frequency = NoteFrequency(0);
  c.trigger = 1;
  Gravis_Player();
  EXPECT_NEAR(voice(0).step * gf1::card()->output_rate(), 2090, 0.01);
  // ... and so does an effect, whose rate the game gives for the full data.
  Gravis_FX(1, 255, 44100, 128);
  EXPECT_NEAR(voice(19).step * gf1::card()->output_rate(), 11025, 0.01);
}

TEST_F(GravisTest, TickStartsTheTriggeredSampleFromSilence) {
  struct Case {
    uint8_t flags;
    uint8_t mode;
  } cases[] = {{0x50, gf1::kLoop | gf1::kBidir}, {0x10, gf1::kLoop}, {0x40, gf1::kBidir}, {0x12, gf1::kLoop}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.flags);
    add_sample(1, 3200, 2000, k.flags, 500);
    Channel& c = playing(0);
    c.trigger = 1;
    c.offset = 256;
    Gravis_Player();
    const gf1::VoiceState v = voice(0);
    EXPECT_EQ(v.control & ~gf1::kBackward, k.mode);
    EXPECT_DOUBLE_EQ(v.position, 3200 + 256);
    EXPECT_EQ(v.loop_start, 3200u + 500u);
    EXPECT_EQ(v.end, 3200u + 2000u);
    EXPECT_EQ(v.volume, 0);  // ramps up from silence
    EXPECT_TRUE(v.ramping);
    EXPECT_EQ(v.balance, 8);
    EXPECT_NEAR(v.step * gf1::card()->output_rate(), 8363, 0.01);
    EXPECT_EQ(c.trigger, 0);
    EXPECT_EQ(c.offset, 0);
  }
  // A later tick ramps to the new volume without restarting the voice.
  host.t += pc::kSecond / 10;
  pc::poll();
  EXPECT_EQ(UltraReadVolume(0), 0xEFFu);
  double position = voice(0).position;
  Player_State.chan[0].volume = 32;
  Gravis_Player();
  EXPECT_DOUBLE_EQ(voice(0).position, position);
  EXPECT_TRUE(voice(0).ramping);
  host.t += pc::kSecond / 10;
  pc::poll();
  EXPECT_EQ(UltraReadVolume(0), static_cast<unsigned>(_gf1_volumes[128]));
}

TEST_F(GravisTest, TickHandlesDelaysOffsetsAndFreeChannels) {
  add_sample(1, 0, 2000, SMP_LOOP);
  Channel& c = playing(0);
  c.trigger = 3;  // a delayed note starts two ticks later
  Gravis_Player();
  EXPECT_EQ(c.trigger, 2);
  EXPECT_TRUE(stopped(0));
  Gravis_Player();
  EXPECT_EQ(c.trigger, 0);
  EXPECT_FALSE(stopped(0));
  // An offset without a start waits for the next start.
  host.t += pc::kSecond / 100;
  pc::poll();
  double position = voice(0).position;
  c.offset = 512;
  Gravis_Player();
  EXPECT_DOUBLE_EQ(voice(0).position, position);
  EXPECT_EQ(c.offset, 512);
  // A free channel silences its voice.
  c.status = CH_FREE;
  Gravis_Player();
  EXPECT_TRUE(stopped(0));
}

TEST_F(GravisTest, EffectsRotateOverTheSpareVoices) {
  add_sample(1, 0, 2000, SMP_LOOP, 100);
  const int expected[] = {19, 20, 21, 22, 23, 24, 25, 18, 19};
  for (int v : expected) {
    Gravis_FX(1, 255, 44100, 128);
    EXPECT_EQ(Gravis_FX_Channel, v);
    EXPECT_FALSE(stopped(v));
    EXPECT_EQ(voice(v).control & gf1::kLoop, 0);  // an effect plays once
  }
  Sound_CFG.music_channels = Sound_CFG.channels;  // no voices to spare
  Gravis_FX_Channel = 0;
  Gravis_FX(1, 255, 44100, 128);
  EXPECT_EQ(Gravis_FX_Channel, 26);
}

TEST_F(GravisTest, StopSilencesTheMusicOnlyWhileTheTimerRuns) {
  add_sample(1, 0, 2000, SMP_LOOP);
  for (int v : {0, 17, 18}) UltraStartVoice(v, 0, 0, 2000, ULTRA_LOOP);
  Gravis_Stop();  // no timer running: nothing changes
  EXPECT_FALSE(stopped(0) || stopped(17) || stopped(18));
  EXPECT_FALSE(gf1::card()->timer_running(1));
  Gravis_Play(Tracker);
  EXPECT_TRUE(gf1::card()->timer_running(1));
  Gravis_Stop();
  EXPECT_FALSE(gf1::card()->timer_running(1));
  EXPECT_TRUE(stopped(0) && stopped(17));
  EXPECT_FALSE(stopped(18));  // effects play on
  EXPECT_EQ(Timer_On, 0);
}

// A module whose rows are long enough for the test (255 ticks each).
void load_counting_module(int tempo) {
  it::Module m;
  it::Sample s;
  s.data.assign(64, 0);
  m.samples = {s};
  it::Instrument in;
  in.map_all(1);
  m.instruments = {in};
  m.patterns.emplace_back(200, 1);
  m.orders = {0};
  m.initial_speed = 255;
  m.initial_tempo = static_cast<uint8_t>(tempo);
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_gravis_ticks.it";
  std::string error;
  ASSERT_TRUE(it::save_module(m, path, &error)) << error;
  ASSERT_EQ(Load_IT(path.c_str()), 1);
  std::remove(path.c_str());
}

// A module of an 8-bit sample, a looped 16-bit one of `frames` frames whose
// low bytes all differ from 0, another 8-bit one and a 16-bit one of 300
// frames, loaded onto the card.
std::vector<int16_t> load_with_16_bit_sample(int32_t frames) {
  it::Module m;
  it::Sample s8;
  for (int i = 0; i < 100; ++i) s8.data.push_back(static_cast<int8_t>(i - 50));
  std::vector<int16_t> wide;
  for (int32_t i = 0; i < frames; ++i) wide.push_back(static_cast<int16_t>((i * 2654435761u >> 16) | 0x0101));
  it::Sample s16;
  s16.data16 = wide;
  s16.loop = true;
  s16.loop_begin = 10;
  s16.loop_end = static_cast<uint32_t>(frames);
  it::Sample small;
  small.data16.assign(300, 0x1234);
  m.samples = {s8, s16, s8, small};
  for (uint8_t n = 1; n <= 4; ++n) {
    it::Instrument in;
    in.map_all(n);
    m.instruments.push_back(in);
  }
  m.patterns.emplace_back(64, 1);
  m.orders = {0};
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_gravis_16.it";
  std::string error;
  EXPECT_TRUE(it::save_module(m, path, &error)) << error;
  EXPECT_EQ(Load_IT(path.c_str()), 1);
  std::remove(path.c_str());
  return wide;
}

// A 16-bit sample goes onto the card at 16 bits, two bytes a frame, and plays
// on a 16-bit voice addressed by frame, when the card's memory holds it so;
// when it does not, it goes on as the store's 8-bit data, as before, and the
// smaller 16-bit sample stays at 16 bits. The 8-bit samples around them are
// copied byte for byte either way.
TEST_F(GravisTest, SixteenBitSamplesGoOnTheCardWholeWhenTheyFit) {
  struct Case {
    uint32_t memory;
    int32_t frames;
    bool sixteen;
  } cases[] = {{gf1::kMaxMemory, 1000, true},
               {262144, 120000, true},    // 240000 bytes and the rest fit in 256 KiB
               {262144, 140000, false},   // 280000 bytes do not
               {gf1::kMaxMemory, 600000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames in " << c.memory / 1024 << " KiB");
    open_card(c.memory);
    const std::vector<int16_t> wide = load_with_16_bit_sample(c.frames);
    EXPECT_EQ(Load_Info.sixteen_bit, 2);
    EXPECT_EQ(Load_Info.card_16_bit, c.sixteen ? 2 : 1);
    EXPECT_EQ(Load_Info.no_room_for_16_bit, !c.sixteen);
    EXPECT_EQ(sample_header[2].length, c.frames);  // never halved: the 8-bit store fits
    for (int s = 1; s <= 4; ++s) {
      Gravis_FX(s, 256, 22050, 128);
      const gf1::VoiceState v = voice(18 + s);
      ASSERT_FALSE(v.control & gf1::kStopped) << s;
      const uint32_t at = static_cast<uint32_t>(v.position);
      const uint8_t* store = Wave_RAM + sample_header[s].wram_pos * 32;
      if (s == 2 && c.sixteen) {
        EXPECT_TRUE(v.control & gf1::kData16);
        EXPECT_EQ(v.end, at + static_cast<uint32_t>(c.frames));
        for (int32_t i : {0, 1, c.frames / 2, c.frames - 1}) {
          const uint16_t got = static_cast<uint16_t>(UltraPeekData(kPort, 2 * (at + i)) |
                                                     UltraPeekData(kPort, 2 * (at + i) + 1) << 8);
          EXPECT_EQ(static_cast<int16_t>(got), wide[static_cast<size_t>(i)]) << i;
        }
        // The loop's start repeated behind the loop, at 16 bits too.
        EXPECT_EQ(UltraPeekData(kPort, 2 * (at + c.frames) + 1), static_cast<uint8_t>(wide[10] >> 8));
      } else if (s == 4) {
        EXPECT_TRUE(v.control & gf1::kData16);
        EXPECT_EQ(UltraPeekData(kPort, 2 * (at + 299)), 0x34);
        EXPECT_EQ(UltraPeekData(kPort, 2 * (at + 299) + 1), 0x12);
      } else {
        EXPECT_FALSE(v.control & gf1::kData16) << s;
        const int32_t frames = s == 2 ? c.frames : 100;
        for (int32_t i : {0, 1, frames / 2, frames - 1}) EXPECT_EQ(UltraPeekData(kPort, at + i), store[i]) << s << " " << i;
      }
    }
  }
}

TEST_F(GravisTest, TimerTicksInProportionToTheTempo) {
  struct Case {
    int tempo, ticks;  // ticks in the first 101 expiries (one second)
  } cases[] = {{255, 100}, {125, 49}, {32, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tempo);
    open_card(gf1::kMaxMemory);
    load_counting_module(c.tempo);
    Play(0);
    EXPECT_EQ(Player_State.tempo, c.tempo);
    host.t += pc::kSecond;
    pc::poll();
    EXPECT_EQ(Player_State.row * 255 + Player_State.tick, c.ticks);
    Stop();
  }
}

}  // namespace

namespace {

// Keeps every frame the machine's sound output hands on.
class CaptureSink : public audio_out::Sink {
 public:
  std::vector<int16_t> frames;
  int rate() const override { return 44100; }
  void put(const int16_t* f, size_t count) override { frames.insert(frames.end(), f, f + 2 * count); }
};

// A loud looped cosine (it starts at its peak) of 32 samples a period, a note on every row of a fast
// song, alternating between two pitches, on two tracks.
void load_retriggered_sine() {
  it::Module m;
  it::Sample s;
  for (int i = 0; i < 32 * 64; ++i) s.data.push_back(static_cast<int8_t>(std::lround(100 * std::cos(i * M_PI / 16))));
  s.loop = true;
  s.loop_end = static_cast<uint32_t>(s.data.size());
  m.samples = {s};
  it::Instrument in;
  in.map_all(1);
  m.instruments = {in};
  m.patterns.emplace_back(64, 2);
  for (int row = 0; row < 64; ++row) {
    m.patterns[0].at(row, 0) = {static_cast<uint8_t>(row % 2 ? 67 : 60), 1, 64, 0, 0};
    if (row % 4 == 2) m.patterns[0].at(row, 1) = {48, 1, 48, 0, 0};
  }
  m.orders = {0};
  m.initial_speed = 3;
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_gravis_sine.it";
  std::string error;
  ASSERT_TRUE(it::save_module(m, path, &error)) << error;
  ASSERT_EQ(Load_IT(path.c_str()), 1);
  std::remove(path.c_str());
}

}  // namespace

// Every note start cuts the note before it and starts a new one: with the
// volume ramps and the card's smoothing of a stopped voice, the output never
// jumps by more than a small part of its amplitude from one frame to the next.
TEST_F(GravisTest, NoteStartsDoNotClick) {
  load_retriggered_sine();
  CaptureSink sink;
  audio_out::open(&sink);
  Play(0);
  host.t += 2 * pc::kSecond;
  pc::poll();
  Stop();
  audio_out::close();
  ASSERT_GT(sink.frames.size(), 2u * 80000);
  int peak = 0, largest_step = 0;
  for (size_t i = 2 * 4410; i < sink.frames.size(); i += 2) {  // from 0.1 s on
    peak = std::max(peak, std::abs(static_cast<int>(sink.frames[i])));
    largest_step = std::max(largest_step, std::abs(sink.frames[i] - sink.frames[i - 2]));
  }
  // Started at full volume at once, the cosine would step by about a third
  // of the peak at each start; ramped, the steps stay near the wave's own.
  EXPECT_GT(peak, 500);
  EXPECT_LT(largest_step, peak / 8) << "peak " << peak;
}
