// The high score table in a window: the name is typed through the window
// host, the window is closed while the table comes up on the screen, and the
// new entry is in "morvek.hgh". ctest runs it in a real X window under Xvfb
// (PlatformSdlTableWindow); without a display it uses SDL's off-screen
// driver, through the same window host.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/hiscore.h"
#include "graphics/font.h"
#include "host/script.h"
#include "host/sdl.h"
#include "pc/display.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "support/gfx_fixtures.h"

namespace {

// The retrace at which the script ends the run if the window was never
// closed (so that a screen waiting for a key cannot hang the test).
constexpr uint64_t kFallbackEnd = 600;

// Passes the frames on to the window and closes the window (as its close
// button does) once the table is fully on the screen: the highlighted row's
// ink in its full colour.
class CloseOnTheTable : public pc::FrameSink {
 public:
  explicit CloseOnTheTable(pc::FrameSink* window) : window_(window) {}
  void show_frame(const pc::Frame& frame) override {
    window_->show_frame(frame);
    const bool table_shown = frame.pixels[(9 * 6 + 2) * 320 + 43 * 5 + 2] == 254 &&
                             frame.dac[254 * 3] == 58 && frame.dac[254 * 3 + 2] == 63;
    if (table_shown && !closed_) {
      closed_ = true;
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      SDL_PushEvent(&e);
    }
  }
  bool closed() const { return closed_; }

 private:
  pc::FrameSink* window_;
  bool closed_ = false;
};

TEST(PlatformSdlTableWindow, ClosingTheWindowOnTheTableScreenKeepsTheEntry) {
  const bool own_driver = !std::getenv("DISPLAY");
  if (own_driver) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  gfx_test::ScratchDir dir;
  gfx_test::PictureBuffers buffers;
  gfx_test::write_bytes("hiscore.pcx", gfx_test::pcx_file(gfx_test::rle(std::vector<uint8_t>(64000, 0))));
  gfx_test::write_bytes("text.frm", std::vector<uint8_t>(1440, 1));
  cloadfont("text.frm");

  pc::Script script;
  std::string error;
  ASSERT_TRUE(pc::parse_script("wait 100\ntype window\npress enter\nat " + std::to_string(kFallbackEnd) + "\nend\n",
                               script, error))
      << error;
  pc::power_on();
  pc::SdlHost::Settings settings;
  settings.scale = 1;
  settings.audio_device = false;
  settings.title = "Morvek table test";
  auto* host = new pc::SdlHost(settings, std::move(script));
  if (!host->open(error)) {
    delete host;
    if (own_driver) unsetenv("SDL_VIDEODRIVER");
    GTEST_SKIP() << "no SDL video: " << error;
  }
  host->begin();
  CloseOnTheTable closer(host);
  pc::set_frame_sink(&closer);

  bool ended = false;
  try {
    ManageHighScores(12);
  } catch (const pc::HostExit&) {
    ended = true;
  }
  const uint64_t ended_at = pc::display_retraces();
  host->finish();
  host->close();
  pc::set_frame_sink(nullptr);
  pc::set_host(nullptr);
  delete host;
  if (own_driver) unsetenv("SDL_VIDEODRIVER");

  EXPECT_TRUE(ended) << "the table screen did not end with the window";
  EXPECT_TRUE(closer.closed()) << "the table never came up";
  EXPECT_LT(ended_at, kFallbackEnd) << "the run was not ended by the window";
  ASSERT_EQ(TempHighScore(), 1);
  EXPECT_STREQ(hiscore[0].name, "window");
  EXPECT_EQ(hiscore[0].kills, 12);
}

}  // namespace
