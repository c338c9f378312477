// The files a sample model refers to, made by the generator itself: the
// downlight's LM-63 photometric file and the floor's texture image.
#pragma once

// Writes the downlight's LM-63 file: type C, axially symmetric, 1200 lm,
// all light below the horizontal. 1; 0 after messageSetLastError.
int writeDownlightFile(const char *name);
// Writes the floor texture, a 64 x 64 SGI RGB image of wooden planks
// (one metre square on the floor). 1; 0 after messageSetLastError.
int writeFloorTexture(const char *name);
