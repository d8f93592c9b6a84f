// The picture each object's state chooses in the drawing pass.
#include "game/objects.h"
#include "game_fixture.h"

namespace {

class GameObjectsTest : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    EmptyField();
    // Pixel (0, 0) of every frame tells its slot and frame: 1 + slot * 32 + f
    // would pass 255, so the slot goes to pixel (1, 0) instead.
    for (int slot = 0; slot < 10; ++slot)
      for (int f = 0; f < 32; ++f) {
        sprites_[slot * 51200 + f * 1600] = static_cast<uint8_t>(100 + f);
        sprites_[slot * 51200 + f * 1600 + 1] = static_cast<uint8_t>(200 + slot);
      }
  }
  // Slot and frame drawn with its corner at world (x, y), camera at 0, 0.
  std::pair<int, int> Drawn(float x, float y) const {
    const int at = static_cast<int>(y) * 320 + static_cast<int>(x);
    return {virtual_[at + 1] - 200, virtual_[at] - 100};
  }
};

TEST_F(GameObjectsTest, ManPictures) {
  struct Case {
    int state, dir, frame, health, slot, picture;
  };
  const Case cases[] = {
      {0, 1, 3, 100, 0, 31},       // 0 - 1 wraps to 31
      {0, 10, 20, 100, 0, 6},      // heading 5, stride +1
      {10, 0, 10, 100, 1, 0},      // first phase
      {22, 0, 10, 100, 1, 30},     // first phase turned two steps
      {42, 62, 30, 100, 2, 29},    // second phase turned: 31 - 2
      {50, 8, 10, 100, 3, 4},      // the blow
      {66, 0, 0, 100, 3, 29},      // 0 - 1 - 2 wraps
      {82, 0, 12, 100, 0, 0},      // the plain man ends the swing
      {1000, 0, 0, 0, 8, 31},      // dying: 31 down to 1
      {1004, 0, 0, 0, 8, 30},
      {1120, 0, 0, 0, 8, 1},
      {0, 0, 0, 0, 9, 0},          // the moment his health runs out
  };
  for (const Case& c : cases) {
    player.state = c.state;
    player.dir = c.dir;
    player.frame = c.frame;
    player.health = c.health;
    player.x = 100;
    player.y = 80;
    BlitObject(0);
    EXPECT_EQ(Drawn(100, 80), std::make_pair(c.slot, c.picture)) << "state " << c.state;
  }
}

TEST_F(GameObjectsTest, MorvekPictures) {
  struct Case {
    int phase, speed, heading, phase_after, slot;
  };
  const Case cases[] = {
      {250, 9, 7, 0, 5},  // past 255: 0, not phase - 256
      {60, 6, 3, 66, 6},
      {130, 3, 31, 133, 7},
      {190, 3, 0, 193, 6},
  };
  for (const Case& c : cases) {
    MorvekRecord& m = Put(1, 50, 60, static_cast<float>(c.heading));
    m.phase = c.phase;
    m.speed = c.speed;
    BlitObject(1);
    EXPECT_EQ(m.phase, c.phase_after);
    EXPECT_EQ(Drawn(50, 60), std::make_pair(c.slot, c.heading)) << c.phase;
  }
}

TEST_F(GameObjectsTest, LastDyingFrameFreesTheSlot) {
  MorvekRecord& m = Put(1, 50, 60);
  m.action = 123;
  BlitObject(1);
  EXPECT_EQ(Drawn(50, 60), std::make_pair(4, 24));
  EXPECT_EQ(m.kind, 0);
  EXPECT_EQ(morvek_kuolo, 1);
  EXPECT_EQ(background_[60 * 640 + 50], 100 + 24) << "the corpse stays in the ground";
  // The three sequences start at pictures 31, 23 and 15 and show each
  // picture for three frames, eight pictures in all.
  const std::pair<int, int> pictures[] = {{100, 31}, {102, 31}, {103, 30}, {122, 24}, {200, 23},
                                          {205, 22}, {222, 16}, {300, 15}, {302, 15}, {303, 14},
                                          {322, 8}};
  for (const auto& [action, picture] : pictures) {
    MorvekRecord& d = Put(2, 150, 60);
    d.action = action;
    BlitObject(2);
    EXPECT_EQ(Drawn(150, 60), std::make_pair(4, picture)) << action;
  }
}

}  // namespace
