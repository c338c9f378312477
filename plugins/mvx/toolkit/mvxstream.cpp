// Toolkit streams: a table of 252 slots, one current stream that all reads
// and seeks use, and the little-endian primitive readers.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "mvxlittle.h"
#include "mvxtoolkit.h"

namespace {

MvxStream **streamTable = nullptr;
int streamCount = 0;   // high-water count of slots used
int currentIndex = -1;
MvxStream *current = nullptr;
int temporarySerial = 0;

char *copyText(const char *text) {
  size_t length = std::strlen(text);
  char *copy = static_cast<char *>(std::malloc(length + 1));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

void registerStream(MvxStream *stream) {
  if (!streamTable) {
    streamTable = static_cast<MvxStream **>(std::calloc(MVX_MAX_STREAMS, sizeof(MvxStream *)));
    if (!streamTable) {
      PushErrorMvx(MVX_ERR_NO_MEM);
      return;
    }
  }
  int slot = 0;
  while (slot < streamCount && streamTable[slot]) slot++;
  if (slot > MVX_MAX_STREAMS - 1) {
    PushErrorMvx(MVX_ERR_TOO_MANY_FILES);
    return;
  }
  streamTable[slot] = stream;
  stream->index = uint8_t(slot);
  if (slot == streamCount) streamCount++;
}

void unregisterStream(MvxStream *stream) {
  if (stream->index == MVX_NO_STREAM || !streamTable) return;
  streamTable[stream->index] = nullptr;
  if (currentIndex == stream->index) {
    currentIndex = -1;
    current = nullptr;
  }
  stream->index = MVX_NO_STREAM;
}

MvxStream *findByPath(const char *path) {
  for (int slot = 0; streamTable && slot < streamCount; slot++)
    if (streamTable[slot] && streamTable[slot]->path && std::strcmp(streamTable[slot]->path, path) == 0)
      return streamTable[slot];
  return nullptr;
}

void freeStream(MvxStream *stream) {
  std::free(stream->path);
  std::free(stream->buffer);
  std::free(stream);
}

void giveBuffer(MvxStream *stream) {
  if (MVX_BUFFER_SIZE <= 0 || !stream->file) return;
  if (!stream->buffer) stream->buffer = static_cast<unsigned char *>(std::malloc(MVX_BUFFER_SIZE));
  if (!stream->buffer) return; // unbuffered is slower, not wrong
  stream->bufferSize = MVX_BUFFER_SIZE;
  std::setvbuf(stream->file, reinterpret_cast<char *>(stream->buffer), _IOFBF, MVX_BUFFER_SIZE);
}

// Creates, exclusively, an empty file in the directory of path for a detached
// copy to be renamed onto, and returns its name ("" when none could be made).
// A name that exists already, planted or not, is passed over and left as it is.
std::string createTemporaryBeside(const char *path) {
  std::string directory(path);
  size_t cut = directory.find_last_of("/:\\");
  directory = cut == std::string::npos ? std::string() : directory.substr(0, cut + 1);
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string name = directory + "mvx" + std::to_string(getpid()) + "_" + std::to_string(++temporarySerial) + ".tmp";
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return name;
    }
    if (errno != EEXIST) break;
  }
  return std::string();
}

// Moves a stream open for reading out of the way of a new writer: the reader
// goes on with the file under a temporary name of its own.
void detachReader(MvxStream *existing) {
  long position = std::ftell(existing->file);
  if (std::fclose(existing->file) != 0) PushErrorMvx(MVX_ERR_CLOSING_FILE);
  existing->file = nullptr;
  std::string temporary = createTemporaryBeside(existing->path);
  char *newPath = temporary.empty() ? nullptr : copyText(temporary.c_str());
  if (temporary.empty() || !newPath || std::rename(existing->path, temporary.c_str()) != 0) {
    if (!temporary.empty()) std::remove(temporary.c_str()); // our own empty placeholder
    std::free(newPath);
    PushErrorMvx(temporary.empty() || newPath ? MVX_ERR_OPENING_FILE : MVX_ERR_NO_MEM);
    return;
  }
  std::free(existing->path);
  existing->path = newPath;
  existing->temporary = 1;
  existing->file = std::fopen(existing->path, "rb");
  if (!existing->file) {
    PushErrorMvx(MVX_ERR_OPENING_FILE);
    return;
  }
  giveBuffer(existing);
  std::fseek(existing->file, position, SEEK_SET);
}

int modeFromText(const char *mode) {
  size_t length = strnlen(mode, 31);
  if (length > 30) {
    PushErrorMvx(MVX_ERR_STRING_TOO_LONG);
    return 0;
  }
  for (size_t i = 0; i < length; i++) {
    if (mode[i] == 'r') return MVX_MODE_READ;
    if (mode[i] == 'w') return MVX_MODE_WRITE;
  }
  PushErrorMvx(MVX_ERR_INIT_FAILED);
  return 0;
}

FILE *currentFile() { return current ? current->file : nullptr; }

} // namespace

MvxStream *OpenStreamMvx(const char *path, const char *mode) {
  if (!path || !mode) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return nullptr;
  }
  MvxStream *existing = findByPath(path);
  MvxStream *stream = static_cast<MvxStream *>(std::calloc(1, sizeof(MvxStream)));
  if (!stream) {
    PushErrorMvx(MVX_ERR_NO_MEM);
    PushErrorMvx(MVX_ERR_INIT_FAILED);
    return nullptr;
  }
  stream->index = MVX_NO_STREAM;
  registerStream(stream);
  stream->path = copyText(path);
  if (!stream->path) PushErrorMvx(MVX_ERR_NO_MEM);
  stream->mode = modeFromText(mode);
  if (!stream->path || stream->mode == 0) {
    CloseStreamMvx(stream);
    return nullptr;
  }
  if (existing) {
    if (existing->mode == stream->mode) {
      CloseStreamMvx(stream);
      return existing;
    }
    if (existing->mode & MVX_MODE_READ) {
      detachReader(existing);
    } else {
      CloseStreamMvx(existing);
    }
  }
  stream->file = std::fopen(path, (stream->mode & MVX_MODE_READ) ? "rb" : "wb");
  if (!stream->file) {
    PushErrorMvx(MVX_ERR_OPENING_FILE);
    CloseStreamMvx(stream);
    return nullptr;
  }
  giveBuffer(stream);
  return stream;
}

void CloseStreamMvx(MvxStream *stream) {
  if (!stream) return;
  bool closed = !stream->file || std::fclose(stream->file) == 0;
  if (!closed) PushErrorMvx(MVX_ERR_CLOSING_FILE);
  stream->file = nullptr;
  if (stream->temporary && stream->path) std::remove(stream->path);
  unregisterStream(stream);
  freeStream(stream);
}

void CloseAllFilesMvx(void) {
  for (int slot = 0; streamTable && slot < streamCount; slot++) {
    if (!streamTable[slot]) continue;
    // only a failure of this close stops the sweep, not an earlier error
    const MvxError *list = ReturnErrorListMvx();
    int before = 0;
    while (before < MVX_ERROR_ENTRIES && list[before].code != 0) before++;
    CloseStreamMvx(streamTable[slot]);
    bool failed = before < MVX_ERROR_ENTRIES && list[before].code == MVX_ERR_CLOSING_FILE;
    if (failed && !ContinueAfterErrorsMvx()) break;
  }
  std::free(streamTable);
  streamTable = nullptr;
  streamCount = 0;
  currentIndex = -1;
  current = nullptr;
}

void SelectStreamMvx(int index) {
  if (index < 0 || index >= streamCount || !streamTable) return;
  currentIndex = index;
  current = streamTable[index];
}

MvxStream *CurrentStreamMvx(void) { return current; }

MvxStream *StreamAtMvx(int index) {
  if (!streamTable || index < 0 || index >= streamCount) return nullptr;
  return streamTable[index];
}

long TellMvx(void) { return currentFile() ? std::ftell(currentFile()) : -1; }

int SeekMvx(long offset) {
  // Reading chunk after chunk mostly seeks to where the file already is, and
  // the C library asks the system each time even then: a read-only stream
  // already there (and not at its end, which a seek would clear) stays put.
  FILE *file = currentFile();
  if (file && current->mode == MVX_MODE_READ && offset >= 0 && !std::feof(file) &&
      std::ftell(file) == offset)
    return 1;
  if (!file || offset < 0 || std::fseek(file, offset, SEEK_SET) != 0) {
    PushErrorMvx(MVX_ERR_READING_FILE);
    return 0;
  }
  return 1;
}

long FileSizeMvx(void) {
  FILE *file = currentFile();
  if (!file) return -1;
  long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(file);
  std::fseek(file, here, SEEK_SET);
  return size;
}

int ReadBytesMvx(void *out, long count) {
  if (count <= 0) return 1;
  if (!currentFile() || std::fread(out, 1, size_t(count), currentFile()) != size_t(count)) {
    std::memset(out, 0, size_t(count));
    PushErrorMvx(MVX_ERR_READING_FILE);
    return 0;
  }
  return 1;
}

uint8_t ReadByteMvx(void) {
  unsigned char byte = 0;
  ReadBytesMvx(&byte, 1);
  return byte;
}

uint16_t ReadShortMvx(void) {
  unsigned char bytes[2];
  ReadBytesMvx(bytes, 2);
  return le::getU16(bytes);
}

uint32_t ReadLongMvx(void) {
  unsigned char bytes[4];
  ReadBytesMvx(bytes, 4);
  return le::getU32(bytes);
}

float ReadFloatMvx(void) {
  unsigned char bytes[4];
  ReadBytesMvx(bytes, 4);
  return le::getF32(bytes);
}

void ReadPointMvx(float out[3]) {
  for (int i = 0; i < 3; i++) out[i] = ReadFloatMvx();
}

void ReadTexVertMvx(float out[2]) {
  for (int i = 0; i < 2; i++) out[i] = ReadFloatMvx();
}

void ReadFaceMvx(uint16_t out[4]) {
  for (int i = 0; i < 4; i++) out[i] = ReadShortMvx();
}

int ReadStringMvx(char *out, int max) {
  FILE *file = currentFile();
  for (int i = 0; i <= max; i++) {
    int c = file ? std::fgetc(file) : EOF;
    if (c == EOF) {
      out[i] = '\0';
      PushErrorMvx(MVX_ERR_READING_FILE);
      return 0;
    }
    out[i] = char(c);
    if (c == 0) return 1;
  }
  out[max] = '\0'; // no terminator within max + 1 bytes: keep the first max
  PushErrorMvx(MVX_ERR_READING_FILE);
  return 0;
}

int ReadChunkStringMvx(char *out, int max, long end) {
  FILE *file = currentFile();
  long here = file ? std::ftell(file) : -1;
  int kept = 0;
  bool terminated = false;
  std::string whole;
  while (here >= 0 && here < end) {
    int c = std::fgetc(file);
    if (c == EOF) break;
    here++;
    if (c == 0) {
      terminated = true;
      break;
    }
    if (kept < max) out[kept++] = char(c);
    whole += char(c);
  }
  out[kept] = '\0';
  if (!terminated) {
    PushErrorMvx(MVX_ERR_READING_FILE);
    return 0;
  }
  // Converters write names longer than the fields; the rest of the chunk
  // reads as it should, so the cut is noted for the user, not an error.
  if (int(whole.size()) > max) NoteCutNameMvx(whole.c_str(), max);
  return 1;
}

int ReadFixedStringMvx(char *out, int width) {
  char field[1024];
  if (width < 0 || width + 1 > int(sizeof field)) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return 0;
  }
  int ok = ReadBytesMvx(field, width + 1);
  field[width] = '\0';
  std::memcpy(out, field, std::strlen(field) + 1);
  return ok;
}
