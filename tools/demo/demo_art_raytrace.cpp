// A small ray tracer: shiny spheres on a chequered floor under an evening sky,
// with reflections and soft shadows.
#include "tools/demo/demo_art_internal.h"

namespace gp58::tools::art {
namespace {

struct Vec {
  double x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Divides by the length, so the input must be non-zero or the result is infinite or NaN.
Vec Normalise(Vec a) { return a * (1.0 / std::sqrt(Dot(a, a))); }

struct Sphere {
  Vec centre;
  double radius;
  Rgb colour;
  double reflect;
  double shine;
};

// The nearest hit along a ray. t is the distance along dir and starts far beyond any real hit. id
// indexes spheres_, and -2 means nothing was hit.
struct Hit {
  double t = 1e30;
  int id = -2;  // -1: the floor
};

class Scene {
 public:
  Scene() {
    spheres_ = {
        {{0, 1.2, 0.6}, 1.2, Hex(0xE4E6F0), 0.78, 140},        {{-2.45, 0.75, -0.3}, 0.75, Hex(0xD8302C), 0.22, 60},
        {{2.35, 0.65, -0.55}, 0.65, Hex(0x2F62D8), 0.28, 60},  {{0.95, 0.4, -1.95}, 0.4, Hex(0xF0B440), 0.5, 90},
        {{-1.05, 0.35, -2.15}, 0.35, Hex(0x3CC864), 0.18, 50}, {{3.9, 0.9, 3.6}, 0.9, Hex(0x9A48C8), 0.3, 60},
        {{-4.2, 1.1, 4.4}, 1.1, Hex(0x40B8C0), 0.35, 60},
    };
    light_ = {-5, 8, -4};
    sun_ = Normalise({-0.3, 0.12, 1});
  }

  // Shades one ray. It finds the nearest surface and lights it from the point lamp with diffuse
  // light, a half-vector highlight and a sky term that grows with n.y. It then blends in a
  // mirrored ray; depth counts bounces, so at most three follow. soft picks the four-ray shadow,
  // which only primary rays use.
  Rgb Trace(Vec origin, Vec dir, int depth, bool soft) const {
    const Hit hit = Intersect(origin, dir);
    if (hit.id == -2) return Sky(dir);
    const Vec p = origin + dir * hit.t;
    Vec n;
    Rgb base;
    double reflect, shine;
    if (hit.id == -1) {
      n = {0, 1, 0};
      // The chequer comes from the integer cells of x and z. The & 1 test also holds for negative
      // floors: floor(-0.5) + floor(0.3) = -1, which is odd.
      const bool odd = ((static_cast<int>(std::floor(p.x)) + static_cast<int>(std::floor(p.z))) & 1) != 0;
      base = odd ? Hex(0xE8E0CC) : Hex(0x1E3A44);
      reflect = 0.22;
      shine = 30;
    } else {
      const Sphere& s = spheres_[hit.id];
      // Dividing by the radius gives a unit normal without a square root.
      n = (p - s.centre) * (1.0 / s.radius);
      base = s.colour;
      reflect = s.reflect;
      shine = s.shine;
    }
    const Vec to_light = light_ - p;
    const Vec l = Normalise(to_light);
    // The point is nudged along the normal so shadow and reflected rays start just off the
    // surface.
    const double lit = Shadow(p + n * 1e-6, soft);
    const double diffuse = std::max(0.0, Dot(n, l)) * lit;
    const Vec h = Normalise(l - dir);
    const double specular = std::pow(std::max(0.0, Dot(n, h)), shine) * lit;
    const double sky_light = 0.22 + 0.12 * n.y;
    Rgb colour = base * (sky_light + 0.85 * diffuse) + Rgb{255, 236, 210} * (specular * 0.9);
    if (depth < 3 && reflect > 0) {
      const Vec r = dir - n * (2 * Dot(dir, n));
      const Rgb mirrored = Trace(p + n * 1e-6, r, depth + 1, false);
      // Reflections off bright bases keep full strength; darker ones are dimmed to 90%. The cut is
      // a channel sum above 600, e.g. the white sphere at 228 + 230 + 240 = 698.
      colour = Mix(colour, mirrored * (base.r + base.g + base.b > 600 ? 1.0 : 0.9), reflect);
    }
    if (hit.id == -1) {
      // Only the floor fades into the sky with distance: at t = 38 the fog weight is 1 - 1/e,
      // about 0.63.
      const double fog = 1 - std::exp(-hit.t / 38.0);
      colour = Mix(colour, Sky(dir), fog);
    }
    return colour;
  }

 private:
  // Solves the sphere quadratic assuming dir has unit length, so its leading term is 1. The nearer
  // root is used unless it lies within the 1e-4 margin or behind, and then the far root is taken.
  // The floor is the plane y = 0, met only by downward rays within 400 units.
  Hit Intersect(Vec origin, Vec dir) const {
    Hit hit;
    for (size_t i = 0; i < spheres_.size(); ++i) {
      const Vec oc = origin - spheres_[i].centre;
      const double b = Dot(oc, dir);
      const double c = Dot(oc, oc) - spheres_[i].radius * spheres_[i].radius;
      const double disc = b * b - c;
      if (disc < 0) continue;
      const double root = std::sqrt(disc);
      double t = -b - root;
      if (t < 1e-4) t = -b + root;
      if (t > 1e-4 && t < hit.t) {
        hit.t = t;
        hit.id = static_cast<int>(i);
      }
    }
    if (dir.y < -1e-9) {
      const double t = -origin.y / dir.y;
      if (t > 1e-4 && t < hit.t && t < 400) {
        hit.t = t;
        hit.id = -1;
      }
    }
    return hit;
  }

  // The share of the light that reaches p: four rays to points of the lamp
  // for a soft edge, one ray in reflections.
  double Shadow(Vec p, bool soft) const {
    static constexpr double kOffsets[4][2] = {{-0.35, -0.2}, {0.3, -0.3}, {-0.25, 0.35}, {0.3, 0.25}};
    const int rays = soft ? 4 : 1;
    double lit = 0;
    for (int i = 0; i < rays; ++i) {
      const Vec target = soft ? light_ + Vec{kOffsets[i][0], 0, kOffsets[i][1]} : light_;
      const Vec to = target - p;
      const double distance = std::sqrt(Dot(to, to));
      const Vec d = to * (1.0 / distance);
      bool blocked = false;
      for (const Sphere& s : spheres_) {
        const Vec oc = p - s.centre;
        const double b = Dot(oc, d);
        const double c = Dot(oc, oc) - s.radius * s.radius;
        const double disc = b * b - c;
        if (disc < 0) continue;
        // Only the nearer root is tested, and a sphere blocks only if that root lies between p and
        // the lamp point.
        const double t = -b - std::sqrt(disc);
        if (t > 1e-4 && t < distance) {
          blocked = true;
          break;
        }
      }
      if (!blocked) lit += 1;
    }
    return lit / rays;
  }

  // Above the horizon the colour runs from warm to deep blue, reaching full blue at d.y = 1/2.2,
  // about 0.45; below it, the colour darkens by d.y = -0.25. Two power lobes around sun_ add a
  // sharp disc and a wider halo.
  Rgb Sky(Vec d) const {
    const double up = d.y;
    Rgb c;
    if (up >= 0) {
      c = Mix(Hex(0xF7B98A), Hex(0x1A2C78), std::pow(Clamp01(up * 2.2), 0.55));
    } else {
      c = Mix(Hex(0xC98A78), Hex(0x3A2A40), Clamp01(-up * 4));
    }
    const double sun = std::max(0.0, Dot(d, sun_));
    c = c + Rgb{255, 220, 170} * (0.9 * std::pow(sun, 900) + 0.35 * std::pow(sun, 40));
    return c;
  }

  std::vector<Sphere> spheres_;
  Vec light_, sun_;
};

}  // namespace

// Renders from one of two fixed cameras, averaging four rays per pixel on a 2 by 2 grid at
// quarter-pixel offsets.
RgbImage RenderSpheres(int width, int height, SpheresView view) {
  const Scene scene;
  const Vec eye = view == SpheresView::kWide ? Vec{0.5, 1.9, -6.6} : Vec{2.2, 1.5, -4.6};
  const Vec target = view == SpheresView::kWide ? Vec{0, 0.9, 0.4} : Vec{0.1, 0.8, 0.2};
  const double fov = view == SpheresView::kWide ? 0.92 : 0.8;  // tangent of the half angle, horizontally
  const Vec forward = Normalise(target - eye);
  const Vec right = Normalise(Cross({0, 1, 0}, forward));
  // Unit orthogonal inputs give a unit result, so up needs no normalising. forward must not be
  // vertical, or right is zero.
  const Vec up = Cross(forward, right);
  RgbImage image(width, height);
  // The vertical spread is scaled by height/width so pixels stay square. sx and sy run from -1 to
  // 1 across the image, with sy positive at the top.
  const double aspect = static_cast<double>(height) / width;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgb sum;
      for (int s = 0; s < 4; ++s) {
        const double sx = (x + 0.25 + 0.5 * (s & 1)) / width * 2 - 1;
        const double sy = 1 - (y + 0.25 + 0.5 * (s >> 1)) / height * 2;
        const Vec dir = Normalise(forward + right * (sx * fov) + up * (sy * fov * aspect));
        sum = sum + scene.Trace(eye, dir, 0, true);
      }
      image.at(x, y) = sum * 0.25;
    }
  }
  return image;
}

}  // namespace gp58::tools::art
