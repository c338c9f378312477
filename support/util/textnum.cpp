// Number scanning over getc_unlocked and std::from_chars / std::to_chars:
// the libc scanf and printf engines spend most of their time interpreting
// the format and converting through multi-precision arithmetic. With glibc
// the common cases are matched in the bytes the stream has read ahead, and
// only a match that succeeds moves the stream; anything else (the end of
// the buffer, hexadecimal, infinities, errors) goes the character way.
#include "textnum.h"

#include "readahead.h"

#include <bit>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Number texts of ordinary length stay on the stack; longer ones spill.
constexpr int kShortToken = 64;

struct Token {
  char buffer[kShortToken];
  std::string spill;
  int length = 0;
  void push(int c) {
    if (length < kShortToken) buffer[length] = char(c);
    else {
      if (spill.empty()) spill.assign(buffer, size_t(length));
      spill.push_back(char(c));
    }
    ++length;
  }
  const char *text() const { return length <= kShortToken ? buffer : spill.data(); }
};

// ' ' and '\t' '\n' '\v' '\f' '\r', which stand together from 9 to 13.
bool isBlank(int c) { return c == ' ' || unsigned(c - '\t') <= unsigned('\r' - '\t'); }

int skipBlanks(FILE *f) {
  int c;
  do c = getc_unlocked(f);
  while (isBlank(c));
  return c;
}

// Reads the digits in the given base starting with c; returns the first
// character after them.
int appendDigits(FILE *f, Token &t, int c, bool hex, int &count) {
  while (hex ? std::isxdigit(c) : (c >= '0' && c <= '9')) {
    t.push(c);
    ++count;
    c = getc_unlocked(f);
  }
  return c;
}

// Case-insensitive match of the rest of word after its first letter was read;
// scanf stops the same way at the first mismatch.
bool matchWord(FILE *f, const char *rest, int &c) {
  for (; *rest; ++rest) {
    c = getc_unlocked(f);
    if (std::tolower(c) != *rest) return false;
  }
  c = getc_unlocked(f);
  return true;
}

bool scanSpecial(FILE *f, int c, bool negative, float *value) {
  int lower = std::tolower(c);
  if (lower == 'i') {
    if (!matchWord(f, "nf", c)) {
      if (c != EOF) ungetc(c, f);
      return false;
    }
    // "infinity" may follow in full; a partial "infin" fails as in scanf.
    if (std::tolower(c) == 'i') {
      if (!matchWord(f, "nity", c)) {
        if (c != EOF) ungetc(c, f);
        return false;
      }
    }
    if (c != EOF) ungetc(c, f);
    *value = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return true;
  }
  if (!matchWord(f, "an", c)) {
    if (c != EOF) ungetc(c, f);
    return false;
  }
  if (c != EOF) ungetc(c, f);
  *value = negative ? -std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::quiet_NaN();
  return true;
}

// Values beyond float's range come back from from_chars as errors; strtof's
// results (infinity, zero or a subnormal) are what scanf stores.
float convertOutOfRange(const Token &t, bool hex) {
  std::string text(t.text(), size_t(t.length));
  if (hex) text.insert(text[0] == '-' ? 1 : 0, "0x");
  return std::strtof(text.c_str(), nullptr);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits as an integer and a power of ten, for numbers that
// convert exactly through one double operation (Clinger's fast path).
struct Decimal {
  uint64_t mantissa = 0;
  int digits = 0;  // in the mantissa, leading zeros included
  int power = 0;   // of ten
};

// The run of digits that the eight bytes at p begin with: their count and
// their number. Little-endian: the first digit is the lowest byte.
[[gnu::always_inline]] inline int digitRun(const char *p, uint64_t *value) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  // Digits become their values 0-9; a byte gets its high bit in nonDigit
  // when it is 10 or more (the low seven bits) or had it already.
  const uint64_t digits = x ^ 0x3030303030303030ull;
  const uint64_t nonDigit =
      (((digits & 0x7f7f7f7f7f7f7f7full) + 0x7676767676767676ull) | digits) & 0x8080808080808080ull;
  const int count = nonDigit ? std::countr_zero(nonDigit) / 8 : 8;
  if (count == 0) {
    *value = 0;
    return 0;
  }
  // The run moves to the top bytes, zeros standing in front of it.
  uint64_t y = digits << (8 * (8 - count));
  y = y * 10 + (y >> 8);
  y = (((y & 0x000000ff000000ffull) * (100 + (1000000ull << 32))) +
       (((y >> 16) & 0x000000ff000000ffull) * (1 + (10000ull << 32)))) >>
      32;
  *value = y;
  return count;
}

// Adds the digits from p on to the decimal; the first character after them.
// The sums run in locals, written back once.
[[gnu::always_inline]] inline const char *addDigits(const char *p, const char *end, Decimal &d) {
  static const uint64_t kScales[] = {1,     10,     100,     1000,    10000,
                                     100000, 1000000, 10000000, 100000000};
  uint64_t mantissa = d.mantissa;
  int digits = d.digits;
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      uint64_t run;
      const int count = digitRun(p, &run);
      mantissa = mantissa * kScales[count] + run;
      digits += count;
      p += count;
      if (count < 8) {
        d.mantissa = mantissa;
        d.digits = digits;
        return p;
      }
    }
  }
  for (; p < end && isDigit(*p); ++p) {
    mantissa = mantissa * 10 + uint64_t(*p - '0');
    ++digits;
  }
  d.mantissa = mantissa;
  d.digits = digits;
  return p;
}

// The float nearest to the decimal, through one double product: the
// mantissa's conversion, the power of ten (exact up to 1e22, rounded below
// 1e0) and the product round once each, so the double lies within 3 of its
// units of the exact value. The float nearest to the double is then the one
// nearest to the decimal unless the double lies that close to the midpoint
// of two floats (a float's last bit is bit 29 of a double's mantissa). Normal
// floats only. False when the decimal needs from_chars.
bool convertFast(const Decimal &d, bool negative, float *value) {
  static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  static const double kInversePowers[] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,
                                          1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11,
                                          1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17,
                                          1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
  // At most 18 digits: the mantissa converts as a signed number.
  if (d.digits > 18 || d.power < -22 || d.power > 22) return false;
  double x = double(int64_t(d.mantissa));
  x *= d.power < 0 ? kInversePowers[-d.power] : kPowers[d.power];
  if (x != 0) {
    constexpr int64_t kMidpoint = 0x10000000, kMargin = 8;
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int64_t low = int64_t(bits & 0x1fffffff);
    if (x < 2 * double(std::numeric_limits<float>::min()) ||
        x >= double(std::numeric_limits<float>::max()) ||
        (low > kMidpoint - kMargin && low < kMidpoint + kMargin))
      return false;
  }
  const float f = float(x);
  *value = negative ? -f : f;
  return true;
}

// The decimals convertFast refuses; apart, so that the common path keeps
// its registers to itself.
[[gnu::noinline, gnu::cold]] bool convertSlow(const char *start, const char *number,
                                              float *value) {
  auto [last, error] = std::from_chars(start, number, *value, std::chars_format::general);
  return error == std::errc() && last == number;
}

// Bytes that scanPlainDecimal may look at from where it starts.
constexpr std::ptrdiff_t kPlainSpan = 64;

// The numbers the files mostly hold, read without a test for the end of
// the bytes: fewer than 16 blanks, an optional '-', at most 8 integer
// digits, an optional point and at most 16 fraction digits, no exponent.
// text must have kPlainSpan bytes after it. The end of the number, or null
// for any other text, which scanDecimalAhead then reads.
[[gnu::always_inline]] inline const char *scanPlainDecimal(const char *text, float *value) {
  static const uint64_t kScales[] = {1,     10,     100,     1000,    10000,
                                     100000, 1000000, 10000000, 100000000};
  if constexpr (std::endian::native != std::endian::little) return nullptr;
  // Mostly a single space stands before a number.
  const char *p = text + (*text == ' ');
  while (isBlank((unsigned char)*p))
    if (++p - text == 16) return nullptr;
  const bool negative = *p == '-';
  p += negative;
  // The integer digits are few: one at a time.
  const char *whole = p;
  uint64_t mantissa = 0;
  while (isDigit(*p)) {
    mantissa = mantissa * 10 + uint64_t(*p - '0');
    if (++p - whole > 8) return nullptr;
  }
  int digits = int(p - whole);
  int fractionDigits = 0;
  if (*p == '.') {
    ++p;
    uint64_t run;
    int count = digitRun(p, &run);
    mantissa = mantissa * kScales[count] + run;
    p += count;
    fractionDigits = count;
    if (count == 8) {
      count = digitRun(p, &run);
      mantissa = mantissa * kScales[count] + run;
      p += count;
      fractionDigits += count;
      if (isDigit(*p)) return nullptr;
    }
    digits += fractionDigits;
  }
  // "0x" starts a hexadecimal number and 'e' an exponent.
  const char next = char(*p | 0x20);
  if (digits == 0 || digits > 18 || next == 'e' || next == 'x') return nullptr;
  Decimal decimal;
  decimal.mantissa = mantissa;
  decimal.digits = digits;
  decimal.power = -fractionDigits;
  if (!convertFast(decimal, negative, value)) return nullptr;
  return p;
}

// A decimal number that ends inside the read-ahead bytes: the value and the
// end of what textScanFloat consumes; false for anything else.
[[gnu::always_inline]] inline bool scanDecimalAhead(const readAhead::Bytes &r, float *value,
                                                    const char **consumed) {
  const char *p = r.begin, *end = r.end;
  while (p < end && isBlank((unsigned char)*p)) ++p;
  if (p == end) return false;
  const char *start = p;  // from_chars takes a '-' but no '+'
  const bool negative = *p == '-';
  if (*p == '+')
    start = ++p;
  else if (negative)
    ++p;
  // One test for "0x" and "0X", which almost no number starts with.
  if (end - p < 2 || ((p[0] == '0') & ((p[1] | 0x20) == 'x'))) return false;
  Decimal decimal;
  p = addDigits(p, end, decimal);
  if (p < end && *p == '.') {
    const int before = decimal.digits;
    p = addDigits(p + 1, end, decimal);
    decimal.power = before - decimal.digits;
  }
  const int digits = decimal.digits;
  if (p == end || digits == 0) return false;
  const char *number = p;  // end of the text converted
  if (*p == 'e' || *p == 'E') {
    ++p;
    const bool negativeExponent = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char *exponent = p;
    int exponentValue = 0;
    for (; p < end && isDigit(*p); ++p)
      if (exponentValue < 100000) exponentValue = exponentValue * 10 + (*p - '0');
    if (p == end) return false;
    // "1e" or "1e+" converts the mantissa, the mark consumed.
    if (p > exponent) {
      number = p;
      decimal.power += negativeExponent ? -exponentValue : exponentValue;
    }
  }
  if (!convertFast(decimal, negative, value) && !convertSlow(start, number, value)) return false;
  *consumed = p;
  return true;
}

}  // namespace

namespace {

// textScanFloat, or with decimalOnly its decimal form alone (no
// hexadecimal number, no infinity or NaN word).
int scanFloat(FILE *f, float *value, bool decimalOnly) {
  const readAhead::Bytes ahead = readAhead::peek(f);
  float fast = 0;
  if (ahead.end - ahead.begin >= kPlainSpan) {
    if (const char *next = scanPlainDecimal(ahead.begin, &fast)) {
      readAhead::consume(f, next);
      *value = fast;
      return 1;
    }
  }
  const char *consumed = nullptr;
  if (scanDecimalAhead(ahead, &fast, &consumed)) {
    readAhead::consume(f, consumed);
    *value = fast;
    return 1;
  }
  int c = skipBlanks(f);
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = getc_unlocked(f);
  }
  int lower = std::tolower(c);
  if (lower == 'i' || lower == 'n') {
    if (!decimalOnly) return scanSpecial(f, c, negative, value) ? 1 : 0;
    ungetc(c, f);
    return 0;
  }

  Token t;
  if (negative) t.push('-');
  bool hex = false;
  int digits = 0;
  if (c == '0') {
    int next = getc_unlocked(f);
    if (next == 'x' || next == 'X') {
      if (decimalOnly) {
        ungetc(next, f);
        return 0;
      }
      hex = true;
      c = getc_unlocked(f);
    } else {
      t.push('0');
      ++digits;
      c = next;
    }
  }
  c = appendDigits(f, t, c, hex, digits);
  if (c == '.') {
    t.push('.');
    c = appendDigits(f, t, getc_unlocked(f), hex, digits);
  }
  // A hexadecimal "0x" alone is the number 0, as strtof reads it.
  if (digits == 0 && !hex) {
    if (c != EOF) ungetc(c, f);
    return 0;
  }
  if (digits == 0) t.push('0');
  if ((!hex && (c == 'e' || c == 'E')) || (hex && (c == 'p' || c == 'P'))) {
    int mantissaLength = t.length;
    t.push(hex ? 'p' : 'e');
    c = getc_unlocked(f);
    if (c == '+' || c == '-') {
      t.push(c);
      c = getc_unlocked(f);
    }
    int exponentDigits = 0;
    c = appendDigits(f, t, c, false, exponentDigits);
    // scanf keeps the mantissa of "1e" or "1e+": the mark stays consumed.
    if (exponentDigits == 0) t.length = mantissaLength;
  }
  if (c != EOF) ungetc(c, f);
  float v = 0;
  auto fmt = hex ? std::chars_format::hex : std::chars_format::general;
  const char *text = t.text();
  auto [end, error] = std::from_chars(text, text + t.length, v, fmt);
  if (error == std::errc::result_out_of_range) v = convertOutOfRange(t, hex);
  else if (error != std::errc() || end != text + t.length) return 0;
  *value = v;
  return 1;
}

int scanDecimal(FILE *f, float *value) {
  float v;
  // A decimal beyond a float's range reads as an infinity: no number
  // either, and no system error (strtof's ERANGE) for the caller to tell.
  const int previous = errno;
  if (!scanFloat(f, &v, true) || !std::isfinite(v)) {
    errno = previous;
    return 0;
  }
  *value = v;
  return 1;
}

int scanFloats(FILE *f, float *values, int count, int (*scanOne)(FILE *, float *)) {
  // The numbers that end within the read-ahead bytes are taken in one pass,
  // the plain ones first; both ways read finite decimals only.
  readAhead::Bytes ahead = readAhead::peek(f);
  int i = 0;
  for (; i < count && ahead.end - ahead.begin >= kPlainSpan; ++i) {
    const char *next = scanPlainDecimal(ahead.begin, values + i);
    if (!next) break;
    ahead.begin = next;
  }
  const char *consumed = nullptr;
  while (i < count && scanDecimalAhead(ahead, values + i, &consumed)) {
    ahead.begin = consumed;
    ++i;
  }
  if (i > 0) readAhead::consume(f, ahead.begin);
  for (; i < count; ++i)
    if (!scanOne(f, values + i)) return i;
  return count;
}

}  // namespace

int textScanFloat(FILE *f, float *value) { return scanFloat(f, value, false); }

int textScanDecimalFloat(FILE *f, float *value) { return scanDecimal(f, value); }

// Blanks and a plain "0x"-less run of hexadecimal digits (at most 15, so
// that nothing overflows) ending within the read-ahead bytes; false for
// anything else.
static bool scanHexAhead(FILE *f, unsigned long *value) {
  const readAhead::Bytes r = readAhead::peek(f);
  const char *p = r.begin, *end = r.end;
  while (p < end && isBlank((unsigned char)*p)) ++p;
  const char *start = p;
  // "0x" goes the character way; a zero before anything else is a digit.
  if (p < end && *p == '0' && (end - p < 2 || (p[1] | 0x20) == 'x')) return false;
  unsigned long v = 0;
  for (; p < end && p - start < 16; ++p) {
    const char c = *p;
    unsigned digit;
    if (c >= '0' && c <= '9') digit = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
    else break;
    v = v * 16 + digit;
  }
  if (p == end || p == start || p - start >= 16) return false;
  *value = v;
  readAhead::consume(f, p);
  return true;
}

int textScanHex(FILE *f, unsigned long *value) {
  if (scanHexAhead(f, value)) return 1;
  int c = skipBlanks(f);
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = getc_unlocked(f);
  }
  int digits = 0;
  if (c == '0') {
    ++digits;
    c = getc_unlocked(f);
    if (c == 'x' || c == 'X') c = getc_unlocked(f);
  }
  unsigned long v = 0;
  bool overflow = false;
  for (; std::isxdigit(c); c = getc_unlocked(f), ++digits) {
    unsigned digit = unsigned(c <= '9' ? c - '0' : std::tolower(c) - 'a' + 10);
    if (v > (~0UL - digit) / 16) overflow = true;
    v = v * 16 + digit;
  }
  if (c != EOF) ungetc(c, f);
  if (digits == 0) return 0;
  if (overflow) v = ~0UL;
  else if (negative) v = 0UL - v;
  *value = v;
  return 1;
}

int textScanFloats(FILE *f, float *values, int count) {
  return scanFloats(f, values, count, textScanFloat);
}

int textScanDecimalFloats(FILE *f, float *values, int count) {
  return scanFloats(f, values, count, scanDecimal);
}

// textScanLiteral within the read-ahead bytes: 1 or 0 as it returns, -1
// when they end first (nothing consumed then).
static int scanLiteralAhead(FILE *f, const char *text) {
  const readAhead::Bytes r = readAhead::peek(f);
  const char *p = r.begin, *end = r.end;
  if (!p) return -1;
  for (const char *t = text; *t; ++t) {
    const unsigned char c = (unsigned char)*t;
    // Characters above ' ' are never blank: one test for most of the text.
    if (c <= ' ' && isBlank(c)) {
      while (p < end && isBlank((unsigned char)*p)) ++p;
      if (p == end) return -1;
      continue;
    }
    if (p == end) return -1;
    if (*p != *t) {
      readAhead::consume(f, p);
      return 0;
    }
    ++p;
  }
  readAhead::consume(f, p);
  return 1;
}

int textScanLiteral(FILE *f, const char *text) {
  const int fast = scanLiteralAhead(f, text);
  if (fast >= 0) return fast;
  for (const char *p = text; *p; ++p) {
    if (isBlank((unsigned char)*p)) {
      int c = skipBlanks(f);
      if (c != EOF) ungetc(c, f);
      continue;
    }
    int c = getc_unlocked(f);
    if (c != (unsigned char)*p) {
      if (c != EOF) ungetc(c, f);
      return 0;
    }
  }
  return 1;
}

int textFormatG16(char *buffer, double value) {
  auto [end, error] = std::to_chars(buffer, buffer + 31, value, std::chars_format::general, 16);
  if (error != std::errc()) {
    buffer[0] = 0;
    return 0;
  }
  *end = 0;
  return int(end - buffer);
}

int textFormatHex(char *buffer, unsigned long value) {
  auto [end, error] = std::to_chars(buffer, buffer + 16, value, 16);
  (void)error;  // 16 hexadecimal digits hold any unsigned long
  for (char *c = buffer; c < end; ++c)
    if (*c >= 'a') *c = char(*c - 'a' + 'A');
  *end = 0;
  return int(end - buffer);
}

int textPrintG16(FILE *f, double value) {
  char buffer[32];
  int n = textFormatG16(buffer, value);
  return std::fwrite(buffer, 1, size_t(n), f) == size_t(n) ? n : -1;
}

size_t textDecimalLength(const char *text, const char *point) {
  if (!text) return 0;
  if (!point) point = ".";
  const char *p = text;
  if (*p == '+' || *p == '-') ++p;
  size_t digits = 0;
  for (; isDigit(*p); ++p) ++digits;
  const size_t pointLength = std::strlen(point);
  if (pointLength && std::strncmp(p, point, pointLength) == 0) {
    const char *q = p + pointLength;
    for (; isDigit(*q); ++q) ++digits;
    if (digits) p = q;
  }
  if (!digits) return 0;
  if (*p == 'e' || *p == 'E') {
    const char *q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (isDigit(*q)) {
      while (isDigit(*q)) ++q;
      p = q;
    }
  }
  return static_cast<size_t>(p - text);
}

int textReadDecimal(const char **text, double *value) {
  if (!text || !*text) return 0;
  const char *start = *text;
  while (*start == ' ' || *start == '\t') ++start;
  const size_t length = textDecimalLength(start, ".");
  if (length == 0) return 0;
  // from_chars takes no '+' and ignores the locale.
  const char *first = *start == '+' ? start + 1 : start;
  double parsed = 0.0;
  auto [end, error] = std::from_chars(first, start + length, parsed);
  if (error != std::errc() || end != start + length) return 0;
  *value = parsed;
  *text = start + length;
  return 1;
}
