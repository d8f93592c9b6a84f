// The window's picture and place: the rows it shows at scale 3 for each
// filter, a --scale too large for the desktop brought down to it, F12's
// notice in the title (SDL's off-screen driver); and full screen on an X
// server without a window manager (an Xvfb of the test's own), which must
// fill the display and give the window back its size and place on leaving.
#include <gtest/gtest.h>
// After gtest: the X11 headers it brings define names gtest uses (None).
#include <SDL_syswm.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/frame_image.h"
#include "host/picture_rows.h"
#include "host/sdl.h"
#include "pc/disk.h"
#include "pc/host.h"

namespace {

namespace fs = std::filesystem;
using pc::PictureFilter;

// A frame of random colours: its 200 rows all differ.
struct NoiseFrame {
  uint8_t pixels[pc::kScreenWidth * pc::kScreenHeight];
  uint8_t dac[768];
  NoiseFrame() {
    uint32_t seed = 777;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(next());
    for (uint8_t& c : dac) c = static_cast<uint8_t>(next() & 63);
  }
  pc::Frame frame() const { return {pixels, dac, 0x13, 1, 0}; }
  std::vector<uint32_t> argb() const {
    std::vector<uint32_t> out(pc::kScreenWidth * pc::kScreenHeight);
    pc::frame_to_argb(frame(), out.data(), pc::kScreenWidth);
    return out;
  }
};

pc::SdlHost::Settings without_sound(pc::SdlHost::Settings s) {
  s.audio_device = false;
  return s;
}

// A window host on SDL's off-screen driver, without sound.
struct OffscreenWindow {
  pc::SdlHost host;
  bool open = false;
  std::string error;
  explicit OffscreenWindow(const pc::SdlHost::Settings& s) : host(without_sound(s)) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    open = host.open(error);
  }
  ~OffscreenWindow() {
    host.close();
    unsetenv("SDL_VIDEODRIVER");
  }
};

TEST(PlatformWindowPictureTest, TheWindowAtScaleThreeShowsTheGamesRowsAsItsFilterSays) {
  const NoiseFrame noise;
  const std::vector<uint32_t> src = noise.argb();
  for (const picture_rows::FilterCase& c : picture_rows::kFilterCases) {
    pc::SdlHost::Settings s;
    s.scale = 3;
    if (c.given) s.filter = c.filter;
    OffscreenWindow w(s);
    if (!w.open) GTEST_SKIP() << "no SDL video: " << w.error;
    w.host.present(noise.frame());
    SDL_Surface* surface = SDL_GetWindowSurface(w.host.window());
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    ASSERT_EQ(surface->w, 960) << c.what;
    ASSERT_EQ(surface->h, 720) << c.what;
    picture_rows::expect_rows_of(c.filter,
                   picture_rows::game_rows(src, static_cast<const uint32_t*>(surface->pixels), 960, 720, surface->pitch / 4),
                   std::string("the window, ") + c.what);
  }
}

// The largest whole scale within the usable area, or the one asked for when
// it is smaller.
TEST(PlatformWindowPictureTest, TheScaleFitsTheDesktop) {
  struct Case {
    int asked, w, h, scale;
  } cases[] = {
      {0, 1024, 768, 3},  {0, 1920, 1050, 4}, {0, 2560, 1400, 5}, {0, 3840, 2100, 8}, {0, 7680, 4300, 17},
      {2, 1920, 1050, 2}, {9, 1920, 1050, 4}, {16, 1024, 768, 3}, {0, 300, 200, 1},  {4, 300, 200, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::fitting_scale(c.asked, c.w, c.h), c.scale) << c.asked << " on " << c.w << "x" << c.h;
  }
}

TEST(PlatformWindowPictureTest, AScaleTooLargeForTheDesktopIsBroughtDownAndSaid) {
  pc::SdlHost::Settings s;
  s.scale = 16;
  const size_t before = pc::notices().size();
  OffscreenWindow w(s);
  if (!w.open) GTEST_SKIP() << "no SDL video: " << w.error;
  SDL_Rect usable;
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
  int width = 0, height = 0;
  SDL_GetWindowSize(w.host.window(), &width, &height);
  EXPECT_LE(width, usable.w);
  EXPECT_LE(height, usable.h);
  EXPECT_EQ(width, pc::fitting_scale(0, usable.w, usable.h) * 320);
  ASSERT_GT(pc::notices().size(), before);
  EXPECT_NE(pc::notices().back().find("--scale 16"), std::string::npos) << pc::notices().back();
}

TEST(PlatformWindowPictureTest, F12SaysInTheTitleWhereTheScreenshotWent) {
  const fs::path dir = fs::temp_directory_path() / ("morvek_f12_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string content = pc::disk::content_folder(), user = pc::disk::user_folder();
  pc::disk::set_folders(content, dir.string());
  {
    OffscreenWindow w({});
    if (!w.open) GTEST_SKIP() << "no SDL video: " << w.error;
    const NoiseFrame noise;
    w.host.present(noise.frame());
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_F12;
    SDL_PushEvent(&e);
    w.host.pump_events();
    w.host.pump_events();  // the title follows the notices at each pump
    const std::string shot = (dir / "screenshots" / "morvek_0001.png").string();
    EXPECT_TRUE(fs::exists(shot));
    const std::string title = SDL_GetWindowTitle(w.host.window());
    EXPECT_NE(title.find(shot), std::string::npos) << title;
  }
  pc::disk::set_folders(content, user);
  fs::remove_all(dir);
}

// ---------------------------------------------------------------- full screen on a bare X server

// An X server of its own, 1600x1200, without a window manager.
struct BareXServer {
  pid_t pid = -1;
  std::string name;
  BareXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 3);
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      // -noreset: the server would start over whenever its last client leaves,
      // and refuse the next window while it does.
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset",
             nullptr);
      _exit(127);
    }
    close(fds[1]);
    char c;
    std::string number;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name = ":" + number;
  }
  ~BareXServer() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// The window as the X server has it, asked by another client.
SDL_Rect x_geometry(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  SDL_Rect r{-1, -1, -1, -1};
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return r;
  const std::string command = "xwininfo -id " + std::to_string(info.info.x11.window);
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char line[256];
  while (fgets(line, sizeof line, p)) {
    std::sscanf(line, "  Absolute upper-left X: %d", &r.x);
    std::sscanf(line, "  Absolute upper-left Y: %d", &r.y);
    std::sscanf(line, "  Width: %d", &r.w);
    std::sscanf(line, "  Height: %d", &r.h);
  }
  pclose(p);
  return r;
}

// Serves the window's events (F11 pressed first if `press`) until the X
// server has the window at `want`, or a few seconds went by; the geometry it
// has then.
SDL_Rect settle(pc::SdlHost& host, const SDL_Rect& want, bool press) {
  if (press) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_F11;
    SDL_PushEvent(&e);
  }
  SDL_Rect now{};
  for (int i = 0; i < 100; ++i) {
    host.pump_events();
    now = x_geometry(host.window());
    if (SDL_RectEquals(&now, &want)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  host.pump_events();
  return now;
}

std::string text(const SDL_Rect& r) {
  return std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y);
}

// The size SDL draws the picture for: when it is not the window's on the X
// server, only a corner of the picture shows.
std::string drawn_size(SDL_Window* window) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  return s ? std::to_string(s->w) + "x" + std::to_string(s->h) : "none";
}

struct BareDisplayFixture : ::testing::Test {
  std::string saved_display;
  std::unique_ptr<BareXServer> x;
  void SetUp() override {
    if (std::system("command -v Xvfb >/dev/null && command -v xwininfo >/dev/null") != 0)
      GTEST_SKIP() << "no Xvfb or xwininfo";
    x = std::make_unique<BareXServer>();
    ASSERT_FALSE(x->name.empty()) << "Xvfb did not start";
    const char* d = std::getenv("DISPLAY");
    saved_display = d ? d : "";
    setenv("DISPLAY", x->name.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  void TearDown() override {
    if (saved_display.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", saved_display.c_str(), 1);
    }
    unsetenv("SDL_VIDEODRIVER");
  }
};

using PlatformBareDisplayTest = BareDisplayFixture;

TEST_F(PlatformBareDisplayTest, FullScreenFillsTheDisplayAndGivesTheWindowBack) {
  const SDL_Rect display{0, 0, 1600, 1200}, window{480, 360, 640, 480};
  for (const bool start_full : {false, true}) {
    SCOPED_TRACE(start_full ? "started in full screen" : "started as a window");
    pc::SdlHost::Settings s;
    s.scale = 2;
    s.fullscreen = start_full;
    pc::SdlHost host(without_sound(s));
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    const SDL_Rect steps[] = {start_full ? display : window, start_full ? window : display,
                              start_full ? display : window};
    for (int i = 0; i < 3; ++i) {
      const SDL_Rect at = settle(host, steps[i], i > 0);
      EXPECT_EQ(text(at), text(steps[i])) << "after F11 pressed " << i << " times";
      EXPECT_EQ(drawn_size(host.window()), std::to_string(at.w) + "x" + std::to_string(at.h))
          << "after F11 pressed " << i << " times";
    }
    host.close();
  }
}

TEST_F(PlatformBareDisplayTest, WithoutAScaleTheWindowGrowsPastThreeOnALargeDisplay) {
  pc::SdlHost host(without_sound({}));
  std::string error;
  ASSERT_TRUE(host.open(error)) << error;
  const SDL_Rect whole{0, 0, 1600, 1200};  // scale 5
  EXPECT_EQ(text(settle(host, whole, false)), text(whole));
  host.close();
}

}  // namespace
