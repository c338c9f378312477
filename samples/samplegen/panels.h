// Flat rectangles ("panels") and boxes as the sample models are drawn:
// each panel is cut into a grid of quadrilaterals no longer than an edge
// length on a side, so that the mesh has patches of about that size.
#pragma once

#include <vector>

#include "geomtypes.h"
#include "scenetypes.h"

// The rectangle origin, origin + u, origin + u + v, origin + v, facing
// along u x v, drawn with the material of the given index.
struct Panel {
  vec3 origin;
  vec3 u;
  vec3 v;
  int material;
};

// Quadrilaterals a panel is cut into for the edge length.
int panelQuadCount(const Panel &p, float edge);
// Quadrilaterals of all the panels.
int panelsQuadCount(const std::vector<Panel> &panels, float edge);

// Appends the outward faces of the box low .. low + size: top and four
// sides, and the bottom when asked.
void addBoxPanels(std::vector<Panel> &panels, vec3 low, vec3 size, int material,
                  bool withBottom);

// Adds the panel's quadrilaterals to the block (null: the top level) with
// the attr and layer. A textured attr gets a planar mapping that repeats
// every metre along x and y. The count added; 0 after messageSetLastError.
int addPanel(model *m, block *b, const Panel &p, float edge, attr *a, layer *l);
