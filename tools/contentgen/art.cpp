/*
 * Draws the game's pictures from shapes, noise and text, and writes them as TGA and JPEG.
 * WritePictures drives the work: it calls one drawing function per picture, each of which returns
 * a finished Image, and hands the result to Output. Text goes through RenderBig, FitText and
 * Outlined, which render it large, shrink it into its box and paint an outline beneath a gradient
 * fill. Random details come from generators and noise with fixed seeds, so adding, removing or
 * reordering draws changes what follows them in that picture. Shapes are painted back to front,
 * which makes the order of the calls part of the drawing.
 */
#include "art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cg {

// Declared early because Space calls it ahead of the definition near the end. It must stay outside
// the unnamed namespace, where the same line would declare a different function.
float Hash01(int x, int y, std::uint32_t seed);

namespace {

constexpr float kPi = 3.14159265358979f;

// Palette shared by every picture.
const Color kGold = Rgb(224, 170, 52);
const Color kGoldDark = Rgb(150, 98, 24);
const Color kGoldLight = Rgb(255, 222, 120);
const Color kGrey = Rgb(150, 156, 166);
const Color kGreyDark = Rgb(86, 90, 100);
const Color kGreyLight = Rgb(210, 214, 222);
const Color kOutline = Rgb(20, 12, 4);
// Top and bottom of the gradient used for captions, button labels and the title word.
const Color kCapTop = Rgb(255, 228, 90);
const Color kCapBottom = Rgb(255, 138, 24);

// Cuts a mask down to the box around its visible pixels. Coverage of 0.02 or less counts as empty,
// so a faint fringe doesn't widen the box.
Mask Crop(const Mask& m) {
  // The box starts inside out, so the first visible pixel sets all four edges. If there is none,
  // x1 stays at -1.
  int x0 = m.w, y0 = m.h, x1 = -1, y1 = -1;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      if (m.Get(x, y) > 0.02f) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  // Blank text gives one empty pixel instead of a mask of size zero, because FitText divides by
  // the width and height.
  if (x1 < 0) return Mask{1, 1, {0.0f}};
  Mask out{x1 - x0 + 1, y1 - y0 + 1, {}};
  out.v.resize(static_cast<size_t>(out.w) * out.h);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) out.v[static_cast<size_t>(y) * out.w + x] = m.Get(x0 + x, y0 + y);
  return out;
}

// Reads the mask between pixels by weighting the four neighbours. It uses floor because a cast
// rounds towards zero: -0.25 has to give pixel -1 with fraction 0.75, not pixel 0 with a negative
// fraction. Near the borders this asks Get for coordinates just outside the mask.
float Bilinear(const Mask& m, float x, float y) {
  int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  float fx = x - xi, fy = y - yi;
  return (m.Get(xi, yi) * (1 - fx) + m.Get(xi + 1, yi) * fx) * (1 - fy) +
         (m.Get(xi, yi + 1) * (1 - fx) + m.Get(xi + 1, yi + 1) * fx) * fy;
}

// Each target pixel averages 6 by 6 samples spread evenly over the source area it covers, which
// keeps thin strokes smooth when text shrinks. The 0.5 taken off moves from pixel edges to pixel
// centres. At a scale of 4, the samples for target column 0 run from -0.17 to 3.17, that is,
// around source columns 0 to 3.
Mask Resample(const Mask& m, int dw, int dh) {
  Mask out{dw, dh, std::vector<float>(static_cast<size_t>(dw) * dh, 0.0f)};
  float sx = static_cast<float>(m.w) / dw, sy = static_cast<float>(m.h) / dh;
  const int n = 6;
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      float sum = 0;
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
          sum += Bilinear(m, (x + (i + 0.5f) / n) * sx - 0.5f, (y + (j + 0.5f) / n) * sy - 0.5f);
      out.v[static_cast<size_t>(y) * dw + x] = std::min(1.0f, sum / (n * n));
    }
  return out;
}

// Text lines separated by '\n', each cropped, stacked with a small gap.
Mask RenderBig(Face& face, const std::string& utf8) {
  std::vector<Mask> lines;
  size_t start = 0;
  while (true) {
    // The last line has no newline after it, so npos ends the loop after that line has been added.
    // A trailing newline would add a blank line, cropped to one pixel.
    size_t nl = utf8.find('\n', start);
    std::string line = utf8.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    int base = 0;
    // Cropping drops the line's position within its mask, so the value returned in base is not
    // needed.
    lines.push_back(Crop(face.RenderLine(Utf8ToUtf32(line), 96, &base, 4)));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  if (lines.size() == 1) return lines[0];
  // The gap is in pixels of the large rendering and shrinks with the text. Two lines add it once,
  // three lines twice.
  int gap = 24, w = 0, h = 0;
  for (auto& l : lines) {
    w = std::max(w, l.w);
    h += l.h;
  }
  h += gap * static_cast<int>(lines.size() - 1);
  Mask out{w, h, std::vector<float>(static_cast<size_t>(w) * h, 0.0f)};
  int y = 0;
  for (auto& l : lines) {
    // Centres each line on the widest one: a line of 200 in a width of 300 starts at 50.
    int ox = (w - l.w) / 2;
    for (int j = 0; j < l.h; ++j)
      for (int i = 0; i < l.w; ++i) out.v[static_cast<size_t>(y + j) * w + ox + i] = l.Get(i, j);
    y += l.h + gap;
  }
  return out;
}

// Lays a colour over the picture, using the mask as opacity. The colour function receives picture
// coordinates, not mask coordinates, so callers that want a gradient over the text must subtract
// their own offset.
void Paint(Image& img, const Mask& m, int ox, int oy, const std::function<Color(int, int)>& color) {
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      float a = m.Get(x, y);
      if (a > 0) img.Blend(ox + x, oy + y, color(ox + x, oy + y), a);
    }
}

// Leaves a margin of the outline width, rounded up, on each side of the text so that the outline
// still fits in the picture. With an outline of 1.5 the margin is 2, and a 135 by 15 picture
// leaves 131 by 11 for the letters. Text is centred vertically whatever the alignment.
Image Outlined(Face& face, const std::string& utf8, int w, int h, Align align, Color top,
               Color bottom, float outline) {
  Image img(w, h);
  int pad = static_cast<int>(std::ceil(outline));
  Mask m = FitText(face, utf8, w - 2 * pad, h - 2 * pad);
  int ox = align == Align::Centre ? (w - m.w) / 2 : pad;
  int oy = (h - m.h) / 2;
  // The text is first copied to a mask of the full picture size. This gives the outline room to
  // grow and lets outline and fill be painted at the same origin.
  Mask wide{w, h, std::vector<float>(static_cast<size_t>(w) * h, 0.0f)};
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      if (ox + x < w && oy + y < h) wide.v[static_cast<size_t>(oy + y) * w + ox + x] = m.Get(x, y);
  Mask ring = Dilate(wide, outline);
  // The widened shape also covers the letters themselves, so it has to be painted before the fill.
  Paint(img, ring, 0, 0, [](int, int) { return kOutline; });
  Paint(img, wide, 0, 0, [&](int, int y) {
    // Runs from 0 on the first text row to 1 on the last. The lower limit of 1 avoids dividing by
    // zero when the text is one row high.
    float t = (y - oy) / std::max(1.0f, static_cast<float>(m.h - 1));
    return Mix(top, bottom, t);
  });
  return img;
}

// ---------------------------------------------------------------- sprites

Image Star(float radius, float brightness, Color tint) {
  Image img(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      float dx = x + 0.5f - 4, dy = y + 0.5f - 4;
      float d = std::sqrt(dx * dx + dy * dy);
      // Opacity is full out to 0.4 of the radius and reaches zero at 1.4 times the radius. The
      // largest star, radius 2.2, ends 3.08 pixels from the centre and so stays inside the 8 by 8
      // picture.
      float a = std::clamp(1.0f - (d - radius * 0.4f) / radius, 0.0f, 1.0f);
      a = a * a * brightness;
      if (a > 0.01f) img.At(x, y) = Color{tint.r, tint.g, tint.b, a};
    }
  return img;
}

Image Ground() {
  Image img(480, 32);
  // Mean row of the ground line. The two sine waves add up to at most 1 and are halved, so the
  // edge moves between rows 8.5 and 9.5, inside the fill area that starts at row 7.
  const int surface = 9;
  img.FillShape(
      [&](float x, float y) {
        float bump = 0.6f * std::sin(x * 0.05f) + 0.4f * std::sin(x * 0.13f + 1.0f);
        return y >= surface + bump * 0.5f;
      },
      [&](float x, float y) {
        float n = FractalNoise(x / 9.0f, y / 5.0f, 4, 17);
        // Noise varies the brightness, and the last term darkens the ground slowly with depth.
        float shade = 0.55f + 0.35f * n - 0.012f * (y - surface);
        Color c{0.62f * shade + 0.08f, 0.62f * shade + 0.07f, 0.66f * shade + 0.08f, 1};
        if (y < surface + 1.5f) c = Mix(c, kGreyLight, 0.45f);
        return c;
      },
      0, surface - 2, 480, 32);
  // Craters: a dark bowl with a lit lower rim.
  Rng rng(7);
  for (int i = 0; i < 26; ++i) {
    // The three values are drawn in this order from one generator that the rocks also use. One
    // more draw here would move the later craters and all the rocks.
    float cx = rng.Range(6, 474), cy = rng.Range(surface + 5, 29), r = rng.Range(2, 7);
    // Lit outer rim, shadowed bowl, then the far inner wall catching the light.
    img.Ellipse(cx + 0.4f, cy + 0.3f, r * 1.12f, r * 0.5f, Color{0.82f, 0.82f, 0.86f, 0.35f});
    img.Ellipse(cx, cy, r, r * 0.42f, Color{0.25f, 0.25f, 0.28f, 0.8f});
    img.Ellipse(cx + r * 0.25f, cy + r * 0.1f, r * 0.7f, r * 0.28f, Color{0.55f, 0.55f, 0.58f, 0.7f});
  }
  // Small rocks sitting on the surface.
  for (int i = 0; i < 18; ++i) {
    float cx = rng.Range(4, 476), r = rng.Range(1.0f, 2.2f);
    img.Ellipse(cx, surface + 0.8f, r, r * 0.7f, Rgb(120, 122, 130));
  }
  return img;
}

// The globe has radius 46 and its blue haze 47.5, which just fits the width of 96: the haze runs
// from 0.5 to 95.5.
Image Earth() {
  Image img(96, 99);
  float cx = 48, cy = 49.5f, r = 46;
  img.Ellipse(cx, cy, r + 1.5f, r + 1.5f, Color{0.35f, 0.6f, 1.0f, 0.35f});
  img.Ellipse(cx, cy, r, r, [&](float x, float y) {
    // Position on the disc, from -1 to 1 on each axis; the polar caps and the lighting both depend
    // on it.
    float nx = (x - cx) / r, ny = (y - cy) / r;
    float land = FractalNoise(x / 14.0f, y / 14.0f, 4, 91);
    // Dividing x by more than y stretches the noise sideways, which turns the clouds into bands.
    float cloud = FractalNoise(x / 16.0f + 3, y / 6.0f, 3, 23);
    Color c = land > 0.56f ? Mix(Rgb(60, 130, 60), Rgb(150, 130, 80), (land - 0.56f) * 3) : Mix(Rgb(20, 60, 150), Rgb(40, 100, 200), land);
    if (cloud > 0.6f) c = Mix(c, Rgb(245, 248, 255), (cloud - 0.6f) * 3.5f);
    // The ice starts at 0.8 of the radius and grows to full strength at the pole: (1 - 0.8) * 5 is
    // 1.
    if (std::fabs(ny) > 0.8f) c = Mix(c, Rgb(240, 245, 255), (std::fabs(ny) - 0.8f) * 5);
    // Lit from the upper left; night side to the lower right.
    float light = std::clamp(0.35f - 0.75f * nx - 0.55f * ny + 0.5f, 0.0f, 1.0f);
    // Keeps 12 percent brightness on the night side. The disc's centre has a light of 0.85 and
    // comes out at about 0.87.
    float lit = 0.12f + 0.88f * light;
    return Color{c.r * lit, c.g * lit, c.b * lit, 1};
  });
  return img;
}

void Legs(Image& img, Color leg) {
  img.Line(9, 21, 3.5f, 30, 1.6f, leg);
  img.Line(23, 21, 28.5f, 30, 1.6f, leg);
  img.Line(10, 24, 14, 21, 1.0f, kGreyDark);
  img.Line(22, 24, 18, 21, 1.0f, kGreyDark);
  img.Rect(1, 30, 7, 32, leg);
  img.Rect(25, 30, 31, 32, leg);
}

// Draws in a 32 by 32 grid whatever the scale; the picture's unit enlarges the shapes. The look
// must lie in 0 to 6, since it indexes the accent table: 0 is the plain craft and higher values
// add markings.
Image Lander(int look, int scale = 1) {
  Image img(32 * scale, 32 * scale);
  // Has to be set before the first shape, or that shape would be drawn at single size.
  img.unit = static_cast<float>(scale);
  // The legs come first so that the descent stage covers their upper ends.
  Legs(img, kGrey);
  // Descent stage: gold foil box.
  img.Polygon({{7, 16}, {25, 16}, {26, 18}, {26, 22}, {25, 24}, {7, 24}, {6, 22}, {6, 18}},
              [](float, float y) { return Mix(kGoldLight, kGoldDark, (y - 16) / 8.0f); });
  img.Rect(7, 19.5f, 25, 20.3f, Color{0.45f, 0.3f, 0.05f, 0.5f});
  // Engine bell.
  img.Polygon({{13, 24}, {19, 24}, {21, 28}, {11, 28}}, kGreyDark);
  // Ascent stage: grey cabin with a window.
  img.Polygon({{10, 16}, {9, 10}, {12, 5}, {20, 5}, {23, 10}, {22, 16}},
              [](float x, float) { return Mix(kGreyLight, kGrey, (x - 9) / 14.0f); });
  img.Polygon({{12.5f, 7}, {16, 7}, {16, 11}, {11.5f, 11}}, Rgb(30, 40, 70));
  img.Polygon({{13, 7.5f}, {15, 7.5f}, {13, 9}}, Color{0.7f, 0.85f, 1.0f, 0.6f});
  img.Line(18, 4.5f, 18, 1.5f, 1.0f, kGreyLight);  // antenna
  img.Ellipse(18, 1.5f, 1.2f, 1.2f, kGreyLight);
  // Side jets.
  img.Rect(5, 11, 9, 13.5f, kGreyDark);
  img.Rect(23, 11, 27, 13.5f, kGreyDark);
  // Rank stripes on the descent stage: one more per landing level.
  static const Color kAccent[7] = {Rgb(0, 0, 0), Rgb(70, 200, 90), Rgb(60, 170, 255), Rgb(220, 70, 60),
                                   Rgb(240, 240, 255), Rgb(170, 90, 240), Rgb(255, 240, 80)};
  if (look > 0) {
    Color a = kAccent[look];
    // Looks 1 and 2 get one stripe, 3 and 4 two, 5 and 6 three. Even looks also get a bar across
    // the cabin, so the six differ in shape as well as in colour.
    int stripes = (look + 1) / 2;
    for (int s = 0; s < stripes; ++s) img.Rect(9 + s * 2.5f, 17, 10.5f + s * 2.5f, 19, a);
    if (look % 2 == 0) img.Rect(11.5f, 14, 20.5f, 15.2f, a);
    img.Ellipse(22.5f, 21.8f, 1.2f, 1.2f, a);
  }
  return img;
}

Image CrashFrame(int frame) {
  // frame 1..8: lander, flash, fireball growing then fading, wreck
  Image img(32, 32);
  if (frame == 1) return Lander(0);
  // A seed for each frame gives every explosion picture its own arrangement of fire and debris.
  Rng rng(100 + frame);
  if (frame >= 6) {
    // Wreck on the ground.
    img.Polygon({{4, 32}, {6, 27}, {11, 25}, {14, 27}, {13, 32}}, kGoldDark);
    img.Polygon({{15, 32}, {17, 24}, {23, 23}, {27, 28}, {28, 32}}, kGreyDark);
    img.Line(2, 31, 9, 29, 1.3f, kGrey);
    img.Line(25, 31, 30, 26, 1.3f, kGrey);
    img.Polygon({{17, 25}, {21, 25}, {20, 28}}, Rgb(30, 40, 70));
  } else {
    Image lander = Lander(0);
    // How much of the intact craft still shows through: 0.9 in frame 2, 0.5 in frame 3, 0.15 in
    // frames 4 and 5. From frame 6 the wreck replaces it.
    float keep = frame == 2 ? 0.9f : frame == 3 ? 0.5f : 0.15f;
    img.Draw(lander, 0, 0, keep);
  }
  // Indexed directly by frame number, so entry 0 is just filler. The fireball peaks at 15 in frame
  // 5, and the zero for frame 8 leaves the bare wreck.
  static const float kRadius[9] = {0, 0, 7, 11, 14, 15, 13, 9, 0};
  static const float kHeat[9] = {0, 0, 1.0f, 0.9f, 0.75f, 0.55f, 0.4f, 0.25f, 0};
  float r = kRadius[frame];
  if (r > 0) {
    float heat = kHeat[frame];
    // The fire moves down to the wreck once the craft is gone.
    float cy = frame >= 6 ? 24.0f : 18.0f;
    for (int k = 0; k < 7; ++k) {
      float a = rng.Range(0, 2 * kPi), d = rng.Range(0, r * 0.45f);
      float px = 16 + std::cos(a) * d, py = cy + std::sin(a) * d * 0.8f, pr = r * rng.Range(0.45f, 0.7f);
      img.Ellipse(px, py, pr, pr, [&](float x, float y) {
        float t = std::sqrt((x - px) * (x - px) + (y - py) * (y - py)) / pr;
        Color smoke = Rgb(70, 64, 60, 0.75f);
        Color fire = Mix(Rgb(255, 250, 190), Rgb(255, 110, 20), t);
        // Cooler frames and the edge of each puff lean towards smoke. In frame 7, with heat 0.25,
        // the fire share falls from 0.275 at the centre to 0.15 at the rim.
        return Mix(smoke, fire, heat * (1.1f - t * 0.5f));
      });
    }
    // Flying debris.
    for (int k = 0; k < 6; ++k) {
      // Debris starts at least one pixel beyond the fireball radius, at a distance of r + 1 to r +
      // 3.
      float a = rng.Range(0, 2 * kPi), d = r + 1 + rng.Range(0, 2);
      float px = 16 + std::cos(a) * d, py = cy + std::sin(a) * d * 0.8f;
      img.Rect(px - 0.8f, py - 0.8f, px + 0.8f, py + 0.8f, k % 2 ? kGold : kGrey);
    }
  }
  return img;
}

// Flame along +x from `base` with length and half-width, drawn with a hot core.
void Flame(Image& img, float bx, float by, float dirx, float diry, float len, float half) {
  // The vector across the flame. The direction must have length 1, otherwise len and half would no
  // longer be in picture units.
  float nx = -diry, ny = dirx;
  auto inside = [=](float x, float y) {
    float u = (x - bx) * dirx + (y - by) * diry, v = (x - bx) * nx + (y - by) * ny;
    if (u < 0 || u > len) return false;
    float t = u / len;
    // Half-width along the flame: 0.75 of half at the base, about 0.87 a quarter of the way along,
    // 0.75 again in the middle and zero at the tip.
    float wdt = half * (1 - t * t) * (0.75f + 0.25f * std::sin(t * kPi));
    return std::fabs(v) <= wdt;
  };
  auto color = [=](float x, float y) {
    float u = (x - bx) * dirx + (y - by) * diry, v = (x - bx) * nx + (y - by) * ny;
    // Clamped because the colour function doesn't repeat the shape test, so a point slightly
    // outside must still give a usable value.
    float t = std::clamp(u / len, 0.0f, 1.0f), s = std::clamp(std::fabs(v) / half, 0.0f, 1.0f);
    Color c = Mix(Rgb(255, 250, 200), Rgb(255, 150, 30), t * 1.4f + s * 0.6f);
    c = Mix(c, Rgb(220, 50, 10), t * t);
    c.a = std::clamp(1.0f - t * t * 0.9f - s * s * 0.35f, 0.0f, 1.0f);
    return c;
  };
  // The bounds are given in units, so the pixel size is divided by the unit; a 96 pixel picture
  // with unit 3 is 32 across.
  img.FillShape(inside, color, 0, 0, img.w / img.unit, img.h / img.unit);
}

// The station puts two people 9 px apart, so a person stays within columns 5..11 of
// the picture (arm and hand included), leaving a clear column between neighbours.
Image Person(int frame) {
  Image img(16, 16);
  Color suit = Rgb(236, 238, 244), shade = Rgb(160, 166, 180);
  img.Rect(6.2f, 12, 7.6f, 16, shade);  // legs
  img.Rect(8.4f, 12, 9.8f, 16, shade);
  img.RoundRect(6, 6.5f, 10, 13, 1.2f, suit);  // body
  img.Rect(7, 8.5f, 9, 10, Rgb(230, 120, 30));  // badge
  img.Ellipse(8, 4, 2.2f, 2.2f, suit);  // helmet
  img.Ellipse(8.3f, 4, 1.4f, 1.2f, Rgb(40, 60, 110));
  img.Line(6.0f, 7.5f, 5.6f, 11.5f, 1.1f, suit);  // left arm down
  // Waving right arm, raised over the head: up, half, down.
  static const Point kHand[3] = {{10.9f, 0.9f}, {11.1f, 3.6f}, {10.8f, 6.2f}};
  // The frame, 0 to 2, picks the hand position. The furthest hand is centred at 11.1 with radius
  // 0.8 and ends at 11.9, which keeps column 12 clear.
  img.Line(9.8f, 7.5f, kHand[frame].x, kHand[frame].y, 1.1f, suit);
  img.Ellipse(kHand[frame].x, kHand[frame].y, 0.8f, 0.8f, Rgb(230, 120, 30));
  return img;
}

Image Pad() {
  Image img(60, 16);
  // Struts below the deck.
  for (float x : {6.0f, 20.0f, 40.0f, 54.0f}) img.Rect(x - 1.5f, 6, x + 1.5f, 16, kGreyDark);
  img.Line(6, 15, 20, 7, 1.2f, kGrey);
  img.Line(54, 15, 40, 7, 1.2f, kGrey);
  img.Line(20, 15, 40, 7, 1.0f, kGreyDark);
  // Deck: top surface at row 4.
  img.Rect(0, 4, 60, 7, kGreyLight);
  img.Rect(0, 6, 60, 7, kGreyDark);
  // Six slanted warning stripes, one every 10 pixels. Each is 4 wide and its lower edge is moved 2
  // to the left, so the last one ends at 56 on a deck of 60.
  for (int i = 0; i < 6; ++i) img.Polygon({{2.0f + i * 10, 4}, {6.0f + i * 10, 4}, {4.0f + i * 10, 6}, {0.0f + i * 10, 6}}, Color{0.95f, 0.75f, 0.1f, 0.9f});
  // Beacons on both ends.
  img.Ellipse(2, 2.5f, 1.6f, 1.6f, Rgb(255, 60, 40));
  img.Ellipse(58, 2.5f, 1.6f, 1.6f, Rgb(60, 255, 90));
  img.Rect(1.4f, 3, 2.6f, 4, kGreyDark);
  img.Rect(57.4f, 3, 58.6f, 4, kGreyDark);
  return img;
}

Image Station() {
  Image img(103, 42);
  // Solar panels below the hull.
  for (int side = 0; side < 2; ++side) {
    // The panels mirror each other about the middle of the 103 pixel picture: 8 to 45 and 58 to
    // 95.
    float x0 = side ? 58 : 8, x1 = side ? 95 : 45;
    img.Rect(x0, 33, x1, 40, Rgb(30, 50, 120));
    for (float x = x0 + 4; x < x1; x += 5) img.Rect(x, 33, x + 0.6f, 40, Rgb(90, 120, 200));
    img.Rect(x0, 36.3f, x1, 36.8f, Rgb(90, 120, 200));
  }
  img.Rect(49.5f, 29, 53.5f, 40, kGrey);
  // Hull between the towers, deck line at row 11.
  img.Rect(20, 11, 83, 30, kGrey);
  img.Rect(22, 11, 77, 13, Rgb(235, 200, 40));
  // The first stripe's lower corner reaches x 20, left of the yellow band. The left tower is drawn
  // later and covers everything up to 22, so the towers must stay after the hull.
  for (int i = 0; i < 9; ++i) img.Polygon({{22.0f + i * 6, 11}, {25.0f + i * 6, 11}, {23.0f + i * 6, 13}, {20.0f + i * 6, 13}}, Rgb(30, 30, 30));
  img.Rect(22, 13, 77, 30, Rgb(120, 126, 136));
  for (int i = 0; i < 6; ++i) img.Ellipse(30.0f + i * 8.5f, 21, 2, 2, Rgb(255, 220, 120));
  // Two towers reaching the top row.
  for (int side = 0; side < 2; ++side) {
    float x0 = side ? 77 : 0, x1 = side ? 103 : 22;
    img.Rect(x0, 0, x1, 31, kGreyLight);
    img.Rect(x0, 0, x1, 2, kGreyDark);
    // The shaded strip lies on the outer side of each tower, so the right one is measured back
    // from x1.
    img.Rect(side ? x1 - 3 : x0, 2, side ? x1 : x0 + 3, 31, kGrey);
    for (int k = 0; k < 3; ++k) img.Rect(x0 + 6, 6.0f + k * 8, x1 - 6, 9.0f + k * 8, Rgb(40, 60, 110));
  }
  img.Ellipse(19, 4, 1.5f, 1.5f, Rgb(255, 60, 40));
  img.Ellipse(80, 4, 1.5f, 1.5f, Rgb(60, 255, 90));
  return img;
}

Image Asteroid(int frame) {
  Image img(40, 40);
  // Five frames make a full turn, 72 degrees apart.
  float rot = frame * 2 * kPi / 5;
  // The seed is the same for every frame, so they show one rock with the same outline and craters,
  // just turned.
  Rng rng(55);
  std::vector<float> radii;
  for (int i = 0; i < 14; ++i) radii.push_back(rng.Range(13.5f, 17.5f));
  std::vector<Point> pts;
  for (int i = 0; i < 14; ++i) {
    float a = i * 2 * kPi / 14 + rot;
    pts.push_back({20 + std::cos(a) * radii[i], 20 + std::sin(a) * radii[i]});
  }
  img.Polygon(pts, [&](float x, float y) {
    float dx = x - 20, dy = y - 20;
    // Turns the point back by the frame's angle before reading the noise, which makes the surface
    // pattern rotate with the rock. The light below uses dx and dy as they are, so the bright side
    // stays at the upper left in every frame.
    float u = dx * std::cos(-rot) - dy * std::sin(-rot), v = dx * std::sin(-rot) + dy * std::cos(-rot);
    float n = FractalNoise(u / 5 + 10, v / 5 + 10, 3, 33);
    float light = std::clamp(0.75f - (dx + dy) / 40.0f, 0.25f, 1.0f);
    Color c = Mix(Rgb(96, 84, 72), Rgb(150, 132, 110), n);
    return Color{c.r * light, c.g * light, c.b * light, 1};
  });
  for (int k = 0; k < 4; ++k) {
    float a = rng.Range(0, 2 * kPi), d = rng.Range(2, 9), r = rng.Range(2, 3.5f);
    // Adding the rotation to the crater's angle keeps it at the same spot on the rock.
    float cx = 20 + std::cos(a + rot) * d, cy = 20 + std::sin(a + rot) * d;
    img.Ellipse(cx, cy, r, r, Color{0.2f, 0.17f, 0.14f, 0.6f});
    img.Ellipse(cx + 0.6f, cy + 0.6f, r * 0.6f, r * 0.6f, Color{0.55f, 0.5f, 0.42f, 0.5f});
  }
  return img;
}

Image Button(Face& face, const std::string& text, int w, int h) {
  Image img(w, h);
  img.RoundRect(0, 0, static_cast<float>(w), static_cast<float>(h), 7, kOutline);
  img.RoundRect(1.5f, 1.5f, w - 1.5f, h - 1.5f, 6, [&](float, float y) { return Mix(Rgb(120, 126, 140), Rgb(40, 44, 56), y / h); });
  img.RoundRect(4, 4, w - 4.0f, h - 4.0f, 4, [&](float, float y) { return Mix(Rgb(52, 58, 74), Rgb(28, 30, 40), y / h); });
  // The label is 10 smaller than the button in both directions and is drawn at 5, 5, which leaves
  // an equal border. The button must therefore be well over 10 pixels each way.
  Image label = Outlined(face, text, w - 10, h - 10, Align::Centre, kCapTop, kCapBottom, 1.5f);
  img.Draw(label, 5, 5);
  return img;
}

// Both pointers have their tip at the top-left corner. Each is a black shape with a smaller white
// one on top, and the black rim that remains is the outline.
Image Cursor(bool hand) {
  Image img(32, 32);
  Color white = Rgb(250, 250, 250), black = Rgb(10, 10, 10);
  if (!hand) {
    std::vector<Point> outer = {{0, 0}, {0, 22}, {5.5f, 17}, {9.5f, 26}, {13.5f, 24.5f}, {9.5f, 16}, {16.5f, 16}};
    img.Polygon(outer, black);
    std::vector<Point> inner = {{1.5f, 3.5f}, {1.5f, 18.5f}, {5.8f, 14.6f}, {10.2f, 23.8f}, {11.6f, 23.2f}, {7.4f, 14.4f}, {12.8f, 14.4f}};
    img.Polygon(inner, white);
  } else {
    // Pointing hand, index fingertip at the top-left corner.
    // Shapes are offset by the outline width so the outline stays inside the picture.
    auto hand_shape = [&](float grow, Color c) {
      // Slightly more than the outline's 1.3, so the grown shapes begin at 0.1 and not at a
      // negative coordinate.
      const float o = 1.4f;
      img.RoundRect(o - grow, o - grow, o + 5 + grow, o + 16 + grow, 2.5f + grow, c);  // index finger
      img.RoundRect(o + 4.5f - grow, o + 7 - grow, o + 9 + grow, o + 17 + grow, 2.2f + grow, c);
      img.RoundRect(o + 8.5f - grow, o + 8.5f - grow, o + 13 + grow, o + 18 + grow, 2.2f + grow, c);
      img.RoundRect(o + 12.5f - grow, o + 10 - grow, o + 16.5f + grow, o + 19 + grow, 2 + grow, c);
      img.RoundRect(o - grow, o + 13 - grow, o + 16.5f + grow, o + 26 + grow, 4 + grow, c);  // palm
      img.Line(o + 16, o + 19, o + 20.5f, o + 14.5f, 3.2f + grow * 2, c);  // thumb
    };
    // The whole hand is drawn in black before any of it is drawn in white. Outlining finger by
    // finger would leave black lines across the palm; the short grey lines afterwards mark the
    // gaps between the fingers.
    hand_shape(1.3f, black);
    hand_shape(0, white);
    for (float x : {6.4f, 10.4f, 14.4f}) img.Line(x, 13.5f, x, 17, 0.8f, Rgb(120, 120, 120));
  }
  return img;
}

// ---------------------------------------------------------------- backgrounds

// Deep space: dark gradient with stars. `seed` varies the star field.
Image Space(int w, int h, std::uint32_t seed, int stars) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float t = static_cast<float>(y) / h;
      // Centred on zero, and the negative half is cut off below, so the violet haze appears in
      // patches with plain sky between them.
      float neb = FractalNoise(x / 160.0f, y / 120.0f, 4, seed) - 0.5f;
      Color c = Mix(Rgb(4, 6, 20), Rgb(14, 12, 34), t);
      c = Mix(c, Rgb(40, 28, 70), std::max(0.0f, neb) * 0.5f);
      // Faint noise dithers the gradient against banding.
      float d = (Hash01(x, y, seed) - 0.5f) * (8.0f / 255.0f);
      img.At(x, y) = Color{c.r + d, c.g + d, c.b + d, 1};
    }
  Rng rng(seed);
  for (int i = 0; i < stars; ++i) {
    float x = rng.Range(0, w), y = rng.Range(0, h), b = rng.Unit();
    float r = b > 0.93f ? 1.3f : 0.7f;
    // Squaring b keeps more of the stars faint: b of 0.5 gives an opacity of 0.44, and b of 1
    // gives 1.
    img.Ellipse(x, y, r, r, Color{0.8f + 0.2f * b, 0.85f + 0.15f * b, 1, 0.25f + 0.75f * b * b});
  }
  return img;
}

// Fills everything below an uneven ridge. The noise for the ridge has a fixed second coordinate,
// so each column has one height and the ground has no holes or overhangs. farC colours the ridge
// and nearC the bottom edge of the picture.
void LunarHorizon(Image& img, float y0, float amp, std::uint32_t seed, Color nearC, Color farC) {
  int w = img.w, h = img.h;
  img.FillShape(
      [&](float x, float y) { return y >= y0 + amp * (FractalNoise(x / 140.0f, 0.5f, 3, seed) - 0.5f); },
      [&](float x, float y) {
        float t = std::clamp((y - y0) / std::max(1.0f, h - y0), 0.0f, 1.0f);
        // A shifted seed keeps the surface pattern from following the shape of the ridge.
        float n = FractalNoise(x / 30.0f, y / 12.0f, 3, seed + 5);
        Color c = Mix(farC, nearC, t);
        float s = 0.8f + 0.4f * n;
        return Color{c.r * s, c.g * s, c.b * s, 1};
      },
      0, y0 - amp, static_cast<float>(w), static_cast<float>(h));
}

// Fades the picture towards black from row y0, reaching full strength at y1 and holding it down to
// the bottom edge. With 540, 600 and 0.7, row 570 is halfway and keeps 65 percent of its
// brightness.
void Darken(Image& img, int y0, int y1, float strength) {
  for (int y = std::max(0, y0); y < img.h; ++y) {
    // The lower limit of 1 avoids a division by zero when y0 and y1 are equal.
    float t = std::clamp(static_cast<float>(y - y0) / std::max(1, y1 - y0), 0.0f, 1.0f) * strength;
    for (int x = 0; x < img.w; ++x) {
      Color& c = img.At(x, y);
      c.r *= 1 - t;
      c.g *= 1 - t;
      c.b *= 1 - t;
    }
  }
}

}  // namespace

// Fits the text to the box height and narrows it if it is too wide, but never below minSquash
// times its natural proportions; past that point the height shrinks too. For text of 600 by 100, a
// box of 120 by 40 and minSquash 0.6, sx is 0.2 and sy drops from 0.4 to 0.333, giving 120 by 33.
// minSquash must be above zero.
Mask FitText(Face& face, const std::string& utf8, int boxW, int boxH, float minSquash) {
  Mask big = RenderBig(face, utf8);
  float sy = static_cast<float>(boxH) / big.h;
  float sx = std::min(sy, static_cast<float>(boxW) / big.w);
  if (sx < sy * minSquash) sy = sx / minSquash;
  int dw = std::max(1, static_cast<int>(std::lround(big.w * sx)));
  int dh = std::max(1, static_cast<int>(std::lround(big.h * sy)));
  // Rounding could make the result a pixel larger than the box, so both sides are capped.
  return Resample(big, std::min(dw, boxW), std::min(dh, boxH));
}

Image Caption(Face& face, const std::string& utf8, int w, int h, Align align, Color top, Color bottom,
              int marginTop, int marginBottom) {
  Image img(w, h);
  // The margins come off the height before the text is fitted. A 20 row caption with margins 1 and
  // 4 has its text drawn in 15 rows, starting at row 1.
  img.Draw(Outlined(face, utf8, w, h - marginTop - marginBottom, align, top, bottom, 1.5f), 0, marginTop);
  return img;
}

namespace {

Image Title(const Fonts& f) {
  Image img = Space(800, 600, 4, 420);
  img.Draw(Earth(), 660, 215, 1.0f);
  LunarHorizon(img, 470, 40, 12, Rgb(120, 118, 124), Rgb(62, 62, 70));
  // A lander coming down with its engine burning.
  Image flame(96, 96);
  // Three pixels per unit, the same as the lander below. Placing the flame 84 pixels under the
  // lander's top puts its base at unit row 28, where the engine bell ends.
  flame.unit = 3;
  Flame(flame, 16, 0, 0, 1, 30, 6);
  img.Draw(flame, 352, 334);
  img.Draw(Lander(0, 3), 352, 250);
  Image word = Outlined(*f.bold, "QUARVEND", 640, 110, Align::Centre, kCapTop, kCapBottom, 4);
  img.Draw(word, 80, 60);
  // Comes last so that it darkens the sky and ground already drawn.
  Darken(img, 540, 600, 0.7f);
  return img;
}

Image Loading(const Fonts&) {
  Image img = Space(800, 600, 9, 300);
  img.Draw(Earth(), 120, 300, 0.95f);
  LunarHorizon(img, 380, 60, 31, Rgb(150, 140, 130), Rgb(90, 80, 78));
  // Dawn glow along the horizon.
  for (int y = 300; y < 420; ++y)
    for (int x = 0; x < 800; ++x) {
      // Strongest on row 380, the mean height of the horizon, and fading to zero 80 rows away.
      float t = 1 - std::fabs(y - 380) / 80.0f;
      // The glow grows from 0.4 of its strength at the left edge to nearly full at the right.
      if (t > 0) img.Blend(x, y, Rgb(255, 150, 60), t * t * 0.18f * (0.4f + 0.6f * x / 800.0f));
    }
  Darken(img, 420, 500, 0.93f);
  return img;
}

Image Plain() {
  Image img = Space(800, 600, 21, 140);
  // Dims the sky before the ground is drawn, so the ground keeps its own colours. Blue is reduced
  // a little less than red and green.
  for (auto& c : img.px) { c.r *= 0.7f; c.g *= 0.7f; c.b *= 0.75f; }
  LunarHorizon(img, 575, 14, 40, Rgb(40, 40, 46), Rgb(26, 26, 32));
  return img;
}

Image Logo(const Fonts& f) {
  // Starts from solid black because the picture is saved as JPEG, which has no transparency.
  Image img(213, 110, Rgb(0, 0, 0));
  img.Draw(Lander(0, 2), 74, 4);
  Image word = Outlined(*f.bold, "QUARVEND", 205, 38, Align::Centre, kCapTop, kCapBottom, 2);
  img.Draw(word, 4, 68);
  return img;
}

// The panel takes up the top-left 401 by 232 of the picture and the rest stays undrawn. Each
// rounded box lies over a larger one, and the strips left showing form the frame.
Image Confirm() {
  Image img(512, 256);
  img.RoundRect(0, 0, 401, 232, 14, Rgb(150, 160, 185));
  img.RoundRect(2, 2, 399, 230, 12, [](float, float y) { return Mix(Rgb(200, 208, 228), Rgb(60, 66, 90), y / 232.0f); });
  img.RoundRect(6, 6, 395, 226, 9, Rgb(12, 16, 36));
  img.RoundRect(8, 8, 393, 224, 8, [](float, float y) { return Mix(Rgb(20, 28, 60), Rgb(10, 14, 34), y / 232.0f); });
  return img;
}

Image Controls() {
  Image img(256, 256);
  // Slider groove, texels x 2..169, y 134..141.
  img.RoundRect(2, 134, 170, 142, 3.5f, Rgb(20, 22, 30));
  img.RoundRect(3, 135, 169, 141, 2.5f, [](float, float y) { return Mix(Rgb(60, 64, 76), Rgb(120, 126, 140), (y - 135) / 6.0f); });
  // Eleven tick marks for the steps 0 to 10, from x 4 to x 168 inside the groove.
  for (int k = 0; k <= 10; ++k) img.Rect(4.0f + k * 16.3f, 137, 5.0f + k * 16.3f, 139, Rgb(200, 170, 60));
  // Knob, texels x 122..132, y 228..253.
  img.RoundRect(122, 228, 133, 254, 3, Rgb(20, 20, 24));
  img.RoundRect(123, 229, 132, 253, 2.2f, [](float x, float) { return Mix(kGoldLight, kGoldDark, (x - 123) / 9.0f); });
  for (int k = 0; k < 3; ++k) img.Rect(124.5f, 236.0f + k * 4, 130.5f, 237.0f + k * 4, kGoldDark);
  return img;
}

// Draws one face of a block. With emblem set, an empty letter gives the planet and any other text
// gives the star, without drawing that text; with emblem off, the letter itself is drawn.
Image BlockTile(const Fonts& f, const std::string& letter, bool emblem) {
  Image t(128, 128);
  t.Rect(0, 0, 128, 128, Rgb(120, 90, 30));
  t.Polygon({{0, 0}, {128, 0}, {116, 12}, {12, 12}}, Rgb(255, 236, 160));   // top bevel, lit
  t.Polygon({{0, 0}, {12, 12}, {12, 116}, {0, 128}}, Rgb(240, 200, 110));
  t.Polygon({{128, 0}, {128, 128}, {116, 116}, {116, 12}}, Rgb(150, 100, 30));
  t.Polygon({{0, 128}, {12, 116}, {116, 116}, {128, 128}}, Rgb(120, 76, 20));
  t.Rect(12, 12, 116, 116, kGold);
  for (int y = 12; y < 116; ++y)
    for (int x = 12; x < 116; ++x) {
      // The first character is part of the seed, so tiles with different letters have different
      // grain; S, code 83, uses 160.
      float n = FractalNoise(x / 10.0f, y / 10.0f, 3, 77 + static_cast<std::uint32_t>(letter.empty() ? 0 : letter[0]));
      t.Blend(x, y, Rgb(255, 240, 190), 0.08f + 0.12f * n);
    }
  if (emblem && letter.empty()) {
    // Ringed planet for the faces no block shows at rest.
    t.Ellipse(67, 67, 30, 30, Rgb(70, 40, 10, 0.8f));
    t.Ellipse(64, 64, 30, 30, [](float x, float y) { return Mix(Rgb(255, 255, 255), Rgb(190, 200, 235), (x + y - 68) / 120.0f); });
    t.FillShape(
        [](float x, float y) {
          float u = (x - 64) / 50.0f, v = (y - 64) / 14.0f, r = u * u + v * v;
          // Hides the upper half of the ring where it crosses the planet, so the ring seems to
          // pass behind it. The point 64, 52 lies on the ring but is dropped, while 64, 76 in the
          // lower half is painted over the planet.
          bool behind = y < 64 && (x - 64) * (x - 64) + (y - 64) * (y - 64) < 30 * 30;
          return r <= 1.0f && r >= 0.55f && !behind;
        },
        Rgb(240, 245, 255), 10, 45, 118, 83);
  } else if (emblem) {
    std::vector<Point> star;
    for (int i = 0; i < 10; ++i) {
      // Ten points, 36 degrees apart, alternate between radius 44 and 18 and make a five-pointed
      // star. Starting at minus 90 degrees points the first tip up, since y grows downwards.
      float a = -kPi / 2 + i * kPi / 5, r = i % 2 ? 18.0f : 44.0f;
      star.push_back({64 + std::cos(a) * r, 66 + std::sin(a) * r});
    }
    std::vector<Point> shadow = star;
    for (auto& p : shadow) { p.x += 3; p.y += 3; }
    // The shadow is the same shape moved by 3 pixels and has to be painted before the star.
    t.Polygon(shadow, Rgb(70, 40, 10, 0.8f));
    t.Polygon(star, [](float, float y) { return Mix(Rgb(255, 255, 255), Rgb(200, 210, 240), (y - 20) / 90.0f); });
  } else if (!letter.empty()) {
    Mask m = FitText(*f.bold, letter, 80, 84);
    int ox = (128 - m.w) / 2, oy = (128 - m.h) / 2;
    Paint(t, m, ox + 3, oy + 3, [](int, int) { return Rgb(70, 40, 10, 0.85f); });
    Paint(t, m, ox, oy, [&](int, int y) { return Mix(Rgb(255, 255, 255), Rgb(205, 215, 240), (y - oy) / 84.0f); });
  }
  return t;
}

// hq selects the base colour, the noise seed and whether the row of four windows is drawn.
Image UnitTexture(bool hq) {
  Image img(64, 64, hq ? Rgb(130, 130, 120) : Rgb(70, 100, 60));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) img.Blend(x, y, Rgb(255, 255, 255), 0.15f * FractalNoise(x / 6.0f, y / 6.0f, 3, hq ? 5u : 6u));
  if (hq) for (int k = 0; k < 4; ++k) img.Rect(8.0f + k * 14, 20, 16.0f + k * 14, 34, Rgb(40, 60, 110));
  return img;
}

}  // namespace

// Maps a pixel and a seed to a repeatable value from 0 to 1, both included. The arithmetic is
// unsigned, so overflow wraps in a defined way and negative coordinates work too.
float Hash01(int x, int y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^ seed * 83492791u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Block tiles: the letters the intro's row spells, the emblem, and spare tiles.
const char* const kTiles[16] = {"S", "P", "A", "C", "E", "G", "M", "*", "", "Q", "V", "N", "D", "R", "O", "L"};

// The panel's captions sit high in their pictures and the rank names low in theirs:
// the rank picture starts 15 rows below the RANK caption, over its last five rows.
// Ranks rise from rank7 (no landing yet) to rank1 (all six).
const std::vector<CaptionPicture>& Captions() {
  // Built on the first call and then shared, so the returned reference stays valid. The first text
  // is the file name and the second the words drawn; the two numbers after the alignment are the
  // top and bottom margins.
  static const std::vector<CaptionPicture> kCaps = {
      {"altitude", "ALTITUDE", 135, 20, Align::Left, 1, 4},
      {"fuel", "FUEL", 71, 20, Align::Left, 1, 4},
      {"velocity", "VELOCITY", 130, 20, Align::Left, 1, 4},
      {"landed", "LANDINGS", 110, 20, Align::Left, 1, 4},
      {"rank", "RANK", 80, 20, Align::Left, 1, 4},
      {"rank1", "MISSION COMMANDER", 250, 20, Align::Left, 3, 1},
      {"rank2", "COMMANDER", 140, 20, Align::Left, 3, 1},
      {"rank3", "CAPTAIN", 155, 20, Align::Left, 3, 1},
      {"rank4", "LIEUTENANT", 207, 20, Align::Left, 3, 1},
      {"rank5", "SENIOR PILOT", 185, 20, Align::Left, 3, 1},
      {"rank6", "JUNIOR PILOT", 170, 20, Align::Left, 3, 1},
      {"rank7", "CADET PILOT", 177, 20, Align::Left, 3, 1},
      {"success", "MISSION SUCCESSFUL", 385, 20, Align::Centre},
      {"promote", "YOU HAVE BEEN PROMOTED TO", 390, 20, Align::Centre},
      {"congrats", "CONGRATULATIONS - ALL CREW RESCUED", 450, 20, Align::Centre},
      {"failure", "MISSION FAILED", 375, 20, Align::Centre},
      {"nextm", "PRESS SPACE FOR\nTHE NEXT MISSION", 314, 33, Align::Centre},
      {"docking", "DOCKING", 120, 50, Align::Centre},
      {"evac", "EVACUATION", 170, 50, Align::Centre},
  };
  return kCaps;
}

void WritePictures(Output& out, const Fonts& f) {
  Face& bold = *f.bold;
  Face& cond = *f.condensed;

  out.WriteTga("interface\\cursor.tga", Cursor(false));
  out.WriteTga("interface\\cursor2.tga", Cursor(true));
  out.WriteTga("interface\\conf.tga", Confirm());
  out.WriteTga("interface\\controls.tga", Controls());
  out.WriteJpeg("interface\\plain.jpg", Plain());
  out.WriteJpeg("interface\\loading.jpg", Loading(f));
  out.WriteJpeg("interface\\title.jpg", Title(f));
  out.WriteJpeg("interface\\logo.jpg", Logo(f));

  out.WriteTga("textures\\star1.tga", Star(2.2f, 1.0f, Rgb(255, 255, 255)));
  out.WriteTga("textures\\star2.tga", Star(1.6f, 0.8f, Rgb(210, 225, 255)));
  out.WriteTga("textures\\star3.tga", Star(1.1f, 0.6f, Rgb(180, 190, 230)));
  out.WriteTga("textures\\land.tga", Ground());
  out.WriteTga("textures\\earth.tga", Earth());
  for (int i = 0; i < 3; ++i) out.WriteTga("textures\\many" + std::to_string(i + 1) + ".tga", Person(i));

  Image lb(12, 14), rb(12, 14), bb(32, 32);
  // The base is on the right edge and the flame points left. The right burner mirrors it from the
  // left edge, and the bottom one points down from the top.
  Flame(lb, 12, 7, -1, 0, 12, 4.5f);
  Flame(rb, 0, 7, 1, 0, 12, 4.5f);
  Flame(bb, 16, 0, 0, 1, 31, 6.5f);
  out.WriteTga("textures\\lburner.tga", lb);
  out.WriteTga("textures\\bburner.tga", bb);
  out.WriteTga("textures\\rburner.tga", rb);
  out.WriteTga("textures\\platform.tga", Pad());
  out.WriteTga("textures\\station.tga", Station());
  out.WriteTga("textures\\lander.tga", Lander(0));
  for (int i = 1; i <= 6; ++i) out.WriteTga("textures\\lander" + std::to_string(i) + ".tga", Lander(i));
  for (int i = 1; i <= 8; ++i) out.WriteTga("textures\\clander" + std::to_string(i) + ".tga", CrashFrame(i));
  // File numbers start at 1 but rotation frames at 0, so aster1 is the unturned rock.
  for (int i = 1; i <= 5; ++i) out.WriteTga("textures\\aster" + std::to_string(i) + ".tga", Asteroid(i - 1));
  out.WriteTga("textures\\black.tga", Image(32, 32, Rgb(0, 0, 0)));

  for (const CaptionPicture& c : Captions()) {
    // Captions 50 rows high, docking and evac, use the bold face; the smaller ones use the
    // condensed face.
    Face& face = (c.h >= 50) ? bold : cond;
    out.WriteTga(std::string("textures\\") + c.name + ".tga",
                 Caption(face, c.text, c.w, c.h, c.align, kCapTop, kCapBottom, c.marginTop, c.marginBottom));
  }
  static const char* const kCount[4][2] = {{"3", "3"}, {"2", "2"}, {"1", "1"}, {"go", "GO!"}};
  for (auto& k : kCount)
    out.WriteTga(std::string("textures\\") + k[0] + ".tga",
                 Outlined(bold, k[1], 113, 32, Align::Centre, Rgb(255, 255, 255), Rgb(120, 220, 255), 2));
  out.WriteTga("textures\\startgme.tga", Button(cond, "START\nGAME", 70, 66));
  out.WriteTga("textures\\exit.tga", Button(bold, "EXIT", 95, 49));

  Image blocks(512, 512);
  for (int i = 0; i < 16; ++i) {
    // The comparison goes through std::string because comparing two char pointers would test
    // addresses. The asterisk is not empty and so becomes the star, while the empty entry becomes
    // the planet.
    bool emblem = std::string(kTiles[i]) == "*" || kTiles[i][0] == 0;
    // Fills the sheet row by row, four tiles of 128 across: tile 5 goes to column 1, row 1, at
    // 128, 128.
    blocks.Draw(BlockTile(f, kTiles[i], emblem), (i % 4) * 128, (i / 4) * 128);
  }
  out.WriteJpeg("textures\\blocktex.jpg", blocks);
  out.WriteTga("textures\\sold1.tga", UnitTexture(false));
  out.WriteTga("textures\\hq.tga", UnitTexture(true));
}

}  // namespace cg
