// RGBA float canvas with anti-aliased shape filling, for the generated pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace cg {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
};

Color Rgb(int r, int g, int b, float a = 1.0f);
Color Mix(Color x, Color y, float t);

// Deterministic PRNG (xorshift32), identical on every library.
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : s_(seed ? seed : 0x9E3779B9u) {}
  std::uint32_t Next();
  float Unit();                     // [0, 1)
  float Range(float lo, float hi);  // [lo, hi)
 private:
  std::uint32_t s_;
};

// Smooth value noise on a lattice, values in [0, 1].
float ValueNoise(float x, float y, std::uint32_t seed);
float FractalNoise(float x, float y, int octaves, std::uint32_t seed);

struct Point {
  float x, y;
};

class Image {
 public:
  Image() = default;
  Image(int w, int h, Color fill = Color{0, 0, 0, 0});
  int w = 0, h = 0;
  std::vector<Color> px;
  // Pixels per drawing unit: shapes are given in units, so a drawing can be made at any size.
  float unit = 1.0f;

  Color& At(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
  const Color& At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
  // Source-over blend of c with coverage k at (x, y).
  void Blend(int x, int y, Color c, float k);

  // Fills every pixel whose 4x4 subsamples fall inside; colour may depend on position.
  void FillShape(const std::function<bool(float, float)>& inside,
                 const std::function<Color(float, float)>& color, float x0, float y0, float x1,
                 float y1);
  void FillShape(const std::function<bool(float, float)>& inside, Color c, float x0, float y0,
                 float x1, float y1);
  void Polygon(const std::vector<Point>& pts, Color c);
  void Polygon(const std::vector<Point>& pts, const std::function<Color(float, float)>& color);
  void Ellipse(float cx, float cy, float rx, float ry, Color c);
  void Ellipse(float cx, float cy, float rx, float ry,
               const std::function<Color(float, float)>& color);
  void Rect(float x0, float y0, float x1, float y1, Color c);
  void RoundRect(float x0, float y0, float x1, float y1, float r, Color c);
  void RoundRect(float x0, float y0, float x1, float y1, float r,
                 const std::function<Color(float, float)>& color);
  void Line(float ax, float ay, float bx, float by, float width, Color c);
  // Draws another image on top with source-over.
  void Draw(const Image& src, int dx, int dy, float opacity = 1.0f);
  void BoxBlurAlpha(int radius);
};

// Coverage masks (0..1) used for text.
struct Mask {
  int w = 0, h = 0;
  std::vector<float> v;
  float Get(int x, int y) const {
    return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f : v[static_cast<size_t>(y) * w + x];
  }
};
// Soft dilation: max of the mask over a disc of the given radius, anti-aliased.
Mask Dilate(const Mask& m, float radius);

std::uint8_t ToByte(float v);

}  // namespace cg
