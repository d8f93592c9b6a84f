// The horde: level set-up, the spawn rule, steering, the fear test, bites.
#include <cmath>

#include "game/horde.h"
#include "game/level.h"
#include "game_fixture.h"

namespace {

using GameHordeTest = GameWorld;

struct PoolCase {
  int n, pool0, pool1, pool2, total;
};

TEST_F(GameHordeTest, InitLevelSizesThePools) {
  const PoolCase cases[] = {
      {1, 3, 2, 1, 6},
      {98, 294, 196, 98, 588},
      {99, -1, -1, -1, -1},  // the endless horde
  };
  for (const PoolCase& c : cases) {
    morvek[5].kind = 2;
    morvek[5].action = 210;
    morvek_kuolo = 77;
    player.state = 1005;
    InitLevel(c.n);
    EXPECT_EQ(Morvek_Type[0], c.pool0) << c.n;
    EXPECT_EQ(Morvek_Type[1], c.pool1) << c.n;
    EXPECT_EQ(Morvek_Type[2], c.pool2) << c.n;
    EXPECT_EQ(morvek_total, c.total) << c.n;
    EXPECT_EQ(morvek_kuolo, 0);
    // A slot that was dying when the last level ended is empty now.
    EXPECT_EQ(morvek[5].kind, 0);
    EXPECT_EQ(morvek[5].action, 0);
    EXPECT_EQ(morvek[5].x, 100.0f);
    EXPECT_EQ(player.state, 0);
    EXPECT_EQ(player.health, 100);
    EXPECT_EQ(player.stamina, 100);
    EXPECT_EQ(player.x, 300.0f);
    EXPECT_EQ(player.y, 180.0f);
  }
}

TEST_F(GameHordeTest, EndlessPoolsNeverRunDry) {
  InitLevel(99);
  for (int frame = 0; frame < 3; ++frame)
    for (int i = 1; i < kObjects; ++i) AI(i);
  int present = 0;
  for (int i = 1; i < kObjects; ++i) present += morvek[i].kind != 0;
  EXPECT_EQ(present, 127);
  EXPECT_LT(Morvek_Type[0], -1);
  morvek[7].kind = 0;  // a freed slot is refilled at the next attempt
  AI(7);
  EXPECT_NE(morvek[7].kind, 0);
}

TEST_F(GameHordeTest, DryPoolSpawnsNothing) {
  EmptyField();
  for (int n = 0; n < 50; ++n) AI(3);
  EXPECT_EQ(morvek[3].kind, 0);
}

TEST_F(GameHordeTest, SpawnKeepsOutOfTheScreenAroundTheMan) {
  struct Case {
    float px, py;
    int left, top;
  };
  const Case cases[] = {{20, 20, 0, 0}, {580, 340, 390, 210}, {300, 180, 110, 50}};
  for (const Case& c : cases) {
    for (int n = 0; n < 400; ++n) {
      Morvek_Type[0] = Morvek_Type[1] = Morvek_Type[2] = 5;
      player.x = c.px;
      player.y = c.py;
      morvek[1].kind = 0;
      AI(1);
      ASSERT_NE(morvek[1].kind, 0);
      const int x = static_cast<int>(morvek[1].x), y = static_cast<int>(morvek[1].y);
      EXPECT_GE(x, 20);
      EXPECT_LE(x, 599);
      EXPECT_GE(y, 20);
      EXPECT_LE(y, 339);
      EXPECT_FALSE(x > c.left && x < c.left + 320 && y > c.top && y < c.top + 200)
          << "spawned at " << x << "," << y << " with the man at " << c.px << "," << c.py;
    }
  }
}

TEST_F(GameHordeTest, SpawnStrengthGrowsWithKills) {
  struct Strength {
    int health, damage, speed;
  };
  // Per pool at 250 kills (k = 2) and at the start of a level.
  const Strength at250[] = {{21, 13, 10}, {31, 19, 7}, {41, 25, 4}};
  const Strength at0[] = {{1, 1, 9}, {11, 7, 6}, {21, 13, 3}};
  for (const int kills : {0, 250}) {
    bool seen[3] = {};
    for (int n = 0; n < 200; ++n) {
      Morvek_Type[0] = Morvek_Type[1] = Morvek_Type[2] = 5;
      morvek_kuolo = kills;
      morvek[9].kind = 0;
      player.x = player.y = 20;  // close to nothing: no recovery, no fear
      AI(9);
      const MorvekRecord& m = morvek[9];
      const int t = m.kind - 1;
      ASSERT_GE(t, 0);
      seen[t] = true;
      const Strength& s = (kills ? at250 : at0)[t];
      // A wounded newcomer may have recovered in the same decision.
      if (m.health != 10 * (m.kind + 1)) {
        EXPECT_EQ(m.health, s.health) << "pool " << t;
      }
      EXPECT_EQ(m.damage, s.damage) << "pool " << t;
      EXPECT_EQ(m.speed, s.speed) << "pool " << t;
      EXPECT_EQ(m.rally, (72 * 9) % 360);
      EXPECT_GE(m.heading, 0);
      EXPECT_LE(m.heading, 31);
      EXPECT_LT(m.phase, 64);
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
  }
}

TEST_F(GameHordeTest, SteeringTest) {
  EmptyField();
  player.x = 300;
  player.y = 180;
  // Level with the man on one axis: no turn.
  Put(1, 250, 180, 0);
  EXPECT_EQ(_GetAngle(1), 0);
  Put(1, 300.5f, 100, 0);
  EXPECT_EQ(_GetAngle(1), 0);
  // Heading 24 points right (+x); the man lies a little right and down.
  Put(1, 250, 170, 24);
  EXPECT_EQ(_GetAngle(1), 0) << "already aimed: keeps its heading";
  // Heading 0 points down while the man is to the right: the morvek's own
  // left (heading - 1) swings toward +x.
  Put(1, 200, 170, 0);
  EXPECT_EQ(_GetAngle(1), 3);
  // Heading 16 points up, the man is to the right: its left is -x, so it
  // keeps turning right.
  Put(1, 200, 190, 16);
  EXPECT_EQ(_GetAngle(1), 4);
  // GetAngle away from the man swaps the orders.
  EXPECT_EQ(GetAngle(1, 1), 4);
  EXPECT_EQ(GetAngle(1, 0), 3);
}

// Steering by squared distances and the table of whole headings orders the
// same turns as the plain form: every heading, headings that are not whole
// or out of range, goals near and far (across the 160 pixels where the rally
// point takes over), on the rally point and level with the morvek, points
// ahead that land right on the goal.
TEST_F(GameHordeTest, SteeringTurnsAsThePlainForm) {
  EmptyField();
  int orders[5] = {};
  // Headings off the table too (the game's are whole, 0 .. 31); none so far
  // off that a point ahead lies beyond what an int holds, whose conversion
  // is undefined in both forms.
  const float odd[] = {-1.0f, 0.5f, 31.5f, 32.0f, 40.0f, 1000.0f};
  for (int h = 0; h < 32 + 6; ++h) {
    const float heading = h < 32 ? static_cast<float>(h) : odd[h - 32];
    for (float mx = 20; mx <= 580; mx += 37.5f)
      for (float my = 20; my <= 340; my += 29.25f) {
        MorvekRecord& m = Put(7, mx, my, heading);
        m.rally = (h * 41) % 360;
        // (mx + 96, my + 128) is 160 pixels away, exactly.
        for (const float px : {20.0f, 180.5f, 300.0f, mx + 0.25f, mx + 37.0f, mx + 96.0f, mx - 97.0f})
          for (const float py : {20.0f, 170.0f, 340.0f, my - 0.5f, my + 29.0f, my + 128.0f}) {
            player.x = px;
            player.y = py;
            use_plain_steering(true);
            const int plain = _GetAngle(7), plain_rally = _GetAngle2(7);
            use_plain_steering(false);
            ASSERT_EQ(_GetAngle(7), plain) << "heading " << heading << " at " << mx << ", " << my;
            ASSERT_EQ(_GetAngle2(7), plain_rally) << "heading " << heading << " at " << mx << ", " << my;
            ++orders[plain];
          }
      }
  }
  EXPECT_GT(orders[0], 0);
  EXPECT_GT(orders[3], 0);
  EXPECT_GT(orders[4], 0);
}

TEST_F(GameHordeTest, FarMorvekSteersForItsRallyPoint) {
  EmptyField();
  player.x = 500;
  player.y = 180;
  // Slot 5 has rally angle 0: a point 160 to the man's right, limited to
  // x 540. A morvek at (560, 300) heading up (16) to it turns; the man
  // himself lies elsewhere.
  MorvekRecord& m = Put(5, 540, 20, 0);
  m.rally = 0;
  // Man 200 pixels away: the rally point (540, 180) is straight below, and
  // heading 0 (down) already aims at it.
  player.x = 340;
  player.y = 170;
  EXPECT_EQ(_GetAngle2(5), 0);
  EXPECT_EQ(_GetAngle(5), _GetAngle2(5));
  m.heading = 8;  // facing left, the point is down: turning left (heading 7) swings down
  EXPECT_EQ(_GetAngle(5), 3);
}

TEST_F(GameHordeTest, FearTest) {
  EmptyField();
  player.x = 300;
  player.y = 180;
  Put(1, 380, 240);  // 100 pixels from the man, alone
  EXPECT_EQ(Cowardice(1), 1);
  Put(2, 420, 260);  // a fellow 44 pixels away, nearer than the man
  EXPECT_EQ(Cowardice(1), 0);
  morvek[2].action = 150;  // a dying fellow still counts
  EXPECT_EQ(Cowardice(1), 0);
  morvek[2].kind = 0;
  EXPECT_EQ(Cowardice(1), 1);
  Put(1, 340, 210);  // 50 pixels: attack
  EXPECT_EQ(Cowardice(1), 0);
  player.health = 0;  // the whole horde turns away from a dying man
  EXPECT_EQ(Cowardice(1), 1);
  player.health = 100;
  // A lone morvek attacks within 60 whole pixels and keeps away from 60 on.
  struct Case {
    float x, y;
    int coward;
  };
  const Case cases[] = {{360, 180, 1}, {359.5f, 180, 0}, {336, 228, 1}, {336, 227.5f, 0}, {240, 120, 1}, {259, 220, 0}};
  for (const Case& c : cases) {
    Put(1, c.x, c.y);
    EXPECT_EQ(Cowardice(1), c.coward) << c.x << ", " << c.y;
  }
}

TEST_F(GameHordeTest, WoundedMorvekFleesThenRecovers) {
  EmptyField();
  player.x = 300;
  player.y = 180;
  MorvekRecord& m = Put(1, 330, 200, 0, /*kind=*/2, /*health=*/3);
  m.phase = 0;
  AI(1);
  EXPECT_EQ(m.mood, -1);
  EXPECT_EQ(m.health, 3) << "still within 50 pixels";
  m.x = 360;
  m.y = 240;
  AI(1);
  EXPECT_EQ(m.health, 30);
}

TEST_F(GameHordeTest, PhaseDecidesWhenTheMorvekMoves) {
  EmptyField();
  MorvekRecord& m = Put(1, 100, 100, 0);
  m.speed = 8;
  m.phase = 64;  // standing half
  ProcessAction(1);
  EXPECT_EQ(m.y, 100.0f);
  m.phase = 2;  // moving half: heading 0 is down, 8/16 pixel per frame
  ProcessAction(1);
  EXPECT_NEAR(m.y, 100.5f, 1e-3);
  EXPECT_NEAR(m.x, 100.0f, 1e-2);
}

TEST_F(GameHordeTest, TwoMorveksBiteInTheSameFrame) {
  EmptyField();
  player.x = 300;
  player.y = 180;
  // The second biter is still in contact after the first one's push.
  const float at[3][2] = {{0, 0}, {303, 183}, {298, 178}};
  for (const int i : {1, 2}) {
    MorvekRecord& m = Put(i, at[i][0], at[i][1], 0);
    m.phase = 1;  // odd: no decision; moving half
    m.damage = 7;
  }
  ProcessAction(1);
  ProcessAction(2);
  EXPECT_EQ(player.health, 86);
  EXPECT_EQ(CountEffects(3), 2);
  // Pushed away from the biters (up and left), twice.
  EXPECT_EQ(player.x, 290.0f);
  EXPECT_EQ(player.y, 170.0f);
  EXPECT_EQ(LiveDrops(), 0) << "no spray on the man in the normal mode";
}

TEST_F(GameHordeTest, BiteSpraysTheManInExtraGore) {
  EmptyField();
  Gore_Flag = 0;
  MorvekRecord& m = Put(1, player.x, player.y + 5, 0);
  m.phase = 1;
  m.damage = 7;
  ProcessAction(1);
  EXPECT_EQ(blood_count, 280);  // a spray of 70, four drops each
  EXPECT_EQ(player.y, 180.0f - 5);  // level on x: pushed right
  EXPECT_EQ(player.x, 305.0f);
}

TEST_F(GameHordeTest, NoBiteOnADyingMan) {
  EmptyField();
  player.health = 0;
  MorvekRecord& m = Put(1, player.x, player.y, 0);
  m.phase = 1;
  ProcessAction(1);
  EXPECT_EQ(player.health, 0);
  EXPECT_EQ(fx_count, 0u);
}

}  // namespace
