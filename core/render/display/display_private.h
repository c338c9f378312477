// What the display modules share among themselves and not with callers.
#pragma once

#include <cstdint>

#include "qvcolor.h"
#include "solmesh.h"

struct texture;

// The drawing state of the surface being drawn (elemBeginSurface and
// elemSetSurfaceColors fill it; the colour functions and entries read it).
struct elemSurfaceState {
  color diffuse;            // the attr's diffuse colour / pi
  bool glows;
  color glow;               // the attr's glow colour scaled to its luminance
  bool textured;            // drawn with its texture in this pass
  bool modulates;           // the texture modulates the diffuse colour (attr 0x400)
  float textureBrightness;  // the attr's factor on texel colours
  bool textureAlpha;        // the texture has alpha
  color overlay;            // the attr's diffuse colour for metals, else white
  float overlayAlpha;       // the attr's specular reflectance
  uint32_t fill;            // fill word of passes 4 and 5
  const texture *bound;     // the texture bound last
};
elemSurfaceState &elemSurface();

// Resets the cached diffuse colour of the current surface to black (a new
// ambient term makes the cached colours of a surface meaningless).
void elemResetSurfaceDiffuse(void);

// A packed colour word's bytes as a GL colour.
void elemColorWord(uint32_t word);

// An entry of one of the drawing's function tables: null for an index
// outside the table, and a store there does nothing.
template <typename Entry, int N>
Entry tableEntry(Entry (&table)[N], int index) {
  return index >= 0 && index < N ? table[index] : nullptr;
}
template <typename Entry, int N>
void setTableEntry(Entry (&table)[N], int index, Entry entry) {
  if (index >= 0 && index < N) table[index] = entry;
}
