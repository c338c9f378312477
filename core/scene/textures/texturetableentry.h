// Private to the texture table readers: what the text and the binary form
// share when they turn an entry into a texture.
#pragma once

#include <cstdint>

#include "texturetable.h"

// The texture for an entry: made by name with its filter indices and given
// its size (only the size flag of the stored flags counts); null when it
// could not be made.
texture *textureTableMakeEntry(textureTable *table, const char *name, int minIndex, int magIndex,
                               uint16_t flags, float width, float height);
// A filter index from the OpenGL value that version-1 entries store.
int textureMinFilterFromGL(float value);
int textureMagFilterFromGL(float value);
// Records the version of the table read last.
void textureTableSetReadVersion(int version);
