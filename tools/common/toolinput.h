// The input of the programs that read a preparation or a solution: its kind
// from the extension, the reading, a layer file merged into its tables and
// the texture search. Failures return false with the reader's error left
// pending: each program tells it in its own way.
#pragma once

#include "scenetypes.h"

struct model;
struct pathList;

enum toolInputKind { TOOL_INPUT_UNKNOWN, TOOL_INPUT_PREPARATION, TOOL_INPUT_SOLUTION };

// ".zm" is a preparation, ".zr" a solution (either case); else unknown.
toolInputKind toolChooseInputKind(const char *input);

// A program that rewrites its input in place takes the input's name for
// its output: a folder given as the input is told as one that cannot be
// read (message 41 with the system's reason), not as a folder output.
bool toolCheckInputIsNoFolder(const char *input);

// Reads a preparation into `preparation` (set up here with modelInit) or a
// solution into the solution database, telling message 29 or 43 in verbose
// mode. `readResult` gets solReadFile's result for a solution. On success
// the reader's warnings are told once and cleared; on failure an empty line
// is told in verbose mode and the pending error is kept.
bool toolReadInput(const char *input, toolInputKind kind, model *preparation,
                   progressFunc progress, int *readResult);

// Copies the layers of a layer file into the preparation's tables, or the
// solution's when `preparation` is null. false when the file cannot be read.
bool toolApplyLayerFile(const char *file, model *preparation);

// Textures are searched along `inputPaths` (the preparation's or the
// solution's), then beside the input, then in the current folder, and read
// by the image file input.
void toolPrepareTextures(const char *input, const pathList *inputPaths);

// A solution written to another folder than its input's keeps the input's
// folder last on its texture search list when an image of its textures
// lies there and not along the list, so that it finds the textures the
// input found beside it; a folder it only passed through is not kept.
void toolKeepInputFolder(const char *input, const char *output);

// Notes the files the scene is read from as the run goes on, so that no
// output replaces one of them (toolNoteInput): the image of each texture
// of the preparation's table (the solution's when null), found along the
// texture path that toolPrepareTextures set, and the photometric file of
// each of the preparation's luminaires, found as its reader found it
// along the preparation's paths and beside `input`.
void toolNoteSceneFiles(const char *input, model *preparation);
