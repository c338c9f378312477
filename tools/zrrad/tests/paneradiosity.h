// A small radiosity solution of a closed box cut across by panes, written
// for the tests apart from the engine: it shares nothing with it but the
// description of the scene.
//
// The box [0, length] x [0, depth] x [0, height] is cut at the planes
// x = cuts[k] into rooms; each cut holds a pane over the whole cross
// section, facing -x (into the room before it), that reflects
// paneReflect[k] diffusely into that room and passes paneTransmit[k] of
// what crosses it, either way, straight on. Every other face is diffuse
// of reflectance wallReflect. An isotropic point lamp of `flux` lumens
// stands in the first room.
//
// The faces are cut into patches of about patchSize; each patch is taken
// as uniform (classic matrix radiosity). The form factor of two patches is
// the mean over Gauss points of the first of the point-to-polygon form
// factor (Lambert's contour integral); a patch sees every patch of the box
// through the panes between them (the box is convex), each pane crossed
// multiplying the light by its transmittance. The direct light of a patch
// is I times the solid angle it subtends at the lamp (Van Oosterom and
// Strackee's triangle formula), also dimmed by the panes crossed. The
// incident power E solves E_j = D_j + sum_i rho_i E_i F_ij T_ij.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace paneref {

struct Scene {
  double length = 2, depth = 1.5, height = 1.25;
  std::vector<double> cuts;          // ascending, inside (0, length)
  std::vector<double> paneReflect;   // one per cut
  std::vector<double> paneTransmit;  // one per cut
  double wallReflect = 0.5;
  std::array<double, 3> lamp{0.5, 0.75, 0.9};
  double flux = 1000;
  double patchSize = 0.25;
};

struct Solution {
  std::vector<double> roomIlluminance;  // mean over each room's opaque faces, lux
  double absorbedOpaque = 0;            // by the opaque faces, lumens
  double worstClosure = 0;              // largest |sum of a patch's form factors to opaque faces - 1|
};

namespace detail {

using V = std::array<double, 3>;
inline V add(V a, V b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V sub(V a, V b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V mul(V a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dot(V a, V b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline V cross(V a, V b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double norm(V a) { return std::sqrt(dot(a, a)); }
constexpr double kPi = 3.14159265358979323846;

struct Patch {
  V origin, u, v, normal, centre;  // u x v points along normal
  double area;
  double reflect;
  int room;     // -1 for a pane
  int pane;     // the cut it stands on, or -1
};

// Point-to-polygon form factor at p with unit normal n (polygon in front).
inline double pointToRect(const V &p, const V &n, const Patch &q) {
  const V corners[4] = {q.origin, add(q.origin, q.u), add(add(q.origin, q.u), q.v), add(q.origin, q.v)};
  double sum = 0;
  for (int k = 0; k < 4; ++k) {
    V a = sub(corners[k], p), b = sub(corners[(k + 1) % 4], p);
    a = mul(a, 1 / norm(a));
    b = mul(b, 1 / norm(b));
    const V w = cross(a, b);
    const double s = norm(w);
    if (s < 1e-12) continue;
    const double angle = std::atan2(s, dot(a, b));
    sum += angle * dot(n, w) / s;
  }
  return std::fabs(sum) / (2 * kPi);
}

inline double triangleSolidAngle(V a, V b, V c) {
  const double la = norm(a), lb = norm(b), lc = norm(c);
  const double numerator = std::fabs(dot(a, cross(b, c)));
  const double denominator = la * lb * lc + dot(a, b) * lc + dot(a, c) * lb + dot(b, c) * la;
  return 2 * std::atan2(numerator, denominator);
}

// 4-point Gauss-Legendre on [0, 1].
constexpr double kNodes[4] = {0.0694318442029737, 0.3300094782075719, 0.6699905217924281,
                              0.9305681557970263};
constexpr double kWeights[4] = {0.1739274225687269, 0.3260725774312731, 0.3260725774312731,
                                0.1739274225687269};

inline void addFace(std::vector<Patch> &out, V origin, V u, V v, double size, double reflect, int room,
                    int pane) {
  const int nu = std::max(1, static_cast<int>(std::ceil(norm(u) / size - 1e-9)));
  const int nv = std::max(1, static_cast<int>(std::ceil(norm(v) / size - 1e-9)));
  const V du = mul(u, 1.0 / nu), dv = mul(v, 1.0 / nv);
  V n = cross(u, v);
  n = mul(n, 1 / norm(n));
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      Patch p;
      p.origin = add(origin, add(mul(du, i), mul(dv, j)));
      p.u = du;
      p.v = dv;
      p.normal = n;
      p.centre = add(p.origin, mul(add(du, dv), 0.5));
      p.area = norm(cross(du, dv));
      p.reflect = reflect;
      p.room = room;
      p.pane = pane;
      out.push_back(p);
    }
}

}  // namespace detail

inline Solution solve(const Scene &scene) {
  using namespace detail;
  const double L = scene.length, D = scene.depth, H = scene.height;
  std::vector<double> bounds{0};
  bounds.insert(bounds.end(), scene.cuts.begin(), scene.cuts.end());
  bounds.push_back(L);
  const int rooms = static_cast<int>(bounds.size()) - 1;
  std::vector<Patch> patches;
  const double h = scene.patchSize, rho = scene.wallReflect;
  for (int r = 0; r < rooms; ++r) {
    const double x0 = bounds[r], x1 = bounds[r + 1], w = x1 - x0;
    addFace(patches, {x0, 0, 0}, {w, 0, 0}, {0, D, 0}, h, rho, r, -1);  // floor
    addFace(patches, {x0, 0, H}, {0, D, 0}, {w, 0, 0}, h, rho, r, -1);  // ceiling
    addFace(patches, {x0, 0, 0}, {0, 0, H}, {w, 0, 0}, h, rho, r, -1);  // y = 0
    addFace(patches, {x0, D, 0}, {w, 0, 0}, {0, 0, H}, h, rho, r, -1);  // y = depth
    if (r == 0) addFace(patches, {0, 0, 0}, {0, D, 0}, {0, 0, H}, h, rho, r, -1);
    if (r == rooms - 1) addFace(patches, {L, 0, 0}, {0, 0, H}, {0, D, 0}, h, rho, r, -1);
  }
  for (size_t k = 0; k < scene.cuts.size(); ++k)
    addFace(patches, {scene.cuts[k], 0, 0}, {0, 0, H}, {0, D, 0}, h, scene.paneReflect[k], -1,
            static_cast<int>(k));

  const size_t n = patches.size();
  // The panes crossed between two points: those strictly between their x.
  auto transmission = [&](double xa, double xb) {
    const double lo = std::min(xa, xb) + 1e-9, hi = std::max(xa, xb) - 1e-9;
    double t = 1;
    for (size_t k = 0; k < scene.cuts.size(); ++k)
      if (scene.cuts[k] > lo && scene.cuts[k] < hi) t *= scene.paneTransmit[k];
    return t;
  };
  // A_i F_ij, symmetric; zero unless each patch lies in front of the other.
  std::vector<double> exchange(n * n, 0.0);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const Patch &a = patches[i], &b = patches[j];
      if (dot(a.normal, sub(b.centre, a.centre)) <= 1e-9) continue;
      if (dot(b.normal, sub(a.centre, b.centre)) <= 1e-9) continue;
      double f = 0;
      for (int s = 0; s < 4; ++s)
        for (int t = 0; t < 4; ++t) {
          const V p = add(a.origin, add(mul(a.u, kNodes[s]), mul(a.v, kNodes[t])));
          f += kWeights[s] * kWeights[t] * pointToRect(p, a.normal, b);
        }
      exchange[i * n + j] = exchange[j * n + i] = f * a.area;
    }

  Solution out;
  // Seen through the panes the box is convex and closed: every patch's form
  // factors to the opaque faces sum to 1 (a pane's, to those before it).
  for (size_t i = 0; i < n; ++i) {
    double sum = 0;
    for (size_t j = 0; j < n; ++j)
      if (patches[j].pane < 0) sum += exchange[i * n + j] / patches[i].area;
    out.worstClosure = std::max(out.worstClosure, std::fabs(sum - 1));
  }

  const V lamp{scene.lamp[0], scene.lamp[1], scene.lamp[2]};
  const double intensity = scene.flux / (4 * kPi);
  std::vector<double> direct(n, 0.0), incident(n, 0.0);
  for (size_t j = 0; j < n; ++j) {
    const Patch &q = patches[j];
    if (dot(q.normal, sub(lamp, q.centre)) <= 0) continue;
    const V c0 = sub(q.origin, lamp), c1 = add(c0, q.u), c2 = add(c1, q.v), c3 = add(c0, q.v);
    const double omega = triangleSolidAngle(c0, c1, c2) + triangleSolidAngle(c0, c2, c3);
    direct[j] = intensity * omega * transmission(lamp[0], q.centre[0]);
  }
  std::vector<double> crossing(n * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      crossing[i * n + j] = exchange[i * n + j] > 0
                                ? exchange[i * n + j] / patches[i].area *
                                      transmission(patches[i].centre[0], patches[j].centre[0])
                                : 0.0;
  incident = direct;
  for (int sweep = 0; sweep < 500; ++sweep) {
    double change = 0;
    for (size_t j = 0; j < n; ++j) {
      double e = direct[j];
      for (size_t i = 0; i < n; ++i) e += patches[i].reflect * incident[i] * crossing[i * n + j];
      change = std::max(change, std::fabs(e - incident[j]));
      incident[j] = e;
    }
    if (change < 1e-9 * scene.flux) break;
  }

  std::vector<double> power(rooms, 0.0), area(rooms, 0.0);
  for (size_t j = 0; j < n; ++j) {
    const Patch &q = patches[j];
    if (q.room < 0) continue;
    power[q.room] += incident[j];
    area[q.room] += q.area;
    out.absorbedOpaque += (1 - q.reflect) * incident[j];
  }
  for (int r = 0; r < rooms; ++r) out.roomIlluminance.push_back(power[r] / area[r]);
  return out;
}

}  // namespace paneref
