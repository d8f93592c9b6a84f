// The man: keys, walking, running, stamina, footsteps and the axe swing.
#include "game/blows.h"
#include "game/level.h"
#include "game/objects.h"
#include "game_fixture.h"

namespace {

using GameManTest = GameWorld;

// One frame's share of the man: his update, the timer, his drawing pass.
void ManFrame() {
  ProcessAction(0);
  if (++timer > 63) timer = 0;
  BlitObject(0);
  if (++timer > 63) timer = 0;
}

TEST_F(GameManTest, FootstepsTwicePer33Frames) {
  for (const int key : {KEY_UP, KEY_DOWN}) {
    SetUp();
    EmptyField();
    Hold(key);
    for (int n = 0; n < 33; ++n) ManFrame();
    EXPECT_EQ(CountEffects(6), 2) << key;
    EXPECT_EQ(CountEffects(11), 0) << key;
    EXPECT_EQ(player.frame, 0) << key;
  }
}

TEST_F(GameManTest, FootstepOnPaintedGroundSquelches) {
  struct Case {
    int key, ground, sample;
  };
  const Case cases[] = {
      {KEY_UP, 66, 11},    // blood forward: squelch
      {KEY_DOWN, 66, 6},   // blood backward: a plain step
      {KEY_DOWN, 40, 11},  // a corpse backward: squelch
      {KEY_UP, 192, 6},
  };
  for (const Case& c : cases) {
    SetUp();
    EmptyField();
    std::fill(background_.begin(), background_.end(), static_cast<uint8_t>(c.ground));
    player.frame = 7;
    Hold(c.key);
    ProcessAction(0);
    ASSERT_EQ(fx_count, 1u);
    EXPECT_EQ(fx_log[0].sample, c.sample) << c.key << " on " << c.ground;
  }
}

TEST_F(GameManTest, StaminaRules) {
  EmptyField();
  // Standing: one point every fourth frame.
  player.stamina = 50;
  for (int n = 0; n < 8; ++n) ManFrame();
  EXPECT_EQ(player.stamina, 52);
  // Running: 1.4 pixels a frame, one point every second frame.
  player.stamina = 50;
  Hold(KEY_UP);
  Hold(KEY_CTRL);
  const float y0 = player.y;
  for (int n = 0; n < 8; ++n) ManFrame();
  EXPECT_EQ(player.stamina, 46);
  EXPECT_NEAR(player.y - y0, 8 * 1.4, 0.01);
  // No stamina: Ctrl is ignored, half a pixel a frame.
  player.stamina = 0;
  timer = 2;  // no recovery in this frame
  const float y1 = player.y;
  ManFrame();
  EXPECT_NEAR(player.y - y1, 0.5, 1e-4);
  // A swing from stamina 1 leaves -1; walking then goes at 99/200.
  ReleaseKeys();
  player.stamina = 1;
  Hold(KEY_ENTER);
  ManFrame();
  ReleaseKeys();
  for (int n = 0; n < 18; ++n) ManFrame();
  EXPECT_EQ(player.state, 0);
  EXPECT_EQ(player.stamina, -1) << "the blow drains 2 from any positive stamina";
  for (int n = 0; n < 8; ++n) ManFrame();
  EXPECT_EQ(player.stamina, 1);
}

TEST_F(GameManTest, WalkingLimits) {
  EmptyField();
  player.y = 329;
  Hold(KEY_UP);  // dir 0 faces down
  for (int n = 0; n < 10; ++n) ManFrame();
  EXPECT_EQ(player.y, 330.0f);
  ReleaseKeys();
  player.dir = 32;  // facing up: walking backward goes down
  Hold(KEY_DOWN);
  for (int n = 0; n < 60; ++n) ManFrame();
  EXPECT_EQ(player.y, 340.0f);
}

TEST_F(GameManTest, KeysCombine) {
  EmptyField();
  // Up and Down together: forward.
  Hold(KEY_UP);
  Hold(KEY_DOWN);
  ProcessAction(0);
  EXPECT_GT(player.y, 180.0f);
  // Up and Enter together: the swing starts, no step.
  SetUp();
  EmptyField();
  Hold(KEY_UP);
  Hold(KEY_ENTER);
  ProcessAction(0);
  EXPECT_EQ(player.state, 10);
  EXPECT_EQ(player.y, 180.0f);
  EXPECT_EQ(fx_log[0].sample, 5);
  EXPECT_GE(fx_log[0].rate, 24050);
  EXPECT_LT(fx_log[0].rate, 24050 + 2048);
  // Turning wraps both ways and works while swinging; both keys cancel.
  ReleaseKeys();
  Hold(KEY_LEFT);
  ProcessAction(0);
  EXPECT_EQ(player.dir, 63);
  ReleaseKeys();
  Hold(KEY_RIGHT);
  ProcessAction(0);
  EXPECT_EQ(player.dir, 0);
  Hold(KEY_LEFT);
  ProcessAction(0);
  EXPECT_EQ(player.dir, 0);
}

TEST_F(GameManTest, SwingTimeline) {
  EmptyField();
  // A morvek right in front of the man (facing down) to see the blow land.
  MorvekRecord& m = Put(1, player.x, player.y + 20, 0, 3, 500);
  Hold(KEY_ENTER);
  std::vector<int> drawn;
  int blow_frame = -1;
  for (int n = 0; n < 40; ++n) {
    ProcessAction(0);
    drawn.push_back(player.state);
    const int before = m.health;
    BlitObject(0);
    if (m.health != before && blow_frame < 0) blow_frame = n;
  }
  // 19 drawn frames: 10, 14, ..., 82; then a new swing at once.
  for (int n = 0; n < 19; ++n) EXPECT_EQ(drawn[n], 10 + 4 * n);
  EXPECT_EQ(drawn[19], 10);
  EXPECT_EQ(blow_frame, 10) << "the blow lands in the eleventh frame";
  EXPECT_EQ(player.stamina, 96) << "two blows, 2 each";
  EXPECT_EQ(CountEffects(5), 3) << "a swish per swing";
}

TEST_F(GameManTest, DeathStopsASwingBeforeTheBlow) {
  EmptyField();
  MorvekRecord& m = Put(1, player.x, player.y + 20, 0, 3, 500);
  player.state = 46;
  player.health = 0;
  BlitObject(0);
  EXPECT_EQ(player.state, 1000);
  for (int n = 0; n < 120; ++n) {
    ProcessAction(0);
    BlitObject(0);
    ASSERT_LT(player.health, 100) << "frame " << n;
  }
  EXPECT_EQ(m.health, 500) << "no blow";
  ProcessAction(0);
  BlitObject(0);
  EXPECT_EQ(player.health, 200) << "121 frames of dying end the level";
}

TEST_F(GameManTest, DyingManSpraysOnlyInExtraGore) {
  for (const int gore : {1, 0}) {
    SetUp();
    EmptyField();
    Gore_Flag = gore;
    player.state = 1000;
    BlitObject(0);
    EXPECT_EQ(blood_count, gore ? 0 : 20);
  }
}

}  // namespace
