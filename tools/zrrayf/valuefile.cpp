/*
 * Writes one picture's pixel values to a file, with all progress held in the single `value`.
 * rayfOutputBegin opens the file and writes any header, rayfOutputPixel appends values in the
 * order of its calls, rayfOutputRow flushes and counts the row, and rayfOutputEnd or
 * rayfOutputKeep closes the file. A failed write is only remembered at first; the end of the row
 * or of the file then reports it with the errno saved at the time.
 */
#include "valuefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "fileio.h"
#include "qvmessage.h"
#include "raydriver.h"
#include "rayend.h"
#include "rayrows.h"
#include "raystop.h"

namespace {

struct ValueFile {
  FILE *file = nullptr;
  std::string name;
  bool failed = false;  // a write failed
  int reason = 0;       // the errno of the failed write
  int rows = 0;         // written whole
};

ValueFile value;

// Where the file's whole rows end, for a second interrupt: binary files
// give their number in the header's height.
void noteWholeRows() {
  if (!value.file) {
    rayStopRowsWhole(-1, 0, 0, -1);
    return;
  }
  // ftell also counts bytes still in the stream's buffer, so the callers flush first; otherwise
  // rows not yet in the file would be noted as whole.
  const long end = std::ftell(value.file);
  if (end < 0) return;  // the last rows noted stay whole
  // The 2 is the byte offset of the height, which follows the 16-bit width; a text file has no
  // header and gives -1.
  rayStopRowsWhole(fileno(value.file), end, value.rows, rayOutputRows().binary ? 2 : -1);
}

void discard() {
  if (value.file) fileDiscard(value.file);
  value.file = nullptr;
  noteWholeRows();
}

// `reason` is the errno of the failed call, 0 when the system gave none.
[[noreturn]] void failWith(int message, const char *name, int reason) {
  // Comes before errno is set, because discarding the file may change errno.
  discard();
  errno = reason;
  messageSetLastError("qvmsg", message, name);
  rayRaiseError(1);
}

void noteFailure() {
  value.failed = true;
  value.reason = errno;
}

// After the first failure nothing more is written, so the reason kept is that of the first
// failure.
void put(const void *bytes, size_t count) {
  if (!value.failed && std::fwrite(bytes, 1, count, value.file) != count) noteFailure();
}

}  // namespace

// 1.0f, whose bits are 0x3f800000, becomes 00 00 80 3f whatever the host's byte order.
void rayfPutFloat(unsigned char bytes[4], float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// 640 becomes 80 02; bits above the low 16 are dropped.
void rayfPutShort(unsigned char bytes[2], int v) {
  bytes[0] = static_cast<unsigned char>(v & 0xff);
  bytes[1] = static_cast<unsigned char>((v >> 8) & 0xff);
}

void rayfOutputBegin(const char *name, const char *) {
  const rayRows &rows = rayOutputRows();
  value.name = name;
  value.failed = false;
  value.reason = 0;
  value.rows = 0;
  errno = 0;
  // Written under a temporary name beside it, renamed when complete.
  value.file = fileOpen(name, rows.binary ? "wb" : "w");
  if (!value.file) failWith(116, name, errno);
  raySetFailureCleanup(discard);
  if (rows.binary) {
    unsigned char header[4];
    rayfPutShort(header, rows.width);
    rayfPutShort(header + 2, rows.height);
    put(header, sizeof header);
  }
  if (!value.failed && std::fflush(value.file) != 0) noteFailure();
  noteWholeRows();
}

void rayfOutputPixel(int column, int row, float colour[3], float alpha) {
  const rayRows &rows = rayOutputRows();
  if (rows.binary) {
    unsigned char bytes[12];
    if (rows.threeValues) {
      for (int c = 0; c < 3; ++c) rayfPutFloat(bytes + 4 * c, colour[c]);
      put(bytes, 12);
    } else {
      rayfPutFloat(bytes, rayLuminance(colour));
      put(bytes, 4);
    }
  } else if (!value.failed) {
    const int written =
        rows.threeValues
            ? std::fprintf(value.file, "%3d %3d\t%f\t%f\t%f\n", row, column, static_cast<double>(colour[0]),
                           static_cast<double>(colour[1]), static_cast<double>(colour[2]))
            : std::fprintf(value.file, "%3d %3d\t%f\n", row, column,
                           static_cast<double>(rayLuminance(colour)));
    if (written < 0) noteFailure();
  }
  rayOutputPixel(column, row, colour, alpha);
}

int rayfOutputRow(int) {
  if (!value.failed && std::fflush(value.file) != 0) noteFailure();
  if (value.failed) {
    errno = value.reason;
    return 0;
  }
  // Counted only after the flush succeeded, so a row still in the buffer is not taken for whole.
  ++value.rows;
  noteWholeRows();
  return 1;
}

void rayfOutputEnd(const char *name) {
  FILE *file = value.file;
  // Cleared before the close, so that discard, called by failWith, finds no file and does not
  // release the stream a second time.
  value.file = nullptr;
  noteWholeRows();
  raySetFailureCleanup(nullptr);
  if (value.failed) {
    fileDiscard(file);
    failWith(119, name, value.reason);
  }
  errno = 0;
  if (fileClose(file) != 0) failWith(119, name, errno);
}

int rayfOutputKeep(const char *keptName) {
  FILE *file = value.file;
  if (!file || value.failed) return 0;
  // The header gives the rows the file holds, so that a reader of value files reads it.
  if (rayOutputRows().binary) {
    unsigned char height[2];
    rayfPutShort(height, value.rows);
    // With 100 of 480 rows written, the height bytes change from e0 01 to 64 00.
    if (std::fseek(file, 2, SEEK_SET) != 0 || std::fwrite(height, 1, 2, file) != 2) return 0;
  }
  if (!fileSetTarget(file, keptName)) return 0;
  value.file = nullptr;
  noteWholeRows();
  raySetFailureCleanup(nullptr);
  return fileClose(file) == 0 ? 1 : 0;
}

const char *rayfOutputWritingName(void) { return value.file ? fileTemporaryName(value.file) : nullptr; }
