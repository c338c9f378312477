// Private to the texture loaders: finding an image file on the texture path.
#pragma once

#include <string>

#include "texture.h"

// Where textureFindFile looks for the name, for a message: the directories
// of the texture search path and then of the texture path set, separated by
// "; " (the name itself when it is absolute, "no texture directory is set"
// when both are empty).
std::string textureSearchedPlaces(const char *name);
// True when the path names a regular file.
bool textureIsRegularFile(const char *path);
