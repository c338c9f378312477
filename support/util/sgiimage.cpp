// Opening, flushing and closing SGI image files: the header record, the
// run-length tables and the error function.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "byteorder.h"
#include "fileio.h"
#include "mbchar.h"
#include "qvmessage.h"
#include "sgiimage_internal.h"

namespace {

// Builds and tears down the handle through which an image file is read or written. Opening checks
// the request, obtains a descriptor that can seek, and then reads or writes the header and, for
// run-length files, loads or prepares two tables with an entry per row and channel. Flushing and
// closing write back a pending row, the tables and the header, which change as rows are added.
// Failures are reported through one error function shared by all images, and a failed opening
// releases the partly built handle.
const int kRecordBytes = 152;  // written and read whole; bytes 108..151 are zeros
// Run-length files have the starts table here, the sizes table right after it and then the row
// data.
const uint32_t kDataStart = 512;
// Fills the sizes table of a new run-length file, so that a row not yet put differs from one of
// any real size.
const uint32_t kNeverWritten = 0xffffffffu;
const uint32_t kInitialMinimum = 10000000;

sgiImageErrorFunc errorFunction = nullptr;

// Numbers in the file's byte order.
struct FieldCodec {
  // Describes the file, not the machine: the bytes are put together by shifts, so the host's own
  // order does not matter.
  bool big;
  uint16_t get16(const unsigned char *p) const {
    // The low byte comes first: bytes 34 12 in hexadecimal give 0x1234.
    return big ? be::getU16(p) : static_cast<uint16_t>(p[1] << 8 | p[0]);
  }
  uint32_t get32(const unsigned char *p) const {
    return big ? be::getU32(p)
               : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  void put16(unsigned char *p, uint16_t v) const {
    if (big) return be::putU16(p, v);
    p[0] = v & 0xff;
    p[1] = static_cast<unsigned char>(v >> 8);
  }
  void put32(unsigned char *p, uint32_t v) const {
    if (big) return be::putU32(p, v);
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xff;
  }
};

void encodeHeader(const sgiImage *image, unsigned char *record) {
  FieldCodec codec{image->reverseBytes != 0};
  // Bytes that no field covers go to the file as zeros and not as leftovers from the stack.
  std::memset(record, 0, kRecordBytes);
  codec.put16(record + 0, image->magic);
  codec.put16(record + 2, image->type);
  codec.put16(record + 4, image->dimension);
  codec.put16(record + 6, image->xSize);
  codec.put16(record + 8, image->ySize);
  codec.put16(record + 10, image->zSize);
  codec.put32(record + 12, image->minimum);
  codec.put32(record + 16, image->maximum);
  codec.put32(record + 20, image->wastedBytes);
  std::memcpy(record + 24, image->name, sizeof image->name);
  codec.put32(record + 104, image->colormap);
}

// reverseBytes must be set beforehand, as it selects the order in which the fields are read.
void decodeHeader(const unsigned char *record, sgiImage *image) {
  FieldCodec codec{image->reverseBytes != 0};
  image->magic = codec.get16(record + 0);
  image->type = codec.get16(record + 2);
  image->dimension = codec.get16(record + 4);
  image->xSize = codec.get16(record + 6);
  image->ySize = codec.get16(record + 8);
  image->zSize = codec.get16(record + 10);
  image->minimum = codec.get32(record + 12);
  image->maximum = codec.get32(record + 16);
  image->wastedBytes = codec.get32(record + 20);
  std::memcpy(image->name, record + 24, sizeof image->name);
  // A file may fill the whole field without a terminator, so the last byte is forced to zero.
  image->name[sizeof image->name - 1] = '\0';
  image->colormap = codec.get32(record + 104);
}

// One entry per row and channel: 480 rows and 3 channels make 1440. Widening comes first, so the
// product is not computed in int.
std::size_t tableEntries(const sgiImage *image) { return std::size_t(image->ySize) * image->zSize; }

// True when the file of the descriptor is at least that long.
bool fileHolds(int fd, std::uint64_t bytes) {
  struct stat status;
  // The sign is tested before the cast, which would turn a negative size into a huge one. A failed
  // fstat counts as too short.
  return fstat(fd, &status) == 0 && status.st_size >= 0 &&
         std::uint64_t(status.st_size) >= bytes;
}

// Succeeds only when the seek arrives and all n bytes move; a short read or write counts as
// failure.
bool transferAt(sgiImage *image, long offset, void *bytes, long n, bool write) {
  if (sgiImageSeekOffset(image, offset) != offset) return false;
  return (write ? sgiImageWriteBytes(image, bytes, n) : sgiImageReadBytes(image, bytes, n)) == n;
}

// Writes one table at 512 (starts) or after it (sizes).
bool writeTable(sgiImage *image, const uint32_t *table, int which) {
  std::size_t entries = tableEntries(image);
  // Encoding goes into a separate buffer, so the table in memory keeps the host's order and stays
  // usable after a flush.
  std::string bytes(entries * 4, '\0');
  FieldCodec codec{image->reverseBytes != 0};
  for (std::size_t i = 0; i < entries; ++i)
    codec.put32(reinterpret_cast<unsigned char *>(bytes.data()) + 4 * i, table[i]);
  // For 1440 entries a table takes 5760 bytes, so the starts lie at 512 and the sizes at 6272.
  long offset = static_cast<long>(kDataStart + which * bytes.size());
  return transferAt(image, offset, bytes.data(), static_cast<long>(bytes.size()), true);
}

bool readTable(sgiImage *image, uint32_t *table, int which) {
  std::size_t entries = tableEntries(image);
  std::string bytes(entries * 4, '\0');
  long offset = static_cast<long>(kDataStart + which * bytes.size());
  // The table is filled only after a complete read; on failure it keeps its contents.
  if (!transferAt(image, offset, bytes.data(), static_cast<long>(bytes.size()), false)) return false;
  FieldCodec codec{image->reverseBytes != 0};
  for (std::size_t i = 0; i < entries; ++i)
    table[i] = codec.get32(reinterpret_cast<const unsigned char *>(bytes.data()) + 4 * i);
  return true;
}

// Overwrites the record at the start of the file, so it can be repeated whenever the fields have
// changed.
bool writeHeader(sgiImage *image) {
  unsigned char record[kRecordBytes];
  encodeHeader(image, record);
  return transferAt(image, 0, record, kRecordBytes, true);
}

bool isWriting(const sgiImage *image) {
  return (image->flags & (SGI_FLAG_WRITE | SGI_FLAG_READWRITE)) != 0;
}

// The sequentially collected row, written again at each flush while it grows.
bool writePendingRow(sgiImage *image) {
  // Without a row buffer, or with nothing collected in it, there is no row to write and that is a
  // success.
  if (!image->rowBuffer || image->position <= image->rowBuffer) return true;
  if (sgiImagePutRow(image, image->rowBuffer, image->y, image->z) != image->xSize) {
    image->flags |= SGI_FLAG_ERROR;
    return false;
  }
  return true;
}

// Frees memory only and leaves the descriptor and the stream to the caller. It also takes a
// half-built handle, since openImage starts with all fields zero and free accepts null.
void freeHandle(sgiImage *image) {
  std::free(image->rowBuffer);
  std::free(image->workBuffer);
  std::free(image->rowStarts);
  std::free(image->rowSizes);
  std::free(image);
}

bool isStandardName(const char *name) {
  return !name || !*name || std::strcmp(name, "\n") == 0;
}

// Reading seeks: a pipe's contents are copied to a temporary file first.
// Returns the descriptor to read (the given one when it can seek), or -1.
int seekableCopy(int fd) {
  // lseek fails on a pipe, which is how one is recognised; the current position is not moved.
  if (lseek(fd, 0, SEEK_CUR) != -1) return fd;
  FILE *copy = std::tmpfile();
  if (!copy) return -1;
  char buffer[65536];
  ssize_t n;
  bool ok = true;
  while ((n = read(fd, buffer, sizeof buffer)) != 0) {
    // A read interrupted by a signal is tried again and not taken for an error.
    if (n < 0 && errno == EINTR) continue;
    // The negative case is tested first, because n is then used as an unsigned size.
    if (n < 0 || std::fwrite(buffer, 1, static_cast<std::size_t>(n), copy) != std::size_t(n)) {
      ok = false;
      break;
    }
  }
  // The flush hands the last buffered bytes to the system before the descriptor is duplicated. The
  // duplicate keeps the temporary file alive after fclose.
  int result = ok && std::fflush(copy) == 0 ? dup(fileno(copy)) : -1;
  std::fclose(copy);
  // The duplicate shares its position with the stream, which stands at the end after the copying.
  if (result >= 0) lseek(result, 0, SEEK_SET);
  return result;
}

struct WriteRequest {
  // Sizes the caller leaves out count as 1, so they pass the size check and the products built
  // from them hold.
  int type = 0, dimension = 0, xSize = 1, ySize = 1, zSize = 1;
};

WriteRequest readWriteArguments(va_list args) {
  WriteRequest request;
  request.type = va_arg(args, int);
  request.dimension = va_arg(args, int);
  request.xSize = va_arg(args, int);
  // The dimension decides how many arguments are taken, so the caller must pass exactly that many
  // sizes, as ints. Dimension 2 takes type, dimension, width and height.
  if (request.dimension > 1) request.ySize = va_arg(args, int);
  if (request.dimension > 2) request.zSize = va_arg(args, int);
  return request;
}

// The header stores sizes in 16 bits; a larger one would be cut when it is put into the handle.
bool validSize(int size) { return size >= 1 && size <= 0xffff; }

bool checkWriteRequest(const WriteRequest &request) {
  // The type packs the storage in the high byte and the bytes per value in the low one: 0x0102
  // gives storage 1 and 2 bytes.
  int storage = request.type >> 8, bytes = request.type & 0xff;
  if (request.type < 0 || (storage != SGI_STORAGE_VERBATIM && storage != SGI_STORAGE_RLE)) {
    sgiReport(messageFormat("qvmsg", 20379, (int)storage));
    return false;
  }
  if (bytes != 1 && bytes != 2) {
    sgiReport(messageFormat("qvmsg", 20378, (int)bytes));
    return false;
  }
  if (!validSize(request.xSize) || !validSize(request.ySize) || !validSize(request.zSize)) {
    sgiReport(messageFormat("qvmsg", 20362, (int)request.xSize, (int)request.ySize,
                            (int)request.zSize));
    return false;
  }
  return true;
}

// What opening by name and by descriptor share, from the checked mode on.
// The descriptor (and output stream) belong to the handle only on success.
sgiImage *openHandle(sgiImage *image, int fd, FILE *output, bool reading,
                     const WriteRequest &request) {
  // Set before the first transfer, which already works through the handle.
  image->file = fd;
  image->output = output;
  image->offset = 0xffffffffu;  // unknown: the first transfer seeks
  if (reading) {
    unsigned char record[kRecordBytes];
    if (!transferAt(image, 0, record, kRecordBytes, false)) {
      sgiReport(messageFormat("qvmsg", 20366, sgiReadFailure(fd).c_str()));
      return nullptr;
    }
    // Read as big-endian whatever the file's order; a little-endian file then shows the magic with
    // its bytes swapped, 0xDA01 for 0x01DA.
    uint16_t magic = be::getU16(record);
    if (magic != SGI_IMAGE_MAGIC && static_cast<uint16_t>(magic >> 8 | magic << 8) != SGI_IMAGE_MAGIC) {
      sgiReport(messageFormat("qvmsg", 20367, (int)magic));
      return nullptr;
    }
    // Must come before decodeHeader, which chooses its byte order by it.
    image->reverseBytes = magic == SGI_IMAGE_MAGIC ? 1 : 0;
    decodeHeader(record, image);
    // A file of one row (or of one channel) holds no other rows or channels:
    // sizes that claim them would have its rows read over and over again.
    if ((image->dimension == 1 && (image->ySize > 1 || image->zSize > 1)) ||
        (image->dimension == 2 && image->zSize > 1)) {
      sgiReport(messageFormat("qvmsg", 20362, (int)image->xSize, (int)image->ySize,
                              (int)image->zSize));
      return nullptr;
    }
    image->flags = SGI_FLAG_READ;
  } else {
    image->magic = SGI_IMAGE_MAGIC;
    image->type = static_cast<uint16_t>(request.type);
    image->xSize = static_cast<uint16_t>(request.xSize);
    image->ySize = static_cast<uint16_t>(request.ySize);
    image->zSize = static_cast<uint16_t>(request.zSize);
    // Worked out from the sizes and not taken from the request: 3 dimensions asked for with 480
    // rows and 1 channel are stored as 2.
    image->dimension = request.zSize != 1 ? 3 : request.ySize != 1 ? 2 : 1;
    image->minimum = kInitialMinimum;
    image->maximum = 0;
    sgiImageSetName(image, messageFormat("qvmsg", 20364));
    image->reverseBytes = 1;  // the format's order, big-endian
    // Written at once with provisional values, so an unwritable file is noticed on opening;
    // flushing and closing write it again with the current ones.
    if (!writeHeader(image)) {
      sgiReportWithReason(messageFormat("qvmsg", 20365));
      return nullptr;
    }
    image->flags = SGI_FLAG_WRITE;
  }
  if (sgiStorage(image) == SGI_STORAGE_RLE) {
    std::size_t entries = tableEntries(image);
    // A file read must hold both tables before they are sized from its header.
    if (reading && !fileHolds(fd, kDataStart + 2 * 4 * std::uint64_t(entries))) {
      // No call has failed here, so an old errno is cleared; otherwise sgiReadFailure would name
      // it instead of the file's size.
      errno = 0;
      sgiReport(messageFormat("qvmsg", 20369, sgiReadFailure(fd).c_str()));
      return nullptr;
    }
    // calloc may return null for zero entries, which would look like lack of memory, so at least
    // one is asked for.
    image->rowStarts = static_cast<uint32_t *>(std::calloc(entries ? entries : 1, 4));
    image->rowSizes = static_cast<uint32_t *>(std::calloc(entries ? entries : 1, 4));
    if (!image->rowStarts || !image->rowSizes) {
      sgiReport(messageFormat("qvmsg", 20368));
      // What has been allocated stays in the handle; openImage frees it together with the handle.
      return nullptr;
    }
    // The first byte after both tables: with 1440 entries, 512 + 11520 = 12032.
    image->endOfData = static_cast<uint32_t>(kDataStart + 2 * 4 * entries);
    if (!reading) {
      for (std::size_t i = 0; i < entries; ++i) image->rowSizes[i] = kNeverWritten;
    } else if (!readTable(image, image->rowStarts, 0)) {
      sgiReport(messageFormat("qvmsg", 20369, sgiReadFailure(fd).c_str()));
      return nullptr;
    } else if (!readTable(image, image->rowSizes, 1)) {
      sgiReport(messageFormat("qvmsg", 20370, sgiReadFailure(fd).c_str()));
      return nullptr;
    }
  }
  image->workSize = static_cast<unsigned>(sgiWorkBytes(image->xSize));
  // The size follows from xSize, so this has to wait until the header is decoded or the request is
  // stored.
  image->workBuffer = static_cast<unsigned char *>(sgiImageAllocRowBuffer(image));
  if (!image->workBuffer) {
    sgiReport(messageFormat("qvmsg", 20371, (int)image->xSize));
    return nullptr;
  }
  image->position = nullptr;
  image->count = 0;
  image->x = image->y = image->z = 0;
  sgiImageSeekOffset(image, kDataStart);
  return image;
}

enum class Source { Name, Descriptor };

sgiImage *openImage(Source source, const char *name, int descriptor, const char *mode,
                    va_list args) {
  // Zeroed, so that freeHandle works from any of the failures below.
  sgiImage *image = static_cast<sgiImage *>(std::calloc(1, sizeof(sgiImage)));
  if (!image) {
    sgiReport(messageFormat("qvmsg", 20360));
    return nullptr;
  }
  // Only the first letter and a '+' right after it are looked at: 'r' reads, any other letter
  // writes, and update modes are refused.
  if (!mode || !*mode || mode[1] == '+') {
    sgiReport(messageFormat("qvmsg", 20361, mode ? mode : ""));
    freeHandle(image);
    return nullptr;
  }
  bool reading = mode[0] == 'r';
  WriteRequest request;
  if (!reading) {
    // The variable arguments are touched only when writing, so a call that reads needs none.
    request = readWriteArguments(args);
    if (!checkWriteRequest(request)) {
      freeHandle(image);
      return nullptr;
    }
  }
  int fd = -1;
  FILE *output = nullptr;
  // Tells whether the descriptor must be closed here if opening fails; one passed in by the caller
  // and used directly is not.
  bool ownsFd = source == Source::Name;
  if (reading) {
    // Standard input is duplicated, so that closing the image later leaves the process's own
    // descriptor open.
    int raw = source == Source::Descriptor ? descriptor
              : isStandardName(name)       ? dup(STDIN_FILENO)
                                           : open(name, O_RDONLY);
    fd = raw >= 0 ? seekableCopy(raw) : -1;
    if (fd != raw && raw >= 0) {
      // A descriptor opened here is closed in any case, one from the caller only once its contents
      // are in the copy.
      if (source == Source::Name || fd >= 0) close(raw);  // consumed into the copy
      ownsFd = true;
    }
    if (fd < 0) {
      freeHandle(image);
      return nullptr;
    }
  } else if (source == Source::Name) {
    output = fileOpen(name, "wb");
    if (!output) {
      sgiReportWithReason(messageFormat("qvmsg", 20363, name ? name : ""));
      freeHandle(image);
      return nullptr;
    }
    fd = fileno(output);
    ownsFd = false;  // fileClose or fileDiscard closes it
  } else {
    fd = descriptor;
  }
  if (openHandle(image, fd, output, reading, request)) return image;
  // Discarding the stream also closes its descriptor, which is why ownsFd is false on that path
  // and nothing is closed twice.
  if (output) fileDiscard(output);
  if (ownsFd) close(fd);
  freeHandle(image);
  return nullptr;
}

}  // namespace

int sgiReport(const char *text) {
  // The error function gets a pointer it may write through, so it is given a copy and not the
  // caller's text.
  std::string copy = text ? text : "";
  if (errorFunction) return errorFunction(copy.data());
  messageTellText(MSG_ERROR, copy.c_str());
  return 0;
}

// Prefers the system's reason and otherwise describes the file by its size, as a read that merely
// ends early sets no errno. The caller must therefore leave errno either current or 0.
std::string sgiReadFailure(int fd) {
  if (errno > 0) return std::strerror(errno);
  struct stat status;
  if (fstat(fd, &status) != 0) return std::strerror(errno);
  if (status.st_size == 0) return messageFormat("qvmsg", 28722);
  return messageFormat("qvmsg", 28720, static_cast<long>(status.st_size));
}

int sgiReportWithReason(const char *text) {
  // Saved first, because building the text and calling the error function can change errno, and
  // put back at the end for callers that look at it.
  const int reason = errno;
  std::string joined = text ? text : "";
  if (reason > 0) joined += std::string(": ") + std::strerror(reason);
  const int result = sgiReport(joined.c_str());
  errno = reason;
  return result;
}

sgiImage *sgiImageOpen(const char *name, const char *mode, ...) {
  va_list args;
  va_start(args, mode);
  sgiImage *image = openImage(Source::Name, name, -1, mode, args);
  va_end(args);
  return image;
}

// Once opened, the handle takes over the descriptor: sgiImageClose closes it.
sgiImage *sgiImageOpenFd(int descriptor, const char *mode, ...) {
  va_list args;
  va_start(args, mode);
  sgiImage *image = openImage(Source::Descriptor, nullptr, descriptor, mode, args);
  va_end(args);
  return image;
}

int sgiImageFlush(sgiImage *image) {
  // Nothing to do for a null handle or one that reads, and that counts as success.
  if (!image || !isWriting(image)) return 0;
  // The row goes first, so that the header and tables written next already take it into account.
  if (!writePendingRow(image)) return -1;
  // The header too, before the tables: a file left by a killed run keeps a
  // name field written with the rows the tables hold, or with one row more.
  if (!writeHeader(image)) {
    sgiReportWithReason(messageFormat("qvmsg", 20352));
    return -1;
  }
  if (sgiStorage(image) == SGI_STORAGE_RLE) {
    if (!writeTable(image, image->rowStarts, 0)) {
      sgiReportWithReason(messageFormat("qvmsg", 20356));
      return -1;
    }
    if (!writeTable(image, image->rowSizes, 1)) {
      sgiReportWithReason(messageFormat("qvmsg", 20357));
      return -1;
    }
  }
  return 0;
}

// A failed write leaves a file opened by name as it was; the handle is
// freed whatever happens, since nothing more can be done with it.
int sgiImageClose(sgiImage *image) {
  if (!image) return -1;
  int result = 0;
  if (isWriting(image)) {
    // A failure is only noted, and the remaining parts are still tried, since the handle has to be
    // released anyway.
    if (!writePendingRow(image)) result = -1;
    if (sgiStorage(image) == SGI_STORAGE_RLE) {
      if (!writeTable(image, image->rowStarts, 0)) {
        sgiReportWithReason(messageFormat("qvmsg", 20353));
        result = -1;
      } else if (!writeTable(image, image->rowSizes, 1)) {
        sgiReportWithReason(messageFormat("qvmsg", 20354));
        result = -1;
      }
    }
    if (!writeHeader(image)) {
      sgiReportWithReason(messageFormat("qvmsg", 20352));
      result = -1;
    }
  }
  // writeFailed carries a failure from before the closing, so a file is not kept just because the
  // last writes went well.
  bool complete = result == 0 && !image->writeFailed;
  FILE *output = static_cast<FILE *>(image->output);
  // Copied out, as the handle is gone by the time errno is set.
  const int writeError = image->writeError;
  if (output) {
    if (!complete) {
      fileDiscard(output);
      result = -1;
    } else if (fileClose(output) != 0) {
      // Closing can fail even after all writes succeeded, for instance when buffered data no
      // longer fits, so its result counts as well.
      sgiReportWithReason(messageFormat("qvmsg", 20355));
      result = -1;
    }
  } else if (close(image->file) != 0) {
    sgiReportWithReason(messageFormat("qvmsg", 20355));
    if (result == 0) result = -1;
  }
  freeHandle(image);
  // Set last, since reporting, closing and freeing may each change errno; the caller then sees the
  // reason of the write that failed.
  if (result != 0 && writeError) errno = writeError;
  return result;
}

void sgiImageSetName(sgiImage *image, const char *text) {
  if (!image) return;
  // Clears the whole field, so no end of a longer earlier name remains in the file; a null text
  // leaves the name empty.
  std::memset(image->name, 0, sizeof image->name);
  if (!text) return;
  // Cut at a character boundary.
  std::size_t size = std::strlen(text), kept = 0;
  while (kept < size) {
    std::size_t n = mbCharLength(text + kept, size - kept);
    // One byte is held back for the terminator, and a character that does not fit whole is left
    // out with all that follows it.
    if (kept + n > sizeof image->name - 1) break;
    kept += n;
  }
  std::memcpy(image->name, text, kept);
}

void sgiImageSetColormap(sgiImage *image, uint32_t id) {
  // Changes the handle alone; the value reaches the file when the header is next written.
  if (image) image->colormap = id;
}

// Holds for all images of the process; null brings back the reports through messageTellText.
void sgiImageSetErrorHandler(sgiImageErrorFunc function) { errorFunction = function; }

// The further arguments must match the placeholders of the numbered message. Returns what the
// error function returns, or 0 without one.
int sgiImageError(int number, ...) {
  va_list args;
  va_start(args, number);
  std::string text = messageFormatArgs(args, "qvmsg", number);
  va_end(args);
  return sgiReport(text.c_str());
}

void *sgiImageAllocRowBuffer(const sgiImage *image) {
  // The caller releases it with free. openHandle takes its own work buffer from here too, so both
  // have the same size.
  return image ? std::malloc(sgiWorkBytes(image->xSize)) : nullptr;
}
