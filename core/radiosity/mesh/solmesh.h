// The records of the solution mesh: surfaces (planar groups of polygons
// with one attr and one layer), their patches (the polygons), each patch the
// root of a quadtree of elements whose corners are shared element vertices;
// and the ray with its surface point, which every visibility question uses.
// The functions over them live in the headers of each concern (vertex.h,
// mesh.h, surflist.h, elemeval.h, ray.h, occltree.h, surftree.h).
#pragma once

#include <cstdint>

#include "geomtypes.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

typedef struct elementVertex elementVertex;
typedef struct vertexRef vertexRef;
typedef struct solElement solElement;
typedef struct solPatch solPatch;
typedef struct solSurface solSurface;
typedef struct rayElement rayElement;
typedef struct surfTreeNode surfTreeNode;

// ---- Element vertices ----

// Vertex kind bits: which optional parts follow the record.
enum {
  VERTEX_HAS_NORMAL = 0x1,
  VERTEX_HAS_UVW = 0x2,
};

// Display flag: the packed display colour is valid. The shot keeps its
// hidden-vertex answers in the other bits (hiddenvertex.h); of them, whether
// a hidden corner takes the light beside the furniture over it is the
// solution's, not the display's: a preparation keeps it.
enum {
  VERTEX_DISPLAY_VALID = 0x1,
  VERTEX_BESIDE_DECIDED = 0x4,
  VERTEX_BESIDE_TAKEN = 0x8,
  VERTEX_SOLUTION_FLAGS = VERTEX_BESIDE_DECIDED | VERTEX_BESIDE_TAKEN,
};

// A corner of the mesh, shared by the elements that meet there. Only the
// parts of its kind follow the header (normal, then texture coordinates,
// three floats each); vertexNormalPart and vertexTexCoordPart find them.
struct elementVertex {
  vec3 position;
  color colour;          // incident light accumulated by every shot so far
  vertexRef *reference;  // the vertex's current reference, or null
  uint32_t displayColor; // packed colour the display computed from colour
  uint16_t displayFlags; // VERTEX_DISPLAY_VALID, the hidden-vertex bits
  uint16_t kind;         // VERTEX_HAS_NORMAL | VERTEX_HAS_UVW
};

// Registers a vertex once per pass; carries what the current shot adds.
struct vertexRef {
  uint16_t hasValue;  // the current shot produced a colour for the vertex
  color colour;       // what the current shot adds
  int32_t flag;       // 1 corner-pool vertex, 0 refinement vertex; running number when writing
  uint32_t reserved;
  elementVertex *vertex;
  vertexRef *next;
};

// ---- Elements, patches, surfaces ----

enum {
  ELEMENT_INNER = 0,
  ELEMENT_LEAF = 1,
};

// A quadtree node. A three-corner element has corners[3] null.
struct solElement {
  uint16_t kind;  // ELEMENT_LEAF or ELEMENT_INNER
  elementVertex *corners[4];
  union {
    solElement *children[4];   // inner node
    elementVertex *midEdge[4]; // leaf: vertices finer neighbours placed on edge i (corner i to i+1)
  };
  color unshot;  // leaf: reflectance x incident change x area; inner: sum of the children
};

// One polygon of a surface, three or four corners, root of an element tree.
struct solPatch {
  rayElement *intersection;  // owned by the occluder records; null when it has none
  float longestEdge;         // of the root polygon (set by preparation)
  float area;                // of the root polygon (set by preparation)
  float resolution;          // scales how finely the patch is meshed
  solElement *root;
  void *refinement;          // only while a light is shot onto the surface, or a write numbers it
  solPatch *neighbours[4];   // across edge i (corner i to i+1), null for none
  solPatch *next;            // next patch of the surface
  float unshot;              // colorMagnitude of the root's unshot colour
};

// Surface flags.
enum {
  SURF_NO_SHADOW = 0x0001,     // stays out of the opaque and see-through occluder trees
  SURF_EXCLUDED = 0x0002,      // neither receives nor shoots
  SURF_RESERVED = 0x0004,      // cleared by the energy and mesh resets
  SURF_ONE_SIDED = 0x0008,     // one side of a two-sided polygon
  SURF_NO_SHOOT = 0x0040,      // never a shooting patch; out of the energy sums and the area
  SURF_HAS_ORIENT = 0x0080,    // has a texture orientation
  SURF_NORMALS = 0x0100,       // vertices carry normals
  SURF_UVS = 0x0200,           // vertices carry texture coordinates
  SURF_SELECT_MARK = 0x0400,   // cleared on the selected surfaces by one selection operation
  SURF_LIT_TEXTURE = 0x0800,   // the texture already carries the lighting
  SURF_WINDOW = 0x1000,        // has window lights
  SURF_WINDOW2 = 0x2000,
  SURF_WINDOW3 = 0x4000,
  SURF_COLORS_STALE = 0x8000,  // display colours to be recomputed
};

// A planar group of polygons with one attr and one layer.
struct solSurface {
  vec3 normal;                 // unit plane normal
  float offset;                // d of the plane equation, as the mesh builder gives it
  struct attr *attr;           // in the current attribute table
  struct layer *layer;         // or null
  uint16_t flags;              // SURF_...
  uint16_t axis;               // dominant axis of the normal: 0 x, 1 y, 2 z
  surfTreeNode *hierarchyEntry;// leaf in the surface hierarchy; null when out of it
  solPatch *patches;           // newest first
  solSurface *next;            // in the surface list
  textureOrientation *orientation; // the surface's own copy, or null
  uint16_t displayCount[2];    // kept by the display code for its two drawing modes
  uint16_t removed;            // taken out by surfListRemove, destroyed by surfListPurge
  uint32_t shotStamp;          // receiver culling's mark (shotcull.h); 0 for none
};

// ---- Rays ----

// A point on a solution surface: the hit of a ray, the head of an analysis
// grid point.
typedef struct surfacePoint {
  float distance;  // from the ray origin along the unit direction; 0: no hit yet
  float s, t;      // the point's parameters in its patch
  vec3 position;
  solPatch *patch;
  solSurface *surface;
} surfacePoint;

typedef struct ray {
  vec3 origin;
  vec3 direction;            // unit length
  float far;                 // largest distance a hit still counts at; lowered by every hit
  surfacePoint hit;
  solSurface *surfaceLeft;   // skipped by first-hit searches in occluder trees and shadow tests
  solSurface *targetSurface; // a segment ends on it; shadow tests skip it
  uint32_t reserved;
  float travelled;           // distance travelled by the ray's ancestors
  uint32_t tag;              // the caller's, carried to secondary rays
  uint16_t depth;            // 0 primary, parent's + 1 secondary
  uint16_t frontFacesOnly;   // the surface hierarchy accepts only surfaces facing the ray
  uint32_t key;              // ray-traced shading: what the ray saw (0 for nothing)
  float spread;              // ray-traced shading: angle one pixel subtends, for texture footprints
} ray;

QV_EXTERN_C_END
