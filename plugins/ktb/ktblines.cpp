// Lines and values: progress, the line reader, value readers, skip rules
// and the decoding of escapes in names.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "fileio.h"
#include "ktbkeywords.h"
#include "ktbreader.h"

// Measures the file by seeking to its end and back, then resets the counters. With 10200 bytes, a
// start at 200 and 20 steps, a report is due after more than 500 bytes.
void ktbProgressInit(FILE *f, progressFunc progress, int steps) {
  long start = std::ftell(f);
  std::fseek(f, 0, SEEK_END);
  long end = std::ftell(f);
  std::fseek(f, start, SEEK_SET);
  // A stream that cannot tell its position gets size 0, which keeps progressTick from calling back
  // and from dividing by zero.
  if (start < 0 || end < 0) start = end = 0;
  ktbState.fileSize = static_cast<float>(end);
  // Without steps the threshold is the whole file, a distance the position does not exceed.
  ktbState.threshold = steps > 0 ? (end - start) / steps : end;
  ktbState.lineCounter = 0;
  ktbState.lastReported = 0;
  ktbState.progress = progress;
}

static void progressTick(FILE *f) {
  // Eleven calls just count and the twelfth asks for the position, which keeps the cost per line
  // low.
  if (ktbState.lineCounter < 11) {
    ++ktbState.lineCounter;
    return;
  }
  ktbState.lineCounter = 0;
  long pos = std::ftell(f);
  if (pos - ktbState.lastReported > ktbState.threshold) {
    if (ktbState.progress && ktbState.fileSize > 0)
      ktbState.progress(static_cast<float>(pos) / ktbState.fileSize);
    ktbState.lastReported = pos;
  }
}

// Shared by ktbNextLine and ktbLastLine: a returned pointer is good until the next ktbNextLine.
// String values are read into other buffers and leave it alone.
static char lineBuffer[256];

const char *ktbNextLine(FILE *f) {
  progressTick(f);
  if (!fileReadLine(lineBuffer, sizeof lineBuffer, f)) return nullptr;
  ++ktbState.lineNumber;
  const char *p = lineBuffer;
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// The null at the end of the file becomes KTB_NO_LINE, so callers test codes alone.
int16_t ktbNextCode(FILE *f) { return ktbKeywordCode(ktbNextLine(f)); }

const char *ktbLastLine() {
  const char *p = lineBuffer;
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// A value line read as it stands: no progress tick, blanks kept.
static char *readRaw(FILE *f, char *buffer, int size) {
  if (!fileReadLine(buffer, size, f)) return nullptr;
  ++ktbState.lineNumber;
  return buffer;
}

// Cuts text to at most `limit` bytes without splitting a character.
static std::size_t characterCut(const char *text, std::size_t limit) {
  // With UTF-8 text of three letters and a two-byte character, a limit of 4 cuts at 3, since 3 + 2
  // would pass it.
  std::size_t n = 0;
  std::mbstate_t state{};
  while (text[n]) {
    std::size_t len = std::mbrlen(text + n, std::strlen(text + n), &state);
    if (len == 0 || len == static_cast<std::size_t>(-1) || len == static_cast<std::size_t>(-2)) {
      // An invalid or incomplete sequence counts as one byte, and the state is reset because it is
      // not usable after an error.
      len = 1;
      state = std::mbstate_t{};
    }
    if (n + len > limit) break;
    n += len;
  }
  return n;
}

void ktbCopyText(char *dest, int size, const char *text) {
  if (!dest || size <= 0) return;
  std::size_t n = characterCut(text, static_cast<std::size_t>(size - 1));
  std::memcpy(dest, text, n);
  dest[n] = '\0';
}

// Consumes one value line, even when dest is null. Returns 0 at the end of the file, with dest
// already emptied.
int ktbReadString(FILE *f, char *dest, int size) {
  char line[255];
  if (dest && size > 0) dest[0] = '\0';
  if (!readRaw(f, line, sizeof line)) return 0;
  if (!dest || size <= 0) return 1;
  ktbCopyText(dest, size, stringTrimLeading(line));
  return 1;
}

// Text that is no number and a missing line both give 0, so the end of the file shows up at the
// next code read.
double ktbReadFloat(FILE *f) {
  const char *line = ktbNextLine(f);
  return line ? std::strtod(line, nullptr) : 0.0;
}

int ktbReadInt(FILE *f) {
  const char *line = ktbNextLine(f);
  if (!line) return 0;
  // The standard conversion's leading digits; out-of-range values saturate.
  long n = std::strtol(line, nullptr, 10);
  // These tests matter where long is wider than int; elsewhere strtol has already saturated.
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

int ktbSkipEntity(FILE *f) { return ktbSkipEntityRest(f, ktbNextCode(f)); }

// Stops after consuming a group code 0, so the next line is the following entity word. Returns 0
// if the file ends first.
int ktbSkipEntityRest(FILE *f, int16_t code) {
  char value[255];
  while (code != KTB_G0) {
    // The value is read without a keyword lookup, so a value of "0" is not mistaken for the end of
    // the entity.
    if (code == KTB_NO_LINE || !readRaw(f, value, sizeof value)) return 0;
    code = ktbNextCode(f);
  }
  return 1;
}

// ---- Names ----

static int hexValue(const char *p, int digits, unsigned *value) {
  // The terminator is no hex digit and ends the scan; the result is stored on full success.
  unsigned v = 0;
  for (int i = 0; i < digits; ++i) {
    char c = p[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return 0;
    v = v * 16 + static_cast<unsigned>(d);
  }
  *value = v;
  return 1;
}

// Replaces `length` bytes at p by the replacement; returns the byte after it.
static char *replaceAt(char *p, std::size_t length, const char *replacement, std::size_t n) {
  // The tail moves with its terminator. The replacement must not be longer than what it replaces,
  // or the string would outgrow its buffer.
  std::memmove(p + n, p + length, std::strlen(p + length) + 1);
  std::memcpy(p, replacement, n);
  return p + n;
}

// Decodes in place, stepping by whole characters so that a backslash byte inside a multibyte
// character does not start an escape.
void ktbDecodeName(char *name) {
  if (!name) return;
  char *p = name;
  std::mbstate_t state{};
  while (*p) {
    std::size_t len = std::mbrlen(p, std::strlen(p), &state);
    if (len == 0 || len == static_cast<std::size_t>(-1) || len == static_cast<std::size_t>(-2)) {
      len = 1;
      state = std::mbstate_t{};
    }
    unsigned value;
    // Each test reads only as far as the terminator allows.
    if (len == 1 && *p == '\\' && (p[1] == 'U' || p[1] == 'u') && p[2] == '+' &&
        std::strlen(p + 3) >= 4 && hexValue(p + 3, 4, &value)) {
      char bytes[MB_LEN_MAX];
      std::mbstate_t out{};
      std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(value), &out);
      // A zero would end the name early, and a character the locale cannot express has no bytes to
      // put in; both leave the escape as text.
      if (value != 0 && n != static_cast<std::size_t>(-1) && n <= 7) {
        // Scanning resumes after the inserted bytes, so a decoded backslash cannot begin another
        // escape.
        p = replaceAt(p, 7, bytes, n);
        continue;
      }
    } else if (len == 1 && *p == '\\' && (p[1] == 'M' || p[1] == 'm') && p[2] == '+' && p[3] &&
               std::strlen(p + 4) >= 4 && hexValue(p + 4, 4, &value)) {
      // The low byte first; a zero byte is left out.
      char bytes[2];
      std::size_t n = 0;
      if (value & 0xff) bytes[n++] = static_cast<char>(value & 0xff);
      if (value >> 8) bytes[n++] = static_cast<char>(value >> 8);
      p = replaceAt(p, 8, bytes, n);
      continue;
    }
    p += len;
  }
}
