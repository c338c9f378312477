// Texture projection of a surface: its texture orientation (or a default
// one along the dominant axis of its plane) turned into the projection
// record a host applies directly, fitted to the surface where the
// orientation asks for it.
#pragma once

#include "qvreader.h"
#include "rdvec.h"

namespace rd {

struct TileSize {
  bool fixed = false;  // the material carries a tile width and height
  float width = 1, height = 1;
};

// An orientation: flags, origin, a point along u and a point along v.
struct TextureOrientation {
  int flags = 0;
  Vec3 origin, uPoint, vPoint;
};

// The record for an orientation, with base code `baseCode` (0x100 for the
// default projection); `positions` are the surface's vertices as read, used
// when the texture is fitted to the surface.
QvTextureProjection buildProjection(int baseCode, const TextureOrientation &orientation, const TileSize &tile,
                                    const float *positions, int vertexCount);

// The orientation of a surface without one of its own: planar along the
// dominant axis of the plane normal, fitted both ways.
TextureOrientation defaultOrientation(Vec3 normal);

}  // namespace rd
