/*
 * Holds a table that turns a colour index into a material, a block or a palette colour. Setting an
 * entry first copies the record into the map's embedded model, then points the entry at the copy,
 * so entries borrow what the embedded model owns. An entry's flags tell which union member is
 * valid and are tested before the pointer is used; with neither flag set, the colour is computed
 * from the index. cmapInit must come before the other calls that take a map, and cmapFree ends its
 * use.
 */
#include "cmap.h"

#include <cstdlib>

#include "attrtable.h"
#include "blocktable.h"
#include "modeltables.h"

// The fields and the embedded model are set up before count is checked, so cmapFree can take the
// map after either failure. The zeroed flags from calloc make each new entry a palette entry.
int cmapInit(cmap *c, int count) {
  c->flags = 0;
  c->count = 0;
  c->entries = nullptr;
  modelInit(&c->embedded);
  if (count < 0) return 0;
  if (count == 0) return 1;
  c->entries = static_cast<cmapEntry *>(std::calloc(static_cast<size_t>(count), sizeof(cmapEntry)));
  if (!c->entries) return 0;
  c->count = count;
  return 1;
}

int cmapInitDefault(cmap *c) {
  if (!cmapInit(c, 256)) return 0;
  c->flags |= CMAP_READY;
  return 1;
}

void cmapFree(cmap *c) {
  std::free(c->entries);
  c->entries = nullptr;
  c->count = 0;
  c->flags = 0;
  modelFree(&c->embedded);
}

static cmapEntry *entryAt(int index, cmap *c) {
  if (!c || index < 0 || index >= c->count || !c->entries) return nullptr;
  return &c->entries[index];
}

// The entry changes only once the copy exists, so a failed copy keeps the earlier mapping.
attr *cmapSetAttr(attr *a, int index, cmap *c) {
  cmapEntry *e = entryAt(index, c);
  if (!e) return nullptr;
  attr *copy = modelCopyAttr(&c->embedded, a, 0x4f);
  if (!copy) return nullptr;
  e->flags = CMAP_ATTR;
  e->record.a = copy;
  return copy;
}

block *cmapSetBlock(model *from, block *b, int index, cmap *c) {
  cmapEntry *e = entryAt(index, c);
  if (!e) return nullptr;
  block *copy = modelCopyBlockMarked(&c->embedded, from, b, 0x4f);
  if (!copy) return nullptr;
  e->flags = CMAP_BLOCK;
  e->record.b = copy;
  return copy;
}

// Only the link is cut; the copied record stays in the embedded model.
int cmapClearEntry(int index, cmap *c) {
  cmapEntry *e = entryAt(index, c);
  if (!e) return 0;
  e->flags = 0;
  e->record.any = nullptr;
  return 1;
}

attr *cmapGetAttr(int index, cmap *c) {
  cmapEntry *e = entryAt(index, c);
  return e && (e->flags & CMAP_ATTR) ? e->record.a : nullptr;
}

block *cmapGetBlock(int index, cmap *c) {
  cmapEntry *e = entryAt(index, c);
  return e && (e->flags & CMAP_BLOCK) ? e->record.b : nullptr;
}

model *cmapGetModel(cmap *c) { return &c->embedded; }

int cmapGetColor(int index, cmap *c, color *out) {
  out->r = out->g = out->b = 0.0f;
  cmapEntry *e = entryAt(index, c);
  if (!e) return 0;
  if (e->flags & CMAP_ATTR) {
    *out = e->record.a->diffuse;
    return 1;
  }
  if (e->flags & CMAP_BLOCK) return 1;
  // A map may have more than 256 entries: for index 300 the palette returns 0 and out keeps the
  // black set above.
  return cmapPaletteColor(index, out);
}

// The drafting program's palette: ten fixed colours, 240 shades of 24 hues,
// six greys; all dimmed to 90 %.
struct PaletteFixed {
  float r, g, b;
};
static const PaletteFixed kFixedColours[10] = {
    {0, 0, 0},         {1, 0, 0}, {1, 1, 0}, {0, 0.69f, 0},         {0, 1, 1},
    {0, 0, 1},         {1, 0, 1}, {0.861f, 0.888f, 0.944f}, {0.143f, 0.217f, 0.4f},
    {0.861f, 0.888f, 0.944f},
};
static const float kShadeValues[5] = {0.9f, 0.7f, 0.5f, 0.3f, 0.1f};
static const float kGreys[6] = {0.15f, 0.30f, 0.45f, 0.60f, 0.75f, 0.90f};

// Index 52 gives step 4, h = 1, v = 0.7 and s = 1, so sector 1 with f = 0 returns (0.7, 0.7, 0).
static color hueColour(int index) {
  int step = ((index - 10) / 10) % 24;
  float h = 0.25f * static_cast<float>(step);
  float v = kShadeValues[(index % 10) / 2];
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

int cmapPaletteColor(int index, color *out) {
  color c;
  if (index < 0 || index > 255) return 0;
  if (index < 10) {
    c = {kFixedColours[index].r, kFixedColours[index].g, kFixedColours[index].b};
  } else if (index < 250) {
    c = hueColour(index);
  } else {
    float g = kGreys[index - 250];
    c = {g, g, g};
  }
  out->r = c.r * 0.9f;
  out->g = c.g * 0.9f;
  out->b = c.b * 0.9f;
  return 1;
}
