// Private to the texture loaders: finding an image file on the texture path.
#pragma once

// The full path of the named file on the texture search path (then the
// process-wide texture path set), from malloc; null when no regular file
// of that name is found.
char *textureFindFile(const char *name);
// True when the path names a regular file.
bool textureIsRegularFile(const char *path);
