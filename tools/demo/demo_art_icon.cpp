// The application icon: a 3.5" diskette in the demo's night-blue with a
// magenta label and a golden glimmer star over its corner. Drawn from shapes
// at any size, each pixel sampled 4 x 4 times so small sizes stay smooth.
#include <algorithm>
#include <cmath>

#include "tools/demo/demo_art.h"

namespace gp58::tools {

namespace {

struct Rgba {
  double r, g, b, a;
};

// Shapes in icon units: the icon spans 0..1 on both axes.
bool InRoundedRect(double x, double y, double left, double top, double right, double bottom, double radius) {
  if (x < left || x > right || y < top || y > bottom) return false;
  const double cx = std::clamp(x, left + radius, right - radius);
  const double cy = std::clamp(y, top + radius, bottom - radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// A four-pointed star: |dx|^p + |dy|^p <= r^p with p < 1 gives concave sides.
bool InStar(double x, double y, double cx, double cy, double r) {
  const double dx = std::abs(x - cx) / r;
  const double dy = std::abs(y - cy) / r;
  return std::pow(dx, 0.5) + std::pow(dy, 0.5) <= 1.0;
}

// The colour at one point of the icon, before coverage blending.
Rgba Sample(double x, double y) {
  constexpr Rgba kClear{0, 0, 0, 0};
  // The golden star sits over everything, top right.
  if (InStar(x, y, 0.80, 0.20, 0.20)) {
    const double d = std::hypot(x - 0.80, y - 0.20) / 0.20;
    return {255, 236 - 60 * d, 140 - 100 * d, 255};
  }
  if (!InRoundedRect(x, y, 0.08, 0.08, 0.92, 0.92, 0.07)) return kClear;
  // The cut corner of a diskette, top right.
  if (x + (0.92 - y) > 0.92 + 0.92 - 0.14) return kClear;
  // The metal shutter with its window.
  if (x >= 0.30 && x <= 0.70 && y >= 0.08 && y <= 0.36) {
    if (x >= 0.52 && x <= 0.62 && y >= 0.13 && y <= 0.31) return {40, 44, 70, 255};
    return {190 - 60 * y, 198 - 60 * y, 212 - 60 * y, 255};
  }
  // The label, with three lines of "writing".
  if (x >= 0.20 && x <= 0.80 && y >= 0.50 && y <= 0.92) {
    for (const double line : {0.60, 0.70, 0.80}) {
      if (std::abs(y - line) <= 0.022 && x >= 0.27 && x <= 0.73) return {120, 30, 120, 255};
    }
    return {250, 200, 235, 255};
  }
  // The body: night blue, lighter towards the top.
  return {30 + 50 * (1 - y), 36 + 40 * (1 - y), 110 + 80 * (1 - y), 255};
}

}  // namespace

RgbaImage DrawAppIcon(int size) {
  RgbaImage image;
  image.width = size;
  image.height = size;
  image.pixels.assign(static_cast<size_t>(size) * size * 4, 0);
  constexpr int kSamples = 4;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = (px + (sx + 0.5) / kSamples) / size;
          const double y = (py + (sy + 0.5) / kSamples) / size;
          const Rgba c = Sample(x, y);
          // Premultiplied, so edges blend towards the shape's colour.
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      uint8_t* out = &image.pixels[(static_cast<size_t>(py) * size + px) * 4];
      if (a > 0) {
        out[0] = static_cast<uint8_t>(std::lround(std::clamp(r / a, 0.0, 255.0)));
        out[1] = static_cast<uint8_t>(std::lround(std::clamp(g / a, 0.0, 255.0)));
        out[2] = static_cast<uint8_t>(std::lround(std::clamp(b / a, 0.0, 255.0)));
      }
      out[3] = static_cast<uint8_t>(std::lround(a / (kSamples * kSamples)));
    }
  }
  return image;
}

}  // namespace gp58::tools
