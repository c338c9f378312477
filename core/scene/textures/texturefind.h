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
// Records that the texture file was not found: message `number` with the
// name, where it was looked for and how to add a folder; or, when the
// search meets a folder of that name, that it is a folder.
void textureRecordNotFound(int number, const char *name);
// Calls the installed reader with no error pending, so that what it records
// is its own reason; an error pending before stays pending after a read
// that succeeds.
int textureCallReader(textureFileImage *out, const char *path);
// Records message `number` with the path and why the reader refused the
// file: the reason the reader recorded as the pending error (callers use
// textureCallReader), else words for its result.
void textureRecordReadFailure(int number, const char *path, int result);
