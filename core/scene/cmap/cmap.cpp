/*
 * Resolves colour indices through a resizable array of entries, each leading to a copied material,
 * a copied block or a computed palette colour. The setters copy a record into the embedded model
 * and store a pointer to it; the getters find the entry through entryAt and check its flags before
 * reading the union. A map can start with no entries and be sized later by cmapResize, which
 * leaves the embedded model alone.
 */
#include "cmap.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "attrtable.h"
#include "blocktable.h"
#include "modelmerge.h"

namespace {

constexpr int kCopyAll = 0x4F;

struct FixedColor {
  int index;
  color rgb;
};

const FixedColor kFixedColors[] = {
    {0, {0, 0, 0}},          {1, {1, 0, 0}},       {2, {1, 1, 0}},
    {3, {0, 0.69f, 0}},      {4, {0, 1, 1}},       {5, {0, 0, 1}},
    {6, {1, 0, 1}},          {7, {0.861f, 0.888f, 0.944f}},
    {8, {0.143f, 0.217f, 0.4f}}, {9, {0.861f, 0.888f, 0.944f}},
};

const float kValues[] = {0.9f, 0.7f, 0.5f, 0.3f, 0.1f};
const float kGreys[] = {0.15f, 0.30f, 0.45f, 0.60f, 0.75f, 0.90f};

// The hue ring of indices 10..249: 24 hues, five values, two saturations.
color hueColor(int index) {
  // Index 35 gives k = 2, h = 0.5, v = 0.5 and s = 0.95; sector 0 with f = 0.5 then returns (0.5,
  // 0.2625, 0.025). As k is at most 23, h stays below 6 and the default case is sector 5.
  int k = ((index - 10) / 10) % 24;
  float h = 0.25f * static_cast<float>(k);
  float v = kValues[(index % 10) / 2];
  float s = index % 2 == 0 ? 1.0f : 0.95f;
  int sector = static_cast<int>(h);
  float f = h - static_cast<float>(sector);
  float p = (1 - s) * v, q = (1 - s * f) * v, t = (1 - (1 - f) * s) * v;
  switch (sector) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
  }
}

// count is above 0 only while entries holds that many, so the range check also covers a null
// array.
cmapEntry *entryAt(cmap *c, int index) {
  if (!c || index < 0 || index >= c->count) return nullptr;
  return &c->entries[index];
}

}  // namespace

// With a null colour the call just tells whether the index lies in the palette.
int cmapPaletteColor(int index, color *colour) {
  if (index < 0 || index > 255) return 0;
  color rgb{};
  if (index < 10) {
    // Matching is by the index field, not by position; a missing index would come out black.
    for (const FixedColor &fixed : kFixedColors)
      if (fixed.index == index) rgb = fixed.rgb;
  } else if (index < 250) {
    rgb = hueColor(index);
  } else {
    float grey = kGreys[index - 250];
    rgb = {grey, grey, grey};
  }
  if (colour) *colour = {rgb.r * 0.9f, rgb.g * 0.9f, rgb.b * 0.9f};
  return 1;
}

// A null map or negative count returns before anything is written, so the map is then still not
// set up. After a failed allocation it is, with count 0, and can go to cmapFree.
int cmapInit(cmap *c, int count) {
  if (!c || count < 0) return 0;
  c->flags = 0;
  c->count = 0;
  c->entries = nullptr;
  modelInit(&c->embedded);
  if (count == 0) return 1;
  c->entries = static_cast<cmapEntry *>(std::calloc(static_cast<size_t>(count), sizeof(cmapEntry)));
  if (!c->entries) return 0;
  c->count = count;
  return 1;
}

int cmapInitDefault(cmap *c) {
  if (!cmapInit(c, CMAP_DEFAULT_SIZE)) return 0;
  c->flags |= CMAP_SET_UP;
  return 1;
}

// Shrinking drops entries but not their records in the embedded model. Pointers to entries held
// from before may be stale, since realloc can move the array.
int cmapResize(cmap *c, int count) {
  if (!c || count < 0) return 0;
  // Handled apart because realloc to size 0 may return null, which below means failure.
  if (count == 0) {
    std::free(c->entries);
    c->entries = nullptr;
    c->count = 0;
    return 1;
  }
  auto *grown = static_cast<cmapEntry *>(std::realloc(c->entries, count * sizeof(cmapEntry)));
  if (!grown) {
    // A failed realloc leaves the old array allocated, so it is released here.
    std::free(c->entries);
    c->entries = nullptr;
    c->count = 0;
    return 0;
  }
  // realloc leaves the added part unset. The loop needs the old count, so count is updated after
  // it: growing from 4 to 6 clears entries 4 and 5.
  for (int i = c->count; i < count; ++i) grown[i] = cmapEntry{};
  c->entries = grown;
  c->count = count;
  return 1;
}

void cmapFree(cmap *c) {
  if (!c) return;
  std::free(c->entries);
  c->entries = nullptr;
  c->count = 0;
  modelFree(&c->embedded);
}

// The entry is written last, so a failed copy leaves its earlier mapping in place.
attr *cmapSetAttr(attr *a, int index, cmap *c) {
  cmapEntry *entry = entryAt(c, index);
  if (!entry || !a) return nullptr;
  attr *copy = modelCopyAttr(&c->embedded, a, kCopyAll);
  if (!copy) return nullptr;
  entry->flags = CMAP_TO_ATTR;
  entry->target.attr = copy;
  return copy;
}

block *cmapSetBlock(model *source, block *b, int index, cmap *c) {
  cmapEntry *entry = entryAt(c, index);
  if (!entry || !b) return nullptr;
  block *copy = modelCopyBlockMarked(&c->embedded, source, b, kCopyAll);
  if (!copy) return nullptr;
  entry->flags = CMAP_TO_BLOCK;
  entry->target.block = copy;
  return copy;
}

int cmapClearEntry(int index, cmap *c) {
  cmapEntry *entry = entryAt(c, index);
  if (!entry) return 0;
  *entry = cmapEntry{};
  return 1;
}

attr *cmapGetAttr(int index, cmap *c) {
  cmapEntry *entry = entryAt(c, index);
  return entry && (entry->flags & CMAP_TO_ATTR) ? entry->target.attr : nullptr;
}

block *cmapGetBlock(int index, cmap *c) {
  cmapEntry *entry = entryAt(c, index);
  return entry && (entry->flags & CMAP_TO_BLOCK) ? entry->target.block : nullptr;
}

model *cmapGetModel(cmap *c) { return c ? &c->embedded : nullptr; }

const char *cmapGetName(int index, cmap *c) {
  static char number[16];
  cmapEntry *entry = entryAt(c, index);
  if (!entry) return nullptr;
  if ((entry->flags & CMAP_TO_ATTR) && entry->target.attr) return entry->target.attr->base.name;
  if ((entry->flags & CMAP_TO_BLOCK) && entry->target.block) return entry->target.block->base.name;
  std::snprintf(number, sizeof number, "%d", index);
  return number;
}

int cmapGetColor(int index, cmap *c, color *colour) {
  color black = {0, 0, 0};
  cmapEntry *entry = entryAt(c, index);
  if (!entry) {
    if (colour) *colour = black;
    return 0;
  }
  if ((entry->flags & CMAP_TO_ATTR) && entry->target.attr) {
    if (colour) *colour = entry->target.attr->diffuse;
    return 1;
  }
  if (entry->flags & CMAP_TO_BLOCK) {
    if (colour) *colour = black;
    return 1;
  }
  // The palette leaves colour untouched for an index above 255, which a larger map can hold, so
  // black is stored first.
  if (colour) *colour = black;
  return cmapPaletteColor(index, colour);
}
