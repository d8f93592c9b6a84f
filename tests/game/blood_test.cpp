// Blood drops and chunks: the spray, flight, landing, the rings and walls.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game_fixture.h"

namespace {

using GameBloodTest = GameWorld;

TEST_F(GameBloodTest, SprayAmounts) {
  struct Case {
    int gore, amount, drops;
  };
  const Case cases[] = {{1, 0, 0}, {1, -3, 0}, {1, 7, 7}, {0, 7, 28}, {0, 0, 0}};
  for (const Case& c : cases) {
    blood_count = 0;
    Gore_Flag = c.gore;
    Spray(100, 100, 0, c.amount);
    EXPECT_EQ(blood_count, c.drops) << c.gore << "/" << c.amount;
  }
}

TEST_F(GameBloodTest, SprayDirection) {
  // (140 + 220) mod 360 = 0 degrees: to the right, 1 to 5.45 px a frame.
  for (int n = 0; n < 50; ++n) {
    const int k = blood_count;
    Spray(100, 120, 140, 1);
    EXPECT_EQ(blood_x[k], 100.0f);
    EXPECT_EQ(blood_y[k], 120.0f);
    EXPECT_GE(blood_xs[k], 1.0f - 0.25f);
    EXPECT_LE(blood_xs[k], 5.45f + 0.25f);
    EXPECT_LT(std::fabs(blood_ys[k]), 0.26f);
  }
}

// A spray gives the plain form's drops to the bit and leaves the random
// numbers where it leaves them: both modes, no drops, one, many, more than
// the ring holds, from near the ring's end, in every direction.
TEST_F(GameBloodTest, SprayIsThePlainFormsDrops) {
  struct Ring {
    std::vector<float> x, y, xs, ys;
    int32_t count;
    int next_random;
  };
  const auto sprayed = [](void (*spray)(int, int, int, int), int amount, int angle) {
    crt_srand(static_cast<unsigned>(amount * 31 + angle));
    blood_count = kDrops - 3;
    std::fill_n(blood_xs, kDrops, 7.0f);
    spray(-5, 399, angle, amount);
    Ring r{{blood_x, blood_x + kDrops}, {blood_y, blood_y + kDrops}, {blood_xs, blood_xs + kDrops},
           {blood_ys, blood_ys + kDrops}, blood_count, crt_rand()};
    return r;
  };
  for (int gore : {0, 1})
    for (int amount : {-2, 0, 1, 5, 80, 700})
      for (int angle : {-1000, -221, -1, 0, 139, 140, 359, 360, 777}) {
        Gore_Flag = gore;
        const Ring plain = sprayed(SprayPlain, amount, angle);
        const Ring fast = sprayed(Spray, amount, angle);
        const std::string what =
            "gore " + std::to_string(gore) + ", amount " + std::to_string(amount) + ", angle " + std::to_string(angle);
        ASSERT_EQ(std::memcmp(fast.xs.data(), plain.xs.data(), sizeof blood_xs), 0) << what;
        ASSERT_EQ(std::memcmp(fast.ys.data(), plain.ys.data(), sizeof blood_ys), 0) << what;
        ASSERT_EQ(std::memcmp(fast.x.data(), plain.x.data(), sizeof blood_x), 0) << what;
        ASSERT_EQ(std::memcmp(fast.y.data(), plain.y.data(), sizeof blood_y), 0) << what;
        EXPECT_EQ(fast.count, plain.count) << what;
        EXPECT_EQ(fast.next_random, plain.next_random) << what;
      }
}

TEST_F(GameBloodTest, RingWrapsOverTheOldestDrop) {
  Spray(50, 50, 0, 2047);
  EXPECT_EQ(blood_count, 2047);
  Spray(50, 50, 0, 1);
  EXPECT_EQ(blood_count, 0);
  blood_x[0] = 0;
  Spray(60, 50, 0, 1);
  EXPECT_EQ(blood_x[0], 60.0f);
}

// Frames until a drop launched along x at `speed` lands.
int FramesToLand(float speed) {
  blood_x[0] = 20;
  blood_y[0] = 100;
  blood_xs[0] = speed;
  blood_ys[0] = 0;
  for (int frame = 1; frame < 100; ++frame) {
    do_blood();
    if (blood_x[0] == kRetired) return frame;
  }
  return -1;
}

TEST_F(GameBloodTest, DropLandingFrames) {
  EXPECT_EQ(FramesToLand(5.45f), 14);
  Gore_Flag = 0;
  EXPECT_EQ(FramesToLand(199 / 40.0f), 22);
}

TEST_F(GameBloodTest, LandedDropStainsTheGround) {
  // Normal mode: colour 66 where it was drawn in its last frame.
  blood_x[0] = 30.5f;
  blood_y[0] = 40.5f;
  blood_xs[0] = 0.55f;
  blood_ys[0] = 0;
  do_blood();
  EXPECT_EQ(blood_x[0], kRetired);
  EXPECT_EQ(background_[40 * 640 + 30], 66);
  EXPECT_EQ(virtual_[40 * 320 + 30], 66);
  // Extra gore: the blood picture's colour, with the camera moved.
  Gore_Flag = 0;
  rx = 100;
  ry = 50;
  blood_x[1] = 130.5f;
  blood_y[1] = 90.5f;
  blood_xs[1] = 0.3f;
  blood_ys[1] = 0.3f;
  do_blood();
  EXPECT_EQ(background_[90 * 640 + 130], blood_[90 * 640 + 130]);
  EXPECT_EQ(virtual_[40 * 320 + 30], 66);
}

TEST_F(GameBloodTest, DropOnTheScreenEdgeIsRetiredUndrawn) {
  struct Case {
    float x, y;
  };
  const Case cases[] = {{0.5f, 50}, {50, 0.9f}, {320, 50}, {50, 200}, {-3, 50}};
  for (const Case& c : cases) {
    virtual_.assign(65536, 0);
    blood_x[0] = c.x;
    blood_y[0] = c.y;
    blood_xs[0] = 3;
    do_blood();
    EXPECT_EQ(blood_x[0], kRetired);
    EXPECT_EQ(std::count(virtual_.begin(), virtual_.end(), 66), 0);
  }
}

// The drops four at a time against a drop at a time, over several frames:
// a ring of retired drops with live ones spread over it singly and in
// groups, drops on and just off every edge of the screen (truncated towards
// zero), speeds around the rest limit after slowing down, very large speeds,
// both gore modes and the camera at its corners. The ring, the
// screen and the ground must come out the same to the bit.
TEST_F(GameBloodTest, DropsFourAtATimeMoveAsOneAtATime) {
  struct Camera {
    int gore, x, y;
  };
  const Camera cameras[] = {{1, 0, 0}, {0, 320, 200}, {1, 137, 61}, {0, 0, 200}};
  const float edges[] = {0.0f, 0.5f, 0.99f, 1.0f, 1.5f, 199.0f, 199.99f, 200.0f, 319.0f, 319.99f, 320.0f, -0.5f, -1.0f};
  // The fastest throw a drop the game can make stays far inside these; speeds
  // that are not numbers or overflow an int on the screen are left out: the
  // drop-at-a-time form's conversion of them to a place is undefined.
  const float speeds[] = {0.0f, 0.5f / 0.84f, -0.5f / 0.84f, 0.5f / 0.9f, 0.59f, -0.42f, 3.0f, -7.25f, 4096.0f, -1e6f};
  // Which drops are live: most, with retired groups of four between; or, by
  // blocks of sixteen, none, one at each place in turn, or all.
  const auto live_at = [](int pattern, int k) {
    if (pattern == 0) return (k / 4) % 3 != 0 || k % 7 == 0;
    const int block = k / 16;
    return block % 3 == 2 || (block % 3 == 1 && k % 16 == (block / 3) % 16);
  };
  for (int pattern : {0, 1}) {
    for (const Camera& cam : cameras) {
      SCOPED_TRACE(testing::Message() << "gore " << cam.gore << ", camera " << cam.x << " " << cam.y << ", pattern "
                                      << pattern);
      Gore_Flag = cam.gore;
      rx = cam.x;
      ry = cam.y;
      uint32_t seed = 9;
      auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
      for (int k = 0; k < kDrops; ++k) {
        const bool live = live_at(pattern, k);
        const float across = k % 5 == 0 ? edges[next() % 13] : static_cast<float>(next() % 330) - 5.0f;
        blood_x[k] = live ? cam.x + across : kRetired;
        blood_y[k] = cam.y + (k % 5 == 1 ? edges[next() % 13] : static_cast<float>(next() % 210) - 5.0f);
        blood_xs[k] = speeds[next() % 10];
        blood_ys[k] = k % 3 == 0 ? speeds[next() % 10] : static_cast<float>(next() % 100) / 100.0f - 0.5f;
      }
      const std::vector<float> start[4] = {{blood_x, blood_x + kDrops}, {blood_y, blood_y + kDrops},
                                           {blood_xs, blood_xs + kDrops}, {blood_ys, blood_ys + kDrops}};
      const std::vector<uint8_t> ground = background_, screen = virtual_;
      auto frames = [&](void (*move)()) {
        std::copy(start[0].begin(), start[0].end(), blood_x);
        std::copy(start[1].begin(), start[1].end(), blood_y);
        std::copy(start[2].begin(), start[2].end(), blood_xs);
        std::copy(start[3].begin(), start[3].end(), blood_ys);
        background_ = ground;
        virtual_ = screen;
        std::vector<uint8_t> all;
        for (int f = 0; f < 6; ++f) {
          move();
          for (float* a : {blood_x, blood_y, blood_xs, blood_ys}) {
            const auto* b = reinterpret_cast<const uint8_t*>(a);
            all.insert(all.end(), b, b + kDrops * sizeof(float));
          }
        }
        all.insert(all.end(), virtual_.begin(), virtual_.end());
        all.insert(all.end(), background_.begin(), background_.end());
        return all;
      };
      const std::vector<uint8_t> plain = frames(MoveDropsPlain), fast = frames(MoveDrops);
      ASSERT_EQ(fast.size(), plain.size());
      size_t first = 0;
      while (first < fast.size() && fast[first] == plain[first]) ++first;
      EXPECT_EQ(first, fast.size()) << "first difference at byte " << first;
      EXPECT_GT(std::count(virtual_.begin(), virtual_.end(), 66), 50) << "the drops were drawn";
    }
  }
}

TEST_F(GameBloodTest, ChunkFlightAndRest) {
  rx = 0;
  ry = 0;
  chunk_type[0] = 2;
  chunk_x[0] = 100;
  chunk_y[0] = 100;
  chunk_xs[0] = 5;
  chunk_ys[0] = 0;
  int frames = 0;
  while (chunk_type[0] != 0 && frames < 500) {
    do_blood();
    ++frames;
  }
  EXPECT_EQ(frames, 76);
  EXPECT_NEAR(chunk_x[0], 100 + 150, 10);
  EXPECT_EQ(blood_count, 76) << "one trail drop per frame";
  EXPECT_EQ(CountEffects(11), 1) << "the squelch";
  // Its last picture (slot 9, colour 19) is painted into the ground.
  const int cx = static_cast<int>(chunk_x[0] - 20), cy = static_cast<int>(chunk_y[0] - 20);
  EXPECT_EQ(background_[(cy + 2) * 640 + cx + 2], 19);
}

TEST_F(GameBloodTest, ChunkWalls) {
  // Beyond x 630 with a small velocity: it reverses every frame and comes to
  // rest where it is.
  chunk_type[0] = 1;
  chunk_x[0] = 631;
  chunk_y[0] = 200;
  chunk_xs[0] = 0.6f;
  chunk_ys[0] = 0;
  do_blood();
  EXPECT_LT(chunk_xs[0], 0);
  do_blood();
  EXPECT_GT(chunk_xs[0], 0) << "still beyond 630, reversed again";
  while (chunk_type[0] != 0) do_blood();
  EXPECT_GT(chunk_x[0], 630);
  // Each wall reverses its own axis.
  struct Case {
    float x, y, xs, ys;
    bool flip_x, flip_y;
  };
  const Case cases[] = {
      {5, 200, -3, 1, true, false},
      {300, 5, 1, -3, false, true},
      {300, 395, 1, 3, false, true},
      {635, 395, 3, 3, true, true},
  };
  for (const Case& c : cases) {
    chunk_type[1] = 1;
    chunk_x[1] = c.x;
    chunk_y[1] = c.y;
    chunk_xs[1] = c.xs;
    chunk_ys[1] = c.ys;
    do_blood();
    EXPECT_EQ(chunk_xs[1] * c.xs < 0, c.flip_x) << c.x << "," << c.y;
    EXPECT_EQ(chunk_ys[1] * c.ys < 0, c.flip_y) << c.x << "," << c.y;
  }
}

}  // namespace
