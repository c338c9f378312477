// The material preview.
#include "preview.h"

#include <cmath>

#include "attrtable.h"
#include "geomvec.h"
#include "shadematerial.h"
#include "soltonemap.h"
#include "texelgrid.h"
#include "texture.h"
#include "textureload.h"
#include "tonemap.h"
#include "vecops.h"

namespace {

constexpr float kNegligible = 0.0001f;
const vec3 kLight{-6.0f, 3.0f, 18.0f};
constexpr float kLightIntensity = 200000.0f;

// The level-0 texels of a loaded image, or null.
const texelGrid *gridOf(textureImage *image) {
  // The levels are looked at only after textureLoadImage has succeeded, so an image is loaded on
  // its first use here.
  if (!image || !textureLoadImage(image) || !image->levels) return nullptr;
  const texelGrid *g = &image->levels[0];
  return g->texels && g->width > 0 && g->height > 0 ? g : nullptr;
}

// Coordinates outside the grid repeat the border texel, so rounding at an edge cannot read past
// the array.
uint32_t texelAt(const texelGrid *g, int row, int col) {
  row = row < 0 ? 0 : (row >= g->height ? g->height - 1 : row);
  col = col < 0 ? 0 : (col >= g->width ? g->width - 1 : col);
  return g->texels[row * g->width + col];
}

// Byte 0 is the lowest: red, green, blue and then alpha, as texelColour and texturedDiffuse read
// them.
float channel(uint32_t texel, int i) { return ((texel >> (8 * i)) & 0xFF) / 255.0f; }

color texelColour(uint32_t texel) { return color{channel(texel, 0), channel(texel, 1), channel(texel, 2)}; }

unsigned char toByte(float v) {
  if (v >= 1.0f) return 255;
  // The negated test also sends a NaN to 0, which would otherwise reach the conversion to a byte.
  if (!(v > 0.0f)) return 0;
  return static_cast<unsigned char>(v * 255.0f);
}

void putPixel(unsigned char *p, const color &c) {
  p[0] = toByte(c.b);
  p[1] = toByte(c.g);
  p[2] = toByte(c.r);
}

using qvgeom::dot;

float maxOf(const color &c) { return shadeMaxComponent(c.r, c.g, c.b); }

// The attr's texture image, when its texture is on and the image loads.
const texelGrid *materialGrid(attr *a) {
  if (!a || !(a->flags & ATTR_TEXTURE_ON) || !a->texture) return nullptr;
  return gridOf(&a->texture->image);
}

// A display colour taken to the preview's own radiometric scale.
color radiometric(const toneMap *exposure, const color &display) {
  const float d[3] = {display.r, display.g, display.b};
  color out;
  toneMapInverse(exposure, d, &out);
  return out;
}

// The values shared by all pixels of one preview. The grids are borrowed from their images, while
// the exposure is created and freed by shadeMaterialPreview.
struct Preview {
  attr *a;
  int n;
  unsigned char *buffer;
  const texelGrid *texture, *reflection, *background;
  float size;
  toneMap *exposure;
  float du, dv;  // texture coordinate steps per pixel
};

void swatch(const Preview &p, shadePreviewProgress progress, void *user) {
  float v = 0.0f;
  for (int r = 0; r < p.n; ++r) {
    float u = 0.0f;
    for (int c = 0; c < p.n; ++c) {
      color colour;
      if (p.texture)
        colour = texelColour(texelAt(p.texture, static_cast<int>(p.texture->height * v),
                                     static_cast<int>(p.texture->width * u)));
      else if (p.a)
        colour = p.a->diffuse;
      else
        colorSetGray(&colour, 0.5f);
      putPixel(p.buffer + 4 * (r * p.n + c), colour);
      u += p.du;
      // Subtracting the floor, not 1, also brings back a coordinate that a large step carried past
      // several repeats.
      if (u >= 1.0f) u -= std::floor(u);
    }
    v += p.dv;
    if (v >= 1.0f) v -= std::floor(v);
    // The row is complete at this point; stopping leaves the later rows of the buffer unwritten.
    if (progress && progress(r, user)) return;
  }
}

// The background texel under pixel (r, c), or mid grey without an image.
color backgroundAt(const Preview &p, int r, int c) {
  if (!p.background) return color{0.5f, 0.5f, 0.5f};
  // Integer scaling stays inside the image: with 50 rows and n = 100, the last row 99 reads texel
  // row 49.
  return texelColour(texelAt(p.background, r * p.background->height / p.n,
                             c * p.background->width / p.n));
}

// The material's diffuse colour under the texture at (u, v), and the
// texel's coverage in *alpha.
color texturedDiffuse(const Preview &p, float u, float v, float *alpha) {
  const attr *a = p.a;
  color D = a->diffuse;
  *alpha = 1.0f;
  if (!p.texture) return D;
  uint32_t texel = texelAt(p.texture, static_cast<int>(p.texture->height * v),
                           static_cast<int>(p.texture->width * u));
  color tc = texelColour(texel);
  *alpha = channel(texel, 3);
  // Modulation wins when both flags are set.
  if (a->flags & ATTR_TEXTURE_MODULATES) {
    colorMultiplyScale(&D, &D, &tc, a->textureScale);
  } else if (a->flags & ATTR_TEXTURE_REPLACES) {
    colorScale(&D, &tc, a->textureScale);
  } else {
    color mixed;
    colorScale(&mixed, &D, 1.0f - *alpha);
    // With neither flag the texel is laid over the material by its alpha: at 0.25, three quarters
    // of the diffuse colour remain and a quarter of the scaled texel is added.
    colorAddScaled(&D, &mixed, &tc, *alpha * a->textureScale);
  }
  return D;
}

// The light's share at the sphere point N (the eye looks down -z from far
// away): its terms for the material, and its irradiance through them.
void addLight(const attr *a, int materialClass, const vec3 &N, float cv, const color &D,
              shadeTerms *T, color *result) {
  // The light has a position, so direction and distance differ from pixel to pixel. N serves as
  // both surface point and normal, which coincide on a unit sphere around the origin.
  vec3 toLight{kLight.x - N.x, kLight.y - N.y, kLight.z - N.z};
  float distance = std::sqrt(dot(toLight, toLight));
  vec3 L{toLight.x / distance, toLight.y / distance, toLight.z / distance};
  if (materialClass == SHADE_THIN) {
    shadeTermsCopyDiffuse(T);
  } else {
    vec3 H{L.x, L.y, L.z + 1.0f};  // halfway between the light and the eye
    geomVec3Normalize(&H);
    shadeLightTerms(materialClass, a, cv, dot(N, L), dot(N, H), &D, T);
  }
  float cosine = dot(L, N);
  // A surface turned away from the light receives nothing, but the terms in T have been updated by
  // then.
  if (!(cosine > 0)) return;
  color I;
  // For N = (0, 0, 1) the squared distance is 36 + 9 + 289 = 334 and the cosine about 0.93, which
  // gives about 518.
  colorSetGray(&I, kLightIntensity * cosine * cosine / (distance * distance));
  if (maxOf(T->lightBrdf) > kNegligible) colorAddMultiply(result, result, &I, &T->lightBrdf);
  if (maxOf(T->ambientReflectance) > kNegligible)
    colorAddMultiply(result, result, &I, &T->ambientReflectance);
}

// The mirror ray from (x, y, z): the reflection image on the plane z = 3
// within 5 of the axis, mid grey without one.
void addMirror(const Preview &p, float x, float y, float z, const shadeTerms &T, color *result) {
  // The eye direction (0, 0, 1) mirrored about the sphere's own normal (x, y, z). R.z is positive
  // only for z above about 0.707, so the outer ring of the sphere shows no reflection.
  vec3 R{2 * z * x, 2 * z * y, 2 * z * z - 1};
  if (!(R.z > 0)) return;
  // Follows the ray up to z = 3. For x = 0.5, y = 0, z = 0.866, R is (0.866, 0, 0.5) and mu about
  // 4.2; the image spans -5 to 5, so an image 100 texels wide is read at column 91.
  float mu = x + (3 - z) * R.x / R.z, mv = y + (3 - z) * R.y / R.z;
  if (!(std::fabs(mu) < 5 && std::fabs(mv) < 5)) return;
  color seen{0.5f, 0.5f, 0.5f};
  if (p.reflection)
    seen = texelColour(texelAt(p.reflection, static_cast<int>((mv + 5) * p.reflection->height * 0.1f),
                               static_cast<int>((mu + 5) * p.reflection->width * 0.1f)));
  color e = radiometric(p.exposure, seen);
  colorAddMultiply(result, result, &e, &T.mirror);
}

// The ray refracted at (x, y, z), bent about the shading normal N, toward
// the background on the plane z = 0, slightly darkened.
void addRefraction(const Preview &p, float x, float y, float z, const vec3 &N,
                   const shadeTerms &T, color *result) {
  vec3 dir{0, 0, -1};
  float index = p.a->refractionIndex;
  if (index != 1.0f) {
    // Snell's law with z as the cosine of incidence; k is the squared cosine inside. An index of
    // 1.5 at z = 0.5 gives e = 0.667 and k = 0.667; k can turn negative only for an index below 1.
    float e = 1.0f / index, k = 1.0f + e * e * (z * z - 1.0f);
    if (k < 0) return;  // total internal reflection
    float g = z > 0 ? z * e - std::sqrt(k) : z * e + std::sqrt(k);
    dir = vec3{g * N.x, g * N.y, g * N.z - e};
    geomVec3Normalize(&dir);
  }
  // Only a ray heading down reaches the plane z = 0, and the test also keeps the division below
  // from dividing by zero.
  if (!(dir.z < 0)) return;
  float bu = x - z * dir.x / dir.z, bv = y - z * dir.y / dir.z;
  // The plane's square from -1 to 1 is the preview's own area, so an unbent ray reads the same
  // texel that the pixel would show without the sphere.
  if (!(std::fabs(bu) < 1 && std::fabs(bv) < 1)) return;
  color seen{0.5f, 0.5f, 0.5f};
  if (p.background) {
    seen = texelColour(texelAt(p.background, static_cast<int>((bv + 1) * p.background->height / 2),
                               static_cast<int>((bu + 1) * p.background->width / 2)));
    colorScale(&seen, &seen, 0.9f);
  }
  color e = radiometric(p.exposure, seen);
  colorAddMultiply(result, result, &e, &T.transmit);
}

// Needs a material and a pixel inside the unit disc, which sphere checks; outside it the square
// root below has a negative argument.
color spherePixel(const Preview &p, int r, int c, float u, float v) {
  const attr *a = p.a;
  float x = -1.0f + 2.0f * c / p.n, y = -1.0f + 2.0f * r / p.n;
  float z = std::sqrt(1.0f - x * x - y * y);
  vec3 N{x, y, z};
  float alpha;
  color D = texturedDiffuse(p, u, v, &alpha);
  const bool seeThrough = p.texture && (a->flags & ATTR_TEXTURE_REPLACES) && alpha < 1;
  // The noise point is the point on the sphere, scaled to the world size.
  const float Q[3] = {x * p.size, y * p.size, z * p.size};
  // The bump changes only N: light and refraction use the bent normal, while the view terms and
  // the mirror keep the true sphere point. The noise changes D before the glow and the terms are
  // derived from it.
  shadeApplyBump(a, Q, &N);
  shadeApplyNoise(a, Q, &D);
  color result = shadeGlowColour(a, p.texture != nullptr, D);

  const int materialClass = shadeMaterialClass(a);
  shadeTerms T{};
  // The view terms come before addLight, which works on the same T, and they decide whether the
  // mirror and refraction steps run.
  shadeViewTerms(materialClass, a, z, true, &D, &T);
  addLight(a, materialClass, N, z, D, &T, &result);
  if (T.reflect) addMirror(p, x, y, z, T, &result);
  if (T.refract) addRefraction(p, x, y, z, N, T, &result);
  if (seeThrough) {
    // The blend happens on the radiometric scale, before the exposure is applied. At alpha 0.25 a
    // quarter of the shaded result and three quarters of the background remain.
    color behind = radiometric(p.exposure, backgroundAt(p, r, c));
    colorScale(&result, &result, alpha);
    colorAddScaled(&result, &result, &behind, 1.0f - alpha);
  }
  float display[3];
  toneMapApply(p.exposure, &result, display);
  return color{display[0], display[1], display[2]};
}

void sphere(const Preview &p, shadePreviewProgress progress, void *user) {
  float v = 0.0f;
  for (int r = 0; r < p.n; ++r) {
    float u = 0.0f;
    float y = -1.0f + 2.0f * r / p.n;
    for (int c = 0; c < p.n; ++c) {
      float x = -1.0f + 2.0f * c / p.n;
      unsigned char *pixel = p.buffer + 4 * (r * p.n + c);
      // Pixel (0, 0) has x = y = -1, so x * x + y * y is 2 and it shows the background.
      if (x * x + y * y > 1 || !p.a) {
        if (p.background) {
          uint32_t texel = texelAt(p.background, r * p.background->height / p.n,
                                   c * p.background->width / p.n);
          // The bytes are copied straight from the texel, without the exposure, so the background
          // keeps its exact values.
          pixel[0] = static_cast<unsigned char>(texel >> 16);
          pixel[1] = static_cast<unsigned char>(texel >> 8);
          pixel[2] = static_cast<unsigned char>(texel);
        } else {
          pixel[0] = pixel[1] = pixel[2] = 0x80;
        }
      } else {
        putPixel(pixel, spherePixel(p, r, c, u, v));
      }
      // The coordinate advances on background pixels too, which ties the texture to the column and
      // not to where the sphere begins in the row.
      u += p.du;
      if (u >= 1.0f) u -= std::floor(u);
    }
    v += p.dv;
    if (v >= 1.0f) v -= std::floor(v);
    if (progress && progress(r, user)) return;
  }
}

}  // namespace

int shadeMaterialPreview(attr *a, int n, unsigned char *buffer, int flags,
                         textureImage *reflection, textureImage *background, float size,
                         shadePreviewProgress progress, void *user) {
  if (n <= 0 || !buffer) return 1;
  const bool flat = (flags & SHADE_PREVIEW_SWATCH) != 0;
  Preview p{a, n, buffer, materialGrid(a), gridOf(reflection), gridOf(background), size,
            toneMapCreate(), 1.0f / n, 1.0f / n};
  const toneMap *display = solGetToneMap();
  // The solution's brightness and contrast are copied into a separate map, with 50 for each when
  // there is no solution map, so the preview leaves the solution's own map unchanged.
  toneMapSet(p.exposure, display ? display->brightness : 50.0f,
             display ? display->contrast : 50.0f, 0, 0);
  float tileWidth, tileHeight;
  if (p.texture && !flat && attrGetTileSize(a, &tileWidth, &tileHeight)) {
    // The sphere is 2 * size wide, so the step is that width in tiles divided by n: size 1, tile
    // width 0.5 and n = 100 give 0.04, four repeats across the image. A swatch keeps 1 / n and
    // shows the texture once.
    p.du = 2 * size / tileWidth / n;
    p.dv = 2 * size / tileHeight / n;
  }
  if (flat)
    swatch(p, progress, user);
  else
    sphere(p, progress, user);
  // A stop requested by progress only leaves swatch or sphere, so the exposure is freed in that
  // case too.
  toneMapFree(p.exposure);
  return 1;
}
