// A big-endian IFF file with a stack of open chunks. The caller pushes one
// IffChunk (on its own stack) per chunk it enters; reads and seeks stay
// inside the innermost chunk. Once an error is set every read, seek and
// write fails until ClearError.
#pragma once

#include <cstdint>

class IffStream;

// Stream error codes (errno values): anything else is a failed system call's errno.
enum {
  iffErrorShort = 7,      // read past the end of the chunk, or a short read
  iffErrorNotForm = 9,    // the file is not the expected form
  iffErrorMemory = 12,
  iffErrorWrite = 28,
};

// One open chunk.
struct IffChunk {
  IffStream *stream = nullptr;
  bool subChunk = false;    // 16-bit size field (left with LeaveSubChunk)
  IffChunk *outer = nullptr;
  uint32_t id = 0;          // identifier, its four bytes in file order; 0 when none
  uint32_t formType = 0;    // read on demand (GetFormType)
  int64_t start = 0;        // data start
  int64_t end = 0;          // data end
  int formTypeRead = 0;     // 0 or 4 bytes of the form type read
  bool modified = false;    // grown by writes
};

// Four characters as a chunk identifier.
constexpr uint32_t iffId(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

class IffStream {
 public:
  IffStream() = default;
  ~IffStream() { Close(); }
  IffStream(const IffStream &) = delete;
  IffStream &operator=(const IffStream &) = delete;

  // Opens the file with the open(2) flags (new files readable and writable);
  // a file that was open is closed first. 1, or 0 with errno stored.
  int Open(const char *path, int flags);
  // Forgets the chunk stack and closes the file.
  void Close();
  // The new position (whence as lseek), or -1. Inside a chunk the target is
  // clamped to the chunk's data, past a form type that was read.
  int64_t Seek(int64_t offset, int whence);
  // Bytes read, or -1; a read past the chunk's end reads nothing (error 7).
  int64_t Read(void *buffer, int64_t n);
  // Bytes written, or -1; refused inside a chunk with no identifier. The
  // chunk and the file grow as needed.
  int64_t Write(const void *buffer, int64_t n);
  // Pushes `chunk` and reads its identifier and 32-bit (or 16-bit) size. At
  // the end of the data the chunk's identifier is 0 and it is empty.
  void EnterChunk(IffChunk &chunk) { Enter(chunk, false); }
  void EnterSubChunk(IffChunk &chunk) { Enter(chunk, true); }
  // Pops the chunk and moves to its end; a grown chunk gets its size written.
  void LeaveChunk(IffChunk &chunk) { Leave(chunk); }
  void LeaveSubChunk(IffChunk &chunk) { Leave(chunk); }
  // The identifier of the current chunk; 0 without one or with an error pending.
  uint32_t GetChunkId() const;
  // The form type at the current chunk's data start (read once); 0 when it
  // cannot be read.
  uint32_t GetFormType();
  int GetError() const { return error_; }
  void SetError(int code) { error_ = code; }
  void ClearError() { error_ = 0; }
  IffChunk *Current() const { return chunk_; }
  int64_t Tell() const { return pos_; }
  int64_t FileSize() const { return fileSize_; }

  // Big-endian values; false with the error set when they cannot be read.
  bool ReadU16(uint16_t *value);
  bool ReadU32(uint32_t *value);
  bool ReadFloat(float *value);

 private:
  void Enter(IffChunk &chunk, bool subChunk);
  void Leave(IffChunk &chunk);
  int64_t LevelEnd() const;

  IffChunk *chunk_ = nullptr;
  int64_t pos_ = 0;
  int fd_ = -1;
  int64_t fileSize_ = 0;
  int error_ = 0;
};
