// The text header (magic line, free lines, "!" line) and the binary header
// with its format-version rules.
#include <cstring>

#include "rdbytes.h"
#include "rdmessages.h"
#include "rdsections.h"

namespace rd {

namespace {

constexpr char kMagic[] = "Helvantrix Radiosity";
constexpr int kNewestVersion = 11;
// The newer size is read first, since the version sits at offset 0 in both layouts.
constexpr int kHeaderSize = 108;
constexpr int kOldHeaderSize = 72;

// The fields of the 108-byte header the reader uses.
struct SolutionHeader {
  int version;
  uint32_t surfaces, patches, nodes;
  uint32_t vertexCounts[8];  // corner vertices by kind, then refinement vertices
  uint32_t lights;           // the word at 68
};

SolutionHeader decodeHeader(const unsigned char *b) {
  SolutionHeader h;
  h.version = getI16(b);
  h.surfaces = getU32(b + 4);
  h.patches = getU32(b + 8);
  h.nodes = getU32(b + 12);
  for (int i = 0; i < 8; i++) h.vertexCounts[i] = getU32(b + 16 + 4 * i);
  h.lights = getU32(b + 68);
  return h;
}

// Versions before 9: one corner count at 16 and a total at 20; the words
// from 24 to 48 moved to 48 to 72 in the newer layout.
SolutionHeader decodeOldHeader(const unsigned char *b) {
  // Zeroed because the old layout fills only two of the eight vertex counts.
  SolutionHeader h{};
  h.version = getI16(b);
  h.surfaces = getU32(b + 4);
  h.patches = getU32(b + 8);
  h.nodes = getU32(b + 12);
  h.vertexCounts[0] = getU32(b + 16);
  // The old total includes the corners, so they are taken out to keep the sum in readBinaryHeader
  // right: 100 corners and a total of 250 store 100 and 150, which add up to 250 again.
  h.vertexCounts[4] = getU32(b + 20) - getU32(b + 16);
  h.lights = getU32(b + 44);
  return h;
}

}  // namespace

// On success the stream stands just after the "!" line, where the binary header starts.
int readTextHeader(QvReader &reader, Stream &stream) {
  char line[256];
  if (!stream.readLine(line, sizeof line)) {
    reader.reportFileError(stream, kMsgCannotRead);
    return 0;
  }
  // Compares without the terminating zero, so further text may follow the magic words on the line.
  if (strncmp(line, kMagic, sizeof kMagic - 1) != 0) {
    reader.reportMessage(-3, kMsgNotSolution);
    return 0;
  }
  while (stream.readLine(line, sizeof line)) {
    if (line[0] == '!') return 1;
  }
  reader.reportFileError(stream, kMsgHeaderLines);
  return 0;
}

int readBinaryHeader(QvReader &reader, Stream &stream) {
  const int64_t start = stream.tell();
  unsigned char buffer[kHeaderSize];
  if (!stream.read(buffer, kHeaderSize)) {
    reader.reportFileError(stream, kMsgHeaderInfo);
    return 0;
  }
  SolutionHeader header = decodeHeader(buffer);
  // Going back to the start and reading 72 bytes also leaves the stream at the end of the shorter
  // header, where the next section begins.
  if (header.version < 9) {
    if (!stream.seek(start) || !stream.read(buffer, kOldHeaderSize)) {
      reader.reportFileError(stream, kMsgHeaderInfo);
      return 0;
    }
    header = decodeOldHeader(buffer);
  }
  // Stored before the checks; the section readers choose their record layouts by it.
  reader.version = header.version;
  reader.surfaceCount = header.surfaces;
  if (header.version > kNewestVersion) {
    reader.reportMessage(-5, kMsgNewerFormat);
    return 0;
  }
  // A version below 1 gets this notice too, and then the error.
  if (header.version < kNewestVersion) reader.reportMessage(0, kMsgOldFormat, header.version);
  if (header.version < 1) {
    reader.reportMessage(-6, kMsgInvalidFormat, header.version);
    return 0;
  }
  reader.vertexTotal = 0;
  // Without surfaces the vertex counts in the header are disregarded.
  if (header.surfaces != 0) {
    for (uint32_t count : header.vertexCounts) reader.vertexTotal += count;
  }

  QvSolutionReceiver *solution = reader.SolutionReceiver();
  if (!solution) return 1;
  solution->Begin();
  // Asked after Begin; a receiver that declines is not an error, and reading goes on.
  if (!solution->IsWanted()) return 1;
  solution->SetIsSolution(1);
  solution->SetNodeCount(int(header.nodes));
  solution->SetSurfaceCount(int(header.surfaces));
  solution->SetPatchCount(int(header.patches));
  solution->SetLightCount(int(header.lights));
  solution->SetFormatVersion(header.version);
  return 1;
}

}  // namespace rd
