// Axe blows, wounds, gore and the dying sequences with the kill count.
#include "game/blows.h"
#include "game/objects.h"
#include "game_fixture.h"

namespace {

using GameBlowTest = GameWorld;

// The man at (300, 180) faces down (heading 0): the sweep points lie about
// 20 pixels below him, the first at (306.8, 198.8). Morveks put at these
// corners are all within reach of the first point.
void CrowdInFront(int count, int health) {
  for (int i = 1; i <= count; ++i) GameWorld::Put(i, 300 + (i % 3), 195 + (i % 5), 0, 1, health);
}

TEST_F(GameBlowTest, WoundsHalveWithEveryMorvekStruck) {
  const int bounds[] = {62, 31, 15, 7, 3, 1, 1, 1};
  for (int round = 0; round < 30; ++round) {
    SetUp();
    EmptyField();
    crt_srand(round);
    CrowdInFront(8, 1000);
    Hit(300, 180, 0);
    for (int i = 1; i <= 8; ++i) {
      const int wound = 1000 - morvek[i].health;
      EXPECT_GE(wound, 1);
      EXPECT_LE(wound, bounds[i - 1]) << "morvek " << i;
    }
    EXPECT_EQ(CountEffects(4), 1) << "one chop per blow";
  }
}

TEST_F(GameBlowTest, NoStaminaMeansWoundsOfOne) {
  for (const int stamina : {0, -1}) {
    SetUp();
    EmptyField();
    player.stamina = stamina;
    CrowdInFront(5, 50);
    Hit(300, 180, 0);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(morvek[i].health, 49);
  }
}

TEST_F(GameBlowTest, EachMorvekIsStruckOncePerBlow) {
  EmptyField();
  // Within reach of all three sweep points (facing down: x 293..307).
  Put(1, 300, 199, 0, 3, 1000);
  player.stamina = 0;
  Hit(300, 180, 0);
  EXPECT_EQ(morvek[1].health, 999);
  EXPECT_EQ(fx_count, 1u);
}

TEST_F(GameBlowTest, WoundedSurvivorIsKnockedBack) {
  EmptyField();
  player.stamina = 0;
  MorvekRecord& m = Put(1, 300.5f, 195.25f, 0, 1, 1);
  Hit(300, 180, 0);
  EXPECT_EQ(m.health, 0) << "health 1 survives a wound of 1";
  EXPECT_EQ(m.action, 0);
  EXPECT_EQ(m.x, 305.0f);  // dx 0 -> +5
  EXPECT_EQ(m.y, 200.0f);  // dy 15 -> 20
}

TEST_F(GameBlowTest, FatalWoundStartsADyingSequence) {
  EmptyField();
  player.stamina = 100;
  for (int seed = 0; seed < 20; ++seed) {
    crt_srand(seed);
    MorvekRecord& m = Put(1, 300, 195, 0, 1, 1);
    Hit(300, 180, 0);
    const int wound = 1 - m.health;
    if (wound >= 2) {
      EXPECT_TRUE(m.action == 100 || m.action == 200 || m.action == 300);
      EXPECT_EQ(m.kind, 1) << "stays in its slot until the sequence ends";
    } else {
      EXPECT_EQ(m.action, 0);
    }
  }
}

TEST_F(GameBlowTest, DyingSequenceCountsTheKill24FramesLater) {
  EmptyField();
  MorvekRecord& m = Put(1, 100, 100, 0, 1, -5);
  m.action = 200;
  for (int frame = 1; frame <= 23; ++frame) {
    BlitObject(1);
    ASSERT_EQ(morvek_kuolo, 0) << frame;
    ASSERT_EQ(m.kind, 1);
  }
  BlitObject(1);
  EXPECT_EQ(morvek_kuolo, 1);
  EXPECT_EQ(m.kind, 0);
  EXPECT_EQ(m.action, 0);
  // The corpse (the death file's picture, colour 14 here) stays in the ground.
  EXPECT_EQ(background_[101 * 640 + 101], 14);
  // The next frame the slot draws nothing and counts nothing.
  virtual_.assign(65536, 0);
  BlitObject(1);
  EXPECT_EQ(morvek_kuolo, 1);
  EXPECT_EQ(virtual_[101 * 320 + 101], 0);
}

TEST_F(GameBlowTest, NormalModeThrowsNoChunks) {
  EmptyField();
  for (int round = 0; round < 200; ++round) {
    CrowdInFront(3, 1000);
    Hit(300, 180, 0);
  }
  for (int c = 0; c < kChunks; ++c) EXPECT_EQ(chunk_type[c], 0);
  EXPECT_EQ(morvek_kuolo, 0);
}

TEST_F(GameBlowTest, ExtraGoreThrowsChunksAndBlowsApart) {
  EmptyField();
  Gore_Flag = 0;
  int blown = 0, chunks = 0;
  for (int round = 0; round < 400; ++round) {
    chunk_count = 0;
    std::fill_n(chunk_type, kChunks, 0);
    MorvekRecord& m = Put(1, 300, 195, 0, 1, 1000);
    const int kills = morvek_kuolo;
    Hit(300, 180, 0);
    int launched = 0;
    for (int c = 0; c < kChunks; ++c) launched += chunk_type[c] != 0;
    if (m.kind == 0) {
      ++blown;
      EXPECT_EQ(morvek_kuolo, kills + 1) << "a blown-apart morvek is one kill";
      EXPECT_GE(launched, 16);
    } else {
      EXPECT_EQ(morvek_kuolo, kills);
      if (1000 - m.health <= 16) {
        EXPECT_EQ(launched, 0);
      }
      chunks += launched;
    }
  }
  EXPECT_GT(blown, 0);
  EXPECT_GT(chunks, 0);
}

}  // namespace
