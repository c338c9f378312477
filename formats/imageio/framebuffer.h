// The current OpenGL drawing surface as the image writer reads it.
#pragma once

#include "qvapi.h"

// The size of the current context's drawing surface; false (0 x 0) with no
// current context.
bool framebufferSize(int *width, int *height);
// The size of a drawing surface that is not off screen (a visible window),
// asked for first; a query that answers false, or null, leaves the
// off-screen context's size.
QV_API void framebufferSetWindowQuery(bool (*query)(int *width, int *height));
// Reads a rectangle of RGBA pixels, bytes or 16-bit values, rows from the
// bottom, into a new malloc'd buffer; null when memory runs out.
void *framebufferRead(int x, int y, int width, int height, bool sixteen);
