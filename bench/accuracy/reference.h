// A small Monte Carlo path tracer of diffuse rectangles, isotropic point
// lights and one-sided diffuse area lights: the irradiance at a point with
// its standard error, by next-event estimation at every path vertex and
// Russian roulette on the reflectance. It shares no code with the engine:
// only the scene's numbers.
#pragma once

#include <cstdint>
#include <vector>

namespace accref {

struct Vec {
  double x = 0, y = 0, z = 0;
};

// A parallelogram origin + s u + t v (s, t in 0..1) facing along u x v; its
// back is as diffuse as its front.
struct Rect {
  Vec origin, u, v;
  double reflectance = 0;
};

struct PointLight {
  Vec position;
  double flux = 0;  // lumens, spread evenly over the sphere
};

// Emits from the side u x v points to, as a Lambertian surface.
struct AreaLight {
  Vec origin, u, v;
  double flux = 0;
};

struct Scene {
  std::vector<Rect> rects;
  std::vector<PointLight> points;
  std::vector<AreaLight> areas;
};

// The six faces of an axis-aligned box, facing out.
void addBox(Scene &scene, Vec low, Vec high, double reflectance);

struct Estimate {
  double value = 0;           // irradiance (lux for lumens and metres)
  double standardError = 0;
};

// Irradiance at the point on the side the normal faces: `paths` samples,
// each the direct light by one sample per light (area lights stratified
// over the samples) plus one diffuse path; `seed` makes it repeatable.
Estimate irradiance(const Scene &scene, Vec point, Vec normal, int paths, uint64_t seed);

// Direct light alone, analytic where there is nothing in the way: a point
// light's I cos / d^2, an area light parallel to the receiver plane by the
// closed form of a rectangle's form factor. For checking the tracer.
double directAnalytic(const Scene &scene, Vec point, Vec normal);

// The same points estimated on every hardware thread.
std::vector<Estimate> irradianceAll(const Scene &scene, const std::vector<Vec> &points,
                                    const std::vector<Vec> &normals, int paths);

}  // namespace accref
