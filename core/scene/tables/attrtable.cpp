/*
 * Keeps a table of materials by wrapping the generic named-record table, and derives from each
 * material's inputs the terms stored beside them. A new attr gets its defaults through
 * attrSetMaterial, which wipes the flags and the glow, so attrSetGlow, attrSetTexture and
 * attrSetTileSize must come after it. Texture uses are counted: the setters take and drop them,
 * and releaseOwned gives them back before a record leaves the table. Copies between tables match
 * attrs by name and end in copyFields.
 */
#include "attrtable.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "modelrecord.h"
#include "qvcolor.h"
#include "texturecopy.h"

namespace {

// One value for the whole program, not one per attrTable: the last attrSetReadVersion call decides
// it.
int readVersion = 8;

// Valid because `base` is the first member of attr; a null record stays null.
attr *asAttr(namedRecord *r) { return reinterpret_cast<attr *>(r); }

char *duplicate(const char *text) {
  if (!text) return nullptr;
  std::size_t n = std::strlen(text) + 1;
  char *copy = static_cast<char *>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// The bump and noise values are set here because attrSetMaterial leaves them alone. ATTR_BUMP and
// ATTR_NOISE stay off, so these are only starting values. attrSetMaterial frees templateName, so
// this counts on a new record having a null one.
void setDefaults(attr *a) {
  color grey;
  colorSetGray(&grey, 0.7f);
  attrSetMaterial(a, &grey, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  a->bumpHeight = -0.75f;
  a->bumpWidth = 40.0f;
  a->bumpClamp = 1.0f;
  a->noiseMagnitude = 0.4f;
  a->noiseFrequency = 1.0f;
  a->noiseLayers = 1.0f;
}

void releaseOwned(attr *a) {
  if (a->texture) {
    textureRelease(a->texture);
    if (a->flags & ATTR_TEXTURE_ON) textureRemoveEnabledUse(a->texture);
    a->texture = nullptr;
  }
  std::free(a->textureName);
  a->textureName = nullptr;
  std::free(a->templateName);
  a->templateName = nullptr;
}

// Everything but the name and the links, from src; the texture as given.
void copyFields(attr *dst, const attr *src, texture *tex) {
  // A local copy, because the setter clamps its argument in place and src must not change.
  color diffuse = src->diffuse;
  attrSetMaterial(dst, &diffuse, src->specularReflectance, src->specularTransmittance,
                  src->refractionIndex, src->reflectanceScale, src->colorBleed);
  color glow = src->glowColor;
  attrSetGlow(dst, &glow, src->glowLuminance);
  attrSetTexture(dst, tex);
  // attrSetTexture has just counted an enabled use and set the flag. For a source with its texture
  // off, this takes that use back while the flag still matches the count, so it must run before
  // the flags are overwritten.
  attrEnableTexture(dst, (src->flags & ATTR_TEXTURE_ON) != 0);
  std::free(dst->templateName);
  dst->templateName = duplicate(src->templateName);
  // The setters above rebuild just some of the bits; this brings over the rest, such as bump,
  // noise, metal and tile size.
  dst->flags = src->flags;
  // The source may have its texture on while `tex` is null; the flag must not claim a texture that
  // isn't there.
  if (!dst->texture) dst->flags &= ~ATTR_TEXTURE_ON;
  dst->textureScale = src->textureScale;
  dst->tileWidth = src->tileWidth;
  dst->tileHeight = src->tileHeight;
  dst->bumpHeight = src->bumpHeight;
  dst->bumpWidth = src->bumpWidth;
  dst->bumpClamp = src->bumpClamp;
  dst->noiseMagnitude = src->noiseMagnitude;
  dst->noiseFrequency = src->noiseFrequency;
  dst->noiseLayers = src->noiseLayers;
}

}  // namespace

attr *attrTableInit(attrTable *table, const char *name) {
  char generated[NAMED_MAX_NAME + 1];
  // `generated` lives on the stack, so the table keeps a duplicate of the name.
  if (!name) name = namedGenerateName(nullptr, "AT%08x", generated);
  table->name = duplicate(name);
  namedTableInit(&table->core, sizeof(attr), 32, "A%08x");
  return attrTableAdd(table, ".Default Attr");
}

void attrTableFree(attrTable *table) {
  if (namedRecord *head = table->core.head) {
    namedRecord *r = head;
    // The records form a ring, so the test comes last or the head would be skipped. releaseOwned
    // leaves the links intact, and the records themselves go afterwards with the core.
    do {
      releaseOwned(asAttr(r));
      r = r->next;
    } while (r != head);
  }
  namedTableFree(&table->core);
  std::free(table->name);
  table->name = nullptr;
}

void attrTableSort(attrTable *table) { namedTableSort(&table->core); }

attr *attrTableFind(attrTable *table, const char *name) {
  return asAttr(namedTableFind(&table->core, name));
}

attr *attrTableAdd(attrTable *table, const char *name) {
  int created = 0;
  attr *a = asAttr(namedTableAdd(&table->core, name, &created));
  // An attr already in the table comes back with its material untouched.
  if (a && created) setDefaults(a);
  return a;
}

int attrTableDelete(attrTable *table, attr *a) {
  if (!a) return 0;
  releaseOwned(a);
  namedTableRemove(&table->core, &a->base);
  namedTableSort(&table->core);
  return 1;
}

// Null entries are skipped, and the index is sorted once after the loop rather than per removal.
// An attr may be listed only once, since a second pass would remove a record already gone.
void attrTableDeleteList(attrTable *table, attr **attrs, int n, attr *keep) {
  for (int i = 0; i < n; ++i) {
    if (!attrs[i] || attrs[i] == keep) continue;
    releaseOwned(attrs[i]);
    namedTableRemove(&table->core, &attrs[i]->base);
  }
  namedTableSort(&table->core);
}

int attrRename(attrTable *table, attr *a, const char *name) {
  if (!a || !namedTableRename(&table->core, &a->base, name)) return 0;
  namedTableSort(&table->core);
  return 1;
}

int attrTableCount(attrTable *table) { return namedTableCount(&table->core); }
attr *attrTableGet(attrTable *table, int i) { return asAttr(namedTableGet(&table->core, i)); }
int32_t attrGetIndex(attrTable *table, attr *a) {
  return a ? namedTableIndexOf(&table->core, &a->base) : -1;
}

void attrTableClearMarks(attrTable *table, int copyFlags) {
  if (!(copyFlags & COPY_ATTRS) || !table->core.head) return;
  namedRecord *r = table->core.head;
  do {
    asAttr(r)->flags &= ~RECORD_COPIED;
    r = r->next;
  } while (r != table->core.head);
}

unsigned attrTableMemSize(attrTable *table) {
  unsigned nameBytes = table->name ? static_cast<unsigned>(std::strlen(table->name) + 1) : 0;
  return static_cast<unsigned>(sizeof(attrTable)) + nameBytes + namedTableMemSize(&table->core);
}

int attrDump(FILE *f, attr *a) {
  if (std::fprintf(f, "%d: Attr %s(flags=%04x, diffuse=(", a->base.index, a->base.name, a->flags) < 0)
    return 0;
  colorPrint(f, &a->diffuse.r);
  std::fprintf(f, "), glow=(");
  colorPrint(f, &a->glowRadiance.r);
  return std::fprintf(f, "), spec=%.16g, trans=%.16g, eta=%.16g, refl=%.16g, cb=%.16g)\n",
                      a->specularReflectance, a->specularTransmittance, a->refractionIndex,
                      a->reflectanceScale, a->colorBleed) >= 0;
}

int attrTableDump(FILE *f, attrTable *table) {
  int n = attrTableCount(table);
  for (int i = 0; i < n; ++i)
    if (!attrDump(f, attrTableGet(table, i))) return 0;
  return 1;
}

int attrSetMaterial(attr *a, color *diffuse, float specularReflectance,
                    float specularTransmittance, float refractionIndex, float reflectanceScale,
                    float colorBleed) {
  if (!a) return 0;
  std::free(a->templateName);
  a->templateName = nullptr;
  colorClamp(diffuse);
  a->diffuse = *diffuse;
  a->specularReflectance = specularReflectance;
  a->specularTransmittance = specularTransmittance;
  a->reflectanceScale = reflectanceScale;
  a->colorBleed = colorBleed;
  colorSetGray(&a->glowRadiance, 0.0f);
  colorSetGray(&a->glowColor, 0.0f);
  a->glowLuminance = 0.0f;
  // An index of 0.1 or less becomes 1.0, which then also earns ATTR_NO_REFRACTION below.
  a->refractionIndex = refractionIndex <= 0.1f ? 1.0f : refractionIndex;

  float k = specularReflectance;
  // Keeps the logarithm finite at 0 and `r` above zero at 1. For a reflectance of 0.5 the four
  // terms come out as 0.1, 0.1, 0.0725 and 0.02.
  if (k <= 0.0f) k = 0.0001f;
  if (k >= 1.0f) k = 0.9999f;
  float r = 1.0f - k;
  a->specularTerms[0] = 0.1f * std::log(k) / std::log(0.5f);
  a->specularTerms[1] = 0.2f * r;
  a->specularTerms[2] = 0.25f * r * r + 0.01f;
  a->specularTerms[3] = 2.0f * (0.2f * r) * (0.2f * r);

  a->flags = 0;
  if (a->refractionIndex > 0.99f && a->refractionIndex < 1.01f) a->flags |= ATTR_NO_REFRACTION;
  if (specularTransmittance > 0.0f) a->flags |= ATTR_TRANSMITS;
  // Splits the diffuse colour between reflection and transmission: a channel of 0.7 with
  // transmittance 0.25 and scale 1 gives 0.525 reflected, before desaturation, and 0.175
  // transmitted.
  colorScale(&a->effectiveReflectance, &a->diffuse, (1.0f - specularTransmittance) * reflectanceScale);
  colorScale(&a->transmittance, &a->diffuse, specularTransmittance);
  colorDesaturate(&a->effectiveReflectance, 1.0f - colorBleed);
  a->textureScale = 1.0f;
  a->tileWidth = 1.0f;
  a->tileHeight = 1.0f;
  return 1;
}

int attrSetGlow(attr *a, color *glow, float luminance) {
  if (!a) return 0;
  float l = 0.0f;
  if (glow) {
    colorClamp(glow);
    l = colorMagnitude(glow);
  }
  // A black glow has magnitude 0 and goes to the clearing branch, which avoids dividing by it.
  // Otherwise magnitude 0.5 with luminance 10 scales the colour by 20. A luminance of 0 or less
  // still stores the colour but leaves ATTR_GLOWS off.
  if (glow && l != 0.0f) {
    a->glowColor = *glow;
    a->glowLuminance = luminance;
    colorScale(&a->glowRadiance, glow, luminance / l);
    if (luminance > 0.0f) a->flags |= ATTR_GLOWS;
    else a->flags &= ~ATTR_GLOWS;
  } else {
    colorSetGray(&a->glowRadiance, 0.0f);
    colorSetGray(&a->glowColor, 0.0f);
    a->glowLuminance = 0.0f;
    a->flags &= ~ATTR_GLOWS;
  }
  return 1;
}

int attrSetTexture(attr *a, texture *t) {
  if (!a) return 0;
  if (a->texture != t) {
    textureRelease(a->texture);
    textureRemoveEnabledUse(a->texture);
  }
  a->texture = t;
  if (t) {
    textureRetain(t);
    textureAddEnabledUse(t);
    a->flags |= ATTR_TEXTURE_ON;
  } else {
    a->flags &= ~ATTR_TEXTURE_ON;
  }
  return 1;
}

void attrEnableTexture(attr *a, int on) {
  if (!a) return;
  if (on && a->texture) {
    // The flag guards the count, so switching on twice adds one use. Asking for on without a
    // texture falls through and clears the flag.
    if (!(a->flags & ATTR_TEXTURE_ON)) {
      a->flags |= ATTR_TEXTURE_ON;
      textureAddEnabledUse(a->texture);
    }
    return;
  }
  if (a->texture && (a->flags & ATTR_TEXTURE_ON)) textureRemoveEnabledUse(a->texture);
  a->flags &= ~ATTR_TEXTURE_ON;
}

void attrSetTileSize(attr *a, float width, float height) {
  // Written as negated comparisons so that NaN is refused too; a refused size leaves the old one
  // and its flag as they were.
  if (!a || !(width > 0.0f) || !(height > 0.0f)) return;
  a->tileWidth = width;
  a->tileHeight = height;
  a->flags |= ATTR_TILE_SIZE;
}

void attrClearTileSize(attr *a) {
  if (a) a->flags &= ~ATTR_TILE_SIZE;
}

int attrGetTileSize(attr *a, float *width, float *height) {
  if (!a) return 0;
  if (width) *width = a->tileWidth;
  if (height) *height = a->tileHeight;
  return a->flags & ATTR_TILE_SIZE;
}

int attrGetReadVersion(void) { return readVersion; }
void attrSetReadVersion(int version) { readVersion = version; }

attr *attrCopyToModel(model *m, attr *a, int copyFlags) {
  if (!a) return nullptr;
  int created = 0;
  attr *copy = asAttr(namedTableAdd(&m->attrs.core, a->base.name, &created));
  if (!copy) return nullptr;
  if (copy == a) return copy;
  if (created) setDefaults(copy);
  // An existing attr is overwritten only under COPY_ATTRS and only while unmarked. The mark set
  // below makes later copies of that name reuse the first result until attrTableClearMarks runs.
  if (created || ((copyFlags & COPY_ATTRS) && !(copy->flags & RECORD_COPIED))) {
    copyFields(copy, a, textureCopyToModel(m, a->texture, copyFlags));
    if (copyFlags & COPY_ATTRS) copy->flags |= RECORD_COPIED;
  }
  return copy;
}

attr *attrCopy(attrTable *table, attr *a, textureTable *textures) {
  if (!a) return nullptr;
  attr *copy = attrTableAdd(table, a->base.name);
  if (!copy || copy == a) return copy;
  copyFields(copy, a, a->texture ? textureCopyToTable(a->texture, textures) : nullptr);
  return copy;
}

int attrTableMerge(model *m, attrTable *table, int copyFlags) {
  namedRecord *head = table->core.head;
  if (!head) return 1;
  namedRecord *r = head;
  do {
    attrCopyToModel(m, asAttr(r), copyFlags);
    r = r->next;
  } while (r != head);
  return 1;
}

attr *attrCreateVariant(attrTable *table, attr *a, const char *suffix) {
  if (!a || !suffix) return nullptr;
  char name[2 * NAMED_MAX_NAME + 16];
  std::snprintf(name, sizeof name, "%s %s", a->base.name, suffix);
  // Looks before adding, because attrTableAdd would return an existing attr and copyFields would
  // overwrite it. With "Red lit" and "Red lit2" taken, the loop tries n = 2, then settles on "Red
  // lit3".
  for (int n = 2; attrTableFind(table, name); ++n) {
    if (n > 99) return nullptr;
    std::snprintf(name, sizeof name, "%s %s%d", a->base.name, suffix, n);
  }
  attr *variant = attrTableAdd(table, name);
  // The variant shares the source's texture and takes its own counted use of it.
  if (variant) copyFields(variant, a, a->texture);
  return variant;
}
