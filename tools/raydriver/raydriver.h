// The ray-trace driver of zrray and zrrayf: the solution read and
// prepared, the views, frames and fields, and the row loop, writing
// through the program's output.
#pragma once

#include <cstdio>
#include <string>

#include "rayoptions.h"

struct view;

// Where the traced pixels go: zrray's image files or zrrayf's value files.
struct rayOutput {
  void (*begin)(const char *name, const char *partial);
  void (*pixel)(int column, int row, float colour[3], float alpha);
  // Writes the row: 1, or 0 with errno the system's reason when the output
  // cannot take it (a full disk); the rows before it stay where writingName says.
  int (*row)(int row);
  void (*end)(const char *name);
  int (*recoverRow)(int row);  // 1 when the row came from a partial image
  // An interrupted image's rows kept at the name (1), or nothing kept (0);
  // null for an output that keeps nothing.
  int (*keep)(const char *keptName);
  // The file the image is written to until complete, or null.
  const char *(*writingName)(void);
  // What the image is traced with (rayStamp, with the random sequence after
  // each row), or null for an output that keeps nothing to continue from.
  void (*stamp)(const char *text);
  // The stamp of the partial image the rows are taken from, or null.
  const char *(*partialStamp)(void);
};

// The program: options, the run, the exit status. Never returns.
[[noreturn]] void rayRun(int argc, char **argv, rayProgram program, const rayOutput &output);

// The progress callback of the solution's reading.
void rayProgress(float fraction);

// The width and height on a ray file's first line (two whole numbers and
// nothing more), each from 1 to 65535; false for anything else.
bool rayReadRayFileSize(FILE *stream, int *width, int *height);
// The image size: a width below 1 comes from the height (256 when neither
// is given) and the view's aspect, a height below 1 from the width; both
// given set the view's aspect. false when a side is outside 1..65535, after
// recording why (585 for a side given, else the view's aspect, naming
// `viewName`).
bool raySizeImage(view *camera, int *width, int *height, const char *viewName);
// The region held within the image.
rayRegion rayClampRegion(rayRegion region, int width, int height);
// The rows of the first field of an interlaced image: the first row and
// every second row after it.
int rayFirstFieldRow(int height, int evenFirst);
// The alpha of a traced pixel from its transmission.
float rayPixelAlpha(const float transmission[3]);
// The luminance of a colour, each channel by its absolute value.
float rayLuminance(const float colour[3]);
