// The two title pictures: the title card shown at start and the issue cover.
#include "tools/demo/demo_art.h"
#include "tools/demo/demo_art_internal.h"

namespace gp58::tools {
namespace art {
namespace {

// All title art is drawn on a fixed 640 by 480 canvas, and the clipping in the helpers below
// relies on these bounds.
constexpr int kW = 640;
constexpr int kH = 480;

// Round tube lettering, centred on cx, lit like polished metal: the surface
// picks its colour from `environment` by the reflected view ray, with a
// highlight, a dark rim and a drop shadow.
void TubeText(RgbImage& image, std::string_view text, double cx, double top, double height, double radius,
              const std::vector<GradientStop>& environment, Rgb rim, double shadow = 4, double slant = 0.15,
              double tracking = 0.38) {
  // The width grows by slant * height because slanted glyphs lean past their upright width. The
  // pixel box is then padded by the tube radius, the shadow offset and 3 pixels, and clipped to
  // the canvas.
  const double width = StrokeTextWidth(text, height, tracking) + slant * height;
  const StrokeText strokes = LayoutStrokeText(text, cx - width / 2, top, height, tracking, slant);
  const int x0 = std::max(0, static_cast<int>(strokes.left - radius - 3));
  const int x1 = std::min(kW - 1, static_cast<int>(strokes.right + radius + shadow + 3));
  const int y0 = std::max(0, static_cast<int>(top - radius - 3));
  const int y1 = std::min(kH - 1, static_cast<int>(top + height + radius + shadow + 3));
  // First pass, the drop shadow: the same stroke shape shifted `shadow` pixels down and right
  // darkens the image by up to 60%, fading out over one pixel past radius + 0.5.
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const double d = NearestStroke(strokes, x + 0.5 - shadow, y + 0.5 - shadow).distance;
      const double a = Clamp01(radius + 1.5 - d) * 0.6;
      if (a > 0) image.at(x, y) = image.at(x, y) * (1 - a);
    }
  }
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // Four samples per pixel for smooth edges.
      Rgb sum;
      double cover = 0;
      for (int s = 0; s < 4; ++s) {
        const double px = x + 0.25 + 0.5 * (s & 1), py = y + 0.25 + 0.5 * (s >> 1);
        const StrokeHit hit = NearestStroke(strokes, px, py);
        // Inside the tube, the stroke offset gives a normal for the chrome lookup, plus a sharp
        // glint from the upper left. A band 1.6 pixels wide outside the tube takes the flat rim
        // colour.
        if (hit.distance < radius) {
          const Normal n = TubeNormal(hit.dx / radius, hit.dy / radius);
          Rgb c = Chrome(n, environment);
          const double glint = std::pow(Clamp01(-0.45 * n.x - 0.55 * n.y + 0.7 * n.z), 40);
          c = c + Rgb{255, 255, 255} * glint;
          sum = sum + c;
          cover += 1;
        } else if (hit.distance < radius + 1.6) {
          sum = sum + rim;
          cover += 1;
        }
      }
      // Blends by the share of the four samples that hit, so two hits mix the averaged colour in
      // at half strength.
      if (cover > 0) image.at(x, y) = Mix(image.at(x, y), sum * (1.0 / cover), cover / 4);
    }
  }
}

// A four-pointed twinkle.
void Twinkle(RgbImage& image, double cx, double cy, double size, Rgb colour) {
  // Samples a square reaching size * 3 pixels each way, clipped to the canvas. The glow is a round
  // core plus thin streaks along x and y whose length grows with size, added on top and capped at
  // full colour per pixel.
  const int r = static_cast<int>(size * 3);
  for (int y = static_cast<int>(cy) - r; y <= static_cast<int>(cy) + r; ++y) {
    for (int x = static_cast<int>(cx) - r; x <= static_cast<int>(cx) + r; ++x) {
      if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
      const double dx = std::fabs(x + 0.5 - cx), dy = std::fabs(y + 0.5 - cy);
      const double glow = std::exp(-(dx * dx + dy * dy) / (size * 0.8)) + std::exp(-dx / 0.7) * std::exp(-dy / size) +
                          std::exp(-dy / 0.7) * std::exp(-dx / size);
      image.at(x, y) = image.at(x, y) + colour * Clamp01(glow);
    }
  }
}

// The environment for the chrome lettering: blue sky up to a near-white band at 0.5, then an
// abrupt cut to dark brown that brightens to amber, giving a hard horizon line. It is built once
// and shared by reference.
const std::vector<GradientStop>& ChromeSky() {
  static const std::vector<GradientStop> environment = {
      {0, Hex(0x1A2A6A)},    {0.3, Hex(0x5C8AD8)}, {0.47, Hex(0xE8F2FF)}, {0.5, Hex(0xFFFFFF)},
      {0.52, Hex(0x3A2410)}, {0.7, Hex(0x8A5020)}, {1, Hex(0xF0B060)}};
  return environment;
}

// The classic fire: heat rises from the bottom row and from the glyphs of
// `text`, each cell taking the mean of the cells below it, minus some cooling.
std::vector<double> Fire(int w, int h, const StrokeText& source, double source_radius, uint64_t seed) {
  // The grid is at half the image resolution. Cell (x, y) tests the image point (2x + 1, 2y + 1)
  // against the strokes, so source_radius is in image pixels. Marked cells are refilled on every
  // step.
  std::vector<double> heat(static_cast<size_t>(w) * h, 0.0);
  std::vector<uint8_t> hot(heat.size(), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (NearestStroke(source, x * 2 + 1.0, y * 2 + 1.0).distance < source_radius) {
        hot[static_cast<size_t>(y) * w + x] = 1;
      }
    }
  }
  Rng rng(seed);
  auto at = [&](int x, int y) { return heat[static_cast<size_t>(ClampInt(y, 0, h - 1)) * w + ClampInt(x, 0, w - 1)]; };
  // Each of the 160 steps reseeds the bottom row, with 60% of cells hot (0.8 to 1) and the rest
  // cool (0 to 0.3). It also raises marked glyph cells to at least a random 0.5 to 0.9 before
  // spreading heat upward.
  for (int frame = 0; frame < 160; ++frame) {
    for (int x = 0; x < w; ++x) {
      heat[static_cast<size_t>(h - 1) * w + x] = rng.Unit() < 0.6 ? rng.Range(0.8, 1.0) : rng.Range(0.0, 0.3);
    }
    for (size_t i = 0; i < heat.size(); ++i) {
      if (hot[i]) heat[i] = std::max(heat[i], rng.Range(0.5, 0.9));
    }
    // Rows run from the top down and read only rows below, which this step has not yet updated, so
    // each value comes from the previous step. at() clamps coordinates, so the edges repeat.
    for (int y = 0; y < h - 1; ++y) {
      for (int x = 0; x < w; ++x) {
        // Each cell drifts sideways at random and cools by a random amount.
        const uint32_t r = Hash2(x, y + frame * 7919, static_cast<uint32_t>(seed));
        const int shift = static_cast<int>(r % 3) - 1;
        // Cooling is at most 0.025 on the top row and nears 0.05 at the bottom, scaled by 8 hash
        // bits; shift picks -1, 0 or 1.
        const double cool = ((r >> 8) & 255) / 255.0 * 0.05 * (0.5 + 0.5 * y / h);
        const double v =
            (at(x - 1 + shift, y + 1) + at(x + shift, y + 1) + at(x + 1 + shift, y + 1) + at(x, y + 2)) / 4;
        heat[static_cast<size_t>(y) * w + x] = std::max(0.0, v - cool);
      }
    }
  }
  return heat;
}

}  // namespace
}  // namespace art

// Renders the title card: a fire field rising from the bottom and from the issue number, the
// number and masthead as tube lettering, two twinkles and a shadowed subtitle. The result is
// quantised to an indexed image with Floyd-Steinberg dithering.
IndexedImage DemoTitleCard() {
  using namespace art;
  RgbImage image(kW, kH);
  // Flames rise from the bottom and from the issue number.
  const double number_height = 120;
  const double number_width = StrokeTextWidth("#58", number_height, 0.4) + 0.12 * number_height;
  const StrokeText number_strokes = LayoutStrokeText("#58", (kW - number_width) / 2, 238, number_height, 0.4, 0.12);
  const int fw = kW / 2, fh = kH / 2;
  // The fire runs at 320 by 240 cells, with a 9-pixel source radius around the number's strokes
  // and seed 58.
  const std::vector<double> heat = Fire(fw, fh, number_strokes, 9, 58);
  const std::vector<GradientStop> fire = {{0, Hex(0x000000)},    {0.22, Hex(0x3A0402)}, {0.42, Hex(0xA81A04)},
                                          {0.62, Hex(0xF06A10)}, {0.8, Hex(0xFFC840)},  {1, Hex(0xFFFFE0)}};
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // Bilinear up-scaling of the fire grid.
      const double gx = std::max(0.0, (x - 0.5) / 2), gy = std::max(0.0, (y - 0.5) / 2);
      const int ix = std::min(static_cast<int>(gx), fw - 2), iy = std::min(static_cast<int>(gy), fh - 2);
      const double tx = gx - ix, ty = gy - iy;
      auto h = [&](int a, int b) { return heat[static_cast<size_t>(b) * fw + a]; };
      const double v = (h(ix, iy) * (1 - tx) + h(ix + 1, iy) * tx) * (1 - ty) +
                       (h(ix, iy + 1) * (1 - tx) + h(ix + 1, iy + 1) * tx) * ty;
      // Heat is boosted by 15% and clamped, so cells at about 0.87 and above reach the near-white
      // end of the ramp.
      image.at(x, y) = SampleGradient(fire, Clamp01(v * 1.15));
    }
  }
  // The number itself glows white-hot.
  TubeText(image, "#58", kW / 2.0, 238, number_height, 8,
           {{0, Hex(0xFFF0C0)}, {0.45, Hex(0xFFD060)}, {0.5, Hex(0xFFFFFF)}, {0.55, Hex(0xC04008)}, {1, Hex(0xFF9020)}},
           Hex(0x401000), 0);
  TubeText(image, "GLIMMERPOST", kW / 2.0, 88, 52, 5.0, ChromeSky(), Hex(0x0A0A18), 5, 0.15, 0.3);
  Twinkle(image, 150, 94, 5, Hex(0xFFFFFF));
  Twinkle(image, 470, 134, 4, Hex(0xFFFFFF));
  const int sub_x = (kW - PixelTextWidth("THE DEMO ISSUE", 2)) / 2;
  // The subtitle is drawn first in black, 2 pixels down and right, then in colour on top, giving a
  // drop shadow.
  TextRgb(image, "THE DEMO ISSUE", sub_x + 2, 168, Hex(0x000000), 2);
  TextRgb(image, "THE DEMO ISSUE", sub_x, 166, Hex(0xC8D4F0), 2);
  return Quantise(image, Dither::kFloydSteinberg);
}

// Renders the cover: a night gradient with faint clouds and stars, the chrome masthead over a
// fading gold rule, and the gold issue number with two caption lines. It adds a framed ray-traced
// picture and a glowing call to start, then quantises like the title card.
IndexedImage DemoCover() {
  using namespace art;
  RgbImage image(kW, kH);
  Rng rng(5858);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double t = static_cast<double>(y) / kH;
      Rgb c = SampleGradient({{0, Hex(0x050818)}, {0.6, Hex(0x1A1040)}, {1, Hex(0x3A1848)}}, t);
      const double cloud = SmoothStep(0.45, 0.85, Fbm(x / 180.0, y / 120.0, 4, 909));
      c = c + Hex(0x402060) * (cloud * 0.5);
      image.at(x, y) = c;
    }
  }
  for (int i = 0; i < 500; ++i) {
    const int x = rng.Below(kW), y = rng.Below(kH);
    // Cubing a uniform value makes most stars dim: a draw of 0.5 gives 0.125 * 230, about 29. The
    // blue channel is 10% stronger.
    const double b = std::pow(rng.Unit(), 3) * 230;
    image.at(x, y) = image.at(x, y) + Rgb{b, b, b * 1.1};
  }
  TubeText(image, "GLIMMERPOST", kW / 2.0, 30, 48, 4.6, ChromeSky(), Hex(0x05050C), 4);
  for (int x = 40; x < kW - 40; ++x) {
    // The rule fades in over 120 pixels from each end: at x = 100 the weight is 60 / 120 = 0.5.
    const double fade = std::min(1.0, std::min(x - 40, kW - 41 - x) / 120.0);
    image.at(x, 104) = Mix(image.at(x, 104), Hex(0xFFC860), fade);
    image.at(x, 105) = Mix(image.at(x, 105), Hex(0x804010), fade);
  }
  // The issue number in gold.
  const std::vector<GradientStop> gold = {{0, Hex(0x603008)},    {0.35, Hex(0xFFE090)}, {0.48, Hex(0xFFF8E0)},
                                          {0.52, Hex(0x502806)}, {0.75, Hex(0xB07018)}, {1, Hex(0xFFD060)}};
  TubeText(image, "#58", 162, 152, 92, 8.5, gold, Hex(0x180800), 6, 0.15, 0.3);
  TextRgb(image, "DISK MAGAZINE", 160 - PixelTextWidth("DISK MAGAZINE", 2) / 2, 276, Hex(0xE0D0FF), 2);
  TextRgb(image, "DEMO ISSUE", 160 - PixelTextWidth("DEMO ISSUE", 2) / 2, 298, Hex(0xA898D0), 2);
  // A framed picture: the spheres, seen close.
  const int px0 = 318, py0 = 132, pw = 280, ph = 190;
  const RgbImage scene = RenderSpheres(pw, ph, SpheresView::kClose);
  // The loop covers the picture plus an 8-pixel border. Placed at (318, 132), that spans x 310 to
  // 605 and y 124 to 329, inside the canvas.
  for (int y = -8; y < ph + 8; ++y) {
    for (int x = -8; x < pw + 8; ++x) {
      Rgb c;
      if (x >= 0 && y >= 0 && x < pw && y < ph) {
        c = scene.at(x, y);
      } else {
        // A bevelled metal frame.
        const int inset = std::min({x + 8, y + 8, pw + 7 - x, ph + 7 - y});
        const bool lit = (x + 8) + (y + 8) < (pw + 7 - x) + (ph + 7 - y) ? (y < 0 || x < 0) : false;
        const double base = inset <= 1 ? 0.25 : (inset >= 6 ? 0.3 : 0.6);
        c = Grey(255 * base) * (lit ? 1.4 : 0.8) + Rgb{10, 8, 30};
      }
      image.at(px0 + x, py0 + y) = c;
    }
  }
  // The call to start, with a soft glow behind it.
  const std::string_view call = "CLICK TO START";
  const int cw = PixelTextWidth(call, 3);
  for (int y = 390; y < 440; ++y) {
    for (int x = 120; x < 520; ++x) {
      // An elliptical glow centred on (320, 414) with radii of 190 by 22 pixels. It is added at up
      // to 60% of the colour and fades linearly to the edge.
      const double d = std::hypot((x - 320.0) / 190, (y - 414.0) / 22);
      image.at(x, y) = image.at(x, y) + Hex(0x602080) * (0.6 * Clamp01(1 - d));
    }
  }
  TextRgb(image, call, (kW - cw) / 2 + 2, 405, Hex(0x100818), 3);
  TextRgb(image, call, (kW - cw) / 2, 403, Hex(0xFFF0C0), 3);
  TextRgb(image, "ARTICLES - PICTURES - MUSIC", (kW - PixelTextWidth("ARTICLES - PICTURES - MUSIC", 1)) / 2, 452,
          Hex(0x9088B8), 1);
  return Quantise(image, Dither::kFloydSteinberg);
}

}  // namespace gp58::tools
