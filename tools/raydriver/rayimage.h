// zrray's image files: each finished row written at once through the image
// writer's row interface, and rows taken over from a partial SGI-RGB image.
#pragma once

#include <string>
#include <vector>

// The output's writer format and bits per pixel of the colour (24 or 48).
void rayOutputSetFormat(int format, int bitsPerPixel);
// Whether the output's format holds an image of width x height; false after
// recording 27350 or 27351 (toolCheckPictureFormat).
bool rayOutputFits(const char *name, int width, int height);
// Starts an image: a partial image that is the output itself (same file,
// by device and inode) records 114; an output that cannot be opened 116,
// rows that cannot be prepared 117, a partial image that cannot be read
// 116 and one of another size or depth 118 (both files with their sizes);
// each ends the program.
void rayOutputBegin(const char *name, const char *partial);
// What the image is traced with (rayStamp, and the random sequence so far):
// kept in its header, written again with every row, and a partial image
// whose stamp differs is refused (27070 view, 27071 region, 28800 naming
// the input file whose contents differ, 27072 shading options; 28807 no
// stamp that can be read) before any row is taken from it.
void rayOutputStamp(const char *stamp);
// The files of the inputs (RAY_INPUT_...), as a refusal names them.
void rayOutputNameInputs(const std::vector<std::string> &names);
// The open partial image's name field, or null.
const char *rayOutputPartialStamp(void);
// Shows the row and writes it: 1, or 0 with errno the system's reason when
// the file cannot take it (a full disk); the rows flushed before it stay a
// readable image under rayOutputWritingName.
int rayOutputRow(int row);
// Completes the image (119 and the ending when it cannot be closed) and
// closes the partial image.
void rayOutputEnd(const char *name);
// 1 when every channel of the row was read whole from the partial image
// into the rows; else 0 (the row is then traced).
int rayRecoverRow(int row);
// The SGI library's error function while writing: tells the text with
// newlines and tabs as blanks and ends with status 1; while a row is put,
// only notes the failure for rayOutputRow.
int rayImageErrorHook(char *text);
// Ends the image being written before it is complete: an SGI-RGB output's
// rows so far are kept as a readable image at `keptName`; 1, or 0 when
// nothing could be kept (another format, or the file could not be closed).
int rayOutputKeep(const char *keptName);
// The file the open image's rows are written to until it is complete, or
// null (rows of other formats are held in memory).
const char *rayOutputWritingName(void);
// Discards an output left unfinished by a failure.
void rayOutputAbandon(void);
