// zrrayf's value files: for every pixel, bottom row first, its luminance
// or its three colour values on the solution's scale, as text lines or as
// little-endian 32-bit floats after a header of the 16-bit width and height.
#pragma once

// Opens the value file (116 and the ending when it cannot be made) and, in
// binary mode, writes the header. The file takes its name only when closed
// complete; a failure removes it.
void rayfOutputBegin(const char *name, const char *partial);
// Writes the pixel's values, then quantises it into the row buffers.
void rayfOutputPixel(int column, int row, float colour[3], float alpha);
// Flushes the file.
int rayfOutputRow(int row);
// Closes the file; a failed write or close records 119 and ends.
void rayfOutputEnd(const char *name);
// Ends the value file before it is complete: the rows written so far are
// kept at `keptName`, a binary file's header giving their number as its
// height; 1, or 0 when nothing could be kept.
int rayfOutputKeep(const char *keptName);
// The temporary name the open value file is written under, or null.
const char *rayfOutputWritingName(void);
// The bytes of a float and of a 16-bit integer, little-endian.
void rayfPutFloat(unsigned char bytes[4], float value);
void rayfPutShort(unsigned char bytes[2], int value);
