/*
 * Parses key-and-value text lines in two steps: take() reads the next line that is not blank,
 * checks its key and stores the trimmed value and the line's offset; the converters then work on
 * that stored value, so take() must succeed first. A refused value is reported with the file set
 * back to its line, after which the old position is restored. errno is cleared before parseError,
 * so no leftover from a number or file call reaches it.
 */
#include "natlightlines.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fileio.h"
#include "parse_error.h"
#include "qvmessage.h"

namespace {

// The messages of a value that is not of a kind.
enum { kNumber = 29870, kWhole = 29871, kThree = 29872, kHex = 29873 };

// Blanks alone return early, since substr from npos would throw; \r counts as a blank for CRLF
// lines.
std::string trimmed(const std::string &text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool blank(const std::string &line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// The numbers of a text separated by blanks, each read whole as the old
// "%lg" read it; false when one is no number or more or fewer stand there.
bool readNumbers(const std::string &text, double *out, int count) {
  const char *p = text.c_str();
  for (int i = 0; i < count; ++i) {
    char *end = nullptr;
    errno = 0;
    out[i] = std::strtod(p, &end);
    if (end == p) return false;
    p = end;
    // A blank must part two numbers: without this, strtod would read "1-2" as 1 and then -2.
    if (i + 1 < count && *p && !std::isspace(static_cast<unsigned char>(*p))) return false;
  }
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  // Overflow is not refused here: 1e999 comes out as infinity, and its ERANGE is dropped.
  errno = 0;
  return *p == '\0';
}

}  // namespace

int NatLightLines::take(const char *key, int missing) {
  std::string line;
  for (;;) {
    start_ = std::ftell(f_);
    if (!fileReadWholeLine(f_, line)) {
      // The end of the file: the line is missing there.
      if (start_ >= 0) std::fseek(f_, start_, SEEK_SET);
      errno = 0;
      return parseError(f_, 0, missing);
    }
    if (!blank(line)) break;
  }
  line = line.substr(line.find_first_not_of(" \t\r"));
  const std::size_t length = std::strlen(key);
  if (line.compare(0, length, key) != 0) {
    // Back to the start of the line, so that it is the line reported and a later read gets it
    // again.
    if (start_ >= 0) std::fseek(f_, start_, SEEK_SET);
    errno = 0;
    return parseError(f_, 0, missing);
  }
  key_ = key;
  value_ = trimmed(line.substr(length));
  return 1;
}

int NatLightLines::fail(int message) {
  const long here = std::ftell(f_);
  if (start_ >= 0) std::fseek(f_, start_, SEEK_SET);
  errno = 0;
  parseError(f_, 0, message, key_.c_str(), value_.c_str());
  if (here >= 0) std::fseek(f_, here, SEEK_SET);
  return 0;
}

int NatLightLines::notA(int kind) {
  // A decimal comma, the likeliest slip of a hand-written value: the value
  // with points read, so that the message shows what to write.
  std::string pointed = value_;
  for (char &c : pointed)
    if (c == ',') c = '.';
  if (pointed == value_) return fail(kind);
  // The finished message becomes an argument of 29875, beside the value with points: "51.5" for
  // "51,5".
  const std::string told = messageFormat("qvmsg", kind, key_.c_str(), value_.c_str());
  const long here = std::ftell(f_);
  if (start_ >= 0) std::fseek(f_, start_, SEEK_SET);
  errno = 0;
  parseError(f_, 0, 29875, told.c_str(), pointed.c_str());
  if (here >= 0) std::fseek(f_, here, SEEK_SET);
  return 0;
}

int NatLightLines::number(double *out) { return readNumbers(value_, out, 1) ? 1 : notA(kNumber); }

int NatLightLines::whole(short *out) {
  char *end = nullptr;
  errno = 0;
  const long read = std::strtol(value_.c_str(), &end, 10);
  // "172.5" stops at the point and 40000 exceeds a short, so both are refused with *out untouched.
  const bool ok = end != value_.c_str() && *end == '\0' && errno == 0 && read >= -32768 && read <= 32767;
  errno = 0;
  if (!ok) return notA(kWhole);
  *out = static_cast<short>(read);
  return 1;
}

int NatLightLines::numbers(float *out, int count) {
  // Reading into doubles first leaves out untouched unless all the numbers are good.
  double read[4] = {};
  if (count > 4 || !readNumbers(value_, read, count)) return notA(kThree);
  for (int i = 0; i < count; ++i) out[i] = static_cast<float>(read[i]);
  return 1;
}

int NatLightLines::hex(uint16_t *out) {
  const char *text = value_.c_str();
  if (std::strncmp(text, "0x", 2) != 0 && std::strncmp(text, "0X", 2) != 0) return fail(kHex);
  char *end = nullptr;
  errno = 0;
  const unsigned long read = std::strtoul(text + 2, &end, 16);
  const bool ok = end != text + 2 && *end == '\0' && errno == 0;
  errno = 0;
  if (!ok) return fail(kHex);
  *out = static_cast<uint16_t>(read);
  return 1;
}

// The match is exact, case included. -1 counts as true in a condition, so callers must test for a
// negative result.
int NatLightLines::word(const char *yes, const char *no) {
  if (value_ == yes) return 1;
  if (value_ == no) return 0;
  const long here = std::ftell(f_);
  if (start_ >= 0) std::fseek(f_, start_, SEEK_SET);
  errno = 0;
  parseError(f_, 0, 29874, key_.c_str(), value_.c_str(), yes, no);
  if (here >= 0) std::fseek(f_, here, SEEK_SET);
  return -1;
}
