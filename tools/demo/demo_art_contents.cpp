// The contents palette and the contents background of the demo issue.
#include "tools/demo/demo_art.h"

#include "display/text.h"
#include "tools/demo/demo_art_internal.h"

namespace gp58::tools {
namespace art {
namespace {

// Scales components given on a 0..63 scale to 0..255. For example, 63 gives 255 and 31 gives about
// 125.5.
Rgb Six(int r, int g, int b) { return {r * 255.0 / 63, g * 255.0 / 63, b * 255.0 / 63}; }

// One colour ramp to hand out. It names the ramp vector that receives palette indices, how many
// free entries to take, and the gradient those entries are sampled from. An empty stop list
// selects the 3 x 3 x 3 colour cube instead of a gradient.
struct Family {
  std::vector<int>* ramp;
  int count;  // 0: whatever is left
  std::vector<GradientStop> stops;
};

// Keeps the palette and the index ramps together, so every index stored in a ramp refers to an
// entry set in this same palette.
struct ContentsDesign {
  Palette palette{};
  ContentsRamps ramps;
};

// Sets the fixed entries first, then collects every index from 8 to 254 that none of them uses. It
// deals those indices out in order, family by family, and fills each family's entries along its
// gradient.
ContentsDesign BuildContentsDesign() {
  ContentsDesign design;
  Palette& p = design.palette;
  ContentsRamps& r = design.ramps;

  // Colours the reader names, and the seven button colours.
  SetEntry6(p, 0, 0, 0, 0);
  // Indices 1 to 7 are the seven colours the button images are drawn in, so they keep these
  // numbers.
  SetEntry6(p, 1, 3, 6, 5);     // button outline
  SetEntry6(p, 2, 62, 46, 14);  // button accent: amber
  SetEntry6(p, 3, 34, 47, 43);  // title colour, button light face
  SetEntry6(p, 4, 25, 39, 34);  // contents row colour, button face
  SetEntry6(p, 5, 55, 63, 59);  // button highlight
  SetEntry6(p, 6, 11, 23, 18);  // button shadow, diskette cursor body
  SetEntry6(p, 7, 38, 19, 6);   // button accent shade: rust
  SetEntry6(p, kDemoDiskLetters, 57, 57, 57);
  SetEntry6(p, display::kHighlightColour, 63, 61, 8);
  SetEntry6(p, kDemoArrowLight, 63, 49, 41);
  SetEntry6(p, kDemoDiskLabel, 0, 0, 0);
  SetEntry6(p, kDemoArrowDark, 49, 10, 10);
  SetEntry6(p, 255, 63, 63, 63);

  // The indices still open for ramps, in ascending order. The named entries set above are skipped
  // so no ramp overwrites them.
  std::vector<int> free;
  for (int i = 8; i < 255; ++i) {
    if (i != kDemoDiskLetters && i != display::kHighlightColour && i != kDemoArrowLight && i != kDemoDiskLabel &&
        i != kDemoArrowDark) {
      free.push_back(i);
    }
  }

  // The order here is the order in which free indices are dealt, so each ramp gets a contiguous
  // run. The counts before teal add up to 225. Teal, with count 0, takes whatever remains and must
  // stay last, or it would take every index left and starve the families after it.
  const std::vector<Family> families = {
      {&r.backdrop, 32, {{0, Six(0, 1, 2)}, {0.3, Six(3, 6, 8)}, {0.7, Six(9, 13, 15)}, {1, Six(17, 21, 23)}}},
      {&r.metal, 32, {{0, Six(2, 4, 5)}, {0.5, Six(22, 28, 30)}, {0.85, Six(45, 52, 53)}, {1, Six(63, 63, 62)}}},
      {&r.gold,
       24,
       {{0, Six(6, 3, 0)},
        {0.3, Six(30, 16, 3)},
        {0.6, Six(54, 37, 9)},
        {0.85, Six(63, 56, 28)},
        {1, Six(63, 63, 52)}}},
      {&r.grey, 18, {{0, Six(3, 3, 3)}, {1, Six(61, 61, 61)}}},
      {&r.red, 12, {{0, Six(12, 0, 0)}, {0.4, Six(42, 4, 3)}, {0.75, Six(63, 18, 10)}, {1, Six(63, 42, 36)}}},
      {&r.green, 12, {{0, Six(0, 8, 0)}, {0.4, Six(6, 28, 6)}, {0.75, Six(22, 48, 12)}, {1, Six(44, 63, 34)}}},
      {&r.blue, 12, {{0, Six(0, 0, 12)}, {0.4, Six(5, 10, 40)}, {0.75, Six(18, 30, 63)}, {1, Six(42, 50, 63)}}},
      {&r.brown, 12, {{0, Six(10, 5, 2)}, {0.4, Six(30, 16, 6)}, {0.75, Six(50, 30, 12)}, {1, Six(62, 46, 26)}}},
      {&r.cyan, 10, {{0, Six(0, 10, 12)}, {0.5, Six(0, 38, 44)}, {1, Six(34, 63, 63)}}},
      {&r.purple, 10, {{0, Six(8, 0, 12)}, {0.5, Six(32, 8, 42)}, {1, Six(54, 34, 62)}}},
      {&r.sky, 10, {{0, Six(8, 14, 34)}, {0.5, Six(22, 36, 56)}, {1, Six(48, 56, 63)}}},
      {&r.yellow, 8, {{0, Six(30, 24, 0)}, {0.5, Six(60, 54, 8)}, {1, Six(63, 63, 42)}}},
      {&r.skin, 6, {{0, Six(36, 20, 12)}, {1, Six(63, 50, 40)}}},
      {&r.cube, 27, {}},
      {&r.teal, 0, {{0, Six(4, 14, 12)}, {0.5, Six(18, 36, 32)}, {1, Six(44, 58, 54)}}},
  };
  // Position of the next unassigned index in free, shared across all families.
  size_t next = 0;
  for (const Family& family : families) {
    // A count of 0 means all remaining entries. The loop also stops early when free runs out, so a
    // late family can end up with fewer entries than its count.
    const int count = family.count > 0 ? family.count : static_cast<int>(free.size() - next);
    for (int i = 0; i < count && next < free.size(); ++i) family.ramp->push_back(free[next++]);
    // The ramp's actual length, which may be shorter than count, sets the spacing of the gradient
    // samples.
    const int n = static_cast<int>(family.ramp->size());
    for (int i = 0; i < n; ++i) {
      const int index = (*family.ramp)[i];
      if (family.stops.empty()) {
        // The cube: steps 0, 31, 63 of each component.
        SetEntry6(p, index, (i / 9) * 63 / 2, (i / 3 % 3) * 63 / 2, (i % 3) * 63 / 2);
      } else {
        // The first entry samples the gradient at 0 and the last at 1. A one-entry ramp samples at
        // 0, which also avoids dividing by zero.
        SetEntry(p, index, SampleGradient(family.stops, n > 1 ? static_cast<double>(i) / (n - 1) : 0));
      }
    }
  }
  return design;
}

// Built once, on the first call. The palette and the ramps that every drawing function reads then
// come from the same build.
const ContentsDesign& Design() {
  static const ContentsDesign design = BuildContentsDesign();
  return design;
}

}  // namespace

// Returns a reference into the shared design, valid for the whole program run.
const ContentsRamps& DemoContentsRamps() { return Design().ramps; }

// Picks a ramp entry for position t in 0..1 with ordered dithering, so in-between shades come out
// as a pattern of the two nearest entries. For example, a 32-entry ramp at t = 0.5 gives position
// 15.5: pixels whose Bayer8 threshold is below 0.5 take entry 16, the rest entry 15. The ramp must
// not be empty.
int RampIndex(const std::vector<int>& ramp, double t, int x, int y) {
  const double position = Clamp01(t) * (ramp.size() - 1);
  int i = static_cast<int>(position);
  if (position - i > Bayer8(x, y)) ++i;
  // The clamp keeps the rounded-up index inside the ramp when t is at or near 1.
  return ramp[static_cast<size_t>(ClampInt(i, 0, static_cast<int>(ramp.size()) - 1))];
}

namespace {

// Size of the full contents screen in pixels.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The framed title strip around text row 4.
constexpr int kStripLeft = 79, kStripRight = 567, kStripTop = 57, kStripBottom = 86;
// The calm panel behind the contents columns and the article text.
constexpr int kPanelLeft = 6, kPanelRight = 633, kPanelTop = 89, kPanelBottom = 417;
// The button bar.
constexpr int kBarTop = 419;
// Left edges of the six button images. Each well drawn around one reaches from 3 pixels left of it
// to 86 pixels right of it.
constexpr int kButtonX[6] = {19, 124, 226, 331, 434, 540};
constexpr int kButtonTop = 424, kButtonBottom = 477;

// Strictly inside the panel border, so the bevel rows and columns themselves count as outside.
bool InPanel(int x, int y) { return x > kPanelLeft && x < kPanelRight && y > kPanelTop && y < kPanelBottom; }

// Fills every pixel of the screen with dithered backdrop-ramp stone. A broad noise value n, sine
// veins bent by n, and a fine grain are mixed into one ramp position.
void DrawMarble(IndexedImage& image) {
  const ContentsRamps& ramps = DemoContentsRamps();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double n = Fbm(x / 150.0, y / 150.0, 5, 11);
      double vein = std::sin((x * 0.010 + y * 0.017) * 3.0 + n * 10.0);
      // Turns the sine into thin bright veins along its zero crossings. For example, |vein| = 0
      // gives 1, while |vein| = 0.5 gives about 0.008.
      vein = std::pow(1 - std::fabs(vein), 7);
      const double fine = Fbm(x / 14.0, y / 14.0, 2, 12) - 0.5;
      double t;
      if (InPanel(x, y)) {
        // Behind the text: the same stone, dim and soft, darker towards the middle.
        const double cx = (x - 320) / 330.0, cy = (y - 253) / 180.0;
        // glow is 1 at the panel centre (320, 253) and falls to 0.55 at and beyond the normalised
        // radius 1. The multiplier below is then 0.7 in the centre and about 0.93 at the edges,
        // which makes the middle darker.
        const double glow = 1 - 0.45 * std::min(1.0, cx * cx + cy * cy);
        t = 0.03 + (0.10 * n + 0.08 * vein + 0.02 * fine) * (1.2 - glow * 0.5);
      } else {
        // Grows from 0 at the screen's middle row to 1 at its top and bottom, lifting the stone
        // towards those edges.
        const double edge = std::min(1.0, std::fabs(y - 240) / 240.0);
        t = 0.12 + 0.42 * n + 0.32 * vein + 0.08 * fine + 0.1 * edge;
        // Beside the panel, where over-long article lines may reach, the stone stays dim.
        if (y > kPanelTop && y < kPanelBottom) t *= 0.45;
      }
      image.at(x, y) = static_cast<uint8_t>(RampIndex(ramps.backdrop, t, x, y));
    }
  }
}

// Gold tube lettering with a drop shadow and a dark rim.
void DrawLogo(IndexedImage& image, std::string_view text, double top, double height, double radius) {
  const ContentsRamps& ramps = DemoContentsRamps();
  // The same width expression is recomputed in DemoBackground to place the rules, so the two must
  // change together.
  const double width = StrokeTextWidth(text, height, 0.42) + 0.12 * height;
  const StrokeText strokes = LayoutStrokeText(text, (kWidth - width) / 2, top, height, 0.42, 0.12);
  const std::vector<GradientStop> environment = {{0, Grey(0.55)},    {0.44, Grey(0.95)}, {0.5, Grey(1.0)},
                                                 {0.53, Grey(0.25)}, {0.75, Grey(0.45)}, {1, Grey(0.7)}};
  // The box is padded by the tube radius plus a margin, enough to take in the shadow shifted 4
  // pixels.
  const int x0 = static_cast<int>(strokes.left - radius - 6), x1 = static_cast<int>(strokes.right + radius + 6);
  const int y0 = static_cast<int>(top - radius - 4), y1 = static_cast<int>(top + height + radius + 6);
  // Shadow first, then the letters over it.
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // Measuring from a point 4 pixels up and left puts the shadow 4 pixels down and right of the
      // letters. This pass runs before the letter pass so the letters paint over it.
      const StrokeHit shadow = NearestStroke(strokes, x + 0.5 - 4, y + 0.5 - 4);
      if (shadow.distance < radius + 1) Put(image, x, y, static_cast<uint8_t>(ramps.backdrop[0]));
    }
  }
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const StrokeHit hit = NearestStroke(strokes, x + 0.5, y + 0.5);
      if (hit.distance < radius) {
        // Treats each stroke as a round tube. The offset to the stroke centre, scaled by the
        // radius, gives the surface normal, and only the red channel of the chrome reflection is
        // used as the ramp position.
        const Normal n = TubeNormal(hit.dx / radius, hit.dy / radius);
        double t = Chrome(n, environment).r;
        // A tight highlight where the normal faces up-left and towards the viewer; the power 30
        // keeps it small.
        const double glint = std::pow(Clamp01(-0.5 * n.x - 0.6 * n.y + 0.62 * n.z), 30);
        t = t * 0.9 + glint * 0.5 - 0.1;
        Put(image, x, y, static_cast<uint8_t>(RampIndex(ramps.gold, t, x, y)));
      } else if (hit.distance < radius + 1.1) {
        Put(image, x, y, static_cast<uint8_t>(ramps.gold[1]));
      }
    }
  }
}

void DrawTitleStrip(IndexedImage& image) {
  const ContentsRamps& r = DemoContentsRamps();
  const auto m = [&](int i) { return static_cast<uint8_t>(r.metal[i]); };
  // A dark line just outside the strip separates it from the stone, then three metal frames and
  // bevels step inwards.
  Frame(image, kStripLeft - 1, kStripTop - 1, kStripRight + 1, kStripBottom + 1, static_cast<uint8_t>(r.backdrop[0]));
  Frame(image, kStripLeft, kStripTop, kStripRight, kStripBottom, m(4));
  Bevel(image, kStripLeft + 1, kStripTop + 1, kStripRight - 1, kStripBottom - 1, m(27), m(9));
  Bevel(image, kStripLeft + 2, kStripTop + 2, kStripRight - 2, kStripBottom - 2, m(19), m(6));
  Frame(image, kStripLeft + 3, kStripTop + 3, kStripRight - 3, kStripBottom - 3, m(1));
  // A plain, dark inside with a faint fall-off towards the ends.
  for (int y = kStripTop + 4; y <= kStripBottom - 4; ++y) {
    for (int x = kStripLeft + 4; x <= kStripRight - 4; ++x) {
      // u runs from about -1 at the strip's left end to 1 at its right end. t is therefore 0.16 at
      // the middle and 0.10 at the ends, less a further 0.02 towards the bottom.
      const double u = (x - 323.0) / 244.0;
      const double t = 0.16 - 0.06 * u * u - 0.02 * (y - kStripTop) / 30.0;
      image.at(x, y) = static_cast<uint8_t>(RampIndex(r.backdrop, t, x, y));
    }
  }
  // Studs at the two ends of the strip.
  for (int side = 0; side < 2; ++side) {
    // Studs sit 12 pixels left of the strip and 13 right of it. Their centres are at y = (57 + 86
    // + 1) / 2 = 72.
    const double cx = side == 0 ? kStripLeft - 12 : kStripRight + 13;
    const double cy = (kStripTop + kStripBottom + 1) / 2.0;
    for (int y = static_cast<int>(cy) - 8; y <= static_cast<int>(cy) + 8; ++y) {
      for (int x = static_cast<int>(cx) - 8; x <= static_cast<int>(cx) + 8; ++x) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        const double d = std::fabs(dx) + std::fabs(dy);  // a diamond
        if (d < 6.5) {
          // Lighter towards the top-left, where dx + dy is negative.
          const double shade = 0.75 - 0.06 * (dx + dy);
          Put(image, x, y, static_cast<uint8_t>(RampIndex(r.gold, shade, x, y)));
        } else if (d < 7.6) {
          Put(image, x, y, static_cast<uint8_t>(r.gold[1]));
        }
      }
    }
  }
}

void DrawPanelEdge(IndexedImage& image) {
  const ContentsRamps& r = DemoContentsRamps();
  // The inner bevel on the panel's own edge uses metal entries, and the one just outside it uses
  // backdrop entries, giving a two-step border.
  Bevel(image, kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, static_cast<uint8_t>(r.metal[1]),
        static_cast<uint8_t>(r.metal[13]));
  Bevel(image, kPanelLeft - 1, kPanelTop - 1, kPanelRight + 1, kPanelBottom + 1, static_cast<uint8_t>(r.backdrop[0]),
        static_cast<uint8_t>(r.backdrop[20]));
}

void DrawButtonBar(IndexedImage& image) {
  const ContentsRamps& r = DemoContentsRamps();
  // The clamp keeps every lookup within the first 32 metal entries.
  const auto m = [&](int i) { return static_cast<uint8_t>(r.metal[ClampInt(i, 0, 31)]); };
  // A brushed metal plate.
  for (int y = kBarTop; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Noise stretched along x and squeezed along y gives long horizontal brush streaks.
      const double streak = Fbm(x / 60.0, y * 1.7, 3, 21) - 0.5;
      // Starts at 0.40 on the bar's top row and drops by 0.12 per 60 rows, so the plate darkens
      // downwards.
      const double t = 0.40 - 0.12 * (y - kBarTop) / 60.0 + 0.16 * streak;
      image.at(x, y) = static_cast<uint8_t>(RampIndex(r.metal, t, x, y));
    }
  }
  for (int x = 0; x < kWidth; ++x) {
    // A dark line above the bar, then a light and a medium row on its top edge, form the bar's
    // lip.
    image.at(x, kBarTop - 1) = m(0);
    image.at(x, kBarTop) = m(24);
    image.at(x, kBarTop + 1) = m(17);
  }
  // A recessed well around every button image.
  for (int bx : kButtonX) {
    const int x0 = bx - 3, x1 = bx + 86, y0 = kButtonTop - 3;
    Bevel(image, x0, y0, x1, kButtonBottom + 3, m(4), m(22));
    Frame(image, x0 + 1, y0 + 1, x1 - 1, kButtonBottom + 2, m(0));
    Rect(image, x0 + 2, y0 + 2, x1 - 2, kButtonBottom + 1, m(2));
  }
  // Screws between the wells.
  const int screws[] = {(kButtonX[0] - 3) / 2,
                        (kButtonX[0] + 86 + kButtonX[1] - 3) / 2,
                        (kButtonX[1] + 86 + kButtonX[2] - 3) / 2,
                        (kButtonX[2] + 86 + kButtonX[3] - 3) / 2,
                        (kButtonX[3] + 86 + kButtonX[4] - 3) / 2,
                        (kButtonX[4] + 86 + kButtonX[5] - 3) / 2,
                        (kButtonX[5] + 86 + kWidth) / 2};
  // Screws sit halfway between neighbouring wells and the screen edges. For example, the first is
  // at (19 - 3) / 2 = 8, the second at (19 + 86 + 124 - 3) / 2 = 113, and the last at (540 + 86 +
  // 640) / 2 = 633.
  for (int sx : screws) {
    const double cx = sx + 0.5, cy = 451;
    for (int y = 445; y <= 457; ++y) {
      for (int x = sx - 6; x <= sx + 6; ++x) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < 3.6) {
          // A one-pixel diagonal slot running from top-left to bottom-right through the head.
          const bool slot = std::fabs(dx - dy) < 0.8;
          Put(image, x, y, slot ? m(3) : static_cast<uint8_t>(RampIndex(r.metal, 0.72 - 0.08 * (dx + dy), x, y)));
        } else if (d < 4.6) {
          // The rim is light on its lower-right half and dark on its upper-left half.
          Put(image, x, y, dy + dx > 0 ? m(24) : m(3));
        }
      }
    }
  }
}

// Thin gold rules to both sides of the logo.
void DrawRules(IndexedImage& image, int logo_left, int logo_right, int y) {
  const ContentsRamps& r = DemoContentsRamps();
  for (int x = 12; x < 628; ++x) {
    // Leaves a gap reaching 14 pixels beyond each side of the logo.
    if (x > logo_left - 14 && x < logo_right + 14) continue;
    // Brightens over 150 pixels from each end. For example, x = 12 gives t = 0.25 and x = 162 or
    // more gives t = 0.75.
    const double fade = x < 320 ? (x - 12) / 150.0 : (627 - x) / 150.0;
    const double t = 0.25 + 0.5 * Clamp01(fade);
    image.at(x, y) = static_cast<uint8_t>(RampIndex(r.gold, t, x, y));
    image.at(x, y + 4) = static_cast<uint8_t>(RampIndex(r.gold, t * 0.8, x, y + 4));
    // Each gold line has a dark line under it, so it reads as an engraved groove.
    image.at(x, y + 1) = static_cast<uint8_t>(r.backdrop[0]);
    image.at(x, y + 5) = static_cast<uint8_t>(r.backdrop[0]);
  }
}

}  // namespace
}  // namespace art

// 768 bytes: three per entry for 256 entries, taken from the shared design.
std::array<uint8_t, 768> DemoContentsPalette() { return art::Design().palette; }

IndexedImage DemoBackground() {
  using namespace art;
  // The palette is set before drawing so the image's indices resolve to the contents colours.
  IndexedImage image = MakeIndexedImage(kWidth, kHeight);
  image.palette = DemoContentsPalette();
  // The stone is laid first; every later step paints over parts of it, and the strip, panel edge
  // and button bar cover the stone in their areas.
  DrawMarble(image);
  const std::string_view logo = "GLIMMERPOST";
  const double height = 30;
  // Must match the width DrawLogo computes, so the gap left in the rules lines up with the centred
  // logo.
  const double width = StrokeTextWidth(logo, height, 0.42) + 0.12 * height;
  DrawRules(image, static_cast<int>((kWidth - width) / 2), static_cast<int>((kWidth + width) / 2), 24);
  DrawLogo(image, logo, 11, height, 3.6);
  DrawTitleStrip(image);
  DrawPanelEdge(image);
  DrawButtonBar(image);
  return image;
}

}  // namespace gp58::tools
