// Showing a frame in the SDL host: the palette lookup of 64000 pixels, the
// 4:3 picture drawn at the window's scale and handed to the window (SDL's
// off-screen video driver, so that it runs without a display).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/frame_image.h"
#include "host/screenshot.h"
#include "host/sdl.h"
#include "pc/display.h"
#include "pc/machine.h"

namespace {

pc::Frame test_frame() {
  static uint8_t dac[768];
  for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>(i % 64);
  uint8_t* video = pc::linear(pc::kVideoMemory);
  for (int i = 0; i < 64000; ++i) video[i] = static_cast<uint8_t>(i * 7);
  return {video, dac, 0x13, 1, 0};
}

void BM_PaletteLookup(benchmark::State& state) {
  pc::Frame f = test_frame();
  static uint32_t out[320 * 200];
  for (auto _ : state) {
    pc::frame_to_argb(f, out, 320);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PaletteLookup);

// The 4:3 picture at a window's scale (2: 640x480, 4: 1280x960), into a
// buffer of its own size like the window's, with each filter (0 sharp,
// 1 nearest, 2 smooth).
void BM_FourByThree(benchmark::State& state) {
  const int width = 320 * static_cast<int>(state.range(0));
  const auto filter = static_cast<pc::PictureFilter>(state.range(1));
  static uint32_t src[320 * 200];
  for (int i = 0; i < 320 * 200; ++i) src[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  std::vector<uint32_t> out(static_cast<size_t>(width) * width * 3 / 4);
  for (auto _ : state) {
    pc::frame_4x3_into(src, width, out.data(), width, filter);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FourByThree)->ArgsProduct({{2, 4}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

void BM_SdlPresent(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  pc::power_on();
  pc::SdlHost::Settings s;
  s.scale = static_cast<int>(state.range(0));
  pc::SdlHost host(s);
  std::string error;
  if (!host.open(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  pc::Frame f = test_frame();
  uint8_t* first = pc::linear(pc::kVideoMemory);
  for (auto _ : state) {
    *first ^= 1;  // a new frame every time: unchanged frames are not drawn at all
    host.present(f);
  }
  host.close();
}
BENCHMARK(BM_SdlPresent)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
