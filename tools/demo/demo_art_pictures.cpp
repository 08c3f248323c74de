// The full-screen pictures of the demo issue, each with its own palette:
// fractals, a plasma, a landscape, a ray-traced scene, a tunnel, a nebula, an
// interference pattern, a city at night, a galaxy and a computer still life.
#include "tools/demo/demo_art.h"
#include "tools/demo/demo_art_internal.h"

namespace gp58::tools {
namespace art {
namespace {

// Every picture is drawn at this size. The Mandelbrot scale divides by kW so that its view keeps
// the same width if kW changes. DemoPictures also passes kW and kH to RenderSpheres.
constexpr int kW = 640;
constexpr int kH = 480;
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------- fractals

// The Mandelbrot set near the seahorse valley, smoothly coloured.
IndexedImage Mandelbrot() {
  Palette palette{};
  const std::vector<GradientStop> cycle = {{0, Hex(0x03122E)},    {0.18, Hex(0x3A1D7A)}, {0.4, Hex(0xE9D8F2)},
                                           {0.52, Hex(0xFFC25A)}, {0.7, Hex(0xC2410E)},  {0.86, Hex(0x2A0604)},
                                           {1, Hex(0x03122E)}};
  FillGradient(palette, 1, 255, cycle);
  // With kW = 640 this is 0.0000125 per pixel, so the view is 0.008 wide and 0.006 tall, centred
  // on (cx, cy).
  const double cx = -0.743517833, cy = 0.127094578, scale = 0.0000125 * 640 / kW;
  const int max_iterations = 900;
  IndexedImage image = MakeIndexedImage(kW, kH);
  image.palette = palette;
  for (int py = 0; py < kH; ++py) {
    for (int px = 0; px < kW; ++px) {
      // Adding 0.5 samples at pixel centres. The imaginary part is subtracted, so a higher row
      // means a lower ci and up on screen is positive.
      const double cr = cx + (px - kW / 2 + 0.5) * scale;
      const double ci = cy - (py - kH / 2 + 0.5) * scale;
      double zr = 0, zi = 0, zr2 = 0, zi2 = 0;
      double check_r = 0, check_i = 0;
      int n = 0;
      bool inside = false;
      for (; n < max_iterations; ++n) {
        // zi is updated first while zr still holds the old value. zr is then built from zr2 and
        // zi2, which are the squares cached from the previous step, so no temporary is needed.
        zi = 2 * zr * zi + ci;
        zr = zr2 - zi2 + cr;
        zr2 = zr * zr;
        zi2 = zi * zi;
        if (zr2 + zi2 > 1e6) break;
        // Periodicity check: z is saved whenever n is a multiple of 32. If any of the next 31
        // iterates comes back within 1e-11 of the saved value, the orbit is cycling and the pixel
        // is treated as interior without running all 900 steps.
        if ((n & 31) == 0) {
          check_r = zr;
          check_i = zi;
        } else if (std::fabs(zr - check_r) < 1e-11 && std::fabs(zi - check_i) < 1e-11) {
          inside = true;
          break;
        }
      }
      // Cyclic and never-escaping points share palette index 0.
      if (inside || n == max_iterations) {
        image.at(px, py) = 0;
        continue;
      }
      // Smooth iteration count. For example, |z| = 1000 at n = 100 gives log 1000 = 6.91, log 6.91
      // = 1.93, 1.93 / 0.693 = 2.79, so mu = 101 - 2.79 = 98.2.
      const double mu = n + 1 - std::log(std::log(std::sqrt(zr2 + zi2))) / std::log(2.0);
      // The square root slows the colour change at high counts, and fmod makes the palette repeat.
      // For mu = 98.2: sqrt is 9.91, times 0.55 is 5.45, so t = 0.45. The max keeps sqrt away from
      // a negative mu.
      const double t = std::fmod(std::sqrt(std::max(mu, 0.0)) * 0.55, 1.0);
      // position lies in 0..254. Its fraction is compared with Bayer8 to choose between two
      // neighbouring entries, which gives ordered dithering. For t = 0.45, position is 114.3, so
      // the pixel gets 115 or 116. The 1 + index % 255 keeps every result in 1..255, so escaped
      // pixels never get the interior index.
      const double position = t * 254;
      int index = static_cast<int>(position);
      if (position - index > Bayer8(px, py)) ++index;
      image.at(px, py) = static_cast<uint8_t>(1 + index % 255);
    }
  }
  return image;
}

// A Julia set with the distance to an orbit trap giving its glow.
IndexedImage Julia() {
  // Julia values go through FromScalar into indices 0..255 of this gradient.
  Palette palette{};
  FillGradient(palette, 0, 255,
               {{0, Hex(0x000000)},
                {0.25, Hex(0x06243A)},
                {0.5, Hex(0x0F7F86)},
                {0.72, Hex(0x9BE7C4)},
                {0.88, Hex(0xFFF4C8)},
                {1, Hex(0xFFFFFF)}});
  std::vector<double> field(static_cast<size_t>(kW) * kH);
  const double cr = -0.7269, ci = 0.1889;
  for (int py = 0; py < kH; ++py) {
    for (int px = 0; px < kW; ++px) {
      // The orbit starts at the pixel itself, at 215 pixels per unit, so the view spans about
      // ±1.49 by ±1.12.
      double zr = (px - kW / 2 + 0.5) / 215.0, zi = (py - kH / 2 + 0.5) / 215.0;
      // The orbit trap is the smallest |zr·zi| along the orbit. It becomes small whenever the
      // orbit passes near either axis.
      double trap = 1e9;
      int n = 0;
      for (; n < 300; ++n) {
        const double r2 = zr * zr + zi * zi;
        // The escape radius is 8. The test runs before the step, so the trap also counts the
        // starting point.
        if (r2 > 64) break;
        trap = std::min(trap, std::fabs(zr * zi));
        const double t = zr * zr - zi * zi + cr;
        zi = 2 * zr * zi + ci;
        zr = t;
      }
      double v;
      // Points that never escape get values from 0.2 to 0.65, brightest when the trap reached 0.
      // For example, trap 0.04 gives exp(-1) = 0.37 and v = 0.2 + 0.165 = 0.365.
      if (n == 300) {
        v = 0.2 + 0.45 * std::exp(-trap * 25);
      } else {
        // Escaped points use the smooth count over 150. The power 0.75 lifts low counts, and the
        // result is capped at 0.95. For example, mu = 20 gives 0.133^0.75 = 0.221, so v = 0.21.
        const double mu = n + 1 - std::log(std::log(std::sqrt(zr * zr + zi * zi))) / std::log(2.0);
        v = 0.95 * Clamp01(std::pow(mu / 150.0, 0.75));
      }
      field[static_cast<size_t>(py) * kW + px] = v;
    }
  }
  return FromScalar(field, kW, kH, palette, 0, 255, true);
}

// ---------------------------------------------------------------- plasma, tunnel, moire

IndexedImage Plasma() {
  Palette palette{};
  FillGradient(palette, 0, 255,
               {{0, Hex(0x10002A)},
                {0.17, Hex(0x6A0C7E)},
                {0.33, Hex(0xF0446A)},
                {0.5, Hex(0xFFD35C)},
                {0.67, Hex(0x3FE0C4)},
                {0.83, Hex(0x1546A8)},
                {1, Hex(0x10002A)}});
  IndexedImage image = MakeIndexedImage(kW, kH);
  image.palette = palette;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // Two straight waves and two circular waves, centred at (180, 330) and (530, 90), add up to
      // a value in -4..4.
      const double v = std::sin(x * 0.021) + std::sin(y * 0.027 + x * 0.009) +
                       std::sin(std::hypot(x - 180.0, y - 330.0) * 0.031) +
                       std::sin(std::hypot(x - 530.0, y - 90.0) * 0.019 + 1.3);
      // (v + 4) / 8 maps v into 0..1, and the factor 2 runs the palette through twice. The +10
      // keeps the argument of fmod positive, since fmod keeps the sign of its dividend. v = 1
      // gives 1.25 + 10, so t = 0.25.
      const double t = std::fmod((v + 4) / 8 * 2.0 + 10, 1.0);
      // t * 256 is below 256 for t < 1. The clamp keeps the result a valid byte.
      image.at(x, y) = static_cast<uint8_t>(ClampInt(static_cast<int>(t * 256), 0, 255));
    }
  }
  return image;
}

IndexedImage Tunnel() {
  Palette palette{};
  FillGradient(palette, 0, 255,
               {{0, Hex(0x000000)},
                {0.2, Hex(0x1A0633)},
                {0.45, Hex(0x4B1C8F)},
                {0.7, Hex(0x2F8FD8)},
                {0.88, Hex(0xA8F0FF)},
                {1, Hex(0xFFFFFF)}});
  std::vector<double> field(static_cast<size_t>(kW) * kH);
  // The vanishing point of the tunnel sits away from the image centre.
  const double cx = 372, cy = 212;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // Scaling dy by 1.1 makes the rings slightly flatter vertically than horizontally.
      const double dx = x + 0.5 - cx, dy = (y + 0.5 - cy) * 1.1;
      // The +0.5 keeps d above zero so the division below is defined. depth = 2600 / d is the
      // perspective: d = 26 gives depth 100, and the centre of the screen is the far end.
      const double d = std::sqrt(dx * dx + dy * dy) + 0.5;
      const double depth = 2600.0 / d;
      // angle is normalised to 0..1 around the tunnel wall.
      const double angle = std::atan2(dy, dx) / (2 * kPi) + 0.5;
      // There are 28 bricks around the tunnel, and the depth term twists the rows along it. v
      // gives 0.22 brick rows per unit of depth.
      const double u = angle * 28 + depth * 0.012;
      const double v = depth * 0.22;
      const int row = static_cast<int>(std::floor(v));
      // Odd rows are shifted by half a brick, so the joints are staggered.
      const double bu = u + (row & 1) * 0.5;
      const double fu = bu - std::floor(bu), fv = v - row;
      // mortar is the distance to the nearest brick edge in brick units. Below 0.045 the pixel is
      // mortar, with flat value 0.22.
      const double mortar = std::min({fu, 1 - fu, fv, 1 - fv});
      double tex = mortar < 0.045 ? 0.22 : 0.62 + 0.38 * Fbm(u * 4, v * 1.5, 3, 31);
      // Rounded brick edges catch the light.
      tex += 0.3 * SmoothStep(0.045, 0.07, mortar) * (1 - SmoothStep(0.07, 0.13, mortar)) * (fv < 0.5 ? 1 : -0.6);
      // Small d, the far end, drives this factor toward 0, so distant walls fade to black. At d =
      // 120 the factor is 0.63.
      const double fog = 1 - std::exp(-d / 120.0);
      // The light comes from about 0.22 of a turn around the wall. The clipped, squared cosine
      // gives a floor of 0.25 on the unlit side.
      const double light = 0.25 + 0.75 * std::pow(std::max(0.0, std::cos((angle - 0.22) * 2 * kPi)), 2);
      double value = tex * fog * (0.45 + 0.55 * light);
      // A glow at the far end.
      value += 0.9 * std::exp(-d / 14.0);
      field[static_cast<size_t>(y) * kW + x] = Clamp01(value);
    }
  }
  return FromScalar(field, kW, kH, palette, 0, 255, true);
}

IndexedImage Moire() {
  Palette palette{};
  FillGradient(palette, 0, 255,
               {{0, Hex(0x02040C)},
                {0.3, Hex(0x0C2E5C)},
                {0.5, Hex(0x2C9FD0)},
                {0.62, Hex(0xF4F8FF)},
                {0.75, Hex(0xFFB347)},
                {0.9, Hex(0x7A1E0C)},
                {1, Hex(0x02040C)}});
  IndexedImage image = MakeIndexedImage(kW, kH);
  image.palette = palette;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // The first two centres are close together and use the same frequency, which makes the
      // interference rings. The third centre lies below the image at a lower frequency and adds
      // broad curved bands.
      const double d1 = std::hypot(x - 236.0, y - 250.0);
      const double d2 = std::hypot(x - 412.0, y - 214.0);
      const double d3 = std::hypot(x - 320.0, y - 700.0);
      const double v = std::sin(d1 * 0.26) + std::sin(d2 * 0.26) + 0.7 * std::sin(d3 * 0.11);
      // Posterised bands: flat areas of one colour with sharp edges.
      const double t = (v / 2.7 + 1) / 2;
      const int band = ClampInt(static_cast<int>(t * 24), 0, 23);
      // The shade runs from 0.7 to 1.0 and follows d1 - d2, so it changes slowly along hyperbolic
      // curves.
      const double shade = 0.7 + 0.3 * std::cos((d1 - d2) * 0.01);
      // Each band uses its centre value. For example, band 12 at shade 1 gives 12.5 / 24 · 255 =
      // 132.
      image.at(x, y) = static_cast<uint8_t>(ClampInt(static_cast<int>((band + 0.5) / 24 * 255 * shade), 0, 255));
    }
  }
  return image;
}

// ---------------------------------------------------------------- landscape

// A wrapping height field by midpoint displacement (diamond-square), 0..1.
std::vector<double> HeightField(int size, uint64_t seed, double roughness) {
  // size must be a power of two, because both at() and the wrapping use & (size - 1). Reads at x +
  // step wrap back to column 0, which makes the field tile seamlessly.
  std::vector<double> h(static_cast<size_t>(size) * size, 0.0);
  auto at = [&](int x, int y) -> double& { return h[static_cast<size_t>(y & (size - 1)) * size + (x & (size - 1))]; };
  Rng rng(seed);
  double amplitude = 1.0;
  // Each level halves step. First the centre of every square is set from its four corners plus
  // noise, then the diamond points are set from the centres around them.
  for (int step = size; step > 1; step /= 2) {
    const int half = step / 2;
    for (int y = 0; y < size; y += step) {
      for (int x = 0; x < size; x += step) {
        const double mean = (at(x, y) + at(x + step, y) + at(x, y + step) + at(x + step, y + step)) / 4;
        at(x + half, y + half) = mean + rng.Range(-amplitude, amplitude);
      }
    }
    // Rows are visited every half step. On even rows (y / half even) the points start at half, and
    // on odd rows they start at 0, both stepping by step. Reads at ±half wrap, so row 0 uses the
    // last row.
    for (int y = 0; y < size; y += half) {
      for (int x = (y / half % 2 == 0) ? half : 0; x < size; x += step) {
        const double mean = (at(x - half, y) + at(x + half, y) + at(x, y - half) + at(x, y + half)) / 4;
        // Diamond points get offsets scaled by 0.9.
        at(x, y) = mean + rng.Range(-amplitude, amplitude) * 0.9;
      }
    }
    // A roughness of 0.5 halves the noise at each finer level.
    amplitude *= roughness;
  }
  // The field is rescaled so that its lowest point is 0 and its highest is 1.
  const auto [lo, hi] = std::minmax_element(h.begin(), h.end());
  const double low = *lo, span = *hi - *lo;
  for (double& v : h) v = (v - low) / span;
  return h;
}

IndexedImage Landscape() {
  const int size = 512;
  // The seed is fixed and the roughness is 0.5. The size of 512 meets the power-of-two rule of
  // HeightField.
  std::vector<double> field = HeightField(size, 5807, 0.5);
  // Two box blurs round off the sharpest peaks.
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass averages a 3×3 block with wrapped indices into a new buffer, then swaps. It never
    // reads values it has already blurred.
    std::vector<double> soft(field.size());
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        double sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            sum += field[static_cast<size_t>((y + dy) & (size - 1)) * size + ((x + dx) & (size - 1))];
          }
        }
        soft[static_cast<size_t>(y) * size + x] = sum / 9;
      }
    }
    field.swap(soft);
  }
  // The blur narrows the range, so the field is stretched back to 0..1.
  const auto [lo, hi] = std::minmax_element(field.begin(), field.end());
  const double low = *lo, span = *hi - *lo;
  for (double& v : field) v = (v - low) / span;
  // height samples the wrapped field bilinearly at fractional world coordinates and returns
  // 0..120. For example, a raw 0.5 becomes 0.5^1.7 · 120 = 37.
  auto height = [&](double x, double y) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double tx = x - fx, ty = y - fy;
    auto h = [&](int a, int b) { return field[static_cast<size_t>(b & (size - 1)) * size + (a & (size - 1))]; };
    const double top = h(ix, iy) + (h(ix + 1, iy) - h(ix, iy)) * tx;
    const double bottom = h(ix, iy + 1) + (h(ix + 1, iy + 1) - h(ix, iy + 1)) * tx;
    // Valleys flatten, peaks sharpen.
    return std::pow(top + (bottom - top) * ty, 1.7) * 120.0;
  };
  // Terrain below sea height is drawn flat as water. horizon is the screen row that an infinitely
  // distant point projects to.
  const double sea = 22;
  const double horizon = 175;
  const Rgb sky_top = Hex(0x1B3C7A), sky_low = Hex(0xF2B27A), fog = Hex(0xD9AE94);
  const double sun_x = 430, sun_y = 122;
  RgbImage image(kW, kH);
  // The gradient runs over rows 0..horizon. Inside 15 px of the sun the disc colour is blended in
  // over a single pixel, since Clamp01(15 - sd) goes from 0 at 15 to 1 at 14.
  auto sky = [&](double x, double y) {
    const double t = Clamp01(y / horizon);
    Rgb c = Mix(sky_top, sky_low, std::pow(t, 1.8));
    const double sd = std::hypot(x - sun_x, y - sun_y);
    c = c + Rgb{255, 210, 150} * (0.55 * std::exp(-sd / 60.0));
    if (sd < 15) c = Mix(c, Hex(0xFFF6D8), Clamp01(15 - sd));
    // Streaky clouds.
    const double cloud = SmoothStep(0.55, 0.8, Fbm(x / 160.0, y / 26.0, 5, 77));
    c = Mix(c, Mix(Hex(0xF7D4B5), Hex(0x8E6A80), t), cloud * 0.7 * (1 - t * 0.5));
    return c;
  };
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) image.at(x, y) = sky(x + 0.5, y + 0.5);
  }
  // Voxel-style rendering, front to back: every column keeps the highest
  // row drawn so far, and each new slice fills the rows above it with a
  // gradient from its own colour down to the previous slice's.
  const double cam_x = 150, cam_y = 20, cam_h = 88, focal = 320;
  // floor_y starts at kH for every column, meaning nothing has been drawn in it yet.
  std::vector<int> floor_y(kW, kH);
  std::vector<Rgb> floor_colour(kW);
  double z = 3;
  while (z < 1000) {
    // Slices get farther apart with distance: 0.53 at z = 3 and 10.5 at z = 1000.
    const double dz = 0.5 + z * 0.01;
    for (int sx = 0; sx < kW; ++sx) {
      // lateral is the slope of the ray through this column. The camera looks along +y in world
      // space.
      const double lateral = (sx - kW / 2 + 0.5) / focal;
      const double wx = cam_x + lateral * z, wy = cam_y + z;
      double h = height(wx, wy);
      const bool water = h < sea;
      if (water) h = sea;
      // Perspective projection of the slice top. For example, h = 40 at z = 100 gives 175 + 48 /
      // 100 · 320 = 328.6, so row 328. Ground higher than the camera projects above the horizon
      // row.
      const double top_exact = horizon + (cam_h - h) / z * focal;
      const int top = static_cast<int>(top_exact);
      // If the slice top is not above what nearer slices have already drawn, the slice is hidden.
      if (top >= floor_y[sx]) continue;
      Rgb colour;
      if (water) {
        // The sky mirrored in the water, with ripples.
        const double ripple = (Fbm(wx / 5.0, wy / 1.5, 3, 91) - 0.5) * 24;
        // The screen row is mirrored about the horizon, squashed by 0.45 and shifted by the
        // ripple, then clamped into the sky rows.
        const double mirror_y = std::clamp(horizon - 0.45 * (top_exact - horizon) + ripple, 0.0, horizon - 1);
        // The water takes more reflected sky with distance: 0.4 up close, rising to 0.8 from z =
        // 250 on.
        const double fresnel = 0.4 + 0.4 * Clamp01(z / 250.0);
        colour = Mix(Hex(0x0D2438), sky(sx + ripple * 0.3, mirror_y), fresnel);
      } else {
        // Central differences over ±1.5 world units give the terrain slope.
        const double gx = height(wx + 1.5, wy) - height(wx - 1.5, wy);
        const double gy = height(wx, wy + 1.5) - height(wx, wy - 1.5);
        // Light from the sun, ahead and to the right.
        const double light = Clamp01(0.62 + 0.05 * (gx * 0.6 - gy * 1.0));
        const double slope = std::hypot(gx, gy);
        const double alt = h / 120.0;
        // Colour depends on altitude as a fraction of 120: a narrow change near 0.2, darkening
        // from 0.24 to 0.45, rock on slopes from 2.5 to 6, and snow from 0.5. The snow test
        // subtracts slope · 0.01, so steep faces need more height to turn white.
        Rgb ground = alt < 0.2 ? Mix(Hex(0xC9B27C), Hex(0x5C7A2E), SmoothStep(0.19, 0.21, alt))
                               : Mix(Hex(0x55752B), Hex(0x2F4A1E), SmoothStep(0.24, 0.45, alt));
        ground = Mix(ground, Hex(0x7E6E5E), SmoothStep(2.5, 6.0, slope));
        ground = Mix(ground, Hex(0xF4F4F8), SmoothStep(0.5, 0.56, alt - slope * 0.01));
        colour = ground * (light * 1.45);
      }
      // Distance fog: z = 300 is 63 % fog.
      colour = Mix(colour, fog, 1 - std::exp(-z / 300.0));
      const int from = std::max(top, 0);
      const int to = floor_y[sx];
      for (int y = from; y < to; ++y) {
        // The first slice drawn in a column (to == kH) gets flat colour. Later slices blend from
        // their own colour at the top toward the previous slice's colour at the old floor.
        // Squaring k keeps the blend near the bottom.
        const double k = to >= kH ? 0 : static_cast<double>(y - from) / (to - from);
        image.at(sx, y) = Mix(colour, floor_colour[sx], k * k);
      }
      floor_y[sx] = from;
      floor_colour[sx] = colour;
    }
    z += dz;
  }
  // Quantise reduces the RGB picture to an indexed one with Floyd–Steinberg dithering.
  return Quantise(image, Dither::kFloydSteinberg);
}

// ---------------------------------------------------------------- nebula and galaxy

IndexedImage Nebula() {
  RgbImage image(kW, kH);
  // One rng stream drives the grain and then the stars, so any change in how many grain draws are
  // made moves every star.
  Rng rng(4242);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // Domain warping: two noise fields w1 and w2 shift the point where the main field r is
      // sampled by up to 2.5 units.
      const double qx = x / 230.0, qy = y / 230.0;
      const double w1 = Fbm(qx, qy, 4, 101), w2 = Fbm(qx + 5.2, qy + 1.3, 4, 102);
      const double r = Fbm(qx + 2.5 * w1, qy + 2.5 * w2, 6, 103);
      const double density = SmoothStep(0.35, 0.8, r);
      Rgb c = Mix(Hex(0x05030F), Hex(0xB0306E), density);
      c = Mix(c, Hex(0x1E9CB0) * (0.4 + density), SmoothStep(0.5, 0.8, w2) * 0.75);
      c = c + Hex(0xFFB070) * (SmoothStep(0.7, 0.95, r) * 0.8);
      const double dust = SmoothStep(0.5, 0.72, Fbm(qx * 2.3 + 7, qy * 2.3, 5, 104));
      c = c * (1 - 0.75 * dust);
      // Film grain keeps the sky alive.
      const double grain = rng.Range(-9, 9);
      image.at(x, y) = c + Rgb{grain, grain, grain};
    }
  }
  // Stars: many faint, a few bright with glow and spikes.
  for (int i = 0; i < 3000; ++i) {
    const int x = rng.Below(kW), y = rng.Below(kH);
    // The sixth power makes most stars faint. b passes 128 only when Unit() is above about 0.89,
    // so for roughly one star in nine.
    const double b = std::pow(rng.Unit(), 6) * 255;
    const double warm = rng.Unit();
    image.at(x, y) = image.at(x, y) + Rgb{b * (0.8 + 0.2 * warm), b * 0.9, b * (1.0 - 0.2 * warm)};
  }
  for (int i = 0; i < 18; ++i) {
    // The 18 bright stars stay at least 10 px inside the edges, and their 49×49 patch is clipped
    // at the image border.
    const double sx = rng.Range(10, kW - 10), sy = rng.Range(10, kH - 10);
    const double power = rng.Range(0.5, 1.0);
    const Rgb tint = Mix(Hex(0xA8C8FF), Hex(0xFFE0B0), rng.Unit());
    for (int y = static_cast<int>(sy) - 24; y <= static_cast<int>(sy) + 24; ++y) {
      for (int x = static_cast<int>(sx) - 24; x <= static_cast<int>(sx) + 24; ++x) {
        if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
        const double dx = x + 0.5 - sx, dy = y + 0.5 - sy;
        const double d2 = dx * dx + dy * dy;
        // A tight core plus a wide halo, and two spikes along x and y that fall off quickly across
        // the spike and slowly along it.
        double glow = std::exp(-d2 / 5.0) + 0.25 * std::exp(-d2 / 40.0);
        glow += 0.5 * std::exp(-std::fabs(dx) * 1.5) * std::exp(-std::fabs(dy) / 9.0);
        glow += 0.5 * std::exp(-std::fabs(dy) * 1.5) * std::exp(-std::fabs(dx) / 9.0);
        image.at(x, y) = image.at(x, y) + tint * (glow * power);
      }
    }
  }
  return Quantise(image, Dither::kFloydSteinberg);
}

IndexedImage Galaxy() {
  std::vector<Rgb> light(static_cast<size_t>(kW) * kH);
  Rng rng(1995);
  // Box–Muller normal sample. u is kept at least 1e-12 so the log stays finite.
  auto gauss = [&]() {
    const double u = std::max(rng.Unit(), 1e-12), v = rng.Unit();
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * kPi * v);
  };
  // tilt scales the disc's y by 0.52, and the disc is then rotated by -0.35 rad about the image
  // centre.
  const double tilt = 0.52, turn = -0.35;
  auto plot = [&](double gx, double gy, Rgb c) {
    // The disc is tilted away from us and turned a little.
    const double ty = gy * tilt;
    const double x = 320 + gx * std::cos(turn) - ty * std::sin(turn);
    const double y = 240 + gx * std::sin(turn) + ty * std::cos(turn);
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    if (ix < 0 || iy < 0 || ix >= kW || iy >= kH) return;
    light[static_cast<size_t>(iy) * kW + ix] = light[static_cast<size_t>(iy) * kW + ix] + c;
  };
  for (int i = 0; i < 260000; ++i) {
    const int arm = i & 1;
    // Even and odd i alternate between two arms half a turn apart. Radii 14..264 crowd toward the
    // centre through the power 1.3. The angle follows a log spiral, with scatter that narrows
    // outward: r = 14 gives offset 0 and scatter 1.14 rad, r = 140 gives 5.3 rad and 0.37.
    const double r = 14 + 250 * std::pow(rng.Unit(), 1.3);
    const double angle = arm * kPi + std::log(r / 14) * 2.3 + gauss() * (0.28 + 12 / r);
    const double spread = gauss() * (4 + r * 0.05);
    const double gx = r * std::cos(angle) + spread, gy = r * std::sin(angle) + gauss() * (4 + r * 0.05);
    // Colour moves from red-heavy at the centre to blue-heavy at r = 240. About 2.5 % of points
    // get the gas colour instead.
    const double age = Clamp01(r / 240);
    Rgb c = Mix(Rgb{9, 8, 6}, Rgb{4, 6, 10}, age);
    if (rng.Unit() < 0.025) c = Rgb{16, 5, 9};  // glowing gas
    plot(gx, gy, c);
  }
  for (int i = 0; i < 90000; ++i) {
    // Bulge: a half-normal radius with scale 26 and a uniform angle.
    const double r = std::fabs(gauss()) * 26;
    const double a = rng.Unit() * 2 * kPi;
    plot(r * std::cos(a), r * std::sin(a), Rgb{10, 8, 5});
  }
  // Dust lanes darken the inner edge of each arm.
  RgbImage image(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const Rgb l = light[static_cast<size_t>(y) * kW + x];
      // Exponential tone map: a sum of 60 maps to 161, and any sum stays below 255.
      auto tone = [](double v) { return 255 * (1 - std::exp(-v / 60.0)); };
      // A faint noisy background in the range 3..8, weighted most in blue.
      const double back = 3 + 5 * Fbm(x / 90.0, y / 90.0, 3, 55);
      image.at(x, y) = Rgb{tone(l.r) + back * 0.6, tone(l.g) + back * 0.5, tone(l.b) + back};
    }
  }
  // A soft bloom around the core.
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // The bloom is elliptical because the y distance is scaled by 1.6. It adds 0.55 of the bloom
      // colour at the core.
      const double d = std::hypot(x - 320.0, (y - 240.0) * 1.6);
      image.at(x, y) = image.at(x, y) + Rgb{255, 215, 160} * (0.55 * std::exp(-d / 38.0));
    }
  }
  // 900 stars are added after the bloom, so they sit on top of it.
  for (int i = 0; i < 900; ++i) {
    const int x = rng.Below(kW), y = rng.Below(kH);
    const double b = std::pow(rng.Unit(), 4) * 230;
    image.at(x, y) = image.at(x, y) + Rgb{b, b, b * 1.1};
  }
  return Quantise(image, Dither::kFloydSteinberg);
}

// ---------------------------------------------------------------- city at night

IndexedImage Skyline() {
  RgbImage image(kW, kH);
  // Rows above water_line are sky. The river below is built at the end by reading them back.
  const int water_line = 372;
  Rng rng(1958);
  for (int y = 0; y < water_line; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double t = static_cast<double>(y) / water_line;
      Rgb c = SampleGradient({{0, Hex(0x03051A)}, {0.55, Hex(0x1C1448)}, {0.85, Hex(0x5A2C5E)}, {1, Hex(0xB05A5A)}}, t);
      const double d = std::hypot(x - 492.0, y - 92.0);
      c = c + Rgb{120, 110, 150} * (0.6 * std::exp(-d / 55.0));
      image.at(x, y) = c;
    }
  }
  for (int i = 0; i < 700; ++i) {
    // Stars fall in the top 300 rows and fade lower down, by the factor 1 - y / 330.
    const int x = rng.Below(kW), y = rng.Below(300);
    const double b = std::pow(rng.Unit(), 3) * 220 * (1 - y / 330.0);
    image.at(x, y) = image.at(x, y) + Rgb{b, b, b};
  }
  // The moon, with a few dark seas.
  FillSdf(
      image, 450, 50, 535, 135, [](double x, double y) { return SdCircle(x, y, 492, 92, 30); },
      [](double x, double y) {
        const double seas = SmoothStep(0.5, 0.65, Fbm(x / 14.0, y / 14.0, 3, 66));
        const double limb = 1 - 0.25 * std::pow(std::hypot(x - 492, y - 92) / 30, 4);
        return Mix(Hex(0xF4EEDA), Hex(0xB8B2A4), seas) * limb;
      });
  // Three rows of buildings, far to near.
  struct Row {
    int count;
    // Height and width ranges for one row of buildings.
    int min_h, max_h, min_w, max_w;
    Rgb body;
    // lit is the chance that any one window slot is lit.
    double lit;
    Rgb window;
  };
  // Rows are drawn far to near, so nearer rows are taller, darker and more often lit, and they
  // paint over farther ones.
  const Row rows[3] = {{34, 40, 130, 18, 46, Hex(0x2A2450), 0.15, Hex(0x8C7A9A)},
                       {22, 60, 210, 26, 60, Hex(0x16142C), 0.28, Hex(0xD9B070)},
                       {9, 90, 300, 36, 70, Hex(0x08080F), 0.38, Hex(0xFFD890)}};
  for (int r = 0; r < 3; ++r) {
    const Row& row = rows[r];
    // The first building starts up to 29 px left of the image, so it can be cut off at the edge.
    int x = -rng.Below(30);
    while (x < kW) {
      const int w = row.min_w + rng.Below(row.max_w - row.min_w);
      const int h = row.min_h + rng.Below(row.max_h - row.min_h);
      const int top = water_line - h;
      const int x1 = x + w - 1;
      const double shade = rng.Range(0.8, 1.2);
      for (int y = std::max(0, top); y < water_line; ++y) {
        for (int px = std::max(0, x); px <= std::min(kW - 1, x1); ++px) {
          // The leftmost 3 columns of each building are brightened by 1.25.
          const double edge = px < x + 3 ? 1.25 : 1.0;
          image.at(px, y) = row.body * (shade * edge);
        }
      }
      // A stepped crown or an antenna on the tall ones.
      if (h > row.max_h * 0.7) {
        const int cw = w / 2;
        for (int y = top - 8; y < top; ++y) {
          for (int px = x + w / 4; px < x + w / 4 + cw; ++px) {
            if (px >= 0 && px < kW && y >= 0) image.at(px, y) = row.body * shade;
          }
        }
        const int ax = x + w / 2;
        for (int y = top - 28; y < top - 8; ++y) {
          if (ax >= 0 && ax < kW && y >= 0) image.at(ax, y) = row.body * 1.6;
        }
        FillSdf(
            image, ax - 6, top - 34, ax + 6, top - 22,
            [ax, top](double px, double py) { return SdCircle(px, py, ax + 0.5, top - 28, 1.6); },
            [](double, double) { return Hex(0xFF3020); });
      }
      // Windows.
      const int ww = r == 2 ? 4 : 3, wh = r == 2 ? 5 : 3, gx = ww + (r == 2 ? 4 : 3), gy = wh + (r == 2 ? 5 : 3);
      for (int wy = top + 6; wy + wh < water_line - 4; wy += gy) {
        for (int wx = x + 4; wx + ww < x1 - 2; wx += gx) {
          // The lit test draws from rng for every slot. The tint and brightness draws happen only
          // for lit windows.
          if (rng.Unit() > row.lit) continue;
          const Rgb tint = rng.Unit() < 0.15 ? Hex(0x9CC8FF) : row.window;
          const double bright = rng.Range(0.6, 1.0);
          for (int yy = wy; yy < wy + wh; ++yy) {
            for (int xx = wx; xx < wx + ww; ++xx) {
              if (xx >= 0 && xx < kW && yy >= 0) image.at(xx, yy) = tint * bright;
            }
          }
        }
      }
      // The nearest row leaves gaps of 14..73 px. The other rows step between -2 and 7 px, so
      // their buildings may overlap by up to 2 px.
      x += w + (r == 2 ? 14 + rng.Below(60) : rng.Below(10) - 2);
    }
  }
  // The river mirrors the city, broken by ripples.
  for (int y = water_line; y < kH; ++y) {
    // depth runs from 0 at the water line to near 1 at the bottom.
    const double depth = (y - water_line) / static_cast<double>(kH - water_line);
    for (int x = 0; x < kW; ++x) {
      // The horizontal wobble grows with depth, from about ±1.5 to ±8.5 px.
      const double wobble = (ValueNoise(x / 23.0, y * 0.55, 12) - 0.5) * (3 + depth * 14);
      const int sx = ClampInt(static_cast<int>(x + wobble), 0, kW - 1);
      // The source row mirrors about the water line: y = water_line reads row water_line - 1. Only
      // sky rows, which are already final, are read, so writing water rows cannot change the
      // source.
      const int sy = ClampInt(2 * water_line - y - 1, 0, water_line - 1);
      // The reflection dims from 0.55 at the water line to 0.35 at the bottom, and a constant tint
      // is added.
      Rgb c = image.at(sx, sy) * (0.55 - 0.2 * depth) + Hex(0x060A1C);
      image.at(x, y) = c;
    }
  }
  // This picture uses ordered dithering, unlike the other pictures here.
  return Quantise(image, Dither::kOrdered);
}

// ---------------------------------------------------------------- a computer still life

IndexedImage StillLife() {
  RgbImage image(kW, kH);
  const int desk_top = 372;
  // The wall: striped paper under a warm lamp.
  for (int y = 0; y < desk_top; ++y) {
    for (int x = 0; x < kW; ++x) {
      Rgb c = Mix(Hex(0x3A4660), Hex(0x6A6A72), static_cast<double>(y) / desk_top);
      // Alternate 24-px columns are 6 % brighter, which gives the stripes.
      if ((x / 24) % 2 == 0) c = c * 1.06;
      const double lamp = std::exp(-std::hypot(x - 520.0, y - 60.0) / 260.0);
      c = c + Rgb{120, 90, 50} * (0.6 * lamp);
      image.at(x, y) = c;
    }
  }
  // The desk: wood grain.
  for (int y = desk_top; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double grain = Fbm(x / 220.0, y / 7.0, 4, 808);
      const double rings = 0.5 + 0.5 * std::sin(x * 0.03 + grain * 14);
      Rgb c = Mix(Hex(0x5A2E14), Hex(0x9A5A2A), 0.35 + 0.45 * rings);
      // The desk brightens downward, from 0.85 at desk_top to about 1.1 at the bottom row, 108
      // rows lower.
      c = c * (0.85 + 0.25 * (y - desk_top) / 108.0);
      image.at(x, y) = c;
    }
  }
  for (int x = 0; x < kW; ++x) image.at(x, desk_top) = Hex(0xC08050);
  const Rgb beige = Hex(0xD2C8AC), beige_dark = Hex(0x9E9478);
  // plastic draws a rounded box inside its padded bounds. Shading runs from 1.08 at the top to
  // 0.83 at the bottom, and the bevel fades over the 6 px inside the edge. The diagonal x/w + y/h
  // > 1 splits the rim into a bright upper-left half (1.25) and a dark lower-right half (0.6).
  auto plastic = [&](double x0, double y0, double x1, double y1, double r, Rgb base) {
    FillSdf(
        image, static_cast<int>(x0) - 1, static_cast<int>(y0) - 1, static_cast<int>(x1) + 1, static_cast<int>(y1) + 1,
        [=](double x, double y) { return SdRoundBox(x, y, x0, y0, x1, y1, r); },
        [=](double x, double y) {
          const double d = -SdRoundBox(x, y, x0, y0, x1, y1, r);
          const double edge = SmoothStep(0, 6, d);
          const double vertical = 1.08 - 0.25 * (y - y0) / (y1 - y0);
          Rgb c = base * vertical;
          // Lit top-left rim, dark bottom-right rim.
          const double rim = 1 - edge;
          const double side = ((x - x0) / (x1 - x0) + (y - y0) / (y1 - y0)) > 1 ? 0.6 : 1.25;
          return Mix(c, c * side, rim * 0.8);
        });
  };
  // Shadow of the computer on the wall and desk.
  for (int y = 0; y < desk_top + 24; ++y) {
    for (int x = 60; x < 600; ++x) {
      // The shadow shape is the union (min) of two offset rounded boxes. It darkens by up to 40 %
      // and fades out from 26 px inside to 22 px outside. It is drawn before the objects so they
      // cover it.
      const double d = std::min(SdRoundBox(x, y, 118, 36, 562, 392, 20), SdRoundBox(x, y, 84, 296, 570, 396, 8));
      image.at(x, y) = image.at(x, y) * (1 - 0.4 * (1 - SmoothStep(-26, 22, d)));
    }
  }
  // The system unit.
  plastic(96, 292, 544, 384, 5, beige);
  for (int i = 0; i < 2; ++i) {
    const double y = 310 + i * 30;
    // The two recesses each hold a dark slot and a small button. Later calls paint over earlier
    // ones, so this order builds the layers.
    plastic(330, y, 510, y + 20, 2, beige_dark);
    FillSdf(
        image, 340, static_cast<int>(y) + 8, 500, static_cast<int>(y) + 13,
        [=](double x, double py) { return SdRoundBox(x, py, 345, y + 9, 495, y + 12, 1); },
        [](double, double) { return Hex(0x1A1A1A); });
    plastic(470, y + 14, 488, y + 18, 1, beige);
  }
  plastic(116, 352, 142, 370, 3, Hex(0xB8AE92));  // power switch
  FillSdf(
      image, 150, 355, 160, 365, [](double x, double y) { return SdCircle(x, y, 155, 360, 2.5); },
      [](double, double) { return Hex(0x40FF60); });
  FillSdf(
      image, 166, 355, 176, 365, [](double x, double y) { return SdCircle(x, y, 171, 360, 2.5); },
      [](double, double) { return Hex(0xFFB020); });
  TextRgb(image, "486DX2", 118, 306, Hex(0x5A5444), 2);
  // The monitor.
  plastic(150, 40, 490, 294, 14, beige);
  plastic(172, 58, 468, 262, 10, beige_dark);
  plastic(230, 280, 410, 296, 3, beige_dark);  // foot
  // The picture tube: a demo on the screen, with scanlines and a glass sheen.
  const double sx0 = 186, sy0 = 70, sx1 = 454, sy1 = 250;
  FillSdf(
      image, 180, 64, 460, 256, [=](double x, double y) { return SdRoundBox(x, y, sx0, sy0, sx1, sy1, 16); },
      [=](double x, double y) {
        const double u = (x - sx0) / (sx1 - sx0), v = (y - sy0) / (sy1 - sy0);
        Rgb c = Mix(Hex(0x0A1040), Hex(0x301050), v);
        // Copper bars.
        for (int bar = 0; bar < 3; ++bar) {
          // Three bars centred near v = 0.22, 0.31 and 0.40, each wobbling by ±0.03 with u. b
          // falls from 1 at the centre to 0 at 0.025 away.
          const double centre = 0.22 + bar * 0.09 + 0.03 * std::sin(u * 7 + bar);
          const double b = std::max(0.0, 1 - std::fabs(v - centre) * 40);
          const Rgb bar_colour = bar == 0 ? Hex(0xFF5030) : bar == 1 ? Hex(0xFFD040) : Hex(0x40C0FF);
          c = Mix(c, bar_colour * (0.4 + 0.6 * b), b);
        }
        const int row = static_cast<int>(y);
        // Odd pixel rows are darkened to 0.72 to make scanlines.
        if (row % 2 == 1) c = c * 0.72;
        // The vignette darkens toward the corners: at a corner the distance is 0.707 · 1.45 =
        // 1.03, cubed 1.08, so the factor is 1 - 0.59 = 0.41.
        const double vignette = 1 - 0.55 * std::pow(std::hypot(u - 0.5, v - 0.5) * 1.45, 3);
        c = c * vignette;
        // A diagonal highlight band, strongest near the top of the screen.
        const double sheen = SmoothStep(0.0, 0.1, 0.45 - std::fabs(u + v * 0.6 - 0.35)) * 0.12 * (1 - v);
        return c + Rgb{255, 255, 255} * sheen;
      });
  // The magazine's name on the tube, in big pixel letters.
  TextRgb(image, "GLIMMERPOST", 222, 168, Hex(0xFFFFFF), 3);
  TextRgb(image, "#58", 290, 200, Hex(0xFFE070), 3);
  TextRgb(image, "C:\\>_", 200, 232, Hex(0x9CFF9C), 1);
  TextRgb(image, "GP-VGA 14", 182, 268, Hex(0x6E6656), 1);
  FillSdf(
      image, 446, 266, 456, 276, [](double x, double y) { return SdCircle(x, y, 451, 271, 2.5); },
      [](double, double) { return Hex(0x40FF60); });
  // The keyboard on the desk, keys in perspective rows.
  FillPolygonSmooth(
      image, {{112, 410}, {528, 410}, {548, 476}, {92, 476}}, [](double, double) { return Hex(0x2A1A10); }, 0.5);
  FillPolygonSmooth(image, {{118, 402}, {522, 402}, {540, 468}, {100, 468}},
                    [&](double, double y) { return beige * (0.95 - 0.15 * (y - 402) / 66); });
  // Five key rows at a 12.2 px pitch, each widening by 3.3 px per side for perspective. Every row
  // has 15 keys.
  for (int row = 0; row < 5; ++row) {
    const double y0 = 406 + row * 12.2, y1 = y0 + 10;
    const double inset = 22 - row * 4.4;
    const double left = 122 - row * 3.3 + inset * 0.1, right = 518 + row * 3.3;
    const int keys = 15;
    const double pitch = (right - left) / keys;
    for (int k = 0; k < keys; ++k) {
      double kx0 = left + k * pitch + 1, kx1 = kx0 + pitch - 3;
      // On the bottom row keys 5..10 are skipped, and key 4 stretches to the end of slot 10 to
      // form the space bar.
      if (row == 4 && k >= 4 && k <= 10) {
        if (k != 4) continue;
        kx1 = left + 11 * pitch - 2;  // the space bar
      }
      // The first and last key of each row use the darker colour.
      plastic(kx0, y0, kx1, y1, 2, k == 0 || k == keys - 1 ? beige_dark : Hex(0xE2DAC2));
    }
  }
  // A diskette lying on the desk.
  FillPolygonSmooth(image, {{560, 420}, {626, 414}, {634, 474}, {566, 480}},
                    [](double, double) { return Hex(0x202830); });
  FillPolygonSmooth(image, {{576, 418}, {608, 415}, {610, 436}, {578, 439}},
                    [](double, double) { return Hex(0xA8B0B8); });
  FillPolygonSmooth(image, {{572, 448}, {624, 443}, {628, 474}, {576, 478}},
                    [](double, double) { return Hex(0xF0F0E8); });
  TextRgb(image, "GP58", 584, 454, Hex(0xC03020), 1);
  // A mug of coffee.
  FillSdf(
      image, 20, 380, 110, 470, [](double x, double y) { return SdRoundBox(x, y, 28, 392, 86, 462, 6); },
      [](double x, double) {
        // Cylinder shading across the mug's width: a sine bump with a slight fall toward the
        // right.
        const double u = (x - 28) / 58;
        const double shade = 0.55 + 0.6 * std::sin(u * kPi) - 0.3 * u;
        return Hex(0xB8342C) * shade;
      });
  // Taking |circle distance| - 4 turns the circle into a ring 8 px thick for the handle.
  FillSdf(
      image, 76, 400, 110, 456, [](double x, double y) { return std::fabs(SdCircle(x, y, 88, 426, 14)) - 4; },
      [](double, double y) { return Hex(0xB8342C) * (1.0 - (y - 410) / 80); });
  // Ellipse distance for the mug's opening: the upper half (y < 393) shows the rim colour and the
  // lower half the coffee.
  FillSdf(
      image, 24, 384, 92, 402, [](double x, double y) { return std::hypot((x - 57) / 29, (y - 393) / 6) - 1; },
      [](double, double y) { return y < 393 ? Hex(0xE05048) : Hex(0x3A1C0C); });
  return Quantise(image, Dither::kFloydSteinberg);
}

}  // namespace
}  // namespace art

// Builds each picture in a fixed order under a short name. Each picture makes its own generators,
// and the spheres come from RenderSpheres and are quantised here.
std::vector<std::pair<std::string, IndexedImage>> DemoPictures() {
  using namespace art;
  std::vector<std::pair<std::string, IndexedImage>> pictures;
  pictures.emplace_back("mandelbrot", Mandelbrot());
  pictures.emplace_back("julia", Julia());
  pictures.emplace_back("plasma", Plasma());
  pictures.emplace_back("landscape", Landscape());
  pictures.emplace_back("spheres", Quantise(RenderSpheres(kW, kH, SpheresView::kWide), Dither::kFloydSteinberg));
  pictures.emplace_back("tunnel", Tunnel());
  pictures.emplace_back("nebula", Nebula());
  pictures.emplace_back("moire", Moire());
  pictures.emplace_back("skyline", Skyline());
  pictures.emplace_back("galaxy", Galaxy());
  pictures.emplace_back("computer", StillLife());
  return pictures;
}

}  // namespace gp58::tools
