// Rows of SGI images: positioning, reading and writing them whole or
// sample by sample, and the file transfers underneath.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qvmessage.h"
#include "sgiimage_internal.h"

namespace {

// Forces the next sgiImageSeekOffset to call lseek instead of relying on the remembered offset.
const uint32_t kUnknownOffset = 0xffffffffu;
const uint32_t kNeverWritten = 0xffffffffu;
const long kDataStart = 512;

bool isReading(const sgiImage *image) {
  // SGI_FLAG_READWRITE alone permits both directions; the same holds in isWriting.
  return (image->flags & (SGI_FLAG_READ | SGI_FLAG_READWRITE)) != 0;
}

bool isWriting(const sgiImage *image) {
  return (image->flags & (SGI_FLAG_WRITE | SGI_FLAG_READWRITE)) != 0;
}

// Rows of one-row images are row 0, channels of one-channel images channel 0.
void foldRow(const sgiImage *image, int &y, int &z) {
  // Folding comes before the range check, so in a one-row image y 5 and z 2 address row 0 of
  // channel 0 instead of being refused.
  if (image->dimension < 3) z = 0;
  if (image->dimension < 2) y = 0;
}

// The index of a row in the run-length tables, or -1 for a bad dimension.
long tableIndex(const sgiImage *image, int y, int z) {
  switch (image->dimension) {
    case 1: return 0;
    case 2: return y;
    // With 100 rows per channel, row 5 of channel 2 has index 205.
    case 3: return static_cast<long>(z) * image->ySize + y;
    default: return -1;
  }
}

void swapUnits(const sgiImage *image, void *units, std::size_t bytes) {
  if (sgiSwapNeeded(image)) sgiImageSwapShorts(units, static_cast<long>(bytes));
}

// Moves the sequential position through all rows of a channel, then to the next channel. With 2
// rows and 3 channels, row 1 of channel 0 leads to row 0 of channel 1; after row 1 of channel 2
// the end flag is set and z stays at 2.
void advanceRow(sgiImage *image) {
  if (++image->y < image->ySize) return;
  image->y = 0;
  if (++image->z < image->zSize) return;
  image->z = image->zSize ? image->zSize - 1 : 0;
  image->flags |= SGI_FLAG_EOF;
}

}  // namespace

int sgiImageBadRow(const sgiImage *image, int y, int z) {
  return (y < 0 || z < 0 || y >= image->ySize || z >= image->zSize) ? 1 : 0;
}

long sgiImageSeekRow(sgiImage *image, int y, int z) {
  if (sgiImageBadRow(image, y, z)) {
    sgiReport(messageFormat("qvmsg", 20372, (int)y, (int)z));
    return -1;
  }
  // The handle's position moves even when the seek later fails. Sequential access and
  // sgiImageGetRowSize use the same y and z, so reading some row directly also changes where
  // sgiImageGetPixel goes on.
  image->x = 0;
  image->y = y;
  image->z = z;
  long index = tableIndex(image, y, z);
  if (index < 0) {
    sgiReport(messageFormat("qvmsg", 20373, (int)image->dimension));
    return -1;
  }
  long offset;
  switch (sgiStorage(image)) {
    case SGI_STORAGE_VERBATIM:
      // Verbatim rows have a fixed size and need no table: index 205 with 100 samples of 2 bytes
      // starts at 512 + 205 * 100 * 2 = 41512.
      offset = kDataStart + index * image->xSize * sgiBytesPerSample(image);
      break;
    case SGI_STORAGE_RLE:
      offset = image->rowStarts[index];
      break;
    default:
      sgiReport(messageFormat("qvmsg", 20374, (int)sgiStorage(image)));
      return -1;
  }
  return sgiImageSeekOffset(image, offset);
}

long sgiImageSeekOffset(sgiImage *image, long offset) {
  // Rows accessed in file order need no lseek. This relies on the descriptor being moved only by
  // functions that keep image->offset up to date.
  if (image->offset != kUnknownOffset && image->offset == static_cast<uint32_t>(offset))
    return offset;
  off_t result = lseek(image->file, static_cast<off_t>(offset), SEEK_SET);
  if (result == static_cast<off_t>(-1)) {
    image->offset = kUnknownOffset;
    return -1;
  }
  image->offset = static_cast<uint32_t>(offset);
  return offset;
}

// Repeats read until n bytes have arrived, since one call may deliver less, and goes on after an
// interrupting signal.
long sgiImageReadBytes(sgiImage *image, void *buffer, long n) {
  char *p = static_cast<char *>(buffer);
  long done = 0;
  while (done < n) {
    ssize_t got = read(image->file, p + done, static_cast<std::size_t>(n - done));
    if (got < 0 && errno == EINTR) continue;
    // A cleared errno lets sgiReadFailure tell a file that ends early from a failed read.
    if (got == 0) errno = 0;  // the end of the file is no system failure
    if (got <= 0) break;
    done += got;
  }
  // After a short transfer the file position is not trusted, so the next seek is a real one.
  image->offset = done == n ? image->offset + static_cast<uint32_t>(n) : kUnknownOffset;
  return done;
}

// Writes on until all n bytes are out. A failure stays recorded in the handle even when later
// writes succeed.
long sgiImageWriteBytes(sgiImage *image, const void *buffer, long n) {
  const char *p = static_cast<const char *>(buffer);
  long done = 0;
  while (done < n) {
    ssize_t put = write(image->file, p + done, static_cast<std::size_t>(n - done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += put;
  }
  if (done == n) {
    image->offset += static_cast<uint32_t>(n);
  } else {
    image->offset = kUnknownOffset;
    image->writeFailed = 1;
    // Keeps the errno of the first failure; EIO stands in when the system gave no reason.
    if (!image->writeError) image->writeError = errno > 0 ? errno : EIO;
  }
  return done;
}

int sgiImageGetRow(sgiImage *image, unsigned short *buffer, int y, int z) {
  if (!image || !buffer || !isReading(image)) return -1;
  foldRow(image, y, z);
  // The seek also checks the row, channel, dimension and storage, so the table index used further
  // down is valid.
  if (sgiImageSeekRow(image, y, z) == -1) return -1;
  const int bytesPerSample = sgiBytesPerSample(image);
  const std::size_t xSize = image->xSize;
  if (bytesPerSample != 1 && bytesPerSample != 2) {
    sgiReport(messageFormat("qvmsg", 20381, (int)bytesPerSample));
    return -1;
  }
  unsigned char *work = image->workBuffer;
  if (sgiStorage(image) == SGI_STORAGE_VERBATIM) {
    long bytes = static_cast<long>(xSize * bytesPerSample);
    if (sgiImageReadBytes(image, work, bytes) != bytes) {
      sgiReport(messageFormat("qvmsg", 20380, (int)y, (int)z, sgiReadFailure(image->file).c_str()));
      return -1;
    }
    if (bytesPerSample == 1) {
      for (std::size_t i = 0; i < xSize; ++i) buffer[i] = work[i];
    } else {
      // The swap happens in the work buffer, before the samples reach the caller.
      swapUnits(image, work, static_cast<std::size_t>(bytes));
      std::memcpy(buffer, work, static_cast<std::size_t>(bytes));
    }
    return static_cast<int>(xSize);
  }
  if (sgiStorage(image) != SGI_STORAGE_RLE) {
    sgiReport(messageFormat("qvmsg", 20382, (int)sgiStorage(image)));
    return -1;
  }
  // Damaged tables or rows are refused rather than overrun a buffer.
  uint32_t stored = image->rowSizes[tableIndex(image, y, z)];
  // A never written row has a size with all bits set, far above the 262142 bytes sgiWorkBytes
  // gives for the widest row, so it is refused here. In 16-bit images an odd size would end in
  // half a unit.
  if (stored > image->workSize || stored % bytesPerSample != 0) {
    sgiReport(messageFormat("qvmsg", 20380, (int)y, (int)z, std::string(messageFormat("qvmsg", 28721)).c_str()));
    return -1;
  }
  if (sgiImageReadBytes(image, work, stored) != static_cast<long>(stored)) {
    sgiReport(messageFormat("qvmsg", 20380, (int)y, (int)z, sgiReadFailure(image->file).c_str()));
    return -1;
  }
  // Control units are 16-bit too and stored in the file's byte order, so the swap must come before
  // decoding.
  if (bytesPerSample == 2) swapUnits(image, work, stored);
  // Output is limited to xSize samples. A row that decodes to fewer is accepted: the smaller count
  // is returned and the rest of the caller's buffer is left untouched.
  long samples = sgiRleExpandBounded(work, bytesPerSample, stored / bytesPerSample, buffer, 2, xSize);
  if (samples < 0) {
    sgiReport(messageFormat("qvmsg", 20380, (int)y, (int)z, std::string(messageFormat("qvmsg", 28721)).c_str()));
    return -1;
  }
  return static_cast<int>(samples);
}

// Converts the row in workBuffer, leaving the caller's samples unchanged, and writes it at its
// fixed place or, run-length encoded, at the end of the data.
int sgiImagePutRow(sgiImage *image, const unsigned short *buffer, int y, int z) {
  if (!image || !buffer || !isWriting(image)) return -1;
  foldRow(image, y, z);
  const int bytesPerSample = sgiBytesPerSample(image);
  const int storage = sgiStorage(image);
  const std::size_t xSize = image->xSize;
  if (bytesPerSample != 1 && bytesPerSample != 2) {
    sgiReport(messageFormat("qvmsg", 20378, (int)bytesPerSample));
    return -1;
  }
  if (storage != SGI_STORAGE_VERBATIM && storage != SGI_STORAGE_RLE) {
    sgiReport(messageFormat("qvmsg", 20379, (int)storage));
    return -1;
  }
  // All arguments are checked before the minimum, maximum or row tables change.
  if (sgiImageBadRow(image, y, z) || tableIndex(image, y, z) < 0) {
    sgiReport(messageFormat("qvmsg", 20372, (int)y, (int)z));
    return -1;
  }
  // The range covers the values as stored: 0x1ff in an 8-bit image counts as 255. It only widens,
  // so rewriting a row does not remove the old row's extremes.
  const unsigned mask = bytesPerSample == 1 ? 0xffu : 0xffffu;
  for (std::size_t i = 0; i < xSize; ++i) {
    uint32_t value = buffer[i] & mask;
    if (value < image->minimum) image->minimum = value;
    if (value > image->maximum) image->maximum = value;
  }
  unsigned char *work = image->workBuffer;
  long bytes;
  if (storage == SGI_STORAGE_VERBATIM) {
    bytes = static_cast<long>(xSize * bytesPerSample);
    if (bytesPerSample == 1) {
      for (std::size_t i = 0; i < xSize; ++i) work[i] = static_cast<unsigned char>(buffer[i]);
    } else {
      std::memcpy(work, buffer, static_cast<std::size_t>(bytes));
      swapUnits(image, work, static_cast<std::size_t>(bytes));
    }
    if (sgiImageSeekRow(image, y, z) == -1) return -1;
  } else {
    // The encoder returns units, hence the factor: five distinct 16-bit samples give 9 units, or
    // 18 bytes.
    bytes = static_cast<long>(sgiImageRleCompress(buffer, 2, work, bytesPerSample,
                                                  static_cast<int>(xSize))) * bytesPerSample;
    // Swapped only after encoding, because the encoder compares samples and writes counts in
    // memory order.
    if (bytesPerSample == 2) swapUnits(image, work, static_cast<std::size_t>(bytes));
    // sgiImageSetRowSize must run first, as it assigns the row start that the seek then uses. A
    // failure of either skips the write through the negative byte count.
    if (sgiImageSetRowSize(image, bytes, y, z) != 0 ||
        sgiImageSeekOffset(image, image->rowStarts[tableIndex(image, y, z)]) == -1)
      bytes = -1;
  }
  if (bytes < 0 || sgiImageWriteBytes(image, work, bytes) != bytes) {
    // Also records failures that never reached sgiImageWriteBytes, such as the EFBIG set by
    // sgiImageSetRowSize.
    image->writeFailed = 1;
    if (!image->writeError) image->writeError = errno > 0 ? errno : EIO;
    sgiReportWithReason(messageFormat("qvmsg", 20377, (int)y, (int)z));
    return -1;
  }
  return static_cast<int>(xSize);
}

// After sgiImageGetPixel the position is already the following row, so the size is that row's, not
// the loaded one's.
long sgiImageGetRowSize(const sgiImage *image) {
  if (!image || sgiStorage(image) != SGI_STORAGE_RLE || sgiImageBadRow(image, image->y, image->z))
    return -1;
  long index = tableIndex(image, image->y, image->z);
  if (index < 0 || image->rowSizes[index] == kNeverWritten) return -1;
  return image->rowSizes[index];
}

int sgiImageSetRowSize(sgiImage *image, long bytes, int y, int z) {
  if (!image || sgiStorage(image) != SGI_STORAGE_RLE || sgiImageBadRow(image, y, z)) return -1;
  long index = tableIndex(image, y, z);
  if (index < 0 || bytes < 0) return -1;
  // Row starts are 32-bit: a file beyond 4 GiB cannot be addressed.
  if (uint64_t{image->endOfData} + static_cast<uint64_t>(bytes) > UINT32_MAX) {
    errno = EFBIG;
    return -1;
  }
  // A rewritten row never reuses its old place: replacing 40 bytes by 60 adds 40 to wastedBytes
  // and puts the 60 at the end of the data.
  if (image->rowSizes[index] != kNeverWritten) image->wastedBytes += image->rowSizes[index];
  // The start must be taken before endOfData grows past the new row.
  image->rowStarts[index] = image->endOfData;
  image->rowSizes[index] = static_cast<uint32_t>(bytes);
  image->endOfData += static_cast<uint32_t>(bytes);
  return 0;
}

int sgiImageGetPixel(sgiImage *image) {
  if (!image || !isReading(image) || (image->flags & SGI_FLAG_EOF)) return -1;
  if (!image->rowBuffer) {
    // The extra sample keeps the allocation from being empty when xSize is 0.
    image->rowBuffer = static_cast<unsigned short *>(std::malloc((image->xSize + 1u) * 2));
    if (!image->rowBuffer) {
      sgiReport(messageFormat("qvmsg", 20358));
      return -1;
    }
  }
  int samples = sgiImageGetRow(image, image->rowBuffer, image->y, image->z);
  if (samples <= 0) {
    image->count = 0;
    image->position = image->rowBuffer;
    // A row that decodes to no samples ends sequential reading without counting as an error.
    image->flags |= samples < 0 ? SGI_FLAG_ERROR : SGI_FLAG_EOF;
    return -1;
  }
  image->position = image->rowBuffer + 1;
  image->count = samples - 1;
  // Advancing at load time sets the end flag as soon as the last row is loaded. Its samples remain
  // available at position; only the next call returns -1.
  advanceRow(image);
  return image->rowBuffer[0];
}

int sgiImagePutPixel(sgiImage *image, unsigned value) {
  if (!image || !isWriting(image) || (image->flags & SGI_FLAG_EOF)) return -1;
  if (!image->rowBuffer) {
    // Zeroed memory covers samples the caller leaves out of the first row. Later rows start with
    // the previous row's samples still in the buffer.
    image->rowBuffer = static_cast<unsigned short *>(std::calloc(image->xSize + 1u, 2));
    if (!image->rowBuffer) {
      sgiReport(messageFormat("qvmsg", 20359));
      return -1;
    }
  } else if (image->position > image->rowBuffer) {
    // A position beyond the buffer's start marks a collected row. The last row therefore stays
    // pending until another call, sgiImageFlush or sgiImageClose.
    int written = sgiImagePutRow(image, image->rowBuffer, image->y, image->z);
    // Reset before the result is checked, so a failed row is not written again. The position in
    // the image does not advance then, and the next value starts the same row anew.
    image->position = image->rowBuffer;  // written: nothing pending
    image->count = 0;
    if (written != image->xSize) {
      image->flags |= SGI_FLAG_ERROR;
      return -1;
    }
    advanceRow(image);
    // The row just written was the last one; the new value has no place and is refused.
    if (image->flags & SGI_FLAG_EOF) return -1;
  }
  image->rowBuffer[0] = static_cast<unsigned short>(value);
  image->position = image->rowBuffer + 1;
  image->count = image->xSize - 1;
  return static_cast<int>(value);
}
