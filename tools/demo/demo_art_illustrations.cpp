// Article illustrations of the demo issue, drawn in the contents palette:
// diagrams for the technical articles, small scenes, charts and icons.
#include <string>

#include "tools/demo/demo_art.h"
#include "tools/demo/demo_art_internal.h"

namespace gp58::tools {
namespace art {
namespace {

constexpr double kPi = 3.14159265358979323846;

const Palette& Contents() {
  static const Palette palette = DemoContentsPalette();
  return palette;
}

// The contents colour nearest to an RGB colour.
uint8_t P(uint32_t hex) {
  // Finds the entry closest to the colour by squared distance, weighting green 4, red 3 and blue
  // 2. All 256 entries are searched, including the fixed and reserved ones. On a tie the lower
  // index wins, because the comparison is strict.
  const Rgb want = Hex(hex);
  const Palette& palette = Contents();
  int best = 0;
  double best_distance = 1e300;
  // Entry 0 is included in the search, so a colour near its value can map to index 0.
  for (int i = 0; i < 256; ++i) {
    const Rgb c = EntryColour(palette, i);
    const double d =
        3 * (c.r - want.r) * (c.r - want.r) + 4 * (c.g - want.g) * (c.g - want.g) + 2 * (c.b - want.b) * (c.b - want.b);
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

// Joins two strings (append, not operator+, which trips a GCC 12 warning).
std::string Cat(std::string_view a, std::string_view b) {
  std::string out(a);
  out.append(b);
  return out;
}

// A single ramp entry at position t, with no pixel position involved. Unlike RampIndex it gives
// one flat colour rather than a dither pattern.
uint8_t R(const std::vector<int>& ramp, double t) { return static_cast<uint8_t>(RampAt(ramp, t)); }

// The dark of the panel behind the article text, for icons to sit on.
uint8_t PanelDark() { return static_cast<uint8_t>(RampAt(DemoContentsRamps().backdrop, 0.08)); }

// Each image carries the contents palette, so its indices display as drawn.
IndexedImage Canvas(int w, int h, uint8_t fill) {
  IndexedImage image = MakeIndexedImage(w, h, fill);
  image.palette = Contents();
  return image;
}

// An RGB drawing brought into the contents palette.
IndexedImage FromRgb(const RgbImage& rgb, Dither dither = Dither::kOrdered, double amplitude = 18) {
  // Maps a true-colour drawing onto the contents palette with the given dithering. The palette is
  // then attached to the result.
  IndexedImage image = MapToPalette(rgb, Contents(), dither, {}, amplitude);
  image.palette = Contents();
  return image;
}

// A shape with an outline and a light and a dark edge, as on the buttons.
void Shaded(IndexedImage& image, const Mask& mask, uint8_t fill, uint8_t light, uint8_t dark, uint8_t outline) {
  // Outline first, on the ring of pixels just outside the mask. The mask's own size bounds the
  // loops, so it can be smaller than the image.
  Paint(image, Minus(Dilate(mask), mask), outline);
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      if (!mask.get(x, y)) continue;
      uint8_t c = fill;
      // The dark edge looks only at the lower-right diagonal neighbour. It is one pixel wide,
      // narrower than the two-pixel dark edge on the buttons.
      if (!mask.get(x + 1, y + 1)) c = dark;
      // The light test runs last, so a pixel on both edges, as in a one-pixel-wide part, ends up
      // light.
      if (!mask.get(x - 1, y - 1) || !mask.get(x - 1, y) || !mask.get(x, y - 1)) c = light;
      image.at(x, y) = c;
    }
  }
}

void Arrow(IndexedImage& image, int x0, int y0, int x1, int y1, uint8_t colour) {
  Line(image, x0, y0, x1, y1, colour);
  const double a = std::atan2(y1 - y0, x1 - x0);
  for (int side = -1; side <= 1; side += 2) {
    // Each head stroke points back along the shaft, turned 0.5 radians to one side, and is 5
    // pixels long.
    const double b = a + kPi + side * 0.5;
    Line(image, x1, y1, x1 + static_cast<int>(std::lround(5 * std::cos(b))),
         y1 + static_cast<int>(std::lround(5 * std::sin(b))), colour);
  }
}

// Fill first, then the frame over its edge pixels.
void Box(IndexedImage& image, int x0, int y0, int x1, int y1, uint8_t fill, uint8_t edge) {
  Rect(image, x0, y0, x1, y1, fill);
  Frame(image, x0, y0, x1, y1, edge);
}

// ---------------------------------------------------------------- diagrams

IndexedImage VgaBanks() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(300, 190, P(0x0C141A));
  const uint8_t text = P(0xDDE6E6), dim = P(0x8A9A9A), white = 255;
  const uint8_t bank_colours[5] = {R(r.blue, 0.55), R(r.green, 0.5), R(r.brown, 0.6), R(r.red, 0.5), R(r.purple, 0.55)};
  Text(image, "640 X 480 IN FIVE 64K BANKS", 8, 5, text);
  // The screen at a quarter of its size, coloured by bank.
  const int sx = 12, sy = 22;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      // Byte offset of the full-size pixel at (4x, 4y) on a 640-pixel-wide, one-byte-per-pixel
      // screen. Shifting by 16 gives its 64K bank. The largest offset, 640 x 476 + 636 = 305276,
      // lands in bank 4.
      const long offset = 640L * (y * 4) + x * 4;
      image.at(sx + x, sy + y) = bank_colours[offset >> 16];
    }
  }
  // Where a bank ends inside a row.
  for (int b = 1; b < 5; ++b) {
    const long start = 65536L * b;
    // Bank b starts at byte 65536 x b. For bank 1 that is row 102, column 256, which matches the
    // label below. At quarter size that is row 25, column 64.
    const int row = static_cast<int>(start / 640), column = static_cast<int>(start % 640);
    const int y = sy + row / 4, x = sx + column / 4;
    // Draws the step between banks: the rest of the row from the bank's first pixel, the row below
    // up to that column, and a short upright joining them.
    Line(image, x, y, sx + 159, y, white);
    Line(image, sx, y + 1, x - 1, y + 1, white);
    Line(image, x, y, x, y + 1, white);
  }
  Frame(image, sx - 1, sy - 1, sx + 160, sy + 120, text);
  Text(image, "640", sx + 71, sy + 124, dim);
  Text(image, "480", sx + 164, sy + 56, dim);
  Arrow(image, sx + 110, sy + 150, sx + 64, sy + 27, P(0xFFE060));
  Text(image, "ROW 102: BANK 1", sx + 64, sy + 152, P(0xFFE060));
  Text(image, "STARTS AT X 256", sx + 64, sy + 161, P(0xFFE060));
  // The banks, one above the other, and the window they all share.
  for (int b = 0; b < 5; ++b) {
    // Five bank boxes, 24 pixels apart.
    const int y0 = 22 + b * 24;
    Box(image, 200, y0, 288, y0 + 19, bank_colours[b], text);
    Text(image, Cat("BANK ", std::to_string(b)), 209, y0 + 7, white);
  }
  Box(image, 200, 148, 288, 168, R(r.grey, 0.25), P(0xFFE060));
  Text(image, "A000:0000", 218, 151, P(0xFFE060));
  Text(image, "WINDOW", 226, 160, text);
  for (int b = 0; b < 5; ++b) Line(image, 196, 32 + b * 24, 196, 32 + b * 24, dim);
  // A bracket links each bank box's midline, at 32 + 24 x b, to the window box at y = 158.
  Line(image, 196, 32, 196, 158, dim);
  for (int b = 0; b < 5; ++b) Line(image, 196, 32 + b * 24, 199, 32 + b * 24, dim);
  Arrow(image, 196, 158, 199, 158, dim);
  return image;
}

IndexedImage HuffmanTree() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(280, 160, P(0x101822));
  const uint8_t edge = P(0x9AB0B8), text = P(0xF0F0F0), zero = P(0x60D0FF), one = P(0xFFB040);
  // left and right index into nodes, with -1 for none. A symbol of 0 marks an inner node.
  struct Node {
    int x, y, weight;
    char symbol;
    int left, right;
  };
  // Each inner weight is the sum of its children. For example, 42 = 18 + 24, 18 = 10 + 8, 8 = 4 +
  // 4, 24 = 11 + 13 and 11 = 5 + 6.
  const Node nodes[] = {
      {140, 16, 42, 0, 1, 2},     {70, 56, 18, 0, 3, 4},      {210, 56, 24, 0, 5, 6},     {35, 98, 10, 'E', -1, -1},
      {105, 98, 8, 0, 7, 8},      {175, 98, 11, 0, 9, 10},    {245, 98, 13, 'S', -1, -1}, {80, 138, 4, 'T', -1, -1},
      {120, 138, 4, 'A', -1, -1}, {158, 138, 5, 'O', -1, -1}, {198, 138, 6, 'N', -1, -1},
  };
  // Edges are drawn before nodes, so the discs and boxes cover the line ends.
  for (const Node& n : nodes) {
    for (int side = 0; side < 2; ++side) {
      const int child = side == 0 ? n.left : n.right;
      if (child < 0) continue;
      const Node& c = nodes[child];
      Line(image, n.x, n.y, c.x, c.y, edge);
      // The 0 goes left of each edge's midpoint and the 1 right of it.
      Text(image, side == 0 ? "0" : "1", (n.x + c.x) / 2 + (side == 0 ? -9 : 5), (n.y + c.y) / 2 - 4,
           side == 0 ? zero : one);
    }
  }
  for (const Node& n : nodes) {
    const std::string weight = std::to_string(n.weight);
    if (n.symbol == 0) {
      Disc(image, n.x + 0.5, n.y + 0.5, 10.5, R(r.blue, 0.35));
      Ring(image, n.x + 0.5, n.y + 0.5, 10.5, edge);
      TextCentred(image, weight, n.x + 1, n.y - 3, text);
    } else {
      Box(image, n.x - 13, n.y - 10, n.x + 13, n.y + 12, R(r.brown, 0.55), P(0xFFD890));
      Text(image, std::string(1, n.symbol), n.x - 10, n.y - 6, text, 2);
      Text(image, weight, n.x + 3, n.y + 3, P(0xFFE8B0));
    }
  }
  // E is reached by left, left and S by right, right from the root, giving these codes.
  Text(image, "E = 00", 6, 6, zero);
  Text(image, "S = 11", 236, 6, one);
  return image;
}

IndexedImage BitStream() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(300, 64, P(0x0E1418));
  const std::string bits = "101000110010111011100101";
  struct Group {
    int first, last;
    const char* label;
    uint8_t colour;
  };
  // The groups cover bits 0 to 23 without gaps or overlap, matching the 24 characters of bits.
  const Group groups[] = {{0, 0, "F", R(r.red, 0.55)},
                          {1, 8, "LITERAL", R(r.blue, 0.5)},
                          {9, 9, "F", R(r.red, 0.55)},
                          {10, 15, "LENGTH", R(r.green, 0.45)},
                          {16, 23, "DISTANCE", R(r.purple, 0.5)}};
  const uint8_t text = P(0xEEEEEE), dim = P(0x889898);
  Text(image, "READ ORDER", 6, 4, dim);
  Arrow(image, 70, 7, 110, 7, dim);
  for (const Group& g : groups) {
    for (int i = g.first; i <= g.last; ++i) {
      // Bit boxes are 11 pixels wide on a 12-pixel pitch.
      const int x = 6 + i * 12;
      Box(image, x, 18, x + 10, 32, g.colour, text);
      Text(image, std::string(1, bits[i]), x + 3, 22, text);
    }
    // The bracket runs from the left edge of the group's first box to the right edge of its last.
    const int x0 = 6 + g.first * 12, x1 = 16 + g.last * 12;
    Line(image, x0, 37, x1, 37, g.colour);
    Line(image, x0, 35, x0, 37, g.colour);
    Line(image, x1, 35, x1, 37, g.colour);
    const int label_width = PixelTextWidth(g.label);
    // Labels of one-bit groups are set 9 pixels lower, staggering them from the labels beside
    // them.
    Text(image, g.label, (x0 + x1) / 2 - label_width / 2, 42 + (g.first == g.last ? 9 : 0),
         g.colour == 0 ? text : text);
  }
  return image;
}

IndexedImage PcxRuns() {
  IndexedImage image = Canvas(288, 96, P(0x10161C));
  const uint8_t text = P(0xEEEEEE), dim = P(0x8FA0A0), run = P(0xFFB040), literal = P(0x60D0FF);
  // value is used directly as the palette index of the pixel swatches. count is how many swatches
  // the packet expands to.
  struct Packet {
    std::vector<std::string> bytes;
    int count;
    uint8_t value;
    bool is_run;
  };
  // A first byte with its top two bits set is a count in its low six bits: C5 repeats 41 five
  // times, and C3 repeats E0 three times. C7 has those bits set itself, so it can only be stored
  // as a run of one, C1 C7.
  const Packet packets[] = {{{"C5", "41"}, 5, 0x41, true},
                            {{"3F"}, 1, 0x3F, false},
                            {{"C3", "E0"}, 3, 0xE0, true},
                            {{"C1", "C7"}, 1, 0xC7, true},
                            {{"07"}, 1, 0x07, false}};
  Text(image, "PACKED", 4, 4, dim);
  Text(image, "PIXELS", 4, 62, dim);
  // Packed bytes and decoded pixels advance separately, by 22 and 14 pixels a box.
  int bx = 46, px = 46;
  for (const Packet& p : packets) {
    const uint8_t colour = p.is_run ? run : literal;
    const int b0 = bx;
    for (const std::string& b : p.bytes) {
      Box(image, bx, 2, bx + 20, 14, P(0x202C34), colour);
      Text(image, b, bx + 5, 5, text);
      bx += 22;
    }
    const int p0 = px;
    for (int i = 0; i < p.count; ++i) {
      Box(image, px, 58, px + 12, 72, p.value, text);
      px += 14;
    }
    // Joins the middle of the packet's bytes to the middle of the pixels it produces.
    Line(image, (b0 + bx - 2) / 2, 15, (p0 + px - 2) / 2, 57, colour);
    Text(image, p.is_run ? "RUN" : "LIT", (p0 + px) / 2 - 9, 78, colour);
    // An extra gap separates one packet from the next on both rows.
    bx += 4;
    px += 10;
  }
  return image;
}

IndexedImage TrackerPattern() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(300, 180, 0);  // a black screen
  const uint8_t frame = R(r.grey, 0.45), head = R(r.grey, 0.8), note = P(0xF0F0F0), instrument = P(0xFFD050),
                effect = P(0x50D8E0), number = R(r.grey, 0.55), number_bright = P(0xFFFFFF);
  Rect(image, 0, 0, 299, 11, R(r.blue, 0.3));
  Text(image, "PATTERN 03  ROW 08  SPEED 6  BPM 125", 4, 2, head);
  for (int ch = 0; ch < 4; ++ch) Text(image, Cat("CH", std::to_string(ch + 1)), 45 + ch * 65, 15, head);
  Line(image, 0, 24, 299, 24, frame);
  static const char* const kNotes[] = {"C-", "D#", "F-", "G-", "A#", "C-", "D-", "G#"};
  // Fixed seed, so the pattern comes out the same on every run.
  Rng rng(303);
  for (int row = 0; row < 17; ++row) {
    const int y = 28 + row * 9;
    // Row 8 is highlighted to match the ROW 08 in the header.
    if (row == 8) Rect(image, 0, y - 1, 299, y + 7, R(r.blue, 0.35));
    char label[3] = {static_cast<char>('0' + row / 10), static_cast<char>('0' + row % 10), 0};
    Text(image, label, 6, y, row % 4 == 0 ? number_bright : number);
    for (int ch = 0; ch < 4; ++ch) {
      const int x = 26 + ch * 65;
      // Every fourth row has notes in the first two channels. Because of the short-circuit, those
      // cells draw no random number here, so changing this test shifts every later random choice.
      const bool on = (row % 4 == 0 && ch < 2) || rng.Unit() < 0.3;
      if (on) {
        const std::string n = Cat(kNotes[rng.Below(8)], std::to_string(3 + rng.Below(3)));
        Text(image, n, x, y, note);
        const std::string ins = Cat("0", std::to_string(1 + ch + rng.Below(3)));
        Text(image, ins, x + 22, y, instrument);
      } else {
        Text(image, "...", x, y, frame);
        Text(image, "..", x + 22, y, frame);
      }
      if (rng.Unit() < 0.25) {
        static const char* const kEffects[] = {"A0F", "D04", "G10", "H44", "C20"};
        Text(image, kEffects[rng.Below(5)], x + 39, y, effect);
      } else {
        Text(image, "...", x + 39, y, frame);
      }
    }
  }
  // Column rules sit 4 pixels left of each channel's note column.
  for (int ch = 0; ch <= 4; ++ch) Line(image, 22 + ch * 65, 12, 22 + ch * 65, 179, frame);
  return image;
}

IndexedImage SineScroller() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(300, 80, 0);
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 300; ++x)
      image.at(x, y) = static_cast<uint8_t>(RampIndex(r.blue, 0.05 + 0.35 * y / 80.0, x, y));
  }
  const std::string text = "GLIMMERPOST #58";
  const std::vector<int>* ramps[] = {&r.red, &r.brown, &r.yellow, &r.green, &r.cyan, &r.sky, &r.purple};
  for (size_t i = 0; i < text.size(); ++i) {
    const int x = 8 + static_cast<int>(i) * 19;
    // Letters are 19 pixels apart and ride a sine wave 18 pixels high.
    const int y = 30 + static_cast<int>(std::lround(18 * std::sin(i * 0.55)));
    // Letter colours cycle through seven ramps.
    const std::vector<int>& ramp = *ramps[i % 7];
    const std::string c(1, text[i]);
    // A black copy offset by 2, 2 is drawn first as the shadow.
    Text(image, c, x + 2, y + 2, 0, 3);
    // Each letter shades from ramp position 1.0 at its top row to 0.5 at 21 rows below.
    DrawPixelText(c, x, y, 3, [&](int px, int py) { Put(image, px, py, R(ramp, 0.5 + 0.5 * (1 - (py - y) / 21.0))); });
  }
  for (int x = 0; x < 300; ++x) image.at(x, 76) = R(r.cyan, 0.5 + 0.5 * std::sin(x * 0.05));
  return image;
}

IndexedImage CopperBars() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(256, 72, 0);
  const std::vector<int>* ramps[] = {&r.red, &r.gold, &r.green, &r.sky, &r.purple};
  for (int b = 0; b < 5; ++b) {
    // Bars are 14 pixels apart, each nudged up to 4 pixels by a sine.
    const double centre = 8 + b * 14 + 4 * std::sin(b * 1.7);
    for (int y = 0; y < 72; ++y) {
      const double d = std::fabs(y + 0.5 - centre) / 7;
      // Each bar spans 7 pixels either side of its centre and is brightest in the middle. Later
      // bars overwrite earlier ones where they meet.
      if (d >= 1) continue;
      for (int x = 0; x < 256; ++x) image.at(x, y) = R(*ramps[b], 1 - d);
    }
  }
  return image;
}

IndexedImage Starfield() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(200, 120, 0);
  Rng rng(77);
  for (int i = 0; i < 160; ++i) {
    const double x = rng.Range(-1, 1), y = rng.Range(-1, 1), z = rng.Range(0.15, 1.0);
    // Perspective: dividing by depth z pushes near stars outward from the centre (100, 60).
    const double sx = 100 + x / z * 60, sy = 60 + y / z * 60;
    // Near stars get longer trails. z = 0.15 gives tail 9.5, so the trail end is projected at
    // depth 0.625; z = 1 gives 1.05.
    const double tail = 1 + (1 - z) * 10;
    const double ex = 100 + x / (z + 0.05 * tail) * 60, ey = 60 + y / (z + 0.05 * tail) * 60;
    // Near stars, with small z, are brighter.
    const uint8_t c = R(r.grey, 1.1 - z);
    Line(image, static_cast<int>(ex), static_cast<int>(ey), static_cast<int>(sx), static_cast<int>(sy),
         R(r.grey, 0.6 - z * 0.5));
    Put(image, static_cast<int>(sx), static_cast<int>(sy), c);
  }
  return image;
}

IndexedImage PaletteGrid() {
  IndexedImage image = Canvas(177, 177, 0);
  for (int i = 0; i < 256; ++i) {
    // 16 by 16 swatches of 10 pixels with 1-pixel gaps. The last one ends at 175, inside the
    // 177-pixel canvas.
    const int x = 1 + (i % 16) * 11, y = 1 + (i / 16) * 11;
    Rect(image, x, y, x + 9, y + 9, static_cast<uint8_t>(i));
  }
  return image;
}

IndexedImage MandelThumb() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(160, 120, 0);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      // The columns span real parts from -2.15 to about 0.73, and the rows span imaginary parts
      // from -1.1 to about 1.08.
      const double cr = -2.15 + x * (2.9 / 160), ci = -1.1 + y * (2.2 / 120);
      double zr = 0, zi = 0;
      int n = 0;
      while (n < 80 && zr * zr + zi * zi < 4) {
        const double t = zr * zr - zi * zi + cr;
        zi = 2 * zr * zi + ci;
        zr = t;
        ++n;
      }
      // Points still bounded after 80 steps keep the black background.
      if (n == 80) continue;
      // The square root spreads the many low counts. The first half of t uses the blue ramp and
      // the second half the yellow one.
      const double t = std::sqrt(n / 80.0);
      image.at(x, y) = t < 0.5 ? static_cast<uint8_t>(RampIndex(r.blue, t * 2, x, y))
                               : static_cast<uint8_t>(RampIndex(r.yellow, (t - 0.5) * 2, x, y));
    }
  }
  return image;
}

void Branch(IndexedImage& image, Rng& rng, double x, double y, double angle, double length, int depth) {
  const ContentsRamps& r = DemoContentsRamps();
  // y is subtracted because image rows grow downwards, so angle pi/2 points up.
  const double x1 = x + std::cos(angle) * length, y1 = y - std::sin(angle) * length;
  Mask mask(image.width, image.height);
  // Thickness shrinks with depth, from 4.95 at depth 9 down to a 0.5 minimum.
  FillCapsule(mask, {x, y}, {x1, y1}, std::max(0.5, depth * 0.55));
  // Trunk pieces, at depth 9, take ramp position 0.2. Twigs, at depth 1, take 0.6.
  Paint(image, mask, R(r.brown, 0.2 + 0.05 * (9 - depth)));
  if (depth == 0) {
    Disc(image, x1, y1, 2.8, R(r.green, rng.Range(0.35, 0.8)));
    return;
  }
  // The left subtree is drawn fully before the right one. With the fixed seed, this order fixes
  // every random angle and length.
  Branch(image, rng, x1, y1, angle + rng.Range(0.3, 0.45), length * rng.Range(0.7, 0.78), depth - 1);
  Branch(image, rng, x1, y1, angle - rng.Range(0.3, 0.45), length * rng.Range(0.7, 0.78), depth - 1);
}

IndexedImage FractalTree() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(180, 160, 0);
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 180; ++x) {
      image.at(x, y) = y < 140 ? static_cast<uint8_t>(RampIndex(r.sky, 0.2 + 0.7 * y / 140.0, x, y))
                               : static_cast<uint8_t>(RampIndex(r.green, 0.35 - 0.2 * (y - 140) / 20.0, x, y));
    }
  }
  Rng rng(808);
  // Depth 9 gives 512 leaf discs.
  Branch(image, rng, 90, 146, kPi / 2, 34, 9);
  return image;
}

void KochEdge(std::vector<Point>& out, Point a, Point b, int depth) {
  // Only each segment's start point is appended; the next segment supplies its end. At depth d an
  // edge contributes 4 to the power d points, so depth 4 gives 256 per edge.
  if (depth == 0) {
    out.push_back(a);
    return;
  }
  const Point d{(b.x - a.x) / 3, (b.y - a.y) / 3};
  const Point p1{a.x + d.x, a.y + d.y}, p3{a.x + 2 * d.x, a.y + 2 * d.y};
  // The peak is p1 plus the third-segment vector turned by 60 degrees. This makes an equilateral
  // bump, which points outward for the clockwise corner order used below.
  const Point p2{p1.x + d.x * 0.5 + d.y * std::sqrt(3.0) / 2, p1.y + d.y * 0.5 - d.x * std::sqrt(3.0) / 2};
  KochEdge(out, a, p1, depth - 1);
  KochEdge(out, p1, p2, depth - 1);
  KochEdge(out, p2, p3, depth - 1);
  KochEdge(out, p3, b, depth - 1);
}

IndexedImage KochSnowflake() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(150, 150, R(r.blue, 0.12));
  std::vector<Point> points;
  const double cx = 75, cy = 79, radius = 62;
  Point corners[3];
  for (int i = 0; i < 3; ++i) {
    // Corners start at the top and step 120 degrees, clockwise on screen.
    const double a = -kPi / 2 + i * 2 * kPi / 3;
    corners[i] = {cx + radius * std::cos(a), cy + radius * std::sin(a)};
  }
  for (int i = 0; i < 3; ++i) KochEdge(points, corners[i], corners[(i + 1) % 3], 4);
  Mask mask(150, 150);
  // The three edges' points form one closed polygon.
  FillPolygon(mask, points);
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 150; ++x) {
      if (!mask.get(x, y)) continue;
      const double d = std::hypot(x - cx, y - cy) / radius;
      // Brightest at the centre, fading to position 0.2 at the outer tips.
      image.at(x, y) = static_cast<uint8_t>(RampIndex(r.cyan, 1 - d * 0.8, x, y));
    }
  }
  // A white outline on the ring just outside the flake.
  Paint(image, Minus(Dilate(mask), mask), 255);
  return image;
}

void SierpinskiLevel(IndexedImage& image, Point a, Point b, Point c, int depth) {
  const ContentsRamps& r = DemoContentsRamps();
  if (depth == 0) {
    Mask mask(image.width, image.height);
    FillPolygon(mask, {a, b, c});
    // Colour is chosen from how far down the triangle's centroid sits. The upper part is yellow
    // and the rest purple.
    const double t = (a.y + b.y + c.y) / 3 / image.height;
    Paint(image, mask, t < 0.45 ? R(r.yellow, 1.1 - t) : R(r.purple, 1.5 - t));
    return;
  }
  // The middle triangle between the three midpoints is never filled, so the background shows
  // through.
  const Point ab{(a.x + b.x) / 2, (a.y + b.y) / 2}, bc{(b.x + c.x) / 2, (b.y + c.y) / 2},
      ca{(c.x + a.x) / 2, (c.y + a.y) / 2};
  SierpinskiLevel(image, a, ab, ca, depth - 1);
  SierpinskiLevel(image, ab, b, bc, depth - 1);
  SierpinskiLevel(image, ca, bc, c, depth - 1);
}

IndexedImage Sierpinski() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(170, 150, R(r.purple, 0.05));
  // Depth 5 fills 3 to the power 5, that is 243, small triangles.
  SierpinskiLevel(image, {85, 4}, {166, 146}, {4, 146}, 5);
  return image;
}

// ---------------------------------------------------------------- small scenes

IndexedImage Sunset() {
  RgbImage rgb(200, 110);
  const int horizon = 66;
  for (int y = 0; y < 110; ++y) {
    for (int x = 0; x < 200; ++x) {
      Rgb c;
      if (y < horizon) {
        c = SampleGradient({{0, Hex(0x2A1850)}, {0.6, Hex(0xC04860)}, {1, Hex(0xFFB050)}},
                           y / static_cast<double>(horizon));
        // The sun is centred 4 pixels above the horizon at x = 120. Its disc has a one-pixel soft
        // edge and a glow that falls off with distance.
        const double d = std::hypot(x - 120.0, y - horizon + 4.0);
        if (d < 16) c = Mix(c, Hex(0xFFE8A0), Clamp01(16 - d));
        c = c + Hex(0xFF9040) * (0.4 * std::exp(-d / 30.0));
      } else {
        const double depth = (y - horizon) / 44.0;
        c = Mix(Hex(0x6A2848), Hex(0x180C28), depth);
        // A reflection streak under the sun that widens with depth.
        const double streak = std::exp(-std::pow((x - 120.0) / (10 + depth * 30), 2));
        const double ripple = ValueNoise(x / 6.0, y * 0.8, 9);
        // Noise above or below 0.5 breaks the streak into bright and dim ripples.
        c = c + Hex(0xFFC070) * (streak * (ripple > 0.5 ? 0.8 : 0.2));
      }
      rgb.at(x, y) = c;
    }
  }
  // A sailing boat against the sun.
  FillPolygonSmooth(rgb, {{58, 70}, {92, 70}, {86, 76}, {62, 76}}, [](double, double) { return Hex(0x100818); });
  FillPolygonSmooth(rgb, {{74, 30}, {74, 68}, {58, 68}}, [](double, double) { return Hex(0x100818); });
  FillPolygonSmooth(rgb, {{76, 36}, {76, 68}, {90, 68}}, [](double, double) { return Hex(0x100818); });
  return FromRgb(rgb);
}

IndexedImage Mountains() {
  RgbImage rgb(220, 120);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 220; ++x) rgb.at(x, y) = Mix(Hex(0x6A9AD8), Hex(0xE8E0D0), y / 120.0);
  }
  const Rgb layers[4] = {Hex(0xA8B8D0), Hex(0x7088A8), Hex(0x405878), Hex(0x1E2C40)};
  // Four ridges, from the back one to the front one. Each fills down to the bottom, so nearer
  // ridges cover the lower parts of farther ones.
  for (int layer = 0; layer < 4; ++layer) {
    for (int x = 0; x < 220; ++x) {
      const double ridge = 28 + layer * 20 + 30 * (Fbm(x / (70.0 - layer * 10), layer * 3.7, 3, 400 + layer) - 0.5) * 2;
      for (int y = std::max(0, static_cast<int>(ridge)); y < 120; ++y) {
        // Only the back ridge gets snow: half white at the crest, fading out over 10 pixels.
        const double snow = layer == 0 ? 0.5 * (1 - SmoothStep(0, 10, y - ridge)) : 0;
        rgb.at(x, y) = Mix(layers[layer], Hex(0xFFFFFF), snow) * (1 - 0.15 * (y - ridge) / 120);
      }
    }
  }
  return FromRgb(rgb);
}

IndexedImage Planet() {
  RgbImage rgb(140, 140);
  Rng rng(919);
  for (int i = 0; i < 60; ++i) {
    const double b = rng.Range(80, 255);
    rgb.at(rng.Below(140), rng.Below(140)) = Rgb{b, b, b};
  }
  const double cx = 70, cy = 72, radius = 40;
  // The ring is drawn in two halves. The back half goes before the planet so the planet hides it,
  // and the front half goes after it so it crosses the planet.
  auto ring = [&](bool front) {
    for (int y = 0; y < 140; ++y) {
      for (int x = 0; x < 140; ++x) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        // The ring plane, tilted: a flattened ellipse, leaning a little.
        const double u = dx * 0.96 + dy * 0.28, v = -dx * 0.28 + dy * 0.96;
        const double d = std::hypot(u, v / 0.28);
        if (d < 50 || d > 66) continue;
        if ((v > 0) != front) continue;
        // Back-half pixels inside the planet's disc are skipped; the planet covers them.
        if (!front && dx * dx + dy * dy < radius * radius) continue;
        const double band = 0.6 + 0.4 * std::sin(d * 1.3);
        rgb.at(x, y) = Hex(0xD8C8A0) * band;
      }
    }
  };
  ring(false);
  for (int y = 0; y < 140; ++y) {
    for (int x = 0; x < 140; ++x) {
      const double dx = (x + 0.5 - cx) / radius, dy = (y + 0.5 - cy) / radius;
      const double d2 = dx * dx + dy * dy;
      if (d2 >= 1) continue;
      const double z = std::sqrt(1 - d2);
      // Light comes from the upper left and slightly towards the viewer.
      const double light = Clamp01(-0.7 * dx - 0.35 * dy + 0.6 * z);
      // Latitude uses the same tilt as the ring, so the bands run parallel to it.
      const double latitude = dy * 0.96 - dx * 0.28;
      const double bands = std::sin(latitude * 14 + 2 * Fbm(dx * 3, dy * 3, 3, 5));
      const Rgb c = Mix(Hex(0xC88448), Hex(0xF0D8A8), 0.5 + 0.5 * bands);
      rgb.at(x, y) = c * (light * 1.1);
    }
  }
  ring(true);
  return FromRgb(rgb, Dither::kOrdered, 10);
}

IndexedImage SpheresThumb() { return FromRgb(RenderSpheres(120, 90, SpheresView::kClose), Dither::kOrdered, 14); }

// ---------------------------------------------------------------- charts and signals

IndexedImage Oscilloscope() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(260, 80, R(r.green, 0.02));
  for (int x = 0; x < 260; x += 2) {
    // Dotted grid lines every 20 rows and 26 columns. The min keeps the last lines inside the 260
    // by 80 image.
    for (int gy = 0; gy <= 80; gy += 20) Put(image, x, std::min(gy, 79), R(r.green, 0.25));
  }
  for (int y = 0; y < 80; y += 2) {
    for (int gx = 0; gx <= 260; gx += 26) Put(image, std::min(gx, 259), y, R(r.green, 0.25));
  }
  int previous = -1;
  for (int x = 0; x < 260; ++x) {
    const double t = x / 260.0;
    const double v =
        0.55 * std::sin(t * 2 * kPi * 3) + 0.25 * std::sin(t * 2 * kPi * 7 + 1) + 0.12 * std::sin(t * 2 * kPi * 17);
    // The three sines add to at most 0.92 in size, so the trace stays within about 31 pixels of
    // the middle row.
    const int y = 40 - static_cast<int>(std::lround(v * 34));
    const int from = previous < 0 ? y : previous;
    // Filling every row between the previous and the current sample keeps the trace unbroken on
    // steep slopes. A dimmer line one pixel above and below is drawn first as glow.
    for (int yy = std::min(from, y); yy <= std::max(from, y); ++yy) {
      Put(image, x, yy - 1, R(r.green, 0.55));
      Put(image, x, yy + 1, R(r.green, 0.55));
    }
    for (int yy = std::min(from, y); yy <= std::max(from, y); ++yy) Put(image, x, yy, R(r.green, 1.0));
    previous = y;
  }
  return image;
}

IndexedImage Spectrum() {
  IndexedImage image = Canvas(200, 100, 0);
  const uint8_t green = P(0x30E040), yellow = P(0xF0E030), red = P(0xF03020), peak = 255;
  for (int bar = 0; bar < 24; ++bar) {
    // Bar 0, for example, gives 0.25 + 0.7 x sin 0.4, about 0.52, which is 11 segments, all green.
    const double level = 0.25 + 0.7 * std::fabs(std::sin(bar * 0.7 + 0.4)) * std::exp(-bar / 30.0);
    const int segments = static_cast<int>(level * 22);
    const int x = 4 + bar * 8;
    for (int s = 0; s < segments; ++s) {
      const int y = 94 - s * 4;
      // Segments 0 to 12 are green, 13 to 17 yellow, and 18 up red.
      const uint8_t c = s < 13 ? green : (s < 18 ? yellow : red);
      Rect(image, x, y - 2, x + 5, y, c);
    }
    // A peak marker two segments above the bar's top.
    const int top = 94 - (segments + 2) * 4;
    Rect(image, x, top - 1, x + 5, top, peak);
  }
  return image;
}

IndexedImage BarChart() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(240, 140, R(r.grey, 0.9));
  const uint8_t ink = R(r.grey, 0.1), grid = R(r.grey, 0.72);
  Text(image, "BBS CALLS PER DAY", 60, 5, ink);
  const int values[7] = {34, 52, 41, 66, 88, 120, 97};
  const char* days[7] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  for (int v = 0; v <= 120; v += 30) {
    // 90 pixels stand for 120 calls, so the 120 line sits at y = 32.
    const int y = 122 - v * 90 / 120;
    Line(image, 30, y, 232, y, grid);
    // Axis numbers are right-aligned to end at x = 26.
    Text(image, std::to_string(v), 26 - PixelTextWidth(std::to_string(v)), y - 3, ink);
  }
  for (int i = 0; i < 7; ++i) {
    const int x = 38 + i * 28, h = values[i] * 90 / 120;
    // A grey copy offset by 3 pixels is the bar's shadow, then the bar, then a lighter 4-pixel
    // strip on its left.
    Rect(image, x + 3, 122 - h + 3, x + 20, 122, R(r.grey, 0.5));
    Rect(image, x, 122 - h, x + 17, 122, R(r.blue, 0.55));
    Rect(image, x, 122 - h, x + 3, 122, R(r.blue, 0.8));
    Frame(image, x, 122 - h, x + 17, 122, ink);
    Text(image, days[i], x + 3, 128, ink);
  }
  Line(image, 30, 122, 232, 122, ink);
  Line(image, 30, 20, 30, 122, ink);
  return image;
}

IndexedImage PieChart() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(160, 120, R(r.grey, 0.15));
  const double shares[4] = {0.38, 0.27, 0.2, 0.15};
  const uint8_t colours[4] = {R(r.red, 0.6), R(r.green, 0.6), R(r.blue, 0.65), R(r.yellow, 0.6)};
  const char* labels[4] = {"CODE", "GFX", "MUSIC", "TEXT"};
  const double cx = 58, cy = 60, radius = 48;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (dx * dx + dy * dy > radius * radius) continue;
      // Shifting by a quarter turn puts 0 at twelve o'clock. Slices then run clockwise on screen.
      double a = std::atan2(dy, dx) / (2 * kPi) + 0.25;
      if (a < 0) a += 1;
      if (a >= 1) a -= 1;
      double start = 0;
      for (int s = 0; s < 4; ++s) {
        // The last slice also takes any angle left over by rounding in the running sum.
        if (a < start + shares[s] || s == 3) {
          image.at(x, y) = colours[s];
          break;
        }
        start += shares[s];
      }
    }
  }
  Ring(image, cx, cy, radius, R(r.grey, 0.9));
  for (int s = 0; s < 4; ++s) {
    Box(image, 114, 26 + s * 18, 122, 34 + s * 18, colours[s], R(r.grey, 0.9));
    Text(image, labels[s], 126, 27 + s * 18, R(r.grey, 0.9));
  }
  return image;
}

IndexedImage TimingDiagram() {
  IndexedImage image = Canvas(280, 90, P(0x0C1218));
  const uint8_t label = P(0xB0C0C8), clock = P(0x50E0FF), data = P(0xFFD040), strobe = P(0xFF6070), grid = P(0x1E2A34);
  for (int x = 40; x < 280; x += 20) Line(image, x, 4, x, 86, grid);
  Text(image, "CLK", 4, 12, label);
  Text(image, "DATA", 4, 42, label);
  Text(image, "/WR", 4, 72, label);
  for (int i = 0; i < 12; ++i) {
    const int x = 40 + i * 20;
    // Twelve clock periods of 20 pixels each: high for 10, then low for 10.
    Line(image, x, 20, x, 8, clock);
    Line(image, x, 8, x + 10, 8, clock);
    Line(image, x + 10, 8, x + 10, 20, clock);
    Line(image, x + 10, 20, x + 20, 20, clock);
  }
  const char* values[] = {"C5", "41", "3F", "E0", "07"};
  for (int i = 0; i < 5; ++i) {
    // Each value is a 40-pixel bus cell with slanted ends, 44 pixels apart.
    const int x0 = 50 + i * 44, x1 = x0 + 40;
    Line(image, x0, 45, x0 + 3, 38, data);
    Line(image, x0, 45, x0 + 3, 52, data);
    Line(image, x0 + 3, 38, x1 - 3, 38, data);
    Line(image, x0 + 3, 52, x1 - 3, 52, data);
    Line(image, x1 - 3, 38, x1, 45, data);
    Line(image, x1 - 3, 52, x1, 45, data);
    Text(image, values[i], x0 + 15, 42, data);
  }
  int x = 40;
  for (int i = 0; i < 5; ++i) {
    // The write strobe goes low for 14 pixels, 10 pixels into each data value.
    const int low = 60 + i * 44;
    Line(image, x, 68, low, 68, strobe);
    Line(image, low, 68, low, 80, strobe);
    Line(image, low, 80, low + 14, 80, strobe);
    Line(image, low + 14, 80, low + 14, 68, strobe);
    x = low + 14;
  }
  Line(image, x, 68, 279, 68, strobe);
  return image;
}

IndexedImage DosMemory() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(120, 190, P(0x0E1418));
  struct Block {
    const char* name;
    const char* address;
    int height;
    uint8_t colour;
  };
  const Block blocks[] = {{"BIOS", "F0000", 16, R(r.red, 0.45)}, {"VGA", "A0000", 24, R(r.purple, 0.45)},
                          {"FREE", "", 34, R(r.grey, 0.3)},      {"READER", "", 40, R(r.blue, 0.5)},
                          {"DRIVERS", "", 18, R(r.green, 0.45)}, {"DOS", "", 22, R(r.brown, 0.5)},
                          {"IVT", "00000", 12, R(r.cyan, 0.45)}};
  // Blocks stack downwards in the order given, with a 2-pixel gap. They end at y = 186 in the
  // 190-pixel canvas.
  int y = 6;
  const uint8_t text = P(0xEEEEEE);
  for (const Block& b : blocks) {
    Box(image, 4, y, 70, y + b.height - 1, b.colour, text);
    Text(image, b.name, 8, y + (b.height - 7) / 2, text);
    // An address is drawn only when the string is not empty.
    if (b.address[0] != 0) Text(image, b.address, 78, y + (b.height - 7) / 2, P(0xFFD060));
    y += b.height + 2;
  }
  return image;
}

// ---------------------------------------------------------------- icons

IndexedImage IconDisk() {
  const ContentsRamps& r = DemoContentsRamps();
  // Icons sit on the panel's dark so they blend with the page behind the text.
  IndexedImage image = Canvas(48, 48, PanelDark());
  Mask body(48, 48);
  FillPolygon(body, {{4, 4}, {40, 4}, {44, 8}, {44, 44}, {4, 44}});
  Shaded(image, body, R(r.blue, 0.35), R(r.blue, 0.6), R(r.blue, 0.15), R(r.grey, 0.05));
  Mask shutter(48, 48);
  FillRect(shutter, 13, 4, 35, 17);
  Shaded(image, shutter, R(r.grey, 0.7), R(r.grey, 0.9), R(r.grey, 0.45), R(r.grey, 0.05));
  Rect(image, 27, 7, 31, 14, R(r.grey, 0.1));
  Mask label(48, 48);
  FillRect(label, 9, 23, 39, 43);
  Shaded(image, label, R(r.grey, 0.95), 255, R(r.grey, 0.75), R(r.grey, 0.05));
  Text(image, "GP", 18, 29, R(r.red, 0.5));
  return image;
}

IndexedImage IconMouse() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(40, 48, PanelDark());
  // A wavy cable, 3 pixels wide in swing, above the body.
  for (int y = 0; y < 10; ++y) Put(image, 20 + static_cast<int>(3 * std::sin(y * 0.6)), y, R(r.grey, 0.5));
  Mask body(40, 48);
  FillRoundRect(body, 7, 10, 33, 45, 12);
  Shaded(image, body, R(r.grey, 0.8), R(r.grey, 0.95), R(r.grey, 0.55), R(r.grey, 0.05));
  Line(image, 8, 24, 32, 24, R(r.grey, 0.4));
  Line(image, 20, 11, 20, 24, R(r.grey, 0.4));
  Rect(image, 12, 14, 17, 22, R(r.red, 0.55));
  return image;
}

IndexedImage IconJoystick() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(48, 48, PanelDark());
  Mask base(48, 48);
  FillPolygon(base, {{6, 36}, {42, 36}, {45, 44}, {3, 44}});
  Shaded(image, base, R(r.grey, 0.3), R(r.grey, 0.5), R(r.grey, 0.12), R(r.grey, 0.02));
  Mask stick(48, 48);
  FillCapsule(stick, {24, 36}, {20, 14}, 2.5);
  Shaded(image, stick, R(r.grey, 0.6), R(r.grey, 0.85), R(r.grey, 0.35), R(r.grey, 0.02));
  Mask knob(48, 48);
  FillEllipse(knob, 19.5, 11, 7, 7);
  Shaded(image, knob, R(r.red, 0.55), R(r.red, 0.85), R(r.red, 0.3), R(r.grey, 0.02));
  Mask button(48, 48);
  FillEllipse(button, 36, 35, 4, 2.5);
  Shaded(image, button, R(r.red, 0.55), R(r.red, 0.85), R(r.red, 0.3), R(r.grey, 0.02));
  return image;
}

IndexedImage IconChip() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(64, 44, R(r.green, 0.15));
  // Nine pins on each edge. The body is drawn over them afterwards, covering their inner ends.
  for (int i = 0; i < 9; ++i) {
    const int x = 9 + i * 5;
    Rect(image, x, 4, x + 2, 10, R(r.grey, 0.75));
    Rect(image, x, 33, x + 2, 39, R(r.grey, 0.75));
  }
  Mask body(64, 44);
  FillRect(body, 6, 10, 57, 33);
  // Outline index 0.
  Shaded(image, body, R(r.grey, 0.18), R(r.grey, 0.35), R(r.grey, 0.06), 0);
  Disc(image, 11, 15, 2, R(r.grey, 0.3));
  Text(image, "486", 22, 18, R(r.grey, 0.85));
  return image;
}

IndexedImage IconSpeaker() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(44, 44, PanelDark());
  Mask cone(44, 44);
  FillPolygon(cone, {{4, 16}, {12, 16}, {24, 6}, {24, 38}, {12, 28}, {4, 28}});
  Shaded(image, cone, R(r.grey, 0.6), R(r.grey, 0.9), R(r.grey, 0.35), R(r.grey, 0.02));
  for (int k = 0; k < 3; ++k) {
    // Three arcs of radius 8, 14 and 20, each dimmer than the last.
    const double radius = 8 + k * 6;
    for (double a = -0.8; a <= 0.8; a += 0.02) {
      Put(image, static_cast<int>(24 + radius * std::cos(a)), static_cast<int>(22 + radius * std::sin(a)),
          R(r.yellow, 0.9 - k * 0.2));
    }
  }
  return image;
}

IndexedImage IconMonitor() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(56, 48, PanelDark());
  Mask body(56, 48);
  FillRoundRect(body, 3, 2, 53, 38, 4);
  Shaded(image, body, R(r.skin, 0.5), R(r.skin, 0.9), R(r.skin, 0.2), R(r.grey, 0.02));
  Rect(image, 8, 6, 47, 32, R(r.blue, 0.2));
  for (int y = 8; y < 31; y += 2) Line(image, 9, y, 46, y, R(r.blue, 0.3));
  Text(image, "GP", 21, 15, R(r.cyan, 0.9));
  Mask foot(56, 48);
  FillPolygon(foot, {{20, 39}, {36, 39}, {40, 46}, {16, 46}});
  Shaded(image, foot, R(r.skin, 0.4), R(r.skin, 0.7), R(r.skin, 0.15), R(r.grey, 0.02));
  return image;
}

IndexedImage IconNote() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(40, 40, PanelDark());
  Mask note(40, 40);
  FillEllipse(note, 11, 31, 6, 4.5);
  FillEllipse(note, 29, 27, 6, 4.5);
  FillRect(note, 15, 6, 16, 30);
  FillRect(note, 33, 3, 34, 26);
  FillPolygon(note, {{15, 6}, {34, 2}, {34, 8}, {15, 12}});
  Shaded(image, note, R(r.purple, 0.6), R(r.purple, 0.95), R(r.purple, 0.3), R(r.grey, 0.9));
  return image;
}

IndexedImage IconKeyboard() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(96, 32, PanelDark());
  Mask body(96, 32);
  FillRoundRect(body, 2, 3, 94, 30, 3);
  Shaded(image, body, R(r.skin, 0.45), R(r.skin, 0.8), R(r.skin, 0.2), R(r.grey, 0.02));
  for (int row = 0; row < 4; ++row) {
    for (int k = 0; k < 14; ++k) {
      // Odd rows shift 2 pixels right.
      const int x = 6 + k * 6 + (row % 2) * 2, y = 7 + row * 5;
      // Keys 4 to 9 of the bottom row are left out for the space bar drawn below.
      if (row == 3 && k > 3 && k < 10) continue;
      Rect(image, x, y, x + 4, y + 3, R(r.skin, 0.9));
      Line(image, x, y + 3, x + 4, y + 3, R(r.skin, 0.25));
    }
  }
  Rect(image, 30, 22, 63, 25, R(r.skin, 0.9));
  Line(image, 30, 25, 63, 25, R(r.skin, 0.25));
  return image;
}

IndexedImage BannerNew() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(40, 20, PanelDark());
  Mask tag(40, 20);
  FillPolygon(tag, {{1, 2}, {32, 2}, {39, 10}, {32, 18}, {1, 18}});
  Shaded(image, tag, R(r.red, 0.55), R(r.red, 0.85), R(r.red, 0.3), R(r.grey, 0.95));
  Text(image, "NEW!", 5, 7, 255);
  return image;
}

IndexedImage ArrowSign() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(44, 20, PanelDark());
  Mask arrow(44, 20);
  FillPolygon(arrow, {{2, 6}, {28, 6}, {28, 1}, {42, 10}, {28, 19}, {28, 14}, {2, 14}});
  Shaded(image, arrow, R(r.gold, 0.7), R(r.gold, 0.95), R(r.gold, 0.35), R(r.grey, 0.02));
  return image;
}

IndexedImage Smiley() {
  const ContentsRamps& r = DemoContentsRamps();
  IndexedImage image = Canvas(40, 40, PanelDark());
  Mask face(40, 40);
  FillEllipse(face, 20, 20, 17, 17);
  Shaded(image, face, R(r.yellow, 0.6), R(r.yellow, 0.95), R(r.yellow, 0.3), R(r.brown, 0.1));
  Disc(image, 14, 15, 2.4, R(r.brown, 0.1));
  Disc(image, 26, 15, 2.4, R(r.brown, 0.1));
  // The mouth arc runs below the centre, where sine is positive, from 0.5 to pi - 0.5 radians.
  for (double a = 0.5; a <= kPi - 0.5; a += 0.03) {
    Put(image, static_cast<int>(20 + 10 * std::cos(a)), static_cast<int>(21 + 9 * std::sin(a)), R(r.brown, 0.1));
  }
  return image;
}

}  // namespace
}  // namespace art

// Pairs each image with its name in a fixed order.
std::vector<std::pair<std::string, IndexedImage>> DemoIllustrations() {
  using namespace art;
  std::vector<std::pair<std::string, IndexedImage>> list;
  list.emplace_back("vga_banks", VgaBanks());
  list.emplace_back("huffman_tree", HuffmanTree());
  list.emplace_back("bit_stream", BitStream());
  list.emplace_back("pcx_runs", PcxRuns());
  list.emplace_back("tracker_pattern", TrackerPattern());
  list.emplace_back("sine_scroller", SineScroller());
  list.emplace_back("copper_bars", CopperBars());
  list.emplace_back("starfield", Starfield());
  list.emplace_back("palette_grid", PaletteGrid());
  list.emplace_back("mandelbrot_small", MandelThumb());
  list.emplace_back("fractal_tree", FractalTree());
  list.emplace_back("koch_snowflake", KochSnowflake());
  list.emplace_back("sierpinski", Sierpinski());
  list.emplace_back("sunset", Sunset());
  list.emplace_back("mountains", Mountains());
  list.emplace_back("planet", Planet());
  list.emplace_back("spheres_small", SpheresThumb());
  list.emplace_back("oscilloscope", Oscilloscope());
  list.emplace_back("spectrum", Spectrum());
  list.emplace_back("bar_chart", BarChart());
  list.emplace_back("pie_chart", PieChart());
  list.emplace_back("timing_diagram", TimingDiagram());
  list.emplace_back("dos_memory", DosMemory());
  list.emplace_back("icon_disk", IconDisk());
  list.emplace_back("icon_mouse", IconMouse());
  list.emplace_back("icon_joystick", IconJoystick());
  list.emplace_back("icon_chip", IconChip());
  list.emplace_back("icon_speaker", IconSpeaker());
  list.emplace_back("icon_monitor", IconMonitor());
  list.emplace_back("icon_note", IconNote());
  list.emplace_back("icon_keyboard", IconKeyboard());
  list.emplace_back("banner_new", BannerNew());
  list.emplace_back("arrow_sign", ArrowSign());
  list.emplace_back("smiley", Smiley());
  return list;
}

}  // namespace gp58::tools
