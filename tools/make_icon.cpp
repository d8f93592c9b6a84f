// make_icon DATA_DIR OUT_DIR: the program's icon for the desktop, drawn from
// the game's own content: the man mid-swing over a fallen morvek on the
// field's ground, as the game shows them. Writes OUT_DIR/morvek_48.png,
// morvek_96.png and morvek_192.png (the same 48x48 picture enlarged).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "art/frm.h"
#include "art/image.h"
#include "art/io.h"
#include "art/pcx.h"
#include "art/png.h"

namespace {

using namespace art;

constexpr int kIconSize = 48;

// The colours of play: the man's and the morveks' ranges from their palette
// files, blood and ground from their pictures (as the game sets the DAC).
Palette play_palette(const std::string& data) {
  Indexed scratch;
  Palette ground, blood;
  decode_pcx(read_file(data + "/bgr.pcx"), scratch, ground);
  decode_pcx(read_file(data + "/blood.pcx"), scratch, blood);
  const Palette hero = trailing_palette(read_file(data + "/hero.pal"));
  const Palette beast = trailing_palette(read_file(data + "/morvek.pal"));
  Palette p = ground;
  for (int i = 0; i < 32; ++i) p[i] = hero[i], p[32 + i] = beast[32 + i];
  for (int i = 176; i < 192; ++i) p[i] = blood[i];
  return p;
}

Indexed draw_icon(const std::string& data) {
  Indexed ground;
  Palette unused;
  decode_pcx(read_file(data + "/bgr.pcx"), ground, unused);
  const FrameFile man = FrameFile::from_bytes(read_file(data + "/axe1.frm"));
  const FrameFile fallen = FrameFile::from_bytes(read_file(data + "/mdeath.frm"));
  Indexed icon(kIconSize, kIconSize);
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) icon.at(x, y) = ground.at(200 + x, 140 + y);
  auto stamp = [&](const Frame& f, int ox, int oy) {
    for (int y = 0; y < kFrameSize; ++y)
      for (int x = 0; x < kShownColumns; ++x) {
        const int px = ox + x, py = oy + y;
        if (f.at(x, y) && px >= 0 && py >= 0 && px < kIconSize && py < kIconSize) icon.at(px, py) = f.at(x, y);
      }
  };
  stamp(fallen.frames[24], 14, 16);
  stamp(man.frames[20], 2, 0);
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon DATA_DIR OUT_DIR\n");
    return 2;
  }
  try {
    const std::string data = argv[1], out = argv[2];
    std::filesystem::create_directories(out);
    const Indexed icon = draw_icon(data);
    const Palette palette = play_palette(data);
    for (int scale : {1, 2, 4})
      write_png(out + "/morvek_" + std::to_string(kIconSize * scale) + ".png", icon, palette, scale);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
