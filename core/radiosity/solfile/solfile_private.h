// Shared by the solution file's sources (not exported): record sizes, the
// state of the read in progress, the counting walk of the writer and small
// byte helpers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "solfile.h"

namespace solfile {

constexpr int kNewestVersion = SOL_FILE_VERSION;
constexpr int kHeaderSize = 108;
constexpr int kOldHeaderSize = 72;
// The first version with the 108-byte header.
constexpr int kFirstLongHeader = 9;
constexpr int kMagicLineMax = 256;
// The first versions with defaults and view, textures, natural light.
constexpr int kFirstDefaults = 3;
constexpr int kFirstTextures = 4;
constexpr int kFirstNaturalLight = 6;

// Surface records.
constexpr uint16_t kWideForm = 0x20;       // head flag of the 32-bit forms
constexpr uint16_t kReadFlags = 0x0bcb;    // what a read surface keeps of the file's flags
constexpr int kHeadSize16 = 32, kHeadSize32 = 40;
constexpr int kPatchSize16 = 16, kPatchSize32 = 24;
constexpr int kLeafSize16 = 28, kLeafSize32 = 44;
constexpr uint32_t kMax16 = 0xffff;
// Far deeper than refinement ever goes (a float edge halves to nothing long
// before); a file of nested "i" bytes must not exhaust the stack.
constexpr int kMaxTreeDepth = 64;

// Pre-sized runs of one pool: the next free record and how many are left.
template <class Record>
struct Run {
  Record *next = nullptr;
  uint32_t left = 0;
};

// The read in progress, from solReadHeader to the end of solReadSurfaces.
struct ReadState {
  int version = kNewestVersion;
  uint32_t surfaceCount = 0;
  bool wide = false;  // the surface in hand uses the 32-bit forms
  Run<solSurface> surfaces;
  Run<solPatch> patches;
  Run<solElement> roots;
  Run<solElement> nodes;
  Run<elementVertex> corners[VERTEX_KINDS];
  Run<elementVertex> refined[VERTEX_KINDS];
  uint64_t verticesLeft = 0;  // of the header's total
  // During a merge: the file's own tables that the surfaces' indices name.
  const solFileTables *mergeSource = nullptr;
};

ReadState &readState();
// Gives back every pre-sized record left over and forgets the runs.
void releaseRuns();

// Records a read failure; errno is kept only when the stream failed.
// Returns false.
bool failRead(FILE *stream, int number);

// The counts a surface adds to the header, as solWriteSurface numbers it.
struct SurfaceCounts {
  uint32_t patches = 0, nodes = 0, corners = 0, refined = 0;
};
// With keep, the surface stays numbered for the solWriteSurface that
// follows (until dropNumbering), which then need not number it again.
SurfaceCounts countSurface(const solSurface *surface, bool keep);
// Gives back what a kept numbering holds of the vertices and patches.
void dropNumbering();
// Calls visit for each vertex of the surface with the number the surface's
// record gives it, from 1 up. The surface must not be numbered for a write.
using FileVertexFunc = void (*)(uint32_t number, elementVertex *v, void *user);
void eachFileVertex(const solSurface *surface, FileVertexFunc visit, void *user);

// The hidden corners' decisions follow the last surface record; a file
// without them (older ones, or a model without hidden corners) ends there,
// and readers that do not know them stop there. Written only when a
// written surface holds one; false when a write failed.
bool writeDecisions(FILE *stream, int visibleLayers);
// Reads them, when the stream holds them, onto the surfaces just read in
// file order; a section that does not fit the surfaces is left unread.
void readDecisions(FILE *stream, const solSurface *const *surfaces, size_t count);
// The mesh budget in force (meshBudgetKept) follows the decisions, when
// there is one; false when the write failed.
bool writeBudget(FILE *stream);
// Keeps the budget the stream holds there for the next shot, or none.
void readBudget(FILE *stream);
// The vertex kind of a surface's records: from SURF_NORMALS and SURF_UVS.
int surfaceVertexKind(const solSurface *surface);
// Whether solWriteStream writes the surface: not removed and, with
// visibleLayers, on no layer or on one that is visible or on.
bool isWritten(const solSurface *surface, int visibleLayers);
// The header of the surfaces written, counted over them. With keepFirst the
// first of them is counted last and stays numbered (countSurface).
void buildHeader(int visibleLayers, solHeader *header, bool keepFirst);

// The stream as given when it can seek, else a temporary copy of the rest
// of it (null when none can be made); *copy gets what the caller closes.
FILE *seekableStream(FILE *stream, FILE **copy);
// The magic line and the lines up to the "!" line; false after message
// 12802, 12803 or 12804.
bool readMagicLines(FILE *stream);
// Bytes from the current position to the end of a seekable stream.
uint64_t bytesLeft(FILE *stream);
// Files before version 3 name their default material "Default Attr".
void fixOldDefaultAttr(attrTable *attrs);
// Ends a read or merge, failed or not: leftover slots given back, the file
// versions of the section readers back to the newest, the copy closed.
void endRead(FILE *copy);

// Reads the table sections between the header and the surfaces; false after
// the failure is recorded.
using SectionReader = bool (*)(FILE *in, const solFileTables *tables, void *user);
// A read (merge 0) or merge (merge 1) of a whole stream: the magic lines, a
// seekable stream, the header, the sections through `sections` and the
// surfaces, then endRead whatever happened. 1, or 0 after the error is set.
int readWholeStream(FILE *stream, const solFileTables *tables, progressFunc progress, int steps,
                    int merge, SectionReader sections, void *user);

// Names in the settings of a named file are taken from, and written as seen
// from, that file's folder while the holder lives; standard streams have none.
struct FileFolderHold {
  explicit FileFolderHold(const char *name);
  ~FileFolderHold();
  FileFolderHold(const FileFolderHold &) = delete;
  FileFolderHold &operator=(const FileFolderHold &) = delete;
};

// Writes n bytes; false when the write failed.
inline bool put(FILE *stream, const void *bytes, size_t n) {
  return std::fwrite(bytes, 1, n, stream) == n;
}
// Reads exactly n bytes.
inline bool get(FILE *stream, void *bytes, size_t n) {
  return std::fread(bytes, 1, n, stream) == n;
}

}  // namespace solfile
