/*
 * Rasterises shapes, noise and images into a float RGBA buffer whose colours are stored straight,
 * not multiplied by alpha. Each shape method supplies an inside test and a bounding box to
 * FillShape, which turns subsamples into coverage and passes touched pixels to Blend; Draw sends
 * whole images through Blend too. Shape coordinates are in drawing units scaled by the image's
 * unit, while Blend, Draw and BoxBlurAlpha work in pixels. Noise and random values depend only on
 * their seeds and inputs, so a picture can be repeated.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace cg {

Color Rgb(int r, int g, int b, float a) { return Color{r / 255.0f, g / 255.0f, b / 255.0f, a}; }

Color Mix(Color x, Color y, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return Color{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
               x.a + (y.a - x.a) * t};
}

// The state must not be zero, because xorshift would then return zero for ever. The constructor
// replaces a zero seed, and these steps never turn a nonzero state into zero.
std::uint32_t Rng::Next() {
  s_ ^= s_ << 13;
  s_ ^= s_ >> 17;
  s_ ^= s_ << 5;
  return s_;
}
// Keeps the top 24 bits, which a float holds exactly, so the largest result is 16777215/16777216
// and 1 is never reached.
float Rng::Unit() { return (Next() >> 8) * (1.0f / 16777216.0f); }
float Rng::Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }

static float Hash(int x, int y, std::uint32_t seed) {
  // Unsigned arithmetic lets negative lattice coordinates wrap in a defined way.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                    seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777215.0f;
}

float ValueNoise(float x, float y, std::uint32_t seed) {
  // Floor, not a plain cast, keeps the fraction in range left of zero: -0.25 lies in cell -1 with
  // fraction 0.75.
  int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  float fx = x - xi, fy = y - yi;
  // Smoothstep flattens the slope at the lattice lines, so neighbouring cells join without
  // creases; 0.25 becomes 0.15625.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float a = Hash(xi, yi, seed), b = Hash(xi + 1, yi, seed);
  float c = Hash(xi, yi + 1, seed), d = Hash(xi + 1, yi + 1, seed);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

// Octaves must be at least 1, or the final division is 0/0. Three octaves weigh 1, 0.5 and 0.25,
// and dividing by their sum 1.75 keeps the result in [0, 1].
float FractalNoise(float x, float y, int octaves, std::uint32_t seed) {
  float sum = 0, amp = 1, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += ValueNoise(x, y, seed + i * 101u) * amp;
    total += amp;
    amp *= 0.5f;
    x *= 2;
    y *= 2;
  }
  return sum / total;
}

Image::Image(int width, int height, Color fill) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}

void Image::Blend(int x, int y, Color c, float k) {
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  float sa = std::clamp(c.a * k, 0.0f, 1.0f);
  if (sa <= 0) return;
  Color& d = At(x, y);
  float oa = sa + d.a * (1 - sa);
  if (oa <= 0) {
    d = Color{0, 0, 0, 0};
    return;
  }
  // Dividing by the new alpha keeps the stored colour straight. Half-opaque over half-opaque gives
  // alpha 0.75, with the new colour weighing two thirds and the old one third.
  d.r = (c.r * sa + d.r * d.a * (1 - sa)) / oa;
  d.g = (c.g * sa + d.g * d.a * (1 - sa)) / oa;
  d.b = (c.b * sa + d.b * d.a * (1 - sa)) / oa;
  d.a = oa;
}

void Image::FillShape(const std::function<bool(float, float)>& inside,
                      const std::function<Color(float, float)>& color, float x0, float y0,
                      float x1, float y1) {
  const float u = unit, inv = 1.0f / unit;
  // One spare pixel on each side absorbs rounding of the box, and clipping to the image makes the
  // loops empty for a shape wholly outside it.
  int ix0 = std::max(0, static_cast<int>(std::floor(x0 * u)) - 1);
  int iy0 = std::max(0, static_cast<int>(std::floor(y0 * u)) - 1);
  int ix1 = std::min(w - 1, static_cast<int>(std::ceil(x1 * u)) + 1);
  int iy1 = std::min(h - 1, static_cast<int>(std::ceil(y1 * u)) + 1);
  for (int y = iy0; y <= iy1; ++y)
    for (int x = ix0; x <= ix1; ++x) {
      int n = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          if (inside((x + (sx + 0.5f) / 4) * inv, (y + (sy + 0.5f) / 4) * inv)) ++n;
      // The colour is taken once, at the pixel centre, which may lie just outside the shape, so
      // colour functions must accept such positions. Eight of sixteen samples inside give coverage
      // 0.5.
      if (n) Blend(x, y, color((x + 0.5f) * inv, (y + 0.5f) * inv), n / 16.0f);
    }
}

void Image::FillShape(const std::function<bool(float, float)>& inside, Color c, float x0,
                      float y0, float x1, float y1) {
  FillShape(inside, [c](float, float) { return c; }, x0, y0, x1, y1);
}

static bool InPolygon(const std::vector<Point>& p, float x, float y) {
  bool in = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    // Counts edge crossings to one side of the point. Comparing with > at both ends counts a
    // shared vertex once and skips horizontal edges, so the division never meets a zero height.
    if ((p[i].y > y) != (p[j].y > y) &&
        x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
      in = !in;
  }
  return in;
}

void Image::Polygon(const std::vector<Point>& pts, const std::function<Color(float, float)>& color) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (auto& p : pts) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  FillShape([&](float x, float y) { return InPolygon(pts, x, y); }, color, x0, y0, x1, y1);
}

void Image::Polygon(const std::vector<Point>& pts, Color c) {
  Polygon(pts, [c](float, float) { return c; });
}

void Image::Ellipse(float cx, float cy, float rx, float ry,
                    const std::function<Color(float, float)>& color) {
  FillShape(
      [=](float x, float y) {
        float dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0f;
      },
      color, cx - rx, cy - ry, cx + rx, cy + ry);
}

void Image::Ellipse(float cx, float cy, float rx, float ry, Color c) {
  Ellipse(cx, cy, rx, ry, [c](float, float) { return c; });
}

void Image::Rect(float x0, float y0, float x1, float y1, Color c) {
  // Right and bottom edges are exclusive, so rectangles that share an edge never both claim a
  // sample.
  FillShape([=](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }, c, x0, y0,
            x1, y1);
}

void Image::RoundRect(float x0, float y0, float x1, float y1, float r,
                      const std::function<Color(float, float)>& color) {
  FillShape(
      [=](float x, float y) {
        if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
        // Measures the distance to the nearest point of the inner rectangle, so only corners are
        // rounded. The radius must not exceed half the shorter side, or clamp gets reversed
        // bounds.
        float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
        float dx = x - cx, dy = y - cy;
        return dx * dx + dy * dy <= r * r;
      },
      color, x0, y0, x1, y1);
}

void Image::RoundRect(float x0, float y0, float x1, float y1, float r, Color c) {
  RoundRect(x0, y0, x1, y1, r, [c](float, float) { return c; });
}

void Image::Line(float ax, float ay, float bx, float by, float width, Color c) {
  float hw = width / 2;
  float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  FillShape(
      [=](float x, float y) {
        // Clamping t to the segment gives round ends; a line of zero length becomes a disc.
        float t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0f, 1.0f) : 0;
        float px = ax + t * dx - x, py = ay + t * dy - y;
        return px * px + py * py <= hw * hw;
      },
      c, std::min(ax, bx) - hw, std::min(ay, by) - hw, std::max(ax, bx) + hw,
      std::max(ay, by) + hw);
}

void Image::Draw(const Image& src, int dx, int dy, float opacity) {
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x) Blend(dx + x, dy + y, src.At(x, y), opacity);
}

void Image::BoxBlurAlpha(int radius) {
  // Results go to a second buffer so that later pixels still average unblurred neighbours.
  std::vector<Color> out(px.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float r = 0, g = 0, b = 0, a = 0, n = 0;
      for (int j = -radius; j <= radius; ++j)
        for (int i = -radius; i <= radius; ++i) {
          int sx = std::clamp(x + i, 0, w - 1), sy = std::clamp(y + j, 0, h - 1);
          const Color& c = At(sx, sy);
          // Weighting by alpha keeps the colour of transparent pixels out of the mix. With radius
          // 1, a lone opaque red pixel spreads as pure red at alpha 1/9.
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
          n += 1;
        }
      out[static_cast<size_t>(y) * w + x] =
          a > 0 ? Color{r / a, g / a, b / a, a / n} : Color{0, 0, 0, 0};
    }
  px.swap(out);
}

Mask Dilate(const Mask& m, float radius) {
  // The result keeps the input's size, so the mask needs empty margins for the growth to show in
  // full.
  Mask out{m.w, m.h, std::vector<float>(m.v.size(), 0.0f)};
  int r = static_cast<int>(std::ceil(radius));
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      float best = 0;
      for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i) {
          float d = std::sqrt(static_cast<float>(i * i + j * j));
          // Fades over one pixel around the radius: for 1.2, distance 1 keeps 0.7 of the value and
          // distance 2 nothing.
          float fall = std::clamp(radius + 0.5f - d, 0.0f, 1.0f);
          best = std::max(best, m.Get(x + i, y + j) * fall);
        }
      out.v[static_cast<size_t>(y) * m.w + x] = best;
    }
  return out;
}

std::uint8_t ToByte(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace cg
