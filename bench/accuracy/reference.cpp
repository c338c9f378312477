// The reference path tracer. Irradiance E at a point x: the direct part by
// next-event estimation toward every light, plus the indirect part sampled
// with a cosine-weighted direction (pdf cos / pi): the surface y it meets
// sends L = rho E(y) / pi, so one sample of the indirect part is rho E(y),
// and E(y) is estimated the same way. Continuing with probability rho and
// dropping the factor keeps the estimate unbiased.
#include "reference.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

namespace accref {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEpsilon = 1e-7;

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(Vec a) { return std::sqrt(dot(a, a)); }
Vec unit(Vec a) { return a * (1.0 / length(a)); }

using Random = std::mt19937_64;
double uniform(Random &random) { return std::uniform_real_distribution<double>(0.0, 1.0)(random); }

// The nearest crossing of the ray origin + t direction (t in (tMin, tMax))
// with a rectangle: its index, or -1.
int nearest(const Scene &scene, Vec origin, Vec direction, double tMin, double tMax, double *tHit) {
  int found = -1;
  for (size_t i = 0; i < scene.rects.size(); ++i) {
    const Rect &r = scene.rects[i];
    const Vec n = cross(r.u, r.v);
    const double along = dot(direction, n);
    if (std::fabs(along) < 1e-15) continue;
    const double t = dot(r.origin - origin, n) / along;
    if (!(t > tMin && t < tMax)) continue;
    const Vec q = origin + direction * t - r.origin;
    const double s = dot(q, r.u) / dot(r.u, r.u), w = dot(q, r.v) / dot(r.v, r.v);
    if (s < 0 || s > 1 || w < 0 || w > 1) continue;
    tMax = t;
    found = static_cast<int>(i);
  }
  if (tHit) *tHit = tMax;
  return found;
}

bool visible(const Scene &scene, Vec from, Vec to) {
  const Vec d = to - from;
  const double distance = length(d);
  return nearest(scene, from, d * (1.0 / distance), kEpsilon, distance * (1 - 1e-9), nullptr) < 0;
}

// A direction about the normal with density cos / pi.
Vec cosineDirection(Vec normal, Random &random) {
  const Vec helper = std::fabs(normal.x) > 0.5 ? Vec{0, 1, 0} : Vec{1, 0, 0};
  const Vec a = unit(cross(normal, helper)), b = cross(normal, a);
  const double r = std::sqrt(uniform(random)), phi = 2 * kPi * uniform(random);
  const double z = std::sqrt(std::max(0.0, 1 - r * r));
  return unit(a * (r * std::cos(phi)) + b * (r * std::sin(phi)) + normal * z);
}

// One sample of the direct irradiance; (i, j) of n x n strata place the
// area light samples.
double direct(const Scene &scene, Vec p, Vec n, Random &random, int stratum, int strata) {
  double e = 0;
  for (const PointLight &l : scene.points) {
    const Vec d = l.position - p;
    const double d2 = dot(d, d), c = dot(n, d) / std::sqrt(d2);
    if (c > 0 && visible(scene, p, l.position)) e += l.flux / (4 * kPi) * c / d2;
  }
  const int side = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(strata))));
  const int i = stratum % side, j = (stratum / side) % side;
  for (const AreaLight &l : scene.areas) {
    const Vec normal = cross(l.u, l.v);
    const double area = length(normal);
    const Vec ln = normal * (1.0 / area);
    const double s = (i + uniform(random)) / side, t = (j + uniform(random)) / side;
    const Vec y = l.origin + l.u * s + l.v * t;
    const Vec d = y - p;
    const double d2 = dot(d, d), dist = std::sqrt(d2);
    const double cr = dot(n, d) / dist, ce = -dot(ln, d) / dist;
    if (cr <= 0 || ce <= 0 || !visible(scene, p, y)) continue;
    const double radiance = l.flux / (kPi * area);
    e += radiance * cr * ce * area / d2;
  }
  return e;
}

double onePath(const Scene &scene, Vec p, Vec n, Random &random, int stratum, int strata) {
  double e = direct(scene, p, n, random, stratum, strata);
  for (int bounce = 0; bounce < 200; ++bounce) {
    const Vec d = cosineDirection(n, random);
    double t;
    const int hit = nearest(scene, p, d, kEpsilon, 1e30, &t);
    if (hit < 0) break;
    const Rect &r = scene.rects[size_t(hit)];
    if (uniform(random) >= r.reflectance) break;
    p = p + d * t;
    n = unit(cross(r.u, r.v));
    if (dot(n, d) > 0) n = n * -1.0;  // the side the path arrived on
    e += direct(scene, p, n, random, static_cast<int>(random() % uint64_t(strata)), strata);
  }
  return e;
}

// The corner form factor of a rectangle a x b parallel to the receiver at
// height c, the receiver's foot under one corner.
double cornerFactor(double a, double b, double c) {
  const double x = a / c, y = b / c;
  const double sx = std::sqrt(1 + x * x), sy = std::sqrt(1 + y * y);
  return (x / sx * std::atan(y / sx) + y / sy * std::atan(x / sy)) / (2 * kPi);
}

double signedCorner(double x, double y, double c) {
  const double f = cornerFactor(std::fabs(x), std::fabs(y), c);
  return (x < 0) != (y < 0) ? -f : f;
}

}  // namespace

void addBox(Scene &scene, Vec low, Vec high, double rho) {
  const Vec dx{high.x - low.x, 0, 0}, dy{0, high.y - low.y, 0}, dz{0, 0, high.z - low.z};
  scene.rects.push_back({low, dy, dx, rho});                // bottom, facing -z
  scene.rects.push_back({low + dz, dx, dy, rho});           // top
  scene.rects.push_back({low, dx, dz, rho});                // -y
  scene.rects.push_back({low + dy, dz, dx, rho});           // +y
  scene.rects.push_back({low, dz, dy, rho});                // -x
  scene.rects.push_back({low + dx, dy, dz, rho});           // +x
}

Estimate irradiance(const Scene &scene, Vec point, Vec normal, int paths, uint64_t seed) {
  Random random(seed);
  double sum = 0, sum2 = 0;
  normal = unit(normal);
  for (int k = 0; k < paths; ++k) {
    const double e = onePath(scene, point, normal, random, k, paths);
    sum += e;
    sum2 += e * e;
  }
  Estimate out;
  out.value = sum / paths;
  const double variance = std::max(0.0, sum2 / paths - out.value * out.value);
  out.standardError = std::sqrt(variance / std::max(1, paths - 1));
  return out;
}

double directAnalytic(const Scene &scene, Vec p, Vec n) {
  double e = 0;
  for (const PointLight &l : scene.points) {
    const Vec d = l.position - p;
    const double d2 = dot(d, d), c = dot(unit(n), d) / std::sqrt(d2);
    if (c > 0) e += l.flux / (4 * kPi) * c / d2;
  }
  // Horizontal panels facing down over a receiver facing up.
  for (const AreaLight &l : scene.areas) {
    const Vec far = l.origin + l.u + l.v;
    const double x0 = std::min(l.origin.x, far.x) - p.x, x1 = std::max(l.origin.x, far.x) - p.x;
    const double y0 = std::min(l.origin.y, far.y) - p.y, y1 = std::max(l.origin.y, far.y) - p.y;
    const double c = l.origin.z - p.z;
    const double f = signedCorner(x1, y1, c) - signedCorner(x0, y1, c) - signedCorner(x1, y0, c) +
                     signedCorner(x0, y0, c);
    e += l.flux / length(cross(l.u, l.v)) * f;
  }
  return e;
}

std::vector<Estimate> irradianceAll(const Scene &scene, const std::vector<Vec> &points,
                                    const std::vector<Vec> &normals, int paths) {
  std::vector<Estimate> out(points.size());
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < threads; ++w)
    workers.emplace_back([&, w] {
      for (size_t i = w; i < points.size(); i += threads)
        out[i] = irradiance(scene, points[i], normals[i], paths, 0x9e3779b97f4a7c15ull * (i + 1));
    });
  for (std::thread &t : workers) t.join();
  return out;
}

}  // namespace accref
