// contact_sheet DATA_DIR OUT_DIR: reads the art files as the game reads them
// and renders every frame of every frame file, every picture and the font
// to PNG for review. Frames are shown on a patch of the ground with the play
// palette; the pictures carry the text the game prints over them.
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "art/frm.h"
#include "art/io.h"
#include "art/pcx.h"
#include "art/png.h"

namespace {

using namespace art;

std::string g_data, g_out;

Bytes data(const std::string& name) { return read_file(g_data + "/" + name); }
std::string out(const std::string& name) { return g_out + "/" + name; }

// The game's glyph for a character: a..z, 0..9, then . , ! ? - : ( ) '.
int glyph_of(char c) {
  // Setting bit 5 lowercases letters and leaves digits and the listed punctuation as they are; a
  // space stays a space, finds no glyph and is skipped.
  const unsigned char k = static_cast<unsigned char>(c) | 32;
  if (k >= 'a' && k <= 'z') return k - 'a';
  if (k >= '0' && k <= '9') return 26 + k - '0';
  const std::string punct = ".,!?-:()'";
  const size_t p = punct.find(char(k));
  // Punctuation follows the 36 letters and digits in list order, so '?' is glyph 39.
  return p == std::string::npos ? -1 : 36 + int(p);
}

void print(Indexed& pic, const Bytes& font, const std::string& text, int column, int row, uint8_t colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    const int g = glyph_of(text[i]);
    if (g < 0) continue;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 5; ++x) {
        // Glyphs sit in fixed 5 by 6 cells and skipped characters still take their column; column
        // 2, row 1 starts at pixel (10, 6). Only the right and bottom edges are checked.
        const int px = (column + int(i)) * 5 + x, py = row * 6 + y;
        if (font[g * 30 + y * 5 + x] && px < pic.width && py < pic.height) pic.at(px, py) = colour;
      }
  }
}

Indexed load_picture(const std::string& name, Palette& pal) {
  Indexed pic;
  decode_pcx(data(name), pic, pal);
  return pic;
}

// The palette in force during play, built as the game builds it.
Palette play_palette() {
  Palette title, world, blood, scratch;
  load_picture("title.pcx", title);
  load_picture("bgr.pcx", world);
  load_picture("blood.pcx", blood);
  const Palette hero = trailing_palette(data("hero.pal")), beast = trailing_palette(data("morvek.pal"));
  Palette p = title;
  // Starts from the title palette, then takes 0..31 from the hero's palette and 32..63 from the
  // beast's own entries 32..63.
  for (int i = 0; i < 32; ++i) p[i] = hero[i], p[32 + i] = beast[32 + i];
  // Entry 0 is black; 64 and 65 colour the upper status bar's full and empty parts, 68 and 67 the
  // lower bar's.
  p[0] = rgb6(0, 0, 0);
  p[64] = rgb6(0, 63, 32);
  p[65] = rgb6(63, 0, 0);
  p[66] = rgb6(23, 32, 20);
  p[67] = rgb6(63, 0, 0);
  p[68] = rgb6(12, 16, 38);
  // 176..191 come from the blood picture and 192..255 from the ground picture.
  for (int i = 176; i < 192; ++i) p[i] = blood[i];
  for (int i = 192; i < 256; ++i) p[i] = world[i];
  // The adapter shows 6-bit components, widened as the game's window widens
  // them (full intensity 63 is 255, not 252).
  auto shown = [](uint8_t v8) { const int v = v8 / 4; return uint8_t(v * 4 + v / 16); };
  for (Rgb& c : p) c = Rgb{shown(c.r), shown(c.g), shown(c.b)};
  (void)scratch;
  return p;
}

void frame_sheet(const std::string& name, const Indexed& ground, const Palette& pal, const Bytes& font) {
  const FrameFile file = FrameFile::from_bytes(data(name));
  constexpr int cell = 48;
  // A 384 by 192 sheet; frame f goes to cell column f % 8, row f / 8.
  Indexed sheet(8 * cell, 4 * cell);
  for (int f = 0; f < kFramesPerFile; ++f) {
    const int cx = (f % 8) * cell, cy = (f / 8) * cell;
    for (int y = 0; y < cell; ++y)
      for (int x = 0; x < cell; ++x) sheet.at(cx + x, cy + y) = ground.at(100 + (f % 5) * 60 + x, 120 + y);
    for (int y = 0; y < kFrameSize; ++y)
      for (int x = 0; x < kFrameSize; ++x)
        if (uint8_t v = file.frames[f].at(x, y)) sheet.at(cx + 4 + x, cy + 6 + y) = v;
    // The label sits at character cell ((cx + 1) / 5, cy / 6): frame 9 has cx = cy = 48, giving
    // cell (9, 8), pixel (45, 48).
    print(sheet, font, std::to_string(f), (cx + 1) / 5, cy / 6, 255);
  }
  // The name is cut at its first '.', so axe1.frm becomes axe1.png.
  write_png(out(name.substr(0, name.find('.')) + ".png"), sheet, pal, 3);
}

// A mock frame of play: the ground window, corpses stamped into it, the man
// mid-swing among morveks that face him, chunks in flight, status bars and
// the kill counter, drawn with the game's rules (columns 0..37 when moving).
void play_scene(const Palette& play, const Bytes& font) {
  Palette pal;
  // Only the picture is used; the scene is written with the play palette.
  Indexed world = load_picture("bgr.pcx", pal);
  const FrameFile man = FrameFile::from_bytes(data("axe1.frm")), stand = FrameFile::from_bytes(data("man0.frm"));
  const FrameFile walk = FrameFile::from_bytes(data("morvek0.frm")), walk2 = FrameFile::from_bytes(data("morvek2.frm"));
  const FrameFile deaths = FrameFile::from_bytes(data("mdeath.frm")), chunks = FrameFile::from_bytes(data("chunks.frm"));
  const FrameFile dying = FrameFile::from_bytes(data("death.frm"));
  // Corpses go into the ground picture itself before the window is cut, all 40 columns and with no
  // clipping, so positions must stay inside the picture.
  auto stamp = [&](const Frame& f, int x, int y) {
    for (int v = 0; v < 40; ++v)
      for (int u = 0; u < 40; ++u)
        if (f.at(u, v)) world.at(x + u, y + v) = f.at(u, v);
  };
  // Top-left of the 320 by 200 window on the ground; stamp positions are relative to it.
  const int wx = 160, wy = 100;
  stamp(deaths.frames[24], wx + 40, wy + 120);
  stamp(deaths.frames[16], wx + 200, wy + 40);
  stamp(deaths.frames[8], wx + 90, wy + 20);
  stamp(chunks.frames[3], wx + 230, wy + 140);
  stamp(dying.frames[1], wx + 20, wy + 20);
  Indexed screen(320, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) screen.at(x, y) = world.at(wx + x, wy + y);
  // Live figures go onto the cropped screen, only the shown columns, clipped to x < 318 and y <
  // 199.
  auto blit = [&](const Frame& f, int x, int y) {
    for (int v = 0; v < 40; ++v)
      for (int u = 0; u < kShownColumns; ++u)
        if (f.at(u, v) && x + u >= 0 && x + u < 318 && y + v >= 0 && y + v < 199) screen.at(x + u, y + v) = f.at(u, v);
  };
  blit(man.frames[20], 140, 80);
  blit(stand.frames[5], 250, 150);
  // Morveks around the man, each facing him.
  const int spots[6][2] = {{90, 60}, {200, 70}, {110, 130}, {180, 125}, {40, 100}, {250, 30}};
  for (int i = 0; i < 6; ++i) {
    // Angle from the spot to the man at (140, 80), y down, split into 32 headings of 11.25 degrees
    // shifted by 8: from (90, 60) atan2(20, 50) ≈ 21.8 gives 2 - 8, wrapped to 26; from (200, 70)
    // about 170.5 gives 15 - 8 = 7.
    const double a = std::atan2(80 - spots[i][1], 140 - spots[i][0]) * 180 / M_PI;
    int h = int(std::lround(a / 11.25)) - 8;
    h = ((h % 32) + 32) % 32;
    blit((i % 2 ? walk : walk2).frames[h], spots[i][0], spots[i][1]);
  }
  blit(chunks.frames[2], 170, 40);
  blit(chunks.frames[12], 120, 150);
  // Two bars 100 pixels long and 3 high: the upper one 70 full, the lower one 40 full.
  for (int i = 0; i < 100; ++i)
    for (int k = 0; k < 3; ++k) screen.at(10 + i, 190 + k) = i < 70 ? 64 : 65, screen.at(10 + i, 194 + k) = i < 40 ? 68 : 67;
  print(screen, font, "0037", 2, 1, 255);
  write_png(out("play.png"), screen, play, 3);
}

void pictures(const Palette& play, const Bytes& font) {
  Palette pal;
  // Each load_picture replaces pal, so every picture here is written with its own palette except
  // the ground and blood pictures, which use the play palette.
  Indexed title = load_picture("title.pcx", pal);
  for (int i = 0; i < 99; ++i)
    for (int y = 138; y <= 142; ++y) title.at(30 + i, y) = (y == 138 || y == 142) ? 3 : 2;
  print(title, font, "OVERKILL MODE", 10, 23, 255);
  write_png(out("title.png"), title, pal, 2);

  Indexed hs = load_picture("hiscore.pcx", pal);
  // Set after loading the high-score picture, whose palette it alters, to colour the highlighted
  // row.
  pal[254] = rgb6(58, 54, 63);
  print(hs, font, "Top Morvek-slayers", 22, 6, 255);
  const char* names[10] = {"Grimwald", "Ulla", "Axe-Hand", "Brenn", "Tovi", "Sarn", "Odric", "Mael", "Kettil", "Ysolde"};
  for (int i = 0; i < 10; ++i) {
    char line[64];
    // Names right-aligned in 20 characters, kills falling by 27: 300 for the first, 57 for the
    // tenth.
    std::snprintf(line, sizeof line, "%20s %4i kills", names[i], 300 - 27 * i);
    print(hs, font, line, 14, 9 + i, i == 3 ? 254 : 255);
  }
  write_png(out("hiscore.png"), hs, pal, 2);

  for (const char* end : {"defeat", "victory"}) {
    Indexed p = load_picture(std::string(end) + ".pcx", pal);
    write_png(out(std::string(end) + ".png"), p, pal, 2);
    // The congratulation screen is drawn on black with this palette.
    Indexed congrats(320, 200, 0);
    print(congrats, font, "Congratulations! You reached the high scores!", 10, 10, 255);
    print(congrats, font, "Please type your name below:", 19, 11, 254);
    write_png(out(std::string(end) + "_congrats.png"), congrats, pal, 2);
  }

  Indexed world = load_picture("bgr.pcx", pal);
  print(world, font, "0042", 2, 1, 255);
  print(world, font, "0042", 2, 3, 254);
  for (int i = 0; i < 100; ++i)
    for (int k = 0; k < 3; ++k) world.at(10 + i, 190 + k) = i < 70 ? 64 : 65, world.at(10 + i, 194 + k) = i < 40 ? 68 : 67;
  write_png(out("bgr.png"), world, play, 2);
  Indexed blood = load_picture("blood.pcx", pal);
  write_png(out("blood.png"), blood, play, 2);

  // Reloaded only to put the title palette back into pal for the font sheet; the picture is
  // dropped.
  load_picture("title.pcx", pal);
  Indexed glyphs(320, 40, 0);
  print(glyphs, font, "abcdefghijklmnopqrstuvwxyz0123456789.,!?-:()'", 1, 1, 255);
  print(glyphs, font, "The quick brown fox jumps over the lazy dog.", 1, 3, 255);
  print(glyphs, font, "Top Morvek-slayers  OVERKILL MODE  0123", 1, 5, 254);
  write_png(out("font.png"), glyphs, pal, 4);
}

}  // namespace

int main(int argc, char** argv) {
  // Exits 2 on wrong arguments, 1 when any step throws, 0 otherwise.
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DATA_DIR OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  g_data = argv[1];
  g_out = argv[2];
  try {
    std::filesystem::create_directories(g_out);
    const Palette play = play_palette();
    const Bytes font = data("text.frm");
    Palette world_pal;
    const Indexed ground = load_picture("bgr.pcx", world_pal);
    for (const char* f : {"man0.frm", "axe0.frm", "axe1.frm", "axe2.frm", "mdeath.frm", "morvek0.frm", "morvek1.frm",
                          "morvek2.frm", "death.frm", "chunks.frm"})
      frame_sheet(f, ground, play, font);
    pictures(play, font);
    play_scene(play, font);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "contact_sheet: %s\n", e.what());
    return 1;
  }
  return 0;
}
