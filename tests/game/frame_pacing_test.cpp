// What paces the level's frames: the display's retrace (70.086 a second) by
// default, the sped-up system timer (1193182 / 16384, about 72.82 a second)
// with "/timer". A level of the real content runs in-process on the headless
// host for five seconds of machine time; the game's frame counter, read at
// every retrace, tells how many level frames each retrace saw.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/level.h"
#include "game/main.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "graphics/picture.h"
#include "host/headless.h"
#include "input/keyb.h"
#include "input/pacing.h"
#include "music/frontend.h"
#include "pc/disk.h"
#include "pc/display.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

constexpr uint64_t kRetraces = 350;  // five seconds

// Counts level frames (the frame counter moves by 2 a frame, modulo 64) and
// hands each frame on to the host, which ends the run after kRetraces.
struct FrameCounter : pc::FrameSink {
  pc::FrameSink* host = nullptr;
  int last_timer = -1;
  int frames = 0;
  uint64_t first_retrace = 0, last_retrace = 0;
  void show_frame(const pc::Frame& f) override {
    if (last_timer >= 0) {
      frames += ((timer - last_timer) & 63) / 2;
      last_retrace = f.retrace;
    } else {
      first_retrace = f.retrace;
    }
    last_timer = timer;
    host->show_frame(f);
  }
};

// Level frames a second of machine time when a level of 1 is played with
// the given pacing.
double LevelFramesPerSecond(int retrace) {
  pc::HeadlessHost::Settings settings;
  settings.frames = kRetraces;
  settings.end_when_out_of_input = false;
  pc::power_on();
  pc::HeadlessHost host(settings, pc::Script{});
  host.begin();
  const std::string saved_content = pc::disk::content_folder(), saved_user = pc::disk::user_folder();
  pc::disk::set_folders(MORVEK_DATA_DIR, ::testing::TempDir());
  Sound_CFG.card_type = CARD_NONE;
  EXPECT_EQ(InitVGA(), 1);
  InitTimerHandler();
  for (const char* name : {"man0.frm", "axe0.frm", "axe1.frm", "axe2.frm", "mdeath.frm", "morvek0.frm",
                           "morvek1.frm", "morvek2.frm", "death.frm", "chunks.frm"})
    LoadFrames(name);
  LoadBG("bgr.pcx");
  for (auto& k : kbdtable) k = 0;
  FrameCounter counter;
  counter.host = &host;
  pc::set_frame_sink(&counter);
  bool ended = false;
  try {
    PlayLevel(1, retrace);
  } catch (const pc::HostExit&) {
    ended = true;
  }
  EXPECT_TRUE(ended) << "the level ended before the run did";
  DeinitVGA();
  DoneTimerHandler();
  pc::set_frame_sink(nullptr);
  pc::set_host(nullptr);
  pc::disk::set_folders(saved_content, saved_user);
  const double seconds = static_cast<double>(counter.last_retrace - counter.first_retrace) / 70.086;
  return counter.frames / seconds;
}

TEST(GameFramePacingTest, TheRetracePacesTheLevelUnlessTheTimerIsAsked) {
  if (!std::filesystem::exists(std::string(MORVEK_DATA_DIR) + "/bgr.pcx")) GTEST_SKIP() << "no content built";
  EXPECT_NEAR(LevelFramesPerSecond(1), 70.086, 0.3) << "one frame a retrace";
  EXPECT_NEAR(LevelFramesPerSecond(0), 1193182.0 / 16384, 0.3) << "\"/timer\": one frame a timer tick";
}

}  // namespace
