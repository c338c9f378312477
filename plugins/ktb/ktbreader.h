// The drawing-exchange reader's process-wide state and the services its
// core offers to the table, block and entity readers. One read runs at a
// time; options keep their values from one read to the next.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "blocknest.h"
#include "cmap.h"
#include "geomtypes.h"
#include "scenetypes.h"

// Instances one INSERT may place (a 256 x 256 array) and all the inserts of
// one drawing together, as many as a model's blocks may expand to; a drawing
// that asks for more is refused with the line of the insert, before the
// instances are made.
enum { KTB_INSERT_LIMIT = 65536, KTB_DRAWING_INSTANCE_LIMIT = BLOCK_PLACEMENT_LIMIT };

// Values taken from the VPORT table (the last entry's values win).
struct ktbViewport {
  vec3 viewDirection;
  vec3 viewTarget;
  float frontClip;
  float backClip;
  float twist;       // degrees
  float lensLength;
  int viewMode;      // 0x1 perspective, 0x2 front clip, 0x4 back clip, 0x10 front clip not at the eye
  int active;        // an entry was named "*ACTIVE"
};

struct ktbReaderState {
  // Options.
  float scale = 1.0f;             // user scale times the unit's factor to metres
  int unitsLength = 3;            // unit code of the drawing's lengths
  // Axes and mirroring times the scale, applied after reading; and its inverse.
  mat4 axisMatrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  mat4 inverseAxisMatrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  bool scaleSet = false;          // ktbSetScale was called
  int cap = 1;                    // close circles and closed shapes with faces
  int arcSegments = 30;           // segments of a full circle, at least 3
  int smoothing = 0;              // weld polylines for smooth shading
  float creaseAngle = 1.0471976f; // largest angle that is smoothed, radians
  int blockMode = 0;              // 0 as is, 1 one block, 2 by colour, 3 by layer, 4 by entity
  std::string blockName = "TOP";  // the block of mode 1
  // Per read.
  int verbose = 0;
  model *scene = nullptr;
  cmap *currentMap = nullptr;
  model **blockLibraries = nullptr;
  int blockLibraryCount = 0;
  float minPolygonArea = 1e-12f;
  int reverseVertexOrder = 0;
  int lineNumber = 0;
  // Instances the inserts read so far place, bounded by
  // KTB_DRAWING_INSTANCE_LIMIT; the line of each for later checks.
  long instancesPlaced = 0;
  std::unordered_map<const instance *, int> instanceLines;
  // A limit refused the drawing (the reason is the last error): reading stops.
  bool refused = false;
  // Progress.
  progressFunc progress = nullptr;
  float fileSize = 0;
  long threshold = 0;
  long lastReported = 0;
  int lineCounter = 0;
  ktbViewport viewport{};
  // Entities of kinds the reader does not handle: per entity word, in the
  // order met; words beyond the list's limit count in `otherUnhandled`.
  std::vector<std::pair<std::string, int>> unhandled;
  int otherUnhandled = 0;
  // Faces left out because a corner lies too far out for a finite plane
  // (1e30, say), and the line of the first.
  int farFaces = 0;
  int firstFarFaceLine = 0;
  // The drawing's unit as its header's $INSUNITS gives it (0: none named).
  int drawingUnits = 0;
};

extern ktbReaderState ktbState;

// ---- Entry and options (the entry table's slots) ----

void ktbSetScale(float scale, int unitCode, const mat4 *axes);
void ktbSetCap(int cap);
void ktbSetArcSegments(int n);
void ktbSetSmoothing(int on);
void ktbSetBlockMode(int mode, const char *name);
void ktbSetCreaseAngle(float radians);
// Reads the file into the model; 1, or 0 (last error 5 or 4 of "qvmsg" when
// it cannot be opened or is binary, 4921 when a pipe cannot be copied whole
// to a temporary file, none for a file that ends too early). Entities of
// kinds it does not handle are told at the end in one warning (4920).
int ktbReadFile(model *scene, const char *path, cmap *map, int verbose, model **libraries,
                int libraryCount, progressFunc progress, int steps);

// ---- Core services ----

// Starts progress over the rest of the stream in `steps` reports.
void ktbProgressInit(FILE *f, progressFunc progress, int steps);
// The next line with its leading blanks and tabs skipped, in a buffer valid
// until the next call; null at end of file.
const char *ktbNextLine(FILE *f);
// The next line read as a value (no progress tick, blanks kept until the
// copy): copied without leading white space into dest, cut to size - 1
// bytes at a character boundary; a null dest only skips the line. 0 at end
// of file (dest then empty).
int ktbReadString(FILE *f, char *dest, int size);
// Copies text into dest cut to size - 1 bytes at a character boundary.
void ktbCopyText(char *dest, int size, const char *text);
// The next line as a number (leading numeric part, 0 when none or at end of file).
double ktbReadFloat(FILE *f);
int ktbReadInt(FILE *f);
// The code of the next line read with ktbNextLine.
int16_t ktbNextCode(FILE *f);
// The line last read by ktbNextLine, leading blanks and tabs skipped.
const char *ktbLastLine();
// Decodes \U+XXXX and \M+nXXXX escapes in place.
void ktbDecodeName(char *name);
// Skips group-code and value pairs up to a group code "0": 1, or 0 at end of file.
int ktbSkipEntity(FILE *f);
// The same after a group code already read (1 at once when it is "0").
int ktbSkipEntityRest(FILE *f, int16_t code);
// The entity loop of the ENTITIES section (2, 0, mode) and of block
// contents (3, code of the first word, 0): 1 at ENDBLK, ENDSEC or end of
// the stream after a stray word, 0 when the file ends inside.
int ktbReadEntities(FILE *f, int startState, int16_t code, int blockMode);

model *ktbGetModel();
cmap *ktbGetCmap();
int ktbGetReverseOrder();
// Makes the map current (the default map for null, the default, or an empty map).
void ktbSetCmap(cmap *map);
// Forgets the current map and frees the default one.
void ktbReleaseCmap();
// Verbose output goes to the standard output when the read asked for it.
void ktbVerbose(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Counts an entity of a kind the reader does not handle under its word.
void ktbCountUnhandled(const char *word);
// Tells one warning naming each unhandled entity word and its count, and
// forgets the counts; nothing when there were none.
void ktbTellUnhandled();

// ---- After the read ----

void ktbApplyAxisTransform();
void ktbOrientToFocus();

// ---- Header, tables and the camera ----

void ktbReadHeader(FILE *f);
// The $INSUNITS code of the drawing file's header, read without the reader's
// state (for the dialog); 0 when the header names none or the path is no
// regular file that can be read.
int ktbHeaderUnits(const char *path);
// The unit code (UNIT_*) of an $INSUNITS code; UNIT_NONE for units that
// have none.
int ktbUnitCode(int insUnits);
// Tells a warning when the drawing's header names a unit other than the one
// it is read in.
void ktbTellUnits();
void ktbReadTables(FILE *f);
void ktbSkipTable(FILE *f);
void ktbReadLayerTable(FILE *f);
void ktbReadViewportTable(FILE *f);
// Finds or creates the layer with the attribute of its colour; null when
// the layer cannot be made. A negative colour makes the layer off.
layer *ktbCreateLayer(const char *name, int colour);
void ktbResetViewport();
// The camera of an active perspective viewport, after modelFitView.
void ktbApplyViewportCamera();
