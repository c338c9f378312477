// The VRML writer: turns the solution loaded in the core library into a
// VRML 1.0 world, a main file and the inline files of a spatial tree's
// cells. One settings record, created with its defaults, changed by the
// setters (each does nothing for a null writer) and handed to the write.
#pragma once

#include "geomtypes.h"

struct texture;

struct vrmlWriter {
  int compact;               // 1: compact text, "%.3g" numbers; 0: indented, commented, "%g"
  int inlineFiles;           // 1: the detail of every tree cell goes into an inline file
  int embedTextures;         // 1: texture pixels are written into the Texture2 nodes
  const char *browser;       // not owned; "webspace" writes the lit colours as base colours
  char *name;                // owned copy of the output base name during a write
  char *urlBase;             // owned copy of the URL prefix during a write
  int textures;              // 1: textured faces grouped by texture, with coordinates
  int lodBreakCount;         // levels of the spatial tree
  int *lodBreaks;            // owned; per level, the splits of a cell along each axis
  int minLod;                // coarsest mesh level of the level-of-detail versions
  int transitionCount;       // level-of-detail versions; 2 or more enables them
  float *transitions;        // owned; transitionCount - 1 switch distances
  int activeLayersOnly;      // 1: surfaces on hidden layers are skipped
  float factor;              // size factor of the tree descent
  int unitCode;              // output length unit (the core library's unit ids)
  int textureCount;          // during a write: the solution's textures
  struct texture **textureList;  // owned; during a write: those textures in table order
  float scale;               // extra uniform scale
  mat4 axisMatrix;           // axis permutation and mirroring of the model
  int flipOrder;             // during a write: 0 when the output transform mirrors
  int verbosity;             // above 0 the files written are told; more adds diagnostics
  // The caller's hooks (null: none). checkName is asked for every file of
  // the world before it is written; 0 refuses the name, the reason
  // pending, and the world is not written. committed is called once every
  // file has its name, before an interrupt held back for the renames is let
  // through.
  int (*checkName)(void *data, const char *path);
  void (*committed)(void *data);
  void *hookData;
};

// A writer with the defaults: compact, inline files and embedded textures
// on, textures off, no breaks, no level of detail, factor 1, metres, scale
// 1, identity axes, verbosity 0, no browser. Null when memory runs out.
vrmlWriter *vrmlWriterCreate(void);
// Frees the writer and its arrays; null does nothing.
void vrmlWriterDestroy(vrmlWriter *w);
// Writes the loaded solution as name.wrl (null name: "model") and its
// inline files name-srf-N.wrl. The files are kept aside under hidden names,
// listed for an interrupt to remove (tempfiles.h), until every one is
// written; they then take their names with the stop signals held, so that
// no world is left half renamed. 1 when the world was written whole; 0 for
// a null writer or a failure, with the last error set and no file of the
// world left under its name or aside.
int vrmlWriterWrite(vrmlWriter *w, const char *name, const char *urlBase);

void vrmlWriterSetCompact(vrmlWriter *w, int on);
// The name is not copied: it must stay valid until the write.
void vrmlWriterSetBrowser(vrmlWriter *w, const char *name);
void vrmlWriterSetInline(vrmlWriter *w, int on);
void vrmlWriterSetEmbedTextures(vrmlWriter *w, int on);
void vrmlWriterSetTextures(vrmlWriter *w, int on);
// Copies count split counts (a negative count is 0); the count copied.
int vrmlWriterSetLodBreaks(vrmlWriter *w, int count, const int *values);
// Below 0 is taken as 0.
void vrmlWriterSetMinLod(vrmlWriter *w, int level);
// count is the number of versions, one more than the distances given; the
// first count - 1 values are copied (a negative count is 0). The number of
// values copied.
int vrmlWriterSetTransitions(vrmlWriter *w, int count, const float *values);
void vrmlWriterSetFactor(vrmlWriter *w, float factor);
void vrmlWriterSetActiveLayersOnly(vrmlWriter *w, int on);
void vrmlWriterSetScale(vrmlWriter *w, float scale);
// Stored as given (an unknown id converts as metres); the id.
int vrmlWriterSetUnits(vrmlWriter *w, int unitCode);
void vrmlWriterSetAxisTransform(vrmlWriter *w, const mat4 *m);
// The level.
int vrmlWriterSetVerbosity(vrmlWriter *w, int level);

// Every choice of a write at once, as the converter's options and the
// exporter's dialogs give them: one place where a user sets a writer up.
struct vrmlWriterChoices {
  int compact;
  int inlineFiles;
  int embedTextures;
  int textures;
  int activeLayersOnly;
  int lodBreakCount;
  const int *lodBreaks;
  int minLod;
  int transitionCount;        // versions, one more than the distances given (0 or 1: none)
  const float *transitions;
  float scale;
  const mat4 *axes;
  int unitCode;
  int verbosity;
  const char *browser;        // not copied, as vrmlWriterSetBrowser
};
// Gives the writer every choice through the setters, and the tree's size factor 1.
void vrmlWriterConfigure(vrmlWriter *w, const vrmlWriterChoices *choices);

// The body of vrmlWriterWrite.
int vrmlWriteModel(vrmlWriter *w, const char *name, const char *urlBase);
