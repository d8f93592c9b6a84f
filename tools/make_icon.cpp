// make_icon OUT_DIR: the program's icon for the desktop: an axe over a
// splash of blood on a round patch of the field's ground, on a transparent
// background. The icon is a list of filled shapes in a unit square; each
// size is drawn from the shapes at that size (sixteen samples a pixel for
// the edges), and the same shapes make the scalable one. Writes
// OUT_DIR/morvek_N.png for each N of 16, 32, 48, 64, 128 and 256, and
// OUT_DIR/morvek.svg.
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "art/io.h"
#include "art/png.h"

namespace {

struct Point {
  double x, y;
};

struct Colour {
  uint8_t r, g, b;
};

// A filled circle (radius > 0) or polygon.
struct Shape {
  Colour colour;
  std::vector<Point> polygon;
  Point centre{};
  double radius = 0;
};

constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};

// The axe lies along a line from its handle's end to its head; `along` is
// measured on that line from the end of the handle, `across` to its right.
Point on_axe(double along, double across) {
  const Point start{0.22, 0.86}, end{0.74, 0.16};
  const double dx = end.x - start.x, dy = end.y - start.y, length = std::hypot(dx, dy);
  const Point d{dx / length, dy / length}, n{-d.y, d.x};
  return {start.x + d.x * along + n.x * across, start.y + d.y * along + n.y * across};
}

std::vector<Point> axe_polygon(const std::vector<Point>& local) {
  std::vector<Point> points;
  for (const Point& p : local) points.push_back(on_axe(p.x, p.y));
  return points;
}

// The same polygon drawn smaller around its centre: the lighter face over a
// dark outline.
std::vector<Point> inset(const std::vector<Point>& polygon, double factor) {
  Point c{0, 0};
  for (const Point& p : polygon) c.x += p.x / polygon.size(), c.y += p.y / polygon.size();
  std::vector<Point> out;
  for (const Point& p : polygon) out.push_back({c.x + (p.x - c.x) * factor, c.y + (p.y - c.y) * factor});
  return out;
}

std::vector<Shape> icon_shapes() {
  const Colour outline{28, 22, 16}, ground{112, 92, 56}, blood{150, 14, 10}, wood{140, 90, 44}, steel{196, 202, 208},
      edge{240, 244, 248};
  std::vector<Shape> shapes;
  auto circle = [&](Colour c, double x, double y, double r) { shapes.push_back({c, {}, {x, y}, r}); };
  auto polygon = [&](Colour c, std::vector<Point> p) { shapes.push_back({c, std::move(p), {}, 0}); };
  circle(outline, 0.5, 0.5, 0.48);
  circle(ground, 0.5, 0.5, 0.44);
  circle(blood, 0.34, 0.68, 0.13);
  circle(blood, 0.52, 0.78, 0.07);
  circle(blood, 0.2, 0.55, 0.06);
  circle(blood, 0.62, 0.66, 0.04);
  const std::vector<Point> handle{{-0.02, -0.055}, {0.84, -0.055}, {0.84, 0.055}, {-0.02, 0.055}};
  const std::vector<Point> blade{{0.56, 0.03}, {0.46, 0.3}, {0.58, 0.34}, {0.72, 0.35}, {0.86, 0.32}, {0.8, 0.03}};
  const std::vector<Point> spike{{0.62, -0.03}, {0.68, -0.17}, {0.74, -0.03}};
  polygon(outline, axe_polygon(handle));
  polygon(outline, axe_polygon(blade));
  polygon(outline, axe_polygon(spike));
  polygon(wood, inset(axe_polygon(handle), 0.94));
  polygon(steel, inset(axe_polygon(blade), 0.82));
  polygon(steel, inset(axe_polygon(spike), 0.6));
  polygon(edge, axe_polygon({{0.53, 0.24}, {0.6, 0.28}, {0.72, 0.29}, {0.8, 0.27}, {0.8, 0.23}, {0.53, 0.21}}));
  return shapes;
}

bool inside(const Shape& s, Point p) {
  if (s.radius > 0) return std::hypot(p.x - s.centre.x, p.y - s.centre.y) <= s.radius;
  bool in = false;  // even-odd rule
  for (size_t i = 0, j = s.polygon.size() - 1; i < s.polygon.size(); j = i++) {
    const Point a = s.polygon[i], b = s.polygon[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// The icon at `size` pixels: each pixel averages a 4x4 grid of samples, each
// sample the topmost shape there or nothing (transparent).
std::vector<uint8_t> draw(const std::vector<Shape>& shapes, int size) {
  constexpr int kGrid = 4;
  std::vector<uint8_t> rgba(size_t(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0, covered = 0;
      for (int sy = 0; sy < kGrid; ++sy)
        for (int sx = 0; sx < kGrid; ++sx) {
          const Point p{(x + (sx + 0.5) / kGrid) / size, (y + (sy + 0.5) / kGrid) / size};
          for (auto s = shapes.rbegin(); s != shapes.rend(); ++s)
            if (inside(*s, p)) {
              r += s->colour.r, g += s->colour.g, b += s->colour.b, covered += 1;
              break;
            }
        }
      uint8_t* px = &rgba[(size_t(y) * size + x) * 4];
      if (covered > 0) {
        px[0] = uint8_t(std::lround(r / covered)), px[1] = uint8_t(std::lround(g / covered));
        px[2] = uint8_t(std::lround(b / covered));
      }
      px[3] = uint8_t(std::lround(255.0 * covered / (kGrid * kGrid)));
    }
  return rgba;
}

std::string svg(const std::vector<Shape>& shapes) {
  constexpr double kView = 256;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n";
  char buf[128];
  for (const Shape& s : shapes) {
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", s.colour.r, s.colour.g, s.colour.b);
    const std::string fill = buf;
    if (s.radius > 0) {
      std::snprintf(buf, sizeof buf, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"", s.centre.x * kView,
                    s.centre.y * kView, s.radius * kView);
      out += buf + fill + "\"/>\n";
      continue;
    }
    out += "<polygon fill=\"" + fill + "\" points=\"";
    for (const Point& p : s.polygon) {
      std::snprintf(buf, sizeof buf, "%.2f,%.2f ", p.x * kView, p.y * kView);
      out += buf;
    }
    out.back() = '"';
    out += "/>\n";
  }
  return out + "</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUT_DIR\n");
    return 2;
  }
  try {
    const std::string out = argv[1];
    std::filesystem::create_directories(out);
    const std::vector<Shape> shapes = icon_shapes();
    for (int size : kSizes)
      art::write_png_rgba(out + "/morvek_" + std::to_string(size) + ".png", size, size, draw(shapes, size));
    const std::string text = svg(shapes);
    art::write_file_atomic(out + "/morvek.svg", art::Bytes(text.begin(), text.end()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
