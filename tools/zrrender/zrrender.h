// zrrender, the image renderer: draws a preparation file (".zm") or a
// solution file (".zr") with the core library's OpenGL display and writes
// the pictures: one of the stored view, one per view file of a list, or one
// per frame of a camera animation, optionally tiled, antialiased and split
// into two interlaced fields.
#pragma once

#include <string>

struct view;
struct model;
struct renderSettings;

// The program; ends the process (0 after success or the usage, 1 when an
// error is pending or the options are bad, -1 when the frame list cannot be opened).
[[noreturn]] void renderMain(int argc, char **argv);
// Progress line of loading (messages 56 and 57).
void renderProgress(float fraction);
// From now on the stop signals tell message 211 and then `where` (what
// is written and how to go on) on the last line, remove the current frame's
// temporary files and the writers' unfinished files, and end with status 1.
void renderInstallInterrupt(const std::string &where);
// A picture that cannot be written stops the run where an interrupt would:
// `where` of the interrupt told (and a list of the frames left written).
void renderTellWhereStopped(void);

// The drawing half. The settings and the model (null for a solution) stay
// in use until the program ends.
void renderUseSettings(const renderSettings *settings, model *preparation);
// Prepares the drawing surface and the display settings once; ends the
// program with last error 535 when no surface can be made.
void renderOpenWindow(int width, int height);
// Off screen, a new OpenGL context for the next picture, sharing the
// textures of the one before: the rasteriser keeps state from picture to
// picture that changes a few pixels of a later one. Ends the program with
// last error 535 when none can be made.
void renderRenewContext(void);
// Tiles and window for a view file's picture size.
void renderResizeForView(int width, int height);
// Names the frame whose temporary files a failure or an interrupt removes,
// and which field comes next: 0 a whole picture, 1 the first field, 2 the
// second (which merges both into the frame).
// Before a whole picture or a first field, what runs killed while drawing
// it left beside it is removed and told.
void renderBeginFrame(const std::string &frameName, int field);
// Draws and saves one picture or field under the name; false when a failure
// with an error pending is to end the run.
bool renderFrame(const view *v, const std::string &name);
// Saves the drawn tile of that size; 1, or 0 on failure.
int renderSaveTile(const std::string &name, int tile, int width, int height);
// Draws the antialiased picture in the accumulation buffer and returns it
// to the colour buffer.
void renderAccumulate(const view *v, int drawFlag, int textures);
// Deletes the current frame's temporary files; 1 when an error is pending
// (the run is to end), else 0.
int renderRemoveTemps(void);
// Closes the drawing surface, window or off-screen.
void renderCloseWindow(void);
// The image writer's format and depth for the output.
void renderSetOutputFormat(int format, int bitsPerPixel);
// Whether the output's format holds a picture of width x height; false
// after recording 27350 or 27351 (toolCheckPictureFormat).
bool renderPictureFits(const char *name, int width, int height);
// The hidden file field 1 or 2 of the frame is drawn to until the second
// joins them (imagePartName).
std::string renderFieldName(const std::string &frame, int field);
