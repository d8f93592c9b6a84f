// Golden replays of whole levels (game/replay_play.h): a hash of the game's
// state at chosen frames is compared with the one recorded in tests/golden/.
// No art file is read, so new artwork does not change them; a change of
// behaviour does. After an intended change of behaviour, record them again
// with the tool (`build/tests/morvek_golden replays`) and review the diff of
// tests/golden/.
#include <fstream>
#include <sstream>
#include <string>

#include "replay_play.h"

namespace {

class GameReplay : public replay::ReplayPlayer {
 protected:
  void Check(const replay::Replay& r) {
    const std::string got = Play(r);
    const std::string path = replay::GoldenPath(r.name);
    std::ifstream in(path);
    ASSERT_TRUE(in) << "no golden file " << path;
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str()) << r.name;
  }
};

TEST_F(GameReplay, Level10) { Check(replay::Level10()); }
TEST_F(GameReplay, OverkillGore) { Check(replay::OverkillGore()); }

}  // namespace
