/*
 * Walks and writes nested, length-prefixed chunks of a big-endian file over a plain file
 * descriptor. Enter parses a header at the current position and pushes the caller's chunk; Read,
 * Write and Seek then work against that chunk, and Leave pops it, patches its size if it grew and
 * moves to its end. Chunks must be left in reverse order of entry and stay alive until then,
 * because chunk_ and the outer links are bare pointers to them. pos_ shadows the descriptor's
 * offset for the bounds checks.
 */
#include "lwsiff.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int IffStream::Open(const char *path, int flags) {
  Close();
  error_ = 0;
  fd_ = ::open(path, flags | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_ = errno;
    return 0;
  }
  off_t size = ::lseek(fd_, 0, SEEK_END);
  if (size < 0 || ::lseek(fd_, 0, SEEK_SET) < 0) {
    // errno is saved before Close, whose own system call could overwrite it; Close leaves error_
    // alone, so the cause survives.
    error_ = errno;
    Close();
    return 0;
  }
  fileSize_ = size;
  pos_ = 0;
  return 1;
}

void IffStream::Close() {
  chunk_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pos_ = 0;
  fileSize_ = 0;
}

int64_t IffStream::LevelEnd() const { return chunk_ ? chunk_->end : fileSize_; }

int64_t IffStream::Seek(int64_t offset, int whence) {
  if (error_ || fd_ < 0) return -1;
  int64_t target;
  if (chunk_) {
    // Offsets count from the chunk's data, not from the file. With start 20, end 50 and the form
    // type read, SEEK_SET 0 is raised from 20 to 24 and SEEK_SET 40 is lowered from 60 to 50.
    const int64_t base = whence == SEEK_SET ? chunk_->start : whence == SEEK_CUR ? pos_ : chunk_->end;
    target = base + offset;
    const int64_t low = chunk_->start + chunk_->formTypeRead;
    if (target < low) target = low;
    if (target > chunk_->end) target = chunk_->end;
  } else {
    target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? pos_ + offset : fileSize_ + offset;
  }
  off_t at = ::lseek(fd_, static_cast<off_t>(target), SEEK_SET);
  if (at < 0) {
    error_ = errno;
    return -1;
  }
  pos_ = at;
  return pos_;
}

int64_t IffStream::Read(void *buffer, int64_t n) {
  if (error_ || fd_ < 0) return -1;
  if (n <= 0) return 0;
  // Checked before any transfer, so a request that crosses the end leaves pos_ and the buffer
  // untouched.
  if (chunk_ && pos_ + n > chunk_->end) {
    error_ = iffErrorShort;
    return -1;
  }
  int64_t got = 0;
  char *out = static_cast<char *>(buffer);
  while (got < n) {
    ssize_t r = ::read(fd_, out + got, static_cast<size_t>(n - got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      error_ = errno;
      return -1;
    }
    if (r == 0) break;
    got += r;
  }
  pos_ += got;
  if (got < n) {
    error_ = iffErrorShort;
    return -1;
  }
  return got;
}

int64_t IffStream::Write(const void *buffer, int64_t n) {
  if (error_ || fd_ < 0) return -1;
  if (chunk_ && chunk_->id == 0) {
    error_ = iffErrorWrite;
    return 0;
  }
  int64_t put = 0;
  const char *in = static_cast<const char *>(buffer);
  while (put < n) {
    ssize_t w = ::write(fd_, in + put, static_cast<size_t>(n - put));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    put += w;
  }
  pos_ += put;
  if (chunk_ && pos_ > chunk_->end) {
    chunk_->end = pos_;
    chunk_->modified = true;
  }
  if (pos_ > fileSize_) fileSize_ = pos_;
  if (put < n) {
    error_ = iffErrorWrite;
    return -1;
  }
  return put;
}

void IffStream::Enter(IffChunk &chunk, bool subChunk) {
  chunk.stream = this;
  chunk.subChunk = subChunk;
  chunk.outer = chunk_;
  chunk.id = 0;
  chunk.formType = 0;
  chunk.formTypeRead = 0;
  chunk.modified = false;
  chunk.start = chunk.end = LevelEnd();
  const int64_t before = pos_;
  const bool pending = error_ != 0;
  uint32_t id = 0, size = 0;
  uint16_t shortSize = 0;
  // The header is read while chunk_ is still the outer chunk, so it has to fit inside that chunk's
  // data.
  bool ok = !pending && ReadU32(&id) && (subChunk ? ReadU16(&shortSize) : ReadU32(&size));
  if (subChunk) size = shortSize;
  chunk_ = &chunk;
  if (ok && pos_ + static_cast<int64_t>(size) >= pos_) {
    chunk.id = id;
    chunk.start = pos_;
    chunk.end = pos_ + size;
    return;
  }
  // No further chunk: an empty chunk where the stream was.
  if (!pending) {
    // Running out of data is the normal end of a chunk list, so the error is dropped and consumed
    // header bytes are given back; an error pending before the call is kept.
    error_ = 0;
    if (fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(before), SEEK_SET) >= 0) pos_ = before;
  }
  chunk.start = chunk.end = pos_;
}

void IffStream::Leave(IffChunk &chunk) {
  if (chunk.modified && fd_ >= 0 && !error_) {
    // Length 5 is stored as 00 00 00 05 just before start, or as 00 05 for a sub-chunk. A pad byte
    // then follows the data and end moves on by one, while the stored size stays 5.
    const int64_t length = chunk.end - chunk.start;
    unsigned char field[4] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                              uint8_t(length)};
    const int width = chunk.subChunk ? 2 : 4;
    const off_t sizeAt = static_cast<off_t>(chunk.start - width);
    if (::pwrite(fd_, field + 4 - width, width, sizeAt) != width) error_ = iffErrorWrite;
    if ((length & 1) && !error_) {
      const char pad = 0;
      if (::pwrite(fd_, &pad, 1, static_cast<off_t>(chunk.end)) != 1) error_ = iffErrorWrite;
      chunk.end += 1;
      if (chunk.end > fileSize_) fileSize_ = chunk.end;
    }
  }
  chunk_ = chunk.outer;
  if (chunk.modified && chunk_ && chunk.end > chunk_->end) {
    chunk_->end = chunk.end;
    chunk_->modified = true;
  }
  // chunk.end is a file offset but Seek counts from the outer chunk's data: with outer start 12
  // and end 40 it is passed 28.
  Seek(chunk.end - (chunk_ ? chunk_->start : 0), SEEK_SET);
}

uint32_t IffStream::GetChunkId() const { return chunk_ && !error_ ? chunk_->id : 0; }

uint32_t IffStream::GetFormType() {
  if (!chunk_ || fd_ < 0) return 0;
  if (chunk_->formTypeRead == 4) return chunk_->formType;
  const int savedError = error_;
  const int64_t before = pos_;
  unsigned char bytes[4];
  bool ok = chunk_->start + 4 <= chunk_->end &&
            ::pread(fd_, bytes, 4, static_cast<off_t>(chunk_->start)) == 4;
  error_ = savedError;
  if (!ok) return 0;
  chunk_->formType = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                     (uint32_t(bytes[2]) << 8) | bytes[3];
  chunk_->formTypeRead = 4;
  // pread left the offset alone; this Seek matters for a position inside the four type bytes,
  // which the clamp now moves past them.
  if (!error_) Seek(before - chunk_->start, SEEK_SET);
  return chunk_->formType;
}

bool IffStream::ReadU16(uint16_t *value) {
  unsigned char b[2];
  if (Read(b, 2) != 2) return false;
  *value = static_cast<uint16_t>((b[0] << 8) | b[1]);
  return true;
}

bool IffStream::ReadU32(uint32_t *value) {
  unsigned char b[4];
  if (Read(b, 4) != 4) return false;
  *value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  return true;
}

bool IffStream::ReadFloat(float *value) {
  uint32_t bits;
  if (!ReadU32(&bits)) return false;
  std::memcpy(value, &bits, sizeof bits);
  return true;
}
