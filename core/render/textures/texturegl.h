// Private to the OpenGL side of textures.
#pragma once

#include "texture.h"

// True when an OpenGL context is current (GLU must not run without one).
bool textureGLCurrent();
// Reads the file at the path through the installed reader: true with out
// filled (pixels from malloc), else false with out empty after the message
// for the reader's result; a file that cannot be opened is message 19400
// for a whole-table load, else 19395.
bool textureReadFile(const char *path, bool wholeTable, textureFileImage *out);
// Makes the read image the texture's pixels (sizes, alpha flag, a list
// number when missing), uploads it and records it resident with the
// filters in force.
void textureTakePixels(texture *t, textureFileImage *file);
