// A level's world built by code for the game's tests: picture buffers of the
// right sizes, a clean ground of the world picture's own colours, a frame
// store whose pictures are solid squares, and every game record reset.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/blood.h"
#include "game/horde.h"
#include "game/sfx.h"
#include "game/world.h"
#include "graphics/draw.h"
#include "graphics/graphics.h"
#include "input/keyb.h"
#include "pc/crt.h"

class GameWorld : public ::testing::Test {
 public:
  void SetUp() override {
    saved_ = {Virtual, Background, Blood, Sprites};
    virtual_.assign(65536, 0);
    background_.assign(640 * 400, 0);
    blood_.assign(640 * 400, 0);
    sprites_.assign(563200, 0);
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) {
        background_[y * 640 + x] = static_cast<uint8_t>(192 + ((x / 8 + y / 8) & 63));
        blood_[y * 640 + x] = static_cast<uint8_t>(176 + ((x + y) & 15));
      }
    // Every frame a 30 by 30 square of colour 10 + slot in its upper left.
    for (int slot = 0; slot < 10; ++slot)
      for (int f = 0; f < 32; ++f)
        for (int v = 0; v < 30; ++v)
          std::fill_n(&sprites_[slot * 51200 + f * 1600 + v * 40], 30, static_cast<uint8_t>(10 + slot));
    Virtual = virtual_.data();
    Background = background_.data();
    Blood = blood_.data();
    Sprites = sprites_.data();
    ForgetFrameRows();  // the frames above are not loaded from files

    ReleaseKeys();
    crt_srand(1);
    Gore_Flag = 1;
    pelkopolku = 0;
    timer = 0;
    rx = ry = 0;
    // Every record as at program start, so that no test sees another's.
    std::fill_n(morvek, kObjects, MorvekRecord{});
    std::fill_n(fx_log, kFxLog, FxRecord{});
    std::fill_n(chunk_x, kChunks, 0.0f);
    std::fill_n(chunk_y, kChunks, 0.0f);
    std::fill_n(chunk_xs, kChunks, 0.0f);
    std::fill_n(chunk_ys, kChunks, 0.0f);
    std::fill_n(chunk_frame, kChunks, 0);
    InitLevel(1);
    for (int i = 0; i < kDrops; ++i) blood_x[i] = kRetired;
    std::fill_n(blood_y, kDrops, 0.0f);
    std::fill_n(blood_xs, kDrops, 0.0f);
    std::fill_n(blood_ys, kDrops, 0.0f);
    blood_count = 0;
    std::fill_n(chunk_type, kChunks, 0);
    chunk_count = 0;
    fx_count = 0;
  }

  void TearDown() override {
    ReleaseKeys();
    Virtual = saved_[0];
    Background = saved_[1];
    Blood = saved_[2];
    Sprites = saved_[3];
    ForgetFrameRows();
  }

  static void ReleaseKeys() {
    for (auto& k : kbdtable) k = 0;
  }
  static void Hold(int scan, bool down = true) { kbdtable[scan] = down ? 1 : 0; }

  // No horde: every pool dry, every slot empty.
  static void EmptyField() {
    Morvek_Type[0] = Morvek_Type[1] = Morvek_Type[2] = 0;
    for (auto& m : morvek) m.kind = 0;
  }

  // A morvek in slot i at (x, y) with the given heading, standing still
  // unless it gets a phase of 0..63.
  static MorvekRecord& Put(int i, float x, float y, float heading = 0, int kind = 1, int health = 20) {
    MorvekRecord& m = morvek[i];
    m = MorvekRecord{};
    m.kind = kind;
    m.x = x;
    m.y = y;
    m.heading = heading;
    m.health = health;
    m.speed = 0;
    m.phase = 64;
    m.damage = 1;
    m.rally = (72 * i) % 360;
    return m;
  }

  // Effects started since the fixture was set up, oldest first (the last 64).
  static std::vector<FxRecord> Effects() {
    std::vector<FxRecord> out;
    const uint32_t first = fx_count > kFxLog ? fx_count - kFxLog : 0;
    for (uint32_t n = first; n < fx_count; ++n) out.push_back(fx_log[n % kFxLog]);
    return out;
  }
  static int CountEffects(int sample) {
    int n = 0;
    for (const FxRecord& fx : Effects()) n += fx.sample == sample;
    return n;
  }

  int LiveDrops() const {
    int n = 0;
    for (int i = 0; i < kDrops; ++i) n += blood_x[i] != kRetired;
    return n;
  }

  std::vector<uint8_t> virtual_, background_, blood_, sprites_;
  std::vector<uint8_t*> saved_;
};
