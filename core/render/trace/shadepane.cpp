// Whether a refracting hit is a pane or a face of a solid of glass.
#include "attrtable.h"
#include "occlquery.h"
#include "ray.h"
#include "shade_private.h"

bool shadeHitIsPane(const ray *r, const ShadeHit &h) {
  // The two sides of a two-sided polygon enclose nothing.
  if (h.surface->flags & SURF_ONE_SIDED) return true;
  // A face of a solid has its material behind it: looking in from the hit,
  // the first thing met is the back of another face of the same material.
  const vec3 &n = h.surface->normal;
  const vec3 inward{-n.x, -n.y, -n.z};
  ray probe{};
  rayInit(&probe, &r->hit.position, &inward, 1, h.surface);
  if (!occlTreeFirstHit(&probe) || !probe.hit.surface) return true;
  const solSurface *met = probe.hit.surface;
  const float facing = met->normal.x * inward.x + met->normal.y * inward.y + met->normal.z * inward.z;
  return !(met->attr == h.material && facing > 0);
}
