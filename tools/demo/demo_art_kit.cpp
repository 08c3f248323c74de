// The shared drawing kit of the demo art generators (see demo_art_internal.h).
#include <cstdlib>
#include <map>
#include <string>

#include "tools/demo/demo_art_internal.h"

namespace gp58::tools::art {

// ---------------------------------------------------------------- randomness

uint32_t Hash2(int x, int y, uint32_t seed) {
  // Mixes the seed, then x, a rotate and y by multiplies and xors, and ends with two
  // xor-shift-multiply rounds so that neighbouring lattice points get unrelated 32-bit values. The
  // same inputs always give the same hash, and the noise functions below depend on that to be
  // repeatable.
  uint32_t h = seed * 0x27D4EB2Du;
  h ^= static_cast<uint32_t>(x) * 0x85EBCA6Bu;
  h = (h << 13) | (h >> 19);
  h ^= static_cast<uint32_t>(y) * 0xC2B2AE35u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

namespace {
// Divides by 2^32 - 1 rather than 2^32 so the largest hash maps to exactly 1, keeping lattice
// values in the closed range [0, 1].
double Lattice(int x, int y, uint32_t seed) { return Hash2(x, y, seed) * (1.0 / 4294967295.0); }
// Quintic 6t^5 - 15t^4 + 10t^3: maps 0 to 0 and 1 to 1 with zero slope at both ends, so cell
// borders show no creases; Fade(0.5) = 0.5 and Fade(0.25) ≈ 0.104.
double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
}  // namespace

// Bilinear blend of the four corner lattice values with faded weights; the weights are convex, so
// the result stays between the smallest and largest corner and thus within [0, 1].
double ValueNoise(double x, double y, uint32_t seed) {
  // floor, not truncation, so negative coordinates land in the cell below: x = -0.25 gives ix = -1
  // and a fraction of 0.75.
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const int ix = static_cast<int>(fx);
  const int iy = static_cast<int>(fy);
  const double tx = Fade(x - fx);
  const double ty = Fade(y - fy);
  const double a = Lattice(ix, iy, seed);
  const double b = Lattice(ix + 1, iy, seed);
  const double c = Lattice(ix, iy + 1, seed);
  const double d = Lattice(ix + 1, iy + 1, seed);
  const double top = a + (b - a) * tx;
  const double bottom = c + (d - c) * tx;
  return top + (bottom - top) * ty;
}

// A weighted average divided by the summed weights, so the result stays in [0, 1] for any gain;
// octaves must be at least 1, since total is the divisor. With 3 octaves and gain 0.5 the weights
// are 1, 0.5 and 0.25, and total is 1.75.
double Fbm(double x, double y, int octaves, uint32_t seed, double gain) {
  double sum = 0;
  double amplitude = 1;
  double total = 0;
  for (int octave = 0; octave < octaves; ++octave) {
    // Each octave adds 1013 times its number to the seed, so the layers differ and are not copies
    // of one lattice.
    sum += amplitude * ValueNoise(x, y, seed + 1013u * static_cast<uint32_t>(octave));
    total += amplitude;
    amplitude *= gain;
    // A small rotation between octaves hides the lattice.
    const double nx = 1.6 * x + 1.2 * y + 17.3;
    // The matrix (1.6 1.2 / -1.2 1.6) is a rotation by about 37 degrees times a scale of 2
    // (sqrt(1.6² + 1.2²) = 2), which doubles the frequency of each octave; the offsets shift the
    // lattice origin.
    const double ny = -1.2 * x + 1.6 * y + 5.1;
    x = nx;
    y = ny;
  }
  return sum / total;
}

// Masking with 7 makes the pattern repeat every 8 pixels, negative coordinates included, since &
// works on two's complement.
double Bayer8(int x, int y) {
  x &= 7;
  y &= 7;
  const int a = x ^ y;
  // Interleave the bits of (x ^ y) and y, most significant first, then reverse.
  const int v = ((a & 1) << 5) | ((y & 1) << 4) | ((a & 2) << 2) | ((y & 2) << 1) | ((a & 4) >> 1) | ((y & 4) >> 2);
  // v takes each value 0..63 once per 8 x 8 tile, so the thresholds run from 1/128 to 127/128 and
  // never reach 0 or 1. For example, (0,0) gives v = 0 and about 0.008, and (1,0) gives v = 32 and
  // about 0.508.
  return (v + 0.5) / 64.0;
}

// ---------------------------------------------------------------- colours

Rgb Hex(uint32_t rgb) {
  return {static_cast<double>((rgb >> 16) & 0xFF), static_cast<double>((rgb >> 8) & 0xFF),
          static_cast<double>(rgb & 0xFF)};
}

// Needs at least one stop, with positions ascending. A t at or before the first stop, or past the
// last, takes that end's colour. Otherwise the first stop at or above t is blended with the stop
// before it, and stops at the same position give k = 1, a hard jump. With black at 0 and white at
// 1, t = 0.25 gives grey 63.75.
Rgb SampleGradient(const std::vector<GradientStop>& stops, double t) {
  if (t <= stops.front().position) return stops.front().colour;
  for (size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].position) {
      const double span = stops[i].position - stops[i - 1].position;
      const double k = span > 0 ? (t - stops[i - 1].position) / span : 1;
      return Mix(stops[i - 1].colour, stops[i].colour, k);
    }
  }
  return stops.back().colour;
}

// Entry index occupies bytes index*3 .. index*3+2 as r, g, b; index must be 0..255. Widen6 clamps
// each component to 0..63 first.
void SetEntry6(Palette& palette, int index, int r6, int g6, int b6) {
  palette[index * 3 + 0] = Widen6(r6);
  palette[index * 3 + 1] = Widen6(g6);
  palette[index * 3 + 2] = Widen6(b6);
}

// Rounds to the nearest 6-bit step before widening, so the palette holds what the display can
// show: 128 becomes lround(31.6) = 32, and Widen6(32) = 128 | 2 = 130.
void SetEntry(Palette& palette, int index, Rgb colour) {
  auto six = [](double v) { return ClampInt(static_cast<int>(std::lround(v * 63.0 / 255.0)), 0, 63); };
  SetEntry6(palette, index, six(colour.r), six(colour.g), six(colour.b));
}

// Returns the widened 8-bit bytes, so colour matching compares against the stored, display-grid
// values.
Rgb EntryColour(const Palette& palette, int index) {
  return {static_cast<double>(palette[index * 3]), static_cast<double>(palette[index * 3 + 1]),
          static_cast<double>(palette[index * 3 + 2])};
}

// Spreads the entries evenly over 0..1 of the gradient: first = 10 and last = 14 sample t = 0,
// 0.25, 0.5, 0.75 and 1. A single entry (first == last) takes t = 0.
void FillGradient(Palette& palette, int first, int last, const std::vector<GradientStop>& stops) {
  for (int i = first; i <= last; ++i) {
    const double t = last == first ? 0 : static_cast<double>(i - first) / (last - first);
    SetEntry(palette, i, SampleGradient(stops, t));
  }
}

// ---------------------------------------------------------------- quantising

namespace {

// Channel weights shared by the median-cut variance and the nearest-colour search, so splitting
// and matching judge colour differences the same way; green counts most.
constexpr double kWeightR = 3, kWeightG = 4, kWeightB = 2;

// Squared weighted distance without a square root; callers only compare distances.
double Distance(const Rgb& a, const Rgb& b) {
  const double dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return kWeightR * dr * dr + kWeightG * dg * dg + kWeightB * db * db;
}

// A histogram cell: the pixel count and the sum of the exact colours, so mean() gives the average
// of the pixels that fell in, not the cell centre. mean() divides by count and is used here only
// on non-empty bins.
struct Bin {
  double count = 0;
  Rgb sum;
  Rgb mean() const { return sum * (1.0 / count); }
};

// A median-cut box: the bins it covers, its error (a larger error gets it split sooner), and the
// channel of largest weighted variance, along which it is split.
struct Box {
  std::vector<int> bins;  // indexes of non-empty histogram bins
  double error = 0;       // weighted squared error around the mean
  int axis = 0;
};

// Treats each bin's mean as a point weighted by its count. Per-channel variance is E[m²] - mean²,
// times the channel weight, and the error is the summed variance times the pixel count. Populous,
// spread-out boxes therefore score highest, and a box with one bin gets error 0 so it is never
// split.
void Measure(Box& box, const std::vector<Bin>& histogram) {
  double count = 0;
  Rgb sum, squares;
  for (int id : box.bins) {
    const Bin& bin = histogram[id];
    const Rgb m = bin.mean();
    count += bin.count;
    sum = sum + bin.sum;
    squares = squares + Rgb{m.r * m.r, m.g * m.g, m.b * m.b} * bin.count;
  }
  const Rgb mean = sum * (1.0 / count);
  const double vr = kWeightR * (squares.r / count - mean.r * mean.r);
  const double vg = kWeightG * (squares.g / count - mean.g * mean.g);
  const double vb = kWeightB * (squares.b / count - mean.b * mean.b);
  box.error = (vr + vg + vb) * count;
  // On equal variances, red wins over green and green over blue.
  box.axis = vr >= vg && vr >= vb ? 0 : (vg >= vb ? 1 : 2);
  if (box.bins.size() < 2) box.error = 0;
}

double Channel(const Rgb& c, int axis) { return axis == 0 ? c.r : (axis == 1 ? c.g : c.b); }

}  // namespace

// Builds a 32 x 32 x 32 histogram, splits the box of largest error at its weighted median until
// there are `colours` boxes, turns each box into its mean colour, refines with k-means, sorts and
// stores. Entries past the last box stay black.
Palette MedianCutPalette(const RgbImage& image, int colours) {
  std::vector<Bin> histogram(32 * 32 * 32);
  for (const Rgb& p : image.pixels) {
    // Truncating and clamping keeps blended RGB values outside 0..255 inside the histogram.
    const int r = ClampInt(static_cast<int>(p.r), 0, 255);
    const int g = ClampInt(static_cast<int>(p.g), 0, 255);
    const int b = ClampInt(static_cast<int>(p.b), 0, 255);
    // The top five bits of each channel form the bin index r5*1024 + g5*32 + b5; (200, 100, 50)
    // gives 25, 12, 6 and bin 25990.
    Bin& bin = histogram[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)];
    bin.count += 1;
    bin.sum = bin.sum + Rgb{static_cast<double>(r), static_cast<double>(g), static_cast<double>(b)};
  }
  std::vector<Box> boxes(1);
  for (int i = 0; i < static_cast<int>(histogram.size()); ++i) {
    if (histogram[i].count > 0) boxes[0].bins.push_back(i);
  }
  Measure(boxes[0], histogram);
  // Stops at `colours` boxes, or sooner once every box has error 0, for example when the picture
  // fills fewer bins than `colours`.
  while (static_cast<int>(boxes.size()) < colours) {
    size_t worst = 0;
    for (size_t i = 1; i < boxes.size(); ++i) {
      if (boxes[i].error > boxes[worst].error) worst = i;
    }
    if (boxes[worst].error <= 0) break;
    // box refers into boxes and is used only before the push_back below, which may reallocate the
    // vector.
    Box& box = boxes[worst];
    const int axis = box.axis;
    // stable_sort on the bin means keeps equal means in histogram order, so the palette is the
    // same on every run.
    std::stable_sort(box.bins.begin(), box.bins.end(), [&](int a, int b) {
      return Channel(histogram[a].mean(), axis) < Channel(histogram[b].mean(), axis);
    });
    double total = 0;
    for (int id : box.bins) total += histogram[id].count;
    double running = 0;
    // The cut goes after the first bin where the running count reaches half the total. The loop
    // stops one bin early, so each side keeps at least one bin: counts 5, 1, 1, 1 (total 8) reach
    // 5 ≥ 4 at once, giving cut = 1 and a lower box with one bin.
    size_t cut = 1;
    for (size_t i = 0; i + 1 < box.bins.size(); ++i) {
      running += histogram[box.bins[i]].count;
      cut = i + 1;
      if (running >= total / 2) break;
    }
    Box upper;
    upper.bins.assign(box.bins.begin() + static_cast<long>(cut), box.bins.end());
    box.bins.resize(cut);
    Measure(box, histogram);
    Measure(upper, histogram);
    boxes.push_back(std::move(upper));
  }
  // Each centre is the mean of all pixels in its box, summed from the bins' exact colour sums.
  std::vector<Rgb> centres;
  for (const Box& box : boxes) {
    Bin all;
    for (int id : box.bins) {
      all.count += histogram[id].count;
      all.sum = all.sum + histogram[id].sum;
    }
    centres.push_back(all.mean());
  }
  // A few k-means passes over the bins settle the centres.
  std::vector<int> used;
  // Only non-empty bins take part in the k-means passes.
  for (int i = 0; i < static_cast<int>(histogram.size()); ++i) {
    if (histogram[i].count > 0) used.push_back(i);
  }
  // Three passes: each bin's mean goes to its nearest centre by Distance, weighted by the bin's
  // pixel count, and each centre moves to the mean of its members; a centre with no members keeps
  // its place.
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<Bin> sums(centres.size());
    for (int id : used) {
      const Rgb m = histogram[id].mean();
      size_t best = 0;
      double best_distance = 1e300;
      for (size_t c = 0; c < centres.size(); ++c) {
        const double d = Distance(m, centres[c]);
        // Strict < sends ties to the lowest centre index.
        if (d < best_distance) {
          best_distance = d;
          best = c;
        }
      }
      sums[best].count += histogram[id].count;
      sums[best].sum = sums[best].sum + histogram[id].sum;
    }
    for (size_t c = 0; c < centres.size(); ++c) {
      if (sums[c].count > 0) centres[c] = sums[c].mean();
    }
  }
  // Darkest first, so index 0 is the picture's black.
  std::stable_sort(centres.begin(), centres.end(),
                   [](const Rgb& a, const Rgb& b) { return a.r * 3 + a.g * 6 + a.b < b.r * 3 + b.g * 6 + b.b; });
  // Zero-initialised, so entries beyond the centres stay black. The sort above orders by r*3 + g*6
  // + b, a weighted brightness.
  Palette palette{};
  // SetEntry rounds each centre to the 6-bit grid, so the stored colours can differ slightly from
  // the k-means means.
  for (size_t i = 0; i < centres.size() && i < 256; ++i) SetEntry(palette, static_cast<int>(i), centres[i]);
  return palette;
}

IndexedImage MapToPalette(const RgbImage& image, const Palette& palette, Dither dither, const std::vector<int>& usable,
                          double ordered_amplitude) {
  // entries holds palette indexes. A position in colours, and in the cache, is a position in
  // entries and becomes a palette index through entries[slot].
  std::vector<int> entries = usable;
  if (entries.empty()) {
    for (int i = 0; i < 256; ++i) entries.push_back(i);
  }
  std::vector<Rgb> colours;
  for (int i : entries) colours.push_back(EntryColour(palette, i));
  // One slot per 6-bit colour cell (2^18 cells), -1 until filled; int16_t holds positions up to
  // 255. Each cell is searched once using its centre, so every colour in that 4 x 4 x 4 block maps
  // to the same entry.
  std::vector<int16_t> cache(1 << 18, -1);
  auto nearest = [&](Rgb c) -> int {
    const int r = ClampInt(static_cast<int>(c.r), 0, 255) >> 2;
    const int g = ClampInt(static_cast<int>(c.g), 0, 255) >> 2;
    const int b = ClampInt(static_cast<int>(c.b), 0, 255) >> 2;
    int16_t& slot = cache[r << 12 | g << 6 | b];
    if (slot < 0) {
      // The cell centre: (130, 64, 7) falls in cells 32, 16, 1, whose key is (130, 66, 6).
      const Rgb key{r * 4.0 + 2, g * 4.0 + 2, b * 4.0 + 2};
      double best_distance = 1e300;
      int best = 0;
      for (size_t i = 0; i < colours.size(); ++i) {
        const double d = Distance(key, colours[i]);
        if (d < best_distance) {
          best_distance = d;
          best = static_cast<int>(i);
        }
      }
      slot = static_cast<int16_t>(best);
    }
    return slot;
  };
  IndexedImage out = MakeIndexedImage(image.width, image.height);
  out.palette = palette;
  if (dither == Dither::kFloydSteinberg) {
    // Each error row has one pad cell on each side, with pixel x at x + 1, so spreading to x - 1
    // and x + 1 at the edges needs no bounds checks; error that lands in the pads is dropped.
    std::vector<Rgb> current(image.width + 2), next(image.width + 2);
    for (int y = 0; y < image.height; ++y) {
      std::fill(next.begin(), next.end(), Rgb{});
      // Serpentine scan: even rows run left to right and odd rows right to left, and dir flips
      // which neighbours get the 7/16 and 3/16 shares.
      const bool forward = (y & 1) == 0;
      for (int step = 0; step < image.width; ++step) {
        const int x = forward ? step : image.width - 1 - step;
        const int dir = forward ? 1 : -1;
        Rgb want = image.at(x, y) + current[x + 1];
        // Clamping before the lookup and before the error is taken means error is measured from a
        // reachable value, which keeps the carried error from piling up past the colour range.
        want = {std::clamp(want.r, 0.0, 255.0), std::clamp(want.g, 0.0, 255.0), std::clamp(want.b, 0.0, 255.0)};
        const int slot = nearest(want);
        out.at(x, y) = static_cast<uint8_t>(entries[slot]);
        // Only 92% of the error is passed on, which damps error build-up.
        const Rgb error = (want - colours[slot]) * 0.92;
        // Shares: 7/16 to the next pixel in the scan direction, then 3/16 behind, 5/16 directly
        // below and 1/16 ahead on the next row, all of the damped error.
        current[x + 1 + dir] = current[x + 1 + dir] + error * (7.0 / 16);
        next[x + 1 - dir] = next[x + 1 - dir] + error * (3.0 / 16);
        next[x + 1] = next[x + 1] + error * (5.0 / 16);
        next[x + 1 + dir] = next[x + 1 + dir] + error * (1.0 / 16);
      }
      // The next row's gathered error becomes current; the old row is cleared at the top of the
      // next iteration.
      std::swap(current, next);
    }
  } else {
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        Rgb want = image.at(x, y);
        if (dither == Dither::kOrdered) {
          // Adds the same offset to all three channels, within ±amplitude/2, so only brightness
          // shifts: amplitude 24 and a threshold of 127/128 add about +11.8.
          const double offset = (Bayer8(x, y) - 0.5) * ordered_amplitude;
          want = want + Rgb{offset, offset, offset};
        }
        out.at(x, y) = static_cast<uint8_t>(entries[nearest(want)]);
      }
    }
  }
  return out;
}

// The palette comes from the same picture, and mapping uses all 256 entries with the default
// ordered amplitude.
IndexedImage Quantise(const RgbImage& image, Dither dither, int colours) {
  return MapToPalette(image, MedianCutPalette(image, colours), dither);
}

// field is row-major, width*height. The value is scaled onto 0..last-first, and the fraction
// decides between the two neighbouring entries: with first 16, last 31 and v = 0.5, position is
// 7.5, and pixels whose Bayer threshold is below 0.5 (half of each tile) move from 23 to 24. The
// clamp keeps v = 1 at entry last.
IndexedImage FromScalar(const std::vector<double>& field, int width, int height, const Palette& palette, int first,
                        int last, bool dither) {
  IndexedImage out = MakeIndexedImage(width, height);
  out.palette = palette;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double v = Clamp01(field[static_cast<size_t>(y) * width + x]);
      const double position = v * (last - first);
      int index = static_cast<int>(position);
      if (dither && position - index > Bayer8(x, y)) ++index;
      out.at(x, y) = static_cast<uint8_t>(first + ClampInt(index, 0, last - first));
    }
  }
  return out;
}

// ---------------------------------------------------------------- masks

bool Mask::any() const {
  // True when at least one bit is set.
  return std::any_of(bits.begin(), bits.end(), [](uint8_t b) { return b != 0; });
}

// Scanline fill sampled at row centres. An edge counts when one end is at or below yc and the
// other above it, so a vertex on the line counts once and horizontal edges never. Sorted crossings
// pair up even-odd, and the polygon closes through (i + 1) % n.
void FillPolygon(Mask& mask, const std::vector<Point>& points, bool on) {
  const size_t n = points.size();
  std::vector<double> crossings;
  for (int y = 0; y < mask.height; ++y) {
    const double yc = y + 0.5;
    crossings.clear();
    for (size_t i = 0; i < n; ++i) {
      const Point& a = points[i];
      const Point& b = points[(i + 1) % n];
      if ((a.y <= yc && b.y > yc) || (b.y <= yc && a.y > yc)) {
        crossings.push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
      }
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Fills pixels whose centre x + 0.5 lies in [c0, c1): crossings 2.3 and 5.5 give x0 =
      // ceil(1.8) = 2 and x1 = ceil(5.0) - 1 = 4, so pixels 2..4.
      const int x0 = static_cast<int>(std::ceil(crossings[i] - 0.5));
      const int x1 = static_cast<int>(std::ceil(crossings[i + 1] - 0.5)) - 1;
      for (int x = std::max(x0, 0); x <= std::min(x1, mask.width - 1); ++x) mask.set(x, y, on);
    }
  }
}

// Tests every pixel of the mask against the normalised unit circle at pixel centres; rx and ry
// must be non-zero.
void FillEllipse(Mask& mask, double cx, double cy, double rx, double ry, bool on) {
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
      if (u * u + v * v <= 1.0) mask.set(x, y, on);
    }
  }
}

// Inclusive corners; set() clips, so off-mask coordinates are allowed, and x1 < x0 fills nothing.
void FillRect(Mask& mask, int x0, int y0, int x1, int y1, bool on) {
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) mask.set(x, y, on);
  }
}

// The box edges are in continuous coordinates. qx and qy are how far the pixel centre lies outside
// the box shrunk by the radius, so only the corners are rounded. Radius 0 leaves qx = qy = 0
// inside the box, a plain rectangle.
void FillRoundRect(Mask& mask, double x0, double y0, double x1, double y1, double radius, bool on) {
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      if (px < x0 || px > x1 || py < y0 || py > y1) continue;
      const double qx = std::max({x0 + radius - px, px - (x1 - radius), 0.0});
      const double qy = std::max({y0 + radius - py, py - (y1 - radius), 0.0});
      if (qx * qx + qy * qy <= radius * radius) mask.set(x, y, on);
    }
  }
}

namespace {
// Projects the point onto the segment and clamps t to 0..1, so points past an end measure to that
// endpoint; a zero-length segment measures to a. The optional outputs receive the offset from the
// nearest segment point to the query.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by, double* ox = nullptr,
                       double* oy = nullptr) {
  const double vx = bx - ax, vy = by - ay;
  const double length2 = vx * vx + vy * vy;
  double t = length2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / length2 : 0;
  t = Clamp01(t);
  const double dx = px - (ax + t * vx), dy = py - (ay + t * vy);
  if (ox) *ox = dx;
  if (oy) *oy = dy;
  return std::sqrt(dx * dx + dy * dy);
}
}  // namespace

// Only the segment's bounding box, padded by radius + 1 and clipped to the mask, is scanned; a
// pixel is set when its centre lies within radius of the segment.
void FillCapsule(Mask& mask, Point a, Point b, double radius, bool on) {
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - radius - 1)));
  const int x1 = std::min(mask.width - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + radius + 1)));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - radius - 1)));
  const int y1 = std::min(mask.height - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + radius + 1)));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      if (SegmentDistance(x + 0.5, y + 0.5, a.x, a.y, b.x, b.y) <= radius) mask.set(x, y, on);
    }
  }
}

// The result has a's size, and b must have at least as many bits.
Mask Union(const Mask& a, const Mask& b) {
  Mask out = a;
  for (size_t i = 0; i < out.bits.size(); ++i) out.bits[i] = a.bits[i] | b.bits[i];
  return out;
}

Mask Minus(const Mask& a, const Mask& b) {
  Mask out = a;
  // b ^ 1 inverts a bit only because set() stores 0 or 1.
  for (size_t i = 0; i < out.bits.size(); ++i) out.bits[i] = a.bits[i] & (b.bits[i] ^ 1);
  return out;
}

// A pixel turns on if any pixel of its 3 x 3 neighbourhood is on. get() reads false off the mask,
// so nothing grows in from the border, and the loops stop at the first hit.
Mask Dilate(const Mask& mask) {
  Mask out(mask.width, mask.height);
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      bool on = false;
      for (int dy = -1; dy <= 1 && !on; ++dy) {
        for (int dx = -1; dx <= 1 && !on; ++dx) on = mask.get(x + dx, y + dy);
      }
      out.set(x, y, on);
    }
  }
  return out;
}

// out(x, y) = mask(x - dx, y - dy), so the shape moves by (+dx, +dy); pixels moved off the mask
// are lost and those moved in are off.
Mask Shift(const Mask& mask, int dx, int dy) {
  Mask out(mask.width, mask.height);
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) out.set(x, y, mask.get(x - dx, y - dy));
  }
  return out;
}

// ---------------------------------------------------------------- drawing on indexed images

void Put(IndexedImage& image, int x, int y, uint8_t colour) {
  // Writes outside the image are dropped, which lets every drawing routine below run past the
  // edges.
  if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.at(x, y) = colour;
}

// Inclusive corners; x1 < x0 or y1 < y0 draws nothing.
void Rect(IndexedImage& image, int x0, int y0, int x1, int y1, uint8_t colour) {
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) Put(image, x, y, colour);
  }
}

// A one-pixel outline on the inclusive box; the corners are written twice.
void Frame(IndexedImage& image, int x0, int y0, int x1, int y1, uint8_t colour) {
  for (int x = x0; x <= x1; ++x) {
    Put(image, x, y0, colour);
    Put(image, x, y1, colour);
  }
  for (int y = y0; y <= y1; ++y) {
    Put(image, x0, y, colour);
    Put(image, x1, y, colour);
  }
}

// Integer Bresenham for all directions; dy is kept negative so one error term tracks both axes,
// and both endpoints are drawn. (0,0) to (3,1) draws (0,0), (1,0), (2,1) and (3,1).
void Line(IndexedImage& image, int x0, int y0, int x1, int y1, uint8_t colour) {
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    Put(image, x0, y0, colour);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

// Scan bounds pad by one pixel, which covers the whole disc even where casting truncates toward
// zero for negative coordinates. A pixel is filled when its centre lies within r.
void Disc(IndexedImage& image, double cx, double cy, double r, uint8_t colour) {
  for (int y = static_cast<int>(cy - r - 1); y <= static_cast<int>(cy + r + 1); ++y) {
    for (int x = static_cast<int>(cx - r - 1); x <= static_cast<int>(cx + r + 1); ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (dx * dx + dy * dy <= r * r) Put(image, x, y, colour);
    }
  }
}

// Draws pixels whose centre is less than 0.55 from the circle, a band about 1.1 pixels wide; the
// padding is 2 for the wider band.
void Ring(IndexedImage& image, double cx, double cy, double r, uint8_t colour) {
  for (int y = static_cast<int>(cy - r - 2); y <= static_cast<int>(cy + r + 2); ++y) {
    for (int x = static_cast<int>(cx - r - 2); x <= static_cast<int>(cx + r + 2); ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (std::fabs(std::sqrt(dx * dx + dy * dy) - r) < 0.55) Put(image, x, y, colour);
    }
  }
}

// Reads mask bits directly and writes through Put, so the mask and image sizes are independent and
// the offset may push pixels off the image.
void Paint(IndexedImage& image, const Mask& mask, uint8_t colour, int dx, int dy) {
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      if (mask.bits[static_cast<size_t>(y) * mask.width + x]) Put(image, x + dx, y + dy, colour);
    }
  }
}

// Each step i draws a ring inset by i. Light goes on the top and left, dark on the bottom and
// right. The left column overwrites the bottom-left of the dark row, and the right column
// overwrites the top-right of the light row, so the two final Puts set those two corners
// explicitly: top-right light, bottom-left dark.
void Bevel(IndexedImage& image, int x0, int y0, int x1, int y1, uint8_t light, uint8_t dark, int width) {
  for (int i = 0; i < width; ++i) {
    for (int x = x0 + i; x <= x1 - i; ++x) {
      Put(image, x, y0 + i, light);
      Put(image, x, y1 - i, dark);
    }
    for (int y = y0 + i; y <= y1 - i; ++y) {
      Put(image, x0 + i, y, light);
      Put(image, x1 - i, y, dark);
    }
    Put(image, x1 - i, y0 + i, light);
    Put(image, x0 + i, y1 - i, dark);
  }
}

// ---------------------------------------------------------------- pixel font

namespace {

// Seven strings of five characters each, top row first; '#' marks ink.
struct PixelGlyph {
  char c;
  const char* rows[7];
};

// Our own 5 x 7 capitals, figures and signs.
constexpr PixelGlyph kPixelGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'#', {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {';', {".....", ".##..", ".##..", ".....", ".##..", "..#..", ".#..."}},
    {'\\', {"#....", "#....", ".#...", "..#..", "...#.", "....#", "....#"}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'\'', {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."}},
    {'"', {".#.#.", ".#.#.", ".....", ".....", ".....", ".....", "....."}},
    {'*', {".....", "#.#.#", ".###.", "#####", ".###.", "#.#.#", "....."}},
    {'$', {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."}},
    {'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
    {'<', {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."}},
    {'>', {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."}},
    {'[', {".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".###."}},
    {']', {".###.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###."}},
    {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
    {'|', {"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'^', {"..#..", ".#.#.", "#...#", ".....", ".....", ".....", "....."}},
    {'@', {".###.", "#...#", "#.###", "#.#.#", "#.###", "#....", ".###."}},
    {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
};

// Folds lower case to capitals and searches linearly. Characters without a glyph, space included,
// return nullptr, draw nothing and still advance the pen.
const PixelGlyph* FindPixelGlyph(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const PixelGlyph& glyph : kPixelGlyphs) {
    if (glyph.c == c) return &glyph;
  }
  return nullptr;
}

}  // namespace

bool PixelGlyphInk(char c, int column, int row) {
  // Out-of-range cells read as blank before any row string is indexed.
  if (column < 0 || column > 4 || row < 0 || row > 6) return false;
  const PixelGlyph* glyph = FindPixelGlyph(c);
  return glyph != nullptr && glyph->rows[row][column] == '#';
}

// Each character is 5 pixels plus a 1-pixel gap, times scale, without the final gap: "AB" at scale
// 2 is 2*12 - 2 = 22.
int PixelTextWidth(std::string_view text, int scale) {
  return text.empty() ? 0 : static_cast<int>(text.size()) * 6 * scale - scale;
}

void Text(IndexedImage& image, std::string_view text, int x, int y, uint8_t colour, int scale) {
  DrawPixelText(text, x, y, scale, [&](int px, int py) { Put(image, px, py, colour); });
}

// Integer halving puts odd widths one pixel left of true centre: width 29 starts at cx - 14.
void TextCentred(IndexedImage& image, std::string_view text, int cx, int y, uint8_t colour, int scale) {
  Text(image, text, cx - PixelTextWidth(text, scale) / 2, y, colour, scale);
}

// Clips each ink pixel and blends it at the given opacity; scaled pixel blocks never overlap, so
// each pixel is blended once per glyph.
void TextRgb(RgbImage& image, std::string_view text, int x, int y, Rgb colour, int scale, double opacity) {
  DrawPixelText(text, x, y, scale, [&](int px, int py) {
    if (px >= 0 && py >= 0 && px < image.width && py < image.height) {
      image.at(px, py) = Mix(image.at(px, py), colour, opacity);
    }
  });
}

// ---------------------------------------------------------------- stroke font

namespace {

// Coordinates are in units of one sixth of the cap height, with y growing downwards (0 top, 6
// baseline).
struct StrokeGlyph {
  char c;
  double advance;    // width of the letter body in units (cap height 6)
  const char* path;  // polylines "x,y x,y ..." separated by '|'
};

// Our own angular lettering: straight strokes with cut corners.
constexpr StrokeGlyph kStrokeGlyphs[] = {
    {'A', 4, "0,6 0,1 1,0 3,0 4,1 4,6|0,3.4 4,3.4"},
    {'B', 4, "0,0 3,0 4,1 4,2 3,3 0,3|3,3 4,4 4,5 3,6 0,6 0,0"},
    {'C', 4, "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5"},
    {'D', 4, "0,0 3,0 4,1 4,5 3,6 0,6 0,0"},
    {'E', 4, "4,0 0,0 0,6 4,6|0,3 3,3"},
    {'F', 4, "4,0 0,0 0,6|0,3 3,3"},
    {'G', 4, "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,3.2 2.2,3.2"},
    {'H', 4, "0,0 0,6|4,0 4,6|0,3 4,3"},
    {'I', 0, "0,0 0,6"},
    {'J', 4, "4,0 4,5 3,6 1,6 0,5"},
    {'K', 4, "0,0 0,6|0,3.2 1.2,3.2 4,0|1.2,3.2 4,6"},
    {'L', 4, "0,0 0,6 4,6"},
    {'M', 5, "0,6 0,0 2.5,3.2 5,0 5,6"},
    {'N', 4, "0,6 0,0 4,6 4,0"},
    {'O', 4, "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0"},
    {'P', 4, "0,6 0,0 3,0 4,1 4,2.2 3,3.2 0,3.2"},
    {'Q', 4, "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|2.6,4.6 4.2,6.2"},
    {'R', 4, "0,6 0,0 3,0 4,1 4,2.2 3,3.2 0,3.2|2,3.2 4,6"},
    {'S', 4, "4,1 3,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 1,6 0,5"},
    {'T', 4, "0,0 4,0|2,0 2,6"},
    {'U', 4, "0,0 0,5 1,6 3,6 4,5 4,0"},
    {'V', 4, "0,0 2,6 4,0"},
    {'W', 5.4, "0,0 1.2,6 2.7,2.4 4.2,6 5.4,0"},
    {'X', 4, "0,0 4,6|4,0 0,6"},
    {'Y', 4, "0,0 2,3 4,0|2,3 2,6"},
    {'Z', 4, "0,0 4,0 0,6 4,6"},
    {'0', 4, "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|3,1.5 1,4.5"},
    {'1', 2, "0,1 1,0 1,6|0,6 2,6"},
    {'2', 4, "0,1 1,0 3,0 4,1 4,2 0,6 4,6"},
    {'3', 4, "0,0 4,0 2,2.6 3,2.6 4,3.6 4,5 3,6 1,6 0,5"},
    {'4', 4, "3,6 3,0 0,4 4.2,4"},
    {'5', 4, "4,0 0,0 0,2.6 3,2.6 4,3.6 4,5 3,6 0,6"},
    {'6', 4, "3.5,0 1,0 0,1 0,5 1,6 3,6 4,5 4,4 3,3 0,3"},
    {'7', 4, "0,0 4,0 1.5,6"},
    {'8', 4, "1,0 3,0 4,1 4,2 3,3 1,3 0,2 0,1 1,0|1,3 3,3 4,4 4,5 3,6 1,6 0,5 0,4 1,3"},
    {'9', 4, "0.5,6 3,6 4,5 4,1 3,0 1,0 0,1 0,2 1,3 4,3"},
    {'#', 4.4, "1.6,0.4 1.2,5.6|3.4,0.4 3,5.6|0.2,2 4.4,2|0,4 4.2,4"},
    {'!', 0, "0,0 0,4|0,5.9 0,6"},
    {'.', 0, "0,5.9 0,6"},
    {'-', 2.6, "0,3 2.6,3"},
    {':', 0, "0,1.9 0,2|0,5.9 0,6"},
    {'/', 3, "0,6 3,0"},
    {'\'', 0, "0,0 0,1.5"},
    {' ', 2.2, ""},
};

// Same case folding as the pixel font; unknown characters return nullptr, and callers advance by
// the space width of 2.2 units.
const StrokeGlyph* FindStrokeGlyph(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const StrokeGlyph& glyph : kStrokeGlyphs) {
    if (glyph.c == c) return &glyph;
  }
  return nullptr;
}

// Splits a path into polylines, starting with one empty line. '|' opens a new line, spaces are
// skipped, and each "x,y" pair is read by strtod, stepping over the comma with end + 1. "0,0
// 0,6|0,3 4,3" gives two lines of two points each; an empty path gives one empty line and no
// segments.
std::vector<std::vector<Point>> ParsePath(const char* path) {
  std::vector<std::vector<Point>> lines(1);
  const std::string text(path);
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '|') {
      lines.emplace_back();
      ++i;
    } else if (text[i] == ' ') {
      ++i;
    } else {
      char* end = nullptr;
      const double x = std::strtod(text.c_str() + i, &end);
      const double y = std::strtod(end + 1, &end);
      lines.back().push_back({x, y});
      i = static_cast<size_t>(end - text.c_str());
    }
  }
  return lines;
}

}  // namespace

// Adds each glyph's advance (2.2 units if unknown) plus tracking between letters but not after the
// last: "HI" at height 12 is 8 + 4.2 + 0 = 12.2. Slant is not included.
double StrokeTextWidth(std::string_view text, double height, double tracking) {
  const double unit = height / 6;
  double width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const StrokeGlyph* glyph = FindStrokeGlyph(text[i]);
    width += (glyph ? glyph->advance : 2.2) * unit;
    if (i + 1 < text.size()) width += tracking * height;
  }
  return width;
}

// The pen moves by advance plus tracking per character. place() scales glyph units to pixels and
// leans x by slant*(6 - y)*unit, so the baseline stays put and the top moves by slant*height:
// slant 0.2 at height 12 shifts the top by 2.4.
StrokeText LayoutStrokeText(std::string_view text, double x, double y, double height, double tracking, double slant) {
  StrokeText out;
  const double unit = height / 6;
  out.left = x;
  out.top = y;
  out.bottom = y + height;
  double pen = x;
  for (char c : text) {
    const StrokeGlyph* glyph = FindStrokeGlyph(c);
    if (glyph == nullptr) {
      pen += 2.2 * unit + tracking * height;
      continue;
    }
    for (const std::vector<Point>& line : ParsePath(glyph->path)) {
      auto place = [&](Point p) { return Point{pen + p.x * unit + slant * (6 - p.y) * unit, y + p.y * unit}; };
      for (size_t i = 0; i + 1 < line.size(); ++i) {
        const Point a = place(line[i]), b = place(line[i + 1]);
        out.segments.push_back({a.x, a.y, b.x, b.y});
      }
      // A one-point polyline becomes a zero-length segment, so NearestStroke still draws it as a
      // round dot.
      if (line.size() == 1) {
        const Point a = place(line[0]);
        out.segments.push_back({a.x, a.y, a.x, a.y});
      }
    }
    pen += glyph->advance * unit + tracking * height;
  }
  // Drops the trailing tracking and adds the largest lean; the bounds cover centre lines only, not
  // stroke thickness.
  out.right = pen - tracking * height + slant * height;
  return out;
}

// Tests every segment. The distance from the query to a segment's bounding box is a lower bound on
// the distance to the segment, so boxes no closer than the best so far are skipped. With no
// segments the result keeps distance 1e30 and a zero offset.
StrokeHit NearestStroke(const StrokeText& text, double x, double y) {
  StrokeHit hit;
  for (const Segment& s : text.segments) {
    // Quick reject by the bounding box.
    const double bx = std::max({std::min(s.x0, s.x1) - x, x - std::max(s.x0, s.x1), 0.0});
    const double by = std::max({std::min(s.y0, s.y1) - y, y - std::max(s.y0, s.y1), 0.0});
    if (bx * bx + by * by >= hit.distance * hit.distance) continue;
    double dx = 0, dy = 0;
    const double d = SegmentDistance(x, y, s.x0, s.y0, s.x1, s.y1, &dx, &dy);
    if (d < hit.distance) {
      hit.distance = d;
      hit.dx = dx;
      hit.dy = dy;
    }
  }
  return hit;
}

// Reflecting v = (0, 0, -1) gives r = v + 2*nz*n. up flips ry because screen y grows downwards and
// tilts slightly by rx. A normal facing the viewer (0, 0, 1) gives up = 0 and samples the middle
// of the environment, while up = 1 samples its start.
Rgb Chrome(Normal n, const std::vector<GradientStop>& environment) {
  // View ray (0, 0, -1) reflected about n; screen y grows downwards.
  const double ry = 2 * n.z * n.y;
  const double rx = 2 * n.z * n.x;
  const double up = -ry - 0.25 * rx;
  return SampleGradient(environment, Clamp01(0.5 - 0.5 * up));
}

}  // namespace gp58::tools::art
