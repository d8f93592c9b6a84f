// The worst frame of a level: the endless horde in the extra-gore mode, all
// 127 morveks crowding the man while his blow lands, 2048 drops in flight on
// the screen and 128 chunks tumbling. One iteration is the whole level frame
// (updates, ground window, blood, objects, bars, counter) without the pacing
// wait. Target: under 300 microseconds.
//
// Also the start of the game: the game binary, headless, from its start to
// the first title frame shown (one retrace), with music, in processor time.
// Target: under 100 ms.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/blood.h"
#include "game/horde.h"
#include "game/level.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "graphics/picture.h"
#include "input/keyb.h"
#include "pc/crt.h"

namespace {

struct Snapshot {
  PlayerRecord p;
  MorvekRecord m[kObjects];
  float bx[kDrops], by[kDrops], bxs[kDrops], bys[kDrops];
  float cx[kChunks], cy[kChunks], cxs[kChunks], cys[kChunks];
  int32_t cf[kChunks], ct[kChunks];
};

void Take(Snapshot& s) {
  s.p = player;
  std::memcpy(s.m, morvek, sizeof morvek);
  std::memcpy(s.bx, blood_x, sizeof blood_x);
  std::memcpy(s.by, blood_y, sizeof blood_y);
  std::memcpy(s.bxs, blood_xs, sizeof blood_xs);
  std::memcpy(s.bys, blood_ys, sizeof blood_ys);
  std::memcpy(s.cx, chunk_x, sizeof chunk_x);
  std::memcpy(s.cy, chunk_y, sizeof chunk_y);
  std::memcpy(s.cxs, chunk_xs, sizeof chunk_xs);
  std::memcpy(s.cys, chunk_ys, sizeof chunk_ys);
  std::memcpy(s.cf, chunk_frame, sizeof chunk_frame);
  std::memcpy(s.ct, chunk_type, sizeof chunk_type);
}

void Restore(const Snapshot& s) {
  player = s.p;
  std::memcpy(morvek, s.m, sizeof morvek);
  std::memcpy(blood_x, s.bx, sizeof blood_x);
  std::memcpy(blood_y, s.by, sizeof blood_y);
  std::memcpy(blood_xs, s.bxs, sizeof blood_xs);
  std::memcpy(blood_ys, s.bys, sizeof blood_ys);
  std::memcpy(chunk_x, s.cx, sizeof chunk_x);
  std::memcpy(chunk_y, s.cy, sizeof chunk_y);
  std::memcpy(chunk_xs, s.cxs, sizeof chunk_xs);
  std::memcpy(chunk_ys, s.cys, sizeof chunk_ys);
  std::memcpy(chunk_frame, s.cf, sizeof chunk_frame);
  std::memcpy(chunk_type, s.ct, sizeof chunk_type);
}

void BM_WorstLevelFrame(benchmark::State& state) {
  std::vector<uint8_t> frame(65536), ground(256000), blood(256000), sprites(563200);
  for (size_t i = 0; i < sprites.size(); ++i) sprites[i] = (i % 40 < 30) ? static_cast<uint8_t>(i % 7) : 0;
  for (size_t i = 0; i < ground.size(); ++i) ground[i] = static_cast<uint8_t>(192 + i % 64);
  Virtual = frame.data();
  Background = ground.data();
  Blood = blood.data();
  Sprites = sprites.data();
  // The game's own frames and ground when they are built: their transparent
  // pixels make the drawing cost what it costs in play.
  const std::filesystem::path here = std::filesystem::current_path();
  if (std::filesystem::exists(std::filesystem::path(MORVEK_DATA_DIR) / "man0.frm")) {
    std::filesystem::current_path(MORVEK_DATA_DIR);
    SpriteStack = 0;
    for (const char* file : {"man0.frm", "axe0.frm", "axe1.frm", "axe2.frm", "mdeath.frm", "morvek0.frm",
                             "morvek1.frm", "morvek2.frm", "death.frm", "chunks.frm"})
      LoadFrames(file);
    LoadBG("bgr.pcx");
    std::filesystem::current_path(here);
  }

  crt_srand(1);
  Gore_Flag = 0;
  InitLevel(99);
  player.state = 50;  // the blow lands in this frame
  // Every slot occupied, in a ring around the man, half of them moving.
  for (int i = 1; i < kObjects; ++i) {
    MorvekRecord& m = morvek[i];
    const double a = i * 0.37;
    m.kind = 1 + i % 3;
    m.x = static_cast<float>(player.x + (8 + i % 40) * std::cos(a));
    m.y = static_cast<float>(player.y + (8 + i % 40) * std::sin(a));
    m.heading = static_cast<float>(i % 32);
    m.phase = (i * 2) % 128;
    m.speed = 9;
    m.health = 40;
    m.damage = 1;
    m.rally = (72 * i) % 360;
  }
  // The drops fill the screen around the man; the chunks tumble.
  for (int k = 0; k < kDrops; ++k) {
    blood_x[k] = player.x - 150 + (k * 37) % 300;
    blood_y[k] = player.y - 90 + (k * 53) % 180;
    blood_xs[k] = 3.0f;
    blood_ys[k] = -2.0f;
  }
  for (int c = 0; c < kChunks; ++c) {
    chunk_type[c] = 1 + c % 4;
    chunk_x[c] = player.x - 100 + c;
    chunk_y[c] = player.y - 50 + c % 60;
    chunk_xs[c] = 4.0f;
    chunk_ys[c] = 2.0f;
  }
  Snapshot start;
  Take(start);

  for (auto _ : state) {
    state.PauseTiming();
    Restore(start);
    timer = 0;
    state.ResumeTiming();
    LevelFrame();
    benchmark::DoNotOptimize(Virtual[32000]);
  }
}
BENCHMARK(BM_WorstLevelFrame)->Unit(benchmark::kMicrosecond);

double children_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void BM_StartToTitle(benchmark::State& state) {
  const std::filesystem::path data = MORVEK_DATA_DIR;
  const std::string binary = (data.parent_path() / "morvek").string();
  if (!std::filesystem::exists(binary) || !std::filesystem::exists(data / "title.pcx")) {
    state.SkipWithError("the game or its content is not built");
    return;
  }
  const std::string command =
      "'" + binary + "' --headless --frames 1 --data '" + data.string() + "' > /dev/null 2>&1";
  // The time is the processor time of the game (user and system), not the
  // wall clock, which other programs on the machine make noisy.
  for (auto _ : state) {
    const double cpu_before = children_cpu_seconds();
    const int status = std::system(command.c_str());
    if (status != 0) {
      state.SkipWithError("the game did not start");
      return;
    }
    state.SetIterationTime(children_cpu_seconds() - cpu_before);
  }
}
BENCHMARK(BM_StartToTitle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
