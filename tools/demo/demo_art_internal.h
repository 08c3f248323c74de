#pragma once
// Shared drawing kit of the demo art generators: a fixed-seed random source,
// value noise, colour gradients, palette quantisation with dithering, pixel
// masks for shaded shapes, and two fonts of our own (a 5 x 7 pixel font and a
// stroke font for big lettering).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "tools/codec/indexed_image.h"

namespace gp58::tools::art {

using Palette = std::array<uint8_t, 768>;

// ---------------------------------------------------------------- randomness

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint32_t Next() {
    // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
  }
  double Unit() { return Next() * (1.0 / 4294967296.0); }  // [0, 1)
  double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  int Below(int n) { return static_cast<int>(Unit() * n); }  // [0, n)

 private:
  uint64_t state_;
};

uint32_t Hash2(int x, int y, uint32_t seed);
// Smooth value noise in [0, 1] with unit-sized cells.
double ValueNoise(double x, double y, uint32_t seed);
// Sum of `octaves` noise layers, each twice the frequency; result in [0, 1].
double Fbm(double x, double y, int octaves, uint32_t seed, double gain = 0.5);

inline double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline double SmoothStep(double e0, double e1, double v) {
  const double t = Clamp01((v - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
inline int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// 8 x 8 Bayer threshold in (0, 1).
double Bayer8(int x, int y);

struct Point {
  double x = 0, y = 0;
};

// ---------------------------------------------------------------- colours

struct Rgb {
  double r = 0, g = 0, b = 0;  // 0..255
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r / 255, a.g * b.g / 255, a.b * b.b / 255}; }
inline Rgb Mix(Rgb a, Rgb b, double t) { return a + (b - a) * t; }
inline Rgb Grey(double v) { return {v, v, v}; }
Rgb Hex(uint32_t rgb);  // 0xRRGGBB

struct GradientStop {
  double position;  // 0..1, ascending
  Rgb colour;
};
Rgb SampleGradient(const std::vector<GradientStop>& stops, double t);

// 8-bit component from a 6-bit one, the way the display widens it.
inline uint8_t Widen6(int v6) {
  v6 = ClampInt(v6, 0, 63);
  return static_cast<uint8_t>((v6 << 2) | (v6 >> 4));
}
// Sets a palette entry from an 8-bit colour rounded to the 6-bit grid.
void SetEntry(Palette& palette, int index, Rgb colour);
void SetEntry6(Palette& palette, int index, int r6, int g6, int b6);
Rgb EntryColour(const Palette& palette, int index);

// Entries first..last from a gradient (on the 6-bit grid).
void FillGradient(Palette& palette, int first, int last, const std::vector<GradientStop>& stops);

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  RgbImage() = default;
  RgbImage(int w, int h, Rgb fill = {}) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  Rgb& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// ---------------------------------------------------------------- soft-edged shapes on RGB pictures

// Signed distances (negative inside) of simple shapes.
inline double SdRoundBox(double px, double py, double x0, double y0, double x1, double y1, double r) {
  const double qx = std::fabs(px - (x0 + x1) / 2) - ((x1 - x0) / 2 - r);
  const double qy = std::fabs(py - (y0 + y1) / 2) - ((y1 - y0) / 2 - r);
  const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}
inline double SdCircle(double px, double py, double cx, double cy, double r) {
  return std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy)) - r;
}
inline double SdSegment(double px, double py, double ax, double ay, double bx, double by, double r) {
  const double vx = bx - ax, vy = by - ay;
  const double l2 = vx * vx + vy * vy;
  const double t = l2 > 0 ? Clamp01(((px - ax) * vx + (py - ay) * vy) / l2) : 0;
  const double dx = px - ax - t * vx, dy = py - ay - t * vy;
  return std::sqrt(dx * dx + dy * dy) - r;
}

// Blends colour(x, y) over the picture where sdf(x, y) < 0, with a one-pixel
// soft edge, inside the pixel box x0..x1, y0..y1.
template <class Sdf, class Colour>
void FillSdf(RgbImage& image, int x0, int y0, int x1, int y1, Sdf sdf, Colour colour, double opacity = 1.0) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, image.width - 1);
  y1 = std::min(y1, image.height - 1);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double coverage = Clamp01(0.5 - sdf(px, py)) * opacity;
      if (coverage <= 0) continue;
      Rgb& p = image.at(x, y);
      p = Mix(p, colour(px, py), coverage);
    }
  }
}

// A polygon with 4 x 4 samples per pixel.
template <class Colour>
void FillPolygonSmooth(RgbImage& image, const std::vector<Point>& points, Colour colour, double opacity = 1.0) {
  double minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9;
  for (const Point& p : points) {
    minx = std::min(minx, p.x);
    maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y);
    maxy = std::max(maxy, p.y);
  }
  const size_t n = points.size();
  auto inside = [&](double x, double y) {
    bool in = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const Point& a = points[i];
      const Point& b = points[j];
      if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
  };
  for (int y = std::max(0, static_cast<int>(miny)); y <= std::min(image.height - 1, static_cast<int>(maxy)); ++y) {
    for (int x = std::max(0, static_cast<int>(minx)); x <= std::min(image.width - 1, static_cast<int>(maxx)); ++x) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
      }
      if (hits == 0) continue;
      Rgb& p = image.at(x, y);
      p = Mix(p, colour(x + 0.5, y + 0.5), hits / 16.0 * opacity);
    }
  }
}

// Pixel-font text blended onto an RGB picture.
void TextRgb(RgbImage& image, std::string_view text, int x, int y, Rgb colour, int scale = 1, double opacity = 1.0);

// ---------------------------------------------------------------- quantising

enum class Dither { kNone, kOrdered, kFloydSteinberg };

// A 256-entry palette for the picture by median cut over a 5-bit histogram,
// refined by a few k-means passes; entries beyond `colours` stay black.
Palette MedianCutPalette(const RgbImage& image, int colours);

// Maps the picture to the given entries of `palette` (nearest colour,
// weighted distance). `usable` lists the allowed indexes; empty means all.
IndexedImage MapToPalette(const RgbImage& image, const Palette& palette, Dither dither,
                          const std::vector<int>& usable = {}, double ordered_amplitude = 24.0);

// Median cut palette plus mapping.
IndexedImage Quantise(const RgbImage& image, Dither dither, int colours = 256);

// A scalar field 0..1 onto the palette entries first..last, with an ordered
// dither between neighbouring entries when `dither` is set.
IndexedImage FromScalar(const std::vector<double>& field, int width, int height, const Palette& palette, int first,
                        int last, bool dither);

// ---------------------------------------------------------------- masks

// A 1-bit picture for building shapes; shapes are sampled at pixel centres.
struct Mask {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bits;
  Mask() = default;
  Mask(int w, int h) : width(w), height(h), bits(static_cast<size_t>(w) * h, 0) {}
  bool get(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && bits[static_cast<size_t>(y) * width + x];
  }
  void set(int x, int y, bool on = true) {
    if (x >= 0 && y >= 0 && x < width && y < height) bits[static_cast<size_t>(y) * width + x] = on ? 1 : 0;
  }
  bool any() const;
};

void FillPolygon(Mask& mask, const std::vector<Point>& points, bool on = true);
void FillEllipse(Mask& mask, double cx, double cy, double rx, double ry, bool on = true);
void FillRect(Mask& mask, int x0, int y0, int x1, int y1, bool on = true);  // inclusive
void FillRoundRect(Mask& mask, double x0, double y0, double x1, double y1, double radius, bool on = true);
void FillCapsule(Mask& mask, Point a, Point b, double radius, bool on = true);
Mask Union(const Mask& a, const Mask& b);
Mask Minus(const Mask& a, const Mask& b);
Mask Dilate(const Mask& mask);  // 8-neighbourhood
Mask Shift(const Mask& mask, int dx, int dy);

// ---------------------------------------------------------------- drawing on indexed images

void Put(IndexedImage& image, int x, int y, uint8_t colour);                      // clipped
void Rect(IndexedImage& image, int x0, int y0, int x1, int y1, uint8_t colour);   // filled, inclusive
void Frame(IndexedImage& image, int x0, int y0, int x1, int y1, uint8_t colour);  // outline
void Line(IndexedImage& image, int x0, int y0, int x1, int y1, uint8_t colour);
void Disc(IndexedImage& image, double cx, double cy, double r, uint8_t colour);
void Ring(IndexedImage& image, double cx, double cy, double r, uint8_t colour);
void Paint(IndexedImage& image, const Mask& mask, uint8_t colour, int dx = 0, int dy = 0);
// Draws a 3D-looking box: light top and left edges, dark bottom and right.
void Bevel(IndexedImage& image, int x0, int y0, int x1, int y1, uint8_t light, uint8_t dark, int width = 1);

// ---------------------------------------------------------------- pixel font (5 x 7)

// Whether the pixel (column 0..4, row 0..6) of the character is ink;
// lower-case letters use the capitals.
bool PixelGlyphInk(char c, int column, int row);
// Width in pixels of the text at `scale` with one scaled pixel between letters.
int PixelTextWidth(std::string_view text, int scale = 1);
template <class Plot>
void DrawPixelText(std::string_view text, int x, int y, int scale, Plot plot) {
  for (char c : text) {
    for (int row = 0; row < 7; ++row) {
      for (int column = 0; column < 5; ++column) {
        if (!PixelGlyphInk(c, column, row)) continue;
        for (int sy = 0; sy < scale; ++sy) {
          for (int sx = 0; sx < scale; ++sx) plot(x + column * scale + sx, y + row * scale + sy);
        }
      }
    }
    x += 6 * scale;
  }
}
void Text(IndexedImage& image, std::string_view text, int x, int y, uint8_t colour, int scale = 1);
void TextCentred(IndexedImage& image, std::string_view text, int cx, int y, uint8_t colour, int scale = 1);

// ---------------------------------------------------------------- stroke font

struct Segment {
  double x0, y0, x1, y1;
};

// Text laid out as line segments: cap height `height`, top-left at (x, y).
// `slant` leans the letters (x += slant * (cap height - y)).
struct StrokeText {
  std::vector<Segment> segments;
  double left = 0, top = 0, right = 0, bottom = 0;  // bounds of the stroke centre lines
};
StrokeText LayoutStrokeText(std::string_view text, double x, double y, double height, double tracking = 0.35,
                            double slant = 0);
double StrokeTextWidth(std::string_view text, double height, double tracking = 0.35);

struct StrokeHit {
  double distance = 1e30;
  double dx = 0, dy = 0;  // from the nearest centre-line point to the query
};
StrokeHit NearestStroke(const StrokeText& text, double x, double y);

// Shading of a round tube of radius 1 seen from the front: given the offset
// (dx, dy) / radius from the tube's centre line, the surface normal.
struct Normal {
  double x, y, z;
};
inline Normal TubeNormal(double dx, double dy) {
  const double d2 = dx * dx + dy * dy;
  const double z = d2 < 1 ? std::sqrt(1 - d2) : 0;
  return {dx, dy, z};
}
// A chrome look: the reflected view ray picks a sky-horizon-ground gradient.
Rgb Chrome(Normal n, const std::vector<GradientStop>& environment);

// ---------------------------------------------------------------- shared scenes

// Ray-traced spheres on a chequered floor: the wide view for a full-screen
// picture, the close view for the cover.
enum class SpheresView { kWide, kClose };
RgbImage RenderSpheres(int width, int height, SpheresView view);

// ---------------------------------------------------------------- the contents palette

// The colour families of the contents palette as lists of indexes, darkest
// first (the cube: 3 x 3 x 3 steps, red slowest).
struct ContentsRamps {
  std::vector<int> backdrop, metal, gold, grey, red, green, blue, brown, cyan, purple, sky, yellow, skin, teal, cube;
};
const ContentsRamps& DemoContentsRamps();
// Index of ramp entry t (0..1) with an ordered dither at pixel (x, y).
int RampIndex(const std::vector<int>& ramp, double t, int x, int y);
inline int RampAt(const std::vector<int>& ramp, double t) {
  return ramp[static_cast<size_t>(
      ClampInt(static_cast<int>(std::lround(Clamp01(t) * (ramp.size() - 1))), 0, static_cast<int>(ramp.size()) - 1))];
}

}  // namespace gp58::tools::art
