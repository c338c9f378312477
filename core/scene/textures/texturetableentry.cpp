/*
 * Makes the texture for one stored entry, after version-1 OpenGL filter values have been turned
 * into indices, and remembers the table version read last.
 */
#include "texturetableentry.h"

namespace {

constexpr float kGLLinear = 9729.0f;               // GL_LINEAR
constexpr float kGLLinearMipmapLinear = 9987.0f;   // GL_LINEAR_MIPMAP_LINEAR

int readVersion = 3;

}  // namespace

texture *textureTableMakeEntry(textureTable *table, const char *name, int minIndex, int magIndex,
                               uint16_t flags, float width, float height) {
  texture *t = textureNew(name, table, minIndex, magIndex);
  if (!t) {
    // When textureNew yields nothing, the record of that name, found or added, takes the filters
    // instead.
    t = textureTableFindOrAdd(table, name);
    if (!t) return nullptr;
    textureSetFilters(t, minIndex, magIndex);
  }
  textureSetSize(t, flags & TEXTURE_SIZE_VALID, width, height);
  return t;
}

// 9729 becomes linear with nearest mipmap, 9987 linear in both; other values fall to nearest.
int textureMinFilterFromGL(float value) {
  if (value == kGLLinear) return TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST;
  if (value == kGLLinearMipmapLinear) return TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
  return TEXTURE_FILTER_NEAREST;
}

int textureMagFilterFromGL(float value) {
  return value == kGLLinear ? TEXTURE_FILTER_LINEAR : TEXTURE_FILTER_NEAREST;
}

void textureTableSetReadVersion(int version) { readVersion = version; }

int textureTableGetReadVersion(void) { return readVersion; }
