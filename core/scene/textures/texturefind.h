// Private to the texture loaders: finding an image file on the texture path.
#pragma once

#include <string>

// The full path of the named file on the texture search path (then the
// process-wide texture path set), from malloc; null when no regular file
// of that name is found.
char *textureFindFile(const char *name);
// Where textureFindFile looks for the name, for a message: the directories
// of the texture search path and then of the texture path set, separated by
// "; " (the name itself when it is absolute, "no texture directory is set"
// when both are empty).
std::string textureSearchedPlaces(const char *name);
// True when the path names a regular file.
bool textureIsRegularFile(const char *path);
