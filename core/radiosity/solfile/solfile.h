// The solution file: a whole radiosity solution in one binary file. A magic
// line and a "!" line, the 108-byte header, the defaults record, the view,
// the texture, attribute and layer tables, natural light, the lamp table,
// every light, then one record per surface with its orientation, its
// vertices and its patches with their element trees; after them, when any
// corner hidden under furniture has been decided, those decisions, and
// the mesh budget the solution was solved under (a reader that does not
// know them stops before them). Every number is
// big-endian. The writer writes version 11; the reader reads versions 1
// to 11 and can merge a file into the loaded solution.
//
// The stream functions work on the tables they are given (the solution's
// current ones when the solution API calls them), on the surface list, the
// light lists and the processing settings.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvapi.h"
#include "scenetypes.h"
#include "solmesh.h"
#include "vertex.h"
#include "view.h"

QV_EXTERN_C_BEGIN

// The newest version, the only one written.
#define SOL_FILE_VERSION 11
// "Helvantrix Radiosity": the first line begins with it.
#define SOL_FILE_MAGIC "Helvantrix Radiosity"

// The tables a solution file writes and reads. A read replaces their
// contents (the view's only when the file holds one); a merge adds to them.
typedef struct solFileTables {
  view *view;
  attrTable *attrs;
  textureTable *textures;
  layerTable *layers;
  lampTable *lamps;  // the source table
} solFileTables;

// Header flag: cumulative receiver subdivision was off. Bit 0 is reserved.
enum { SOL_HEADER_NO_CUMULATIVE = 0x2 };

// The 108-byte header (72 bytes before version 9), field by field.
typedef struct solHeader {
  uint16_t version;
  uint32_t surfaces, patches, nodes;   // nodes: roots and every node below them
  uint32_t corners[VERTEX_KINDS];      // patch-corner vertices by kind
  uint32_t refined[VERTEX_KINDS];      // the other leaf corners by kind
  uint32_t iterations;
  float power[3];                      // net light power r, g, b
  uint32_t flags;                      // SOL_HEADER_...
  uint32_t words[4];                   // 1, 0, 2, 2 when written; not read
  char program[8];                     // program version without its dots, NUL-padded
  char build[4];                       // NUL-terminated
} solHeader;

// ---- Header ----

// The header record in its file form, 108 bytes.
QV_API void solHeaderEncode(const solHeader *header, unsigned char bytes[108]);
QV_API void solHeaderDecode(const unsigned char bytes[108], solHeader *header);
// The 108-byte form of a 72-byte header of versions 1 to 8: one corner count
// and one vertex total become corner and refinement vertices of kind 0.
QV_API void solHeaderUpgrade(const unsigned char old[72], solHeader *header);
// The sum of the eight vertex counts.
QV_API uint64_t solHeaderVertexTotal(const solHeader *header);

// ---- Writing ----

// Writes the solution to the name solSetWriteName stored (none: the
// standard output, written in place). A file is written under a temporary
// name and replaces the old one only when complete. 1; 0 after message
// 12800 (cannot open), or 5009 (a write failed; the old file is kept), or
// the failing section's own message.
QV_API int solWriteNamedFile(const solFileTables *tables, progressFunc progress, int steps,
                             int visibleLayers);
// The magic lines, then every section; 0 at the first failed write. With
// visibleLayers only the surfaces on no layer or on a visible or on layer
// (0x100, 0x200) are written, against a table of copies of those layers.
// Progress (steps >= 1 and a callback): 0.0, the share of vertices written
// at each of `steps` intervals, 1.0.
QV_API int solWriteStream(FILE *stream, const solFileTables *tables, progressFunc progress,
                          int steps, int visibleLayers);
// The header of the surfaces solWriteStream writes, counted over them; 1, or
// 0 when the write failed.
QV_API int solWriteHeader(FILE *stream, int visibleLayers);
// One surface record; its index fields refer to the tables given (with
// visibleLayers: the layer of the same name there). The 32-bit forms when
// any count or number exceeds 65535. *vertexCount gets the vertices
// written. 1, or 0 when a write failed.
QV_API int solWriteSurface(FILE *stream, const solFileTables *tables, solSurface *surface,
                           uint32_t *vertexCount, int visibleLayers);

// ---- Reading ----

// Reads (merge 0) or merges (merge 1) the file solSetReadName stored (none:
// the standard input). The file's version; -1 after messageSetLastError.
// Versions 1 and 2 read their view and defaults from companion files beside
// the solution (extensions "dv" or "vw", and "df"): -2 view only, -3 both,
// -4 neither, -5 defaults only. A version below 11 leaves note 12814.
QV_API int solReadNamedFile(const solFileTables *tables, progressFunc progress, int steps,
                            int merge);
// Reads a whole solution into the tables, the settings, the light lists and
// the surface list (which the caller has emptied). Steps -1: the header
// only, its counts printed on the standard error stream, nothing changed.
// A stream that cannot seek is read through a temporary copy. 1, or 0 after
// message 12802..12816 (a failed read leaves the solution partly filled).
QV_API int solReadStream(FILE *stream, const solFileTables *tables, progressFunc progress,
                         int steps);
// Adds a solution to the loaded one: its lamps, attributes and layers that
// its lights and surfaces use join the tables, its iterations the count;
// its view and settings are dropped, its path lists merged. 1, or 0 as above.
QV_API int solMergeStream(FILE *stream, const solFileTables *tables, progressFunc progress,
                          int steps);
// Reads the header after the magic lines: 12813 newer than 11, note 12814
// older, 12815 not 1..11, 12804 cut short, 12812 counts the rest of the
// file cannot hold, 12816 pools that cannot be pre-sized. Steps below 0
// print the counts; -1 stops there. Otherwise sets the iteration count
// (added with merge), pre-sizes the pools, sets cumulative subdivision and
// gives the vertex total. 1 or 0.
QV_API int solReadHeader(FILE *stream, int steps, uint64_t *totalVertices, int merge);
// Reads as many surfaces as the header counts into the pre-sized pools,
// reporting progress up to 0.9; the slots left over are given back. 1, or 0
// after message 12812.
QV_API int solReadSurfaces(FILE *stream, const solFileTables *tables, progressFunc progress,
                           int steps, uint64_t totalVertices, int merge);
// With prepare 1, the reads that follow prepare each surface while they
// read it and note it for the surfListPrepare that must follow
// (surfListNotePrepared); 0, the default, leaves the surfaces as the file
// gives them.
QV_API void solReadSetPrepare(int prepare);
// Reads one surface record of a read begun by solReadHeader and lists it;
// *vertexCount gets its vertices. Null after message 12812 when the record
// is cut short or holds a number or count out of range.
QV_API solSurface *solReadSurface(FILE *stream, const solFileTables *tables,
                                  uint32_t *vertexCount, int merge);

QV_EXTERN_C_END
