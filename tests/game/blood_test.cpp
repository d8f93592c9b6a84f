// Blood drops and chunks: the spray, flight, landing, the rings and walls.
#include <cmath>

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
