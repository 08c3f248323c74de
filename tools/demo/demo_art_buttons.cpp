// The button bar images and the two mouse cursors of the demo issue.
#include <cstring>

#include "tools/demo/demo_art.h"
#include "tools/demo/demo_art_internal.h"

namespace gp58::tools {
namespace art {
namespace {

constexpr int kW = issue::kButtonImageWidth;
constexpr int kH = issue::kButtonImageHeight;

// The seven button colours.
constexpr uint8_t kOutline = 1;
constexpr uint8_t kAmber = 2;
constexpr uint8_t kLightFace = 3;
constexpr uint8_t kFace = 4;
constexpr uint8_t kHighlight = 5;
constexpr uint8_t kShadow = 6;
constexpr uint8_t kRust = 7;

struct Shading {
  uint8_t fill, light, dark;
};

// A picture layer: 0 = nothing drawn, else a button colour.
using Layer = IndexedImage;

Layer NewLayer() { return MakeIndexedImage(kW, kH, 0); }

// Paints a shape: its inside in `fill`, the edge facing the top-left light in
// `light`, the opposite edge in `dark`, and a one-pixel outline around it.
void Shape(Layer& layer, const Mask& mask, Shading s, bool outline = true) {
  if (outline) Paint(layer, Minus(Dilate(mask), mask), kOutline);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (!mask.get(x, y)) continue;
      uint8_t c = s.fill;
      if (!mask.get(x + 1, y + 1) || !mask.get(x + 2, y + 2)) c = s.dark;
      if (!mask.get(x - 1, y - 1) || !mask.get(x - 1, y) || !mask.get(x, y - 1)) c = s.light;
      layer.at(x, y) = c;
    }
  }
}

// Mirrors a point for the right-hand versions of a drawing.
struct Mirror {
  bool flip;
  double X(double x) const { return flip ? kW - x : x; }
  Point P(double x, double y) const { return {X(x), y}; }
};

Mask Capsule(Mirror m, double x0, double y0, double x1, double y1, double r) {
  Mask mask(kW, kH);
  FillCapsule(mask, m.P(x0, y0), m.P(x1, y1), r);
  return mask;
}

// A gloved hand pointing left, or right when mirrored.
Layer Hand(bool right) {
  const Mirror m{right};
  Layer layer = NewLayer();
  const Shading glove{kHighlight, kHighlight, kLightFace};
  const Shading cuff{kLightFace, kHighlight, kShadow};
  // Back of the hand.
  Mask palm(kW, kH);
  FillRoundRect(palm, std::min(m.X(42), m.X(65)), 12, std::max(m.X(42), m.X(65)), 46, 8);
  Shape(layer, palm, glove);
  // Two curled fingers, the lower one first.
  Shape(layer, Capsule(m, 41, 41, 51, 41, 3.6), glove);
  Shape(layer, Capsule(m, 39, 34.5, 51, 34.5, 3.8), glove);
  // The thumb, lying forward under the pointing finger.
  Shape(layer, Capsule(m, 57, 27.5, 35, 27.5, 3.9), glove);
  // The pointing finger.
  Shape(layer, Capsule(m, 13, 18, 52, 18, 4.8), glove);
  // The cuff.
  Mask band(kW, kH);
  FillRoundRect(band, std::min(m.X(63), m.X(73)), 9, std::max(m.X(63), m.X(73)), 47, 3);
  Shape(layer, band, cuff);
  Mask stripe(kW, kH);
  FillRect(stripe, static_cast<int>(std::min(m.X(67), m.X(69))), 11, static_cast<int>(std::max(m.X(67), m.X(69))) - 1,
           45);
  Paint(layer, stripe, kFace);
  return layer;
}

// Text in the pixel font, scaled, as a mask.
Mask TextMask(std::string_view text, int x, int y, int scale) {
  Mask mask(kW, kH);
  DrawPixelText(text, x, y, scale, [&](int px, int py) { mask.set(px, py); });
  return mask;
}

Layer UpArrow() {
  Layer layer = NewLayer();
  Mask arrow(kW, kH);
  FillPolygon(arrow, {{9, 25}, {24, 7}, {39, 25}, {30.5, 25}, {30.5, 47}, {17.5, 47}, {17.5, 25}});
  Shape(layer, arrow, {kAmber, kHighlight, kRust});
  // "UP" in big letters, with a shadow.
  const Mask letters = TextMask("UP", 45, 14, 3);
  Paint(layer, Shift(Dilate(letters), 2, 2), kShadow);
  Shape(layer, letters, {kHighlight, kHighlight, kLightFace});
  return layer;
}

Layer Diskette() {
  Layer layer = NewLayer();
  Mask body(kW, kH);
  FillPolygon(body, {{23, 7}, {57, 7}, {62, 12}, {62, 48}, {23, 48}});
  Shape(layer, body, {kShadow, kFace, kOutline});
  // The metal shutter with its window.
  Mask shutter(kW, kH);
  FillRect(shutter, 31, 7, 53, 21);
  Shape(layer, shutter, {kLightFace, kHighlight, kFace});
  Mask window(kW, kH);
  FillRect(window, 44, 10, 49, 18);
  Paint(layer, window, kOutline);
  // The label, ruled, with a red stripe at its top.
  Mask label(kW, kH);
  FillRect(label, 28, 26, 57, 47);
  Shape(layer, label, {kHighlight, kHighlight, kLightFace});
  for (int x = 29; x <= 56; ++x) {
    layer.at(x, 27) = kRust;
    layer.at(x, 28) = kRust;
  }
  for (int y = 33; y <= 45; y += 4) {
    for (int x = 31; x <= 54; ++x) layer.at(x, y) = kLightFace;
  }
  Text(layer, "GP", 32, 31, kRust);
  // The write-protect hole and the hub side corner mark.
  Rect(layer, 25, 42, 26, 45, kOutline);
  Rect(layer, 59, 42, 60, 45, kOutline);
  return layer;
}

Layer Horn() {
  Layer layer = NewLayer();
  const Shading brass{kAmber, kHighlight, kRust};
  // A hunting horn: the bell opens to the right, the tube coils back left.
  Mask loop(kW, kH);
  FillEllipse(loop, 30, 32, 17, 11);
  FillEllipse(loop, 30, 32, 11.5, 5.5, false);
  Shape(layer, loop, brass);
  Mask mouthpiece(kW, kH);
  FillCapsule(mouthpiece, {9, 27}, {17, 28}, 2.0);
  FillEllipse(mouthpiece, 8, 27, 2, 3.4);
  Shape(layer, mouthpiece, brass);
  Mask bell(kW, kH);
  FillPolygon(bell, {{38, 22}, {50, 19}, {60, 13}, {66, 9}, {66, 47}, {60, 42}, {50, 37}, {38, 33}});
  Shape(layer, bell, brass);
  Mask mouth(kW, kH);
  FillEllipse(mouth, 66.5, 28, 4.5, 19.5);
  Shape(layer, mouth, {kRust, kAmber, kOutline});
  Mask inner(kW, kH);
  FillEllipse(inner, 67.5, 28, 2.2, 15);
  Paint(layer, inner, kOutline);
  // A note floating above the horn.
  Mask note(kW, kH);
  FillEllipse(note, 17, 15.5, 4.6, 3.4);
  FillRect(note, 20, 1, 21, 15);
  FillPolygon(note, {{20.5, 1}, {28, 5}, {29, 10}, {26.5, 7.5}, {21.5, 5.5}});
  Shape(layer, note, {kOutline, kLightFace, kOutline}, false);
  Paint(layer, Minus(Dilate(note), note), kHighlight);
  Paint(layer, note, kOutline);
  return layer;
}

Layer DosBox() {
  Layer layer = NewLayer();
  const double fx0 = 14, fy0 = 18, fx1 = 58, fy1 = 48, depth_x = 12, depth_y = 10;
  Mask top(kW, kH);
  FillPolygon(top, {{fx0, fy0}, {fx0 + depth_x, fy0 - depth_y}, {fx1 + depth_x, fy0 - depth_y}, {fx1, fy0}});
  Mask side(kW, kH);
  FillPolygon(side, {{fx1, fy0}, {fx1 + depth_x, fy0 - depth_y}, {fx1 + depth_x, fy1 - depth_y}, {fx1, fy1}});
  Mask front(kW, kH);
  FillRect(front, static_cast<int>(fx0), static_cast<int>(fy0), static_cast<int>(fx1) - 1, static_cast<int>(fy1) - 1);
  Paint(layer, Minus(Dilate(Union(Union(top, side), front)), Union(Union(top, side), front)), kOutline);
  Shape(layer, top, {kHighlight, kHighlight, kLightFace}, false);
  Shape(layer, side, {kRust, kAmber, kRust}, false);
  Shape(layer, front, {kAmber, kHighlight, kRust}, false);
  // Edges between the faces.
  Line(layer, static_cast<int>(fx0), static_cast<int>(fy0) - 1, static_cast<int>(fx1), static_cast<int>(fy0) - 1,
       kOutline);
  Line(layer, static_cast<int>(fx1), static_cast<int>(fy0), static_cast<int>(fx1), static_cast<int>(fy1) - 1, kOutline);
  Line(layer, static_cast<int>(fx1), static_cast<int>(fy0) - 1, static_cast<int>(fx1 + depth_x),
       static_cast<int>(fy0 - depth_y) - 1, kOutline);
  // Tape along the lid.
  Line(layer, static_cast<int>(fx0 + depth_x / 2) + 9, static_cast<int>(fy0 - depth_y / 2) - 1,
       static_cast<int>(fx1 + depth_x / 2) - 9, static_cast<int>(fy0 - depth_y / 2) - 1, kLightFace);
  // The label.
  const Mask letters = TextMask("DOS", 19, 26, 2);
  Paint(layer, Shift(letters, 1, 1), kRust);
  Paint(layer, letters, kOutline);
  for (int x = 19; x <= 52; ++x) layer.at(x, 43) = kRust;
  return layer;
}

// The frame and face of a button, released (raised) or pressed (sunk in).
Layer Plate(bool pressed) {
  Layer plate = MakeIndexedImage(kW, kH, kFace);
  Frame(plate, 0, 0, kW - 1, kH - 1, kOutline);
  if (pressed) {
    Bevel(plate, 1, 1, kW - 2, kH - 2, kShadow, kLightFace);
    Bevel(plate, 2, 2, kW - 3, kH - 3, kShadow, kFace);
    // The face in shade along its top and left edges.
    for (int x = 3; x < kW - 3; x += 2) plate.at(x, 3) = kShadow;
    for (int y = 3; y < kH - 3; y += 2) plate.at(3, y) = kShadow;
  } else {
    Bevel(plate, 1, 1, kW - 2, kH - 2, kHighlight, kShadow);
    Bevel(plate, 2, 2, kW - 3, kH - 3, kLightFace, kShadow);
    for (int x = kW - 4; x >= 4; x -= 2) plate.at(x, kH - 4) = kShadow;
  }
  return plate;
}

// A button image: the plate with the picture on it; pressed pictures sit one
// pixel lower and further right.
Layer Button(const Layer& picture, bool pressed) {
  Layer image = Plate(pressed);
  const int shift = pressed ? 1 : 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const uint8_t c = picture.at(x, y);
      const int tx = x + shift, ty = y + shift;
      if (c != 0 && tx >= 4 && ty >= 4 && tx < kW - 4 && ty < kH - 4) image.at(tx, ty) = c;
    }
  }
  return image;
}

}  // namespace
}  // namespace art

std::array<uint8_t, issue::kButtonImagesSize> DemoButtonImages() {
  using namespace art;
  const Layer pictures[6] = {Hand(false), Hand(true), UpArrow(), Diskette(), Horn(), DosBox()};
  std::array<uint8_t, issue::kButtonImagesSize> images{};
  for (int n = 0; n < 6; ++n) {
    const Layer released = Button(pictures[n], false);
    // The music button looks the same pressed and released.
    const Layer pressed = n == 4 ? released : Button(pictures[n], true);
    std::memcpy(images.data() + n * 2 * kDemoButtonImageSize, pressed.pixels.data(), kDemoButtonImageSize);
    std::memcpy(images.data() + (n * 2 + 1) * kDemoButtonImageSize, released.pixels.data(), kDemoButtonImageSize);
  }
  return images;
}

namespace {

std::array<uint8_t, 256> CursorFromRows(const char* const (&rows)[16], char light, uint8_t light_colour, char dark,
                                        uint8_t dark_colour, char third = '\0', uint8_t third_colour = 0) {
  std::array<uint8_t, 256> image{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const char c = rows[y][x];
      image[y * 16 + x] = c == light              ? light_colour
                          : c == dark             ? dark_colour
                          : (third && c == third) ? third_colour
                                                  : 0;
    }
  }
  return image;
}

}  // namespace

std::array<uint8_t, 256> DemoArrowCursor() {
  // o = light outline, # = dark body, . = transparent. Rows 11 to 15 carry our
  // G and P, 4 x 5 each, on the label under the arrow.
  static const char* const kRows[16] = {
      "oo..............",  //
      "o#oo............",  //
      "o###oo..........",  //
      "o#####oo........",  //
      "o#######oo......",  //
      "o#########oo....",  //
      "oooo##oooooooo..",  //
      "....o##o........",  //
      ".....o##o.......",  //
      "oooooooooooooooo",  //
      "################",  //
      "oooo###o###ooooo",  //
      "..o#oooo#oo#o...",  //
      "..o#o##o###oo...",  //
      "..o#oo#o#oooo...",  //
      "..oo###o#oooo...",  //
  };
  return CursorFromRows(kRows, 'o', kDemoArrowLight, '#', kDemoArrowDark);
}

std::array<uint8_t, 256> DemoSaveCursor() {
  // d = body, k = label outline and ground, w = the letters G and P,
  // . = the notch, the hub hole and the head slot.
  static const char* const kRows[16] = {
      "dddddddddddddddd",  //
      "dkkkkkkkkkdddddd",  //
      "dkwwkkwwwkdddddd",  //
      "dkwwwkwkkkdddddd",  //
      "dkkkkkkkkkdddd..",  //
      "dddddddddddddddd",  //
      "ddddddd..ddddddd",  //
      "dddddd....dddddd",  //
      "dddddd....dddddd",  //
      "ddddddd..ddddddd",  //
      "dddddddddddddddd",  //
      "ddddddd..ddddddd",  //
      "ddddddd..ddddddd",  //
      "ddddddd..ddddddd",  //
      "ddddddd..ddddddd",  //
      "dddddddddddddddd",  //
  };
  return CursorFromRows(kRows, 'd', kDemoDiskBody, 'k', kDemoDiskLabel, 'w', kDemoDiskLetters);
}

}  // namespace gp58::tools
