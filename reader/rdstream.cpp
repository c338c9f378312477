/*
 * Wraps a C file so that it can be rewound and its size is known. The constructor settles both,
 * copying a file that cannot seek into a temporary one, and the other methods work on whichever
 * file was kept; callers must check ok() first.
 */
#include "rdstream.h"

#include <sys/stat.h>

#include <cstring>

namespace rd {

namespace {

// A regular file's size; -1 when the stream cannot seek.
int64_t seekableSize(FILE *file) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if (fseeko(file, 0, SEEK_CUR) != 0) return -1;
  return st.st_size;
}

}  // namespace

Stream::Stream(FILE *file, bool owned) {
  if (!file) return;
  int64_t size = seekableSize(file);
  if (size >= 0) {
    file_ = file;
    owned_ = owned;
    size_ = size;
    return;
  }
  FILE *copy = tmpfile();
  if (copy) {
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) {
      if (fwrite(chunk, 1, n, copy) != n) break;
    }
    size = ftello(copy);
    // A short write or a failed read only ends the loop above, so both are detected here and leave
    // the stream not ok.
    if (ferror(file) || ferror(copy) || size < 0 || fseeko(copy, 0, SEEK_SET) != 0) {
      fclose(copy);
      copy = nullptr;
    }
  }
  if (owned) fclose(file);
  file_ = copy;
  // The temporary file is closed by the destructor even when the caller kept ownership of the
  // original.
  owned_ = true;
  size_ = copy ? size : 0;
}

Stream::~Stream() {
  if (file_ && owned_) fclose(file_);
}

bool Stream::read(void *buffer, size_t n) { return fread(buffer, 1, n, file_) == n; }

int Stream::getc() { return fgetc(file_); }

void Stream::ungetc(int c) {
  if (c != EOF) ::ungetc(c, file_);
}

bool Stream::readLine(char *buffer, int size) {
  if (!fgets(buffer, size, file_)) return false;
  size_t len = strlen(buffer);
  while (len > 0 && (buffer[len - 1] == '\n' || buffer[len - 1] == '\r')) buffer[--len] = 0;
  return true;
}

int64_t Stream::tell() const { return ftello(file_); }

bool Stream::seek(int64_t position) {
  return position >= 0 && fseeko(file_, position, SEEK_SET) == 0;
}

uint64_t Stream::remaining() const {
  int64_t at = tell();
  return at < 0 || at >= size_ ? 0 : uint64_t(size_ - at);
}

bool Stream::canHold(uint64_t count, uint64_t recordSize) const {
  // Dividing avoids the overflow that count * recordSize could cause: with 100 bytes left and
  // 12-byte records, 8 fit and 9 are refused.
  return recordSize == 0 || count <= remaining() / recordSize;
}

}  // namespace rd
