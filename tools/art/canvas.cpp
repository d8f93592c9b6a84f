/*
 * Reduces a float canvas to palette indices. It samples every third pixel in a staggered pattern
 * and splits the samples by median cut into `count` boxes. It then refines the box means with
 * three rounds of nearest-centre averaging, sorts them darkest first and writes them into the
 * palette. Each pixel is then mapped through a 4x4 ordered dither to its nearest centre. Pixels
 * that `keep` claims are left out of both the sampling and the mapping.
 */
#include "art/canvas.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace art {

namespace {

struct Box {
  std::vector<Col> colours;
  // Returns max minus min of channel 0 (r), 1 (g) or any other value (b) over the box's colours.
  float spread(int channel) const {
    float lo = 1e9f, hi = -1e9f;
    for (const Col& c : colours) {
      const float v = channel == 0 ? c.r : channel == 1 ? c.g : c.b;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    return hi - lo;
  }
};

float channel(const Col& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

// Uses the same weights as luma; the result stays squared because callers only compare distances.
float dist2(Col a, Col b) {
  const Col d = a - b;
  // Weighted so that the eye's sensitivity to green and red is respected.
  return 0.30f * d.r * d.r + 0.59f * d.g * d.g + 0.11f * d.b * d.b;
}

std::vector<Col> median_cut(std::vector<Col> samples, int count) {
  std::vector<Box> boxes{Box{std::move(samples)}};
  while (int(boxes.size()) < count) {
    // Split the box with the widest weighted spread.
    int best = -1, best_channel = 0;
    float best_score = 0;
    for (int i = 0; i < int(boxes.size()); ++i) {
      if (boxes[i].colours.size() < 2) continue;
      for (int k = 0; k < 3; ++k) {
        // Scaling by the square root of the box size favours well-filled boxes: a spread of 0.2
        // over 100 colours scores 2.0, beating a spread of 0.5 over 4 colours at 1.0.
        const float score = boxes[i].spread(k) * std::sqrt(float(boxes[i].colours.size()));
        if (score > best_score) best_score = score, best = i, best_channel = k;
      }
    }
    // No box has two or more colours with a spread above zero, so nothing can be split and fewer
    // than `count` boxes remain.
    if (best < 0) break;
    auto& cs = boxes[best].colours;
    const size_t mid = cs.size() / 2;
    // Partitions on the chosen channel so the median lands at `mid`; with 5 colours, mid is 2, the
    // old box keeps the lower 2 and the new box takes the upper 3.
    std::nth_element(cs.begin(), cs.begin() + mid, cs.end(),
                     [&](const Col& a, const Col& b) { return channel(a, best_channel) < channel(b, best_channel); });
    Box upper{std::vector<Col>(cs.begin() + mid, cs.end())};
    cs.resize(mid);
    boxes.push_back(std::move(upper));
  }
  std::vector<Col> centres;
  for (const Box& b : boxes) {
    Col sum;
    for (const Col& c : b.colours) sum = sum + c;
    // The max with 1 keeps an empty box, which arises when there are no samples, from dividing by
    // zero; it yields black.
    centres.push_back(sum * (1.f / float(std::max<size_t>(1, b.colours.size()))));
  }
  while (int(centres.size()) < count) centres.push_back(centres.empty() ? Col{} : centres.back());
  return centres;
}

// Ties go to the lower index; with no centres it returns 0.
int nearest(const std::vector<Col>& centres, Col c) {
  int best = 0;
  float best_d = 1e9f;
  for (int i = 0; i < int(centres.size()); ++i) {
    const float d = dist2(centres[i], c);
    if (d < best_d) best_d = d, best = i;
  }
  return best;
}

// A centre that attracts no samples in a round keeps its previous value.
void refine(std::vector<Col>& centres, const std::vector<Col>& samples, int rounds) {
  for (int r = 0; r < rounds; ++r) {
    std::vector<Col> sum(centres.size());
    std::vector<int> n(centres.size(), 0);
    for (const Col& c : samples) {
      const int i = nearest(centres, c);
      sum[i] = sum[i] + c;
      ++n[i];
    }
    for (size_t i = 0; i < centres.size(); ++i)
      if (n[i] > 0) centres[i] = sum[i] * (1.f / float(n[i]));
  }
}

// Ordered-dither thresholds 0..15, read at (y & 3) * 4 + (x & 3).
constexpr std::array<int, 16> kBayer = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

}  // namespace

Indexed quantize(const Canvas& canvas, Palette& pal, int first, int count, float dither,
                 const std::function<int(int, int)>& keep) {
  std::vector<Col> samples;
  samples.reserve(canvas.px.size() / 3 + 1);
  // The starting column shifts with y % 3, so about a third of the pixels are sampled in diagonal
  // rows.
  for (int y = 0; y < canvas.height; ++y)
    for (int x = (y % 3); x < canvas.width; x += 3)
      if (!keep || keep(x, y) < 0) samples.push_back(canvas.at(x, y));
  std::vector<Col> centres = median_cut(samples, count);
  refine(centres, samples, 3);
  // Darkest first, so that the palette reads as ordered ramps in a viewer.
  std::sort(centres.begin(), centres.end(), [](const Col& a, const Col& b) { return luma(a) < luma(b); });
  // median_cut pads to `count`, so centres[i] exists here; first + count must not exceed 256.
  for (int i = 0; i < count; ++i) pal[first + i] = to_rgb(centres[i]);

  Indexed out(canvas.width, canvas.height);
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) {
      const int kept = keep ? keep(x, y) : -1;
      if (kept >= 0) {
        out.at(x, y) = uint8_t(kept);
        continue;
      }
      // The offset runs from -0.47 to +0.4675 times `dither`: with 0.05, threshold 0 gives -0.0235
      // and threshold 15 gives about +0.0234.
      const float d = (float(kBayer[(y & 3) * 4 + (x & 3)]) / 16.f - 0.47f) * dither;
      const Col c = canvas.at(x, y) + Col{d, d, d};
      // Only the lookup colour is dithered; the palette holds the undithered centres, offset by
      // `first`.
      out.at(x, y) = uint8_t(first + nearest(centres, c));
    }
  return out;
}

}  // namespace art
