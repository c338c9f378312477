// The solution file as the section readers see it: a seekable binary
// stream that knows its size, so that counts read from the file can be
// checked against what is left before anything is allocated for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace rd {

class Stream {
 public:
  // Reads `file`, closed by the destructor when `owned` (never pass the
  // standard input as owned: a later read of it in the same process would
  // use a closed stream). A stream that cannot seek is first copied to a
  // temporary file, because the pre-pass reads the file twice.
  Stream(FILE *file, bool owned);
  ~Stream();
  Stream(const Stream &) = delete;
  Stream &operator=(const Stream &) = delete;

  bool ok() const { return file_ != nullptr; }
  // True when all n bytes were read.
  bool read(void *buffer, size_t n);
  int getc();
  void ungetc(int c);
  // Reads one line of at most size - 1 bytes without its trailing carriage
  // returns and newlines; false when nothing could be read.
  bool readLine(char *buffer, int size);
  int64_t tell() const;
  bool seek(int64_t position);
  bool skipBack(int64_t bytes) { return seek(tell() - bytes); }
  // Bytes between the position and the end of the file.
  uint64_t remaining() const;
  // True when count records of recordSize bytes could still follow.
  bool canHold(uint64_t count, uint64_t recordSize) const;
  bool hasError() const { return file_ && ferror(file_); }

 private:
  FILE *file_ = nullptr;
  bool owned_ = false;
  int64_t size_ = 0;
};

}  // namespace rd
