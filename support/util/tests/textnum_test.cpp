#include "textnum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace {

struct Scan {
  int count;
  float value;
  long position;
  int next;
};

// Scans text once with the given scanner and reports what it left behind.
// A buffer size above 0 makes the stream read ahead that many bytes at a
// time, so that a number may straddle the end of what was read ahead.
// With primed, the text lies in the bytes read ahead before the scan.
template <class Scanner>
Scan scanWith(const std::string &text, Scanner scanner, size_t bufferSize = 0,
              bool primed = false) {
  std::string copy = text;
  FILE *f = fmemopen(copy.data(), copy.size() ? copy.size() : 1, "r");
  if (bufferSize) setvbuf(f, nullptr, _IOFBF, bufferSize);
  if (copy.empty()) std::fgetc(f);  // an empty stream
  else if (primed) std::ungetc(std::fgetc(f), f);
  Scan s{};
  s.value = -12345.f;
  s.count = scanner(f, &s.value);
  s.position = std::ftell(f);
  s.next = std::fgetc(f);
  std::fclose(f);
  return s;
}

Scan libc(const std::string &text) {
  return scanWith(text, [](FILE *f, float *v) { return std::fscanf(f, " %g", v) == 1 ? 1 : 0; });
}
Scan ours(const std::string &text, size_t bufferSize = 0) {
  return scanWith(text, textScanFloat, bufferSize);
}

bool sameFloat(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
  std::uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  return x == y;
}

const char *const kScanCases[] = {
      "1.5", "  -2.25e-3 x", "+.5", "5.", "+-5", "-+5", "--5", "-.5", ".e1", "0.", "1.e5", "\n\t42\n", "0", "-0", "00012", "1.2.3", "7e2x", "1e", "1e+ 5", "2E-q", "0x1p",
      "inf", "-Infinity", "INF+", "nan", "-NaN", "nan(123) ", "nanny", "0x1.8p1", "-0X10", "1e40", "-1e40",
      "1e-50", "3.4028235e38", "3.4028236e38", "1.17549435e-38", "1.4e-45", "7e-46",
      "0.1000000000000000055511151231257827021181583404541015625",
      // Halfway between two floats, and near the ends of the quick conversion.
      "16777217", "33554435", "-16777219.0", "1.00000005960464477539", "9007199254740993",
      "9007199254740992", "123456789e-5", "1e22", "1e23", "4.5e-23", "0.0000000000000000000001",
      "1.17549435e-38", "3.40282346e38", "000000000000000000000000001.5",
      "12345678901234567890", "1234567890123456789", "0.2000000029802322", "-0.0",
      "1234567890123456789012345678901234567890123456789012345678901234567890123456789.5e-60",
      "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000001e84",
      // Digit runs at the edges of the plain numbers' limits.
      "12345678.5", "123456789.5", "1.2345678901234567", "1.23456789012345678",
      "0.12345678", "0.123456789", "12.3456789012345678", "\t\n -1.25", "               .5",
      "                1", "-", "-x", "0e5", "5.e", "1.5E+2", "00x5",
};

TEST(TextNum, ScansAsFscanfDoes) {
  // Each text alone, followed by more text (the number then ends within the
  // bytes read ahead), and read through small buffers.
  for (const char *base : kScanCases)
    for (const char *after : {"", " 9", "\n;", "+1"})
      for (size_t bufferSize : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(5), size_t(8)}) {
        const std::string text = std::string(base) + after;
        SCOPED_TRACE("\"" + text + "\", buffer " + std::to_string(bufferSize));
        Scan a = libc(text), b = ours(text, bufferSize);
        ASSERT_EQ(a.count, b.count);
        EXPECT_TRUE(sameFloat(a.value, b.value)) << a.value << " vs " << b.value;
        EXPECT_EQ(a.position, b.position);
        EXPECT_EQ(a.next, b.next);
      }
}

// The same texts with enough bytes after them that they are read within
// the bytes read ahead: alone, and two in a row through textScanFloats.
TEST(TextNum, ScansAsFscanfDoesWithinTheBytesReadAhead) {
  const std::string padding(80, ' ');
  for (const char *base : kScanCases)
    for (const char *after : {" 9", "\n;", "+1", "\t-2.5", "  0.300000011920929"}) {
      const std::string text = std::string(base) + after + padding + "7";
      SCOPED_TRACE(testing::Message() << '"' << base << after << '"');
      Scan a = libc(text), b = scanWith(text, textScanFloat, 0, true);
      ASSERT_EQ(a.count, b.count);
      EXPECT_TRUE(sameFloat(a.value, b.value)) << a.value << " vs " << b.value;
      EXPECT_EQ(a.position, b.position);

      std::string copyA = text, copyB = text;
      FILE *fa = fmemopen(copyA.data(), copyA.size(), "r");
      FILE *fb = fmemopen(copyB.data(), copyB.size(), "r");
      std::ungetc(std::fgetc(fb), fb);
      float expected[2] = {0, 0}, got[2] = {0, 0};
      int count = 0;
      while (count < 2 && std::fscanf(fa, " %g", &expected[count]) == 1) ++count;
      ASSERT_EQ(textScanFloats(fb, got, 2), count);
      for (int i = 0; i < count; ++i) EXPECT_TRUE(sameFloat(expected[i], got[i])) << i;
      // Where a scan fails, the single scans above compare what is left.
      if (count == 2) {
        EXPECT_EQ(std::ftell(fa), std::ftell(fb));
      }
      std::fclose(fa);
      std::fclose(fb);
    }
}

TEST(TextNum, RefusesWhatIsNoNumber) {
  const char *cases[] = {"", "   ", "abc", "-", "+x", ".", "-.e5", "in", "na", "e5"};
  for (const char *text : cases) {
    EXPECT_EQ(libc(text).count, 0) << text;  // the table itself holds
    EXPECT_EQ(ours(text).count, 0) << text;
  }
}

// Every float written by the files' formats and by printf's shortest forms
// reads back to the same bits as through fscanf.
TEST(TextNum, RandomFloatsMatchFscanf) {
  std::mt19937 random(7);
  char text[64];
  for (int i = 0; i < 100000; ++i) {
    std::uint32_t bits = random();
    float f;
    std::memcpy(&f, &bits, 4);
    if (!std::isfinite(f)) continue;
    const char *formats[] = {"%.16g", "%.9g", "%.6e", "%.3f"};
    std::snprintf(text, sizeof text, formats[i % 4], double(f));
    if (i % 3 == 0) std::strcat(text, " ");  // ends within the bytes read ahead
    Scan a = libc(text), b = ours(text);
    ASSERT_EQ(a.count, b.count) << text;
    ASSERT_TRUE(sameFloat(a.value, b.value)) << text;
  }
}

// Runs of digits of every length on both sides of the point, and decimals
// next to the midpoint of two floats, read in a row by textScanFloats: the
// same floats as fscanf gives, one at a time.
TEST(TextNum, DigitRunsAndMidpointsMatchFscanf) {
  std::mt19937_64 random(5);
  auto digits = [&](int n) {
    std::string run;
    for (int i = 0; i < n; ++i) run += char('0' + random() % 10);
    return run;
  };
  std::string text;
  for (int whole = 0; whole <= 20; ++whole)
    for (int fraction = 0; fraction <= 20; ++fraction)
      if (whole + fraction > 0) text += digits(whole) + (fraction ? "." : "") + digits(fraction) + " ";
  char number[64];
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t bits = std::uint32_t(random()) & 0x7effffff;  // finite
    float f;
    std::memcpy(&f, &bits, 4);
    const double midpoint = (double(f) + double(std::nextafter(f, INFINITY))) / 2;
    const double near[] = {midpoint, std::nextafter(midpoint, 0.0), std::nextafter(midpoint, 1e300)};
    std::snprintf(number, sizeof number, i % 2 ? "%.17g\n" : "-%.16g\t", near[i % 3]);
    text += number;
  }
  std::string copyA = text, copyB = text;
  FILE *fa = fmemopen(copyA.data(), copyA.size(), "r");
  FILE *fb = fmemopen(copyB.data(), copyB.size(), "r");
  float expected[7], got[7];
  for (int read = 0;; ++read) {
    int count = 0;
    while (count < 7 && std::fscanf(fa, " %g", &expected[count]) == 1) ++count;
    ASSERT_EQ(textScanFloats(fb, got, 7), count) << "group " << read;
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(sameFloat(expected[i], got[i])) << "group " << read << ": " << expected[i];
    ASSERT_EQ(std::ftell(fa), std::ftell(fb));
    if (count < 7) break;
  }
  std::fclose(fa);
  std::fclose(fb);
}

TEST(TextNum, PrintsAsPrintfG16) {
  std::mt19937_64 random(11);
  char expected[64], got[64];
  double special[] = {0.0, -0.0, 1.0, 0.1, 1e16, 1e15, 123456789012345678.0, 1e-5, 1e-4, 5e-324,
                      1.7976931348623157e308, INFINITY, -INFINITY, NAN, 0.30000001192092896, 2.5};
  for (double v : special) {
    std::snprintf(expected, sizeof expected, "%.16g", v);
    textFormatG16(got, v);
    EXPECT_STREQ(expected, got);
  }
  for (int i = 0; i < 100000; ++i) {
    std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, 8);
    if (i % 2) v = double(float(v));  // the files hold floats widened to double
    if (std::isnan(v)) continue;
    std::snprintf(expected, sizeof expected, "%.16g", v);
    textFormatG16(got, v);
    ASSERT_STREQ(expected, got);
  }
}

TEST(TextNum, FormatsHexAsPrintf) {
  const unsigned long cases[] = {0, 1, 0xa, 0x14, 0xffff, 0xdeadbeef, ~0UL};
  for (unsigned long v : cases) {
    char expected[32], got[32];
    std::snprintf(expected, sizeof expected, "%lX", v);
    EXPECT_EQ(textFormatHex(got, v), int(std::strlen(expected)));
    EXPECT_STREQ(got, expected);
  }
}

TEST(TextNum, HexAsFscanfDoes) {
  const char *cases[] = {"1F", " 0x10 ", "0X", "-2", "+ff", "ffffffffffffffffff", "0", "g", "", "7z",
                         "\n\t14\n", "aB9 ", "fffffffffffffff ", "ffffffffffffffff ",
                         "10000000000000000 ", "0\n", "0 ", "01f ", "00x1 ", "0x0 ", "0X7 ",
                         "0xg ", "0g "};
  for (const char *text : cases) {
    std::string a = text, b = text;
    FILE *fa = fmemopen(a.data(), a.size() ? a.size() : 1, "r");
    FILE *fb = fmemopen(b.data(), b.size() ? b.size() : 1, "r");
    if (a.empty()) {
      std::fgetc(fa), std::fgetc(fb);
    } else {
      std::ungetc(std::fgetc(fb), fb);  // the text now lies in the bytes read ahead
    }
    unsigned long va = 99, vb = 99;
    int ca = std::fscanf(fa, "%lx", &va) == 1, cb = textScanHex(fb, &vb);
    EXPECT_EQ(ca, cb) << text;
    EXPECT_EQ(va, vb) << text;
    EXPECT_EQ(std::ftell(fa), std::ftell(fb)) << text;
    std::fclose(fa);
    std::fclose(fb);
  }
}

TEST(TextNum, LiteralsMatchAsScanfFormats) {
  std::string text = "  Plane EQ:\t1 2";
  FILE *f = fmemopen(text.data(), text.size(), "r");
  EXPECT_EQ(textScanLiteral(f, " Plane EQ:"), 1);
  float v[2];
  EXPECT_EQ(textScanFloats(f, v, 2), 2);
  EXPECT_EQ(v[1], 2.f);
  std::fclose(f);

  // Through buffers of every small size: the same result and the same
  // character left unread as a scanf format of the literal.
  struct Case {
    const char *text;
    const char *literal;
  };
  const Case cases[] = {
      {" Plane XY: 1", " Plane EQ:"}, {"\n\t\tPnt1: 1", " Pnt1:"}, {"Pnt1: 1", " Pnt1:"},
      {"Pnt", " Pnt1:"},              {"  \n ", " Pnt1:"},          {"Flags: 0x2", " Flags: 0x"},
      {"Flags:0x2", " Flags: 0x"},    {"", " Pnt1:"},                {"Pnt1:", " Pnt1:"},
  };
  for (const Case &c : cases)
    for (size_t bufferSize : {size_t(0), size_t(1), size_t(2), size_t(4), size_t(7)}) {
      SCOPED_TRACE(std::string("\"") + c.text + "\", buffer " + std::to_string(bufferSize));
      std::string a = c.text, b = c.text;
      FILE *fa = fmemopen(a.data(), a.size() ? a.size() : 1, "r");
      FILE *fb = fmemopen(b.data(), b.size() ? b.size() : 1, "r");
      if (bufferSize) setvbuf(fb, nullptr, _IOFBF, bufferSize);
      if (a.empty()) std::fgetc(fa), std::fgetc(fb);
      const std::string format = std::string(c.literal) + "%n";
      int matched = -1;
      std::fscanf(fa, format.c_str(), &matched);
      EXPECT_EQ(textScanLiteral(fb, c.literal), matched >= 0 ? 1 : 0);
      EXPECT_EQ(std::ftell(fa), std::ftell(fb));
      EXPECT_EQ(std::fgetc(fa), std::fgetc(fb));
      std::fclose(fa);
      std::fclose(fb);
    }
}

}  // namespace

// The decimal "C" form and nothing else: what strtod would also take
// (hexadecimal, infinities, NaNs, a comma for the point) is refused, and a
// number ends where its form ends.
TEST(TextNum, DecimalFormOnly) {
  struct Case {
    const char *text;
    size_t length;   // of the decimal number at the start
    double value;    // read by textReadDecimal when length > 0
  };
  const Case cases[] = {
      {"16", 2, 16.0},          {"-1.5e3", 6, -1500.0},   {"+.5", 3, 0.5},
      {"7.", 2, 7.0},           {"2e", 1, 2.0},           {"3e+x", 1, 3.0},
      {"0x10", 1, 0.0},         {"0.0abc", 3, 0.0},       {"1,5", 1, 1.0},
      {"inf", 0, 0.0},          {"nan", 0, 0.0},          {"-", 0, 0.0},
      {".", 0, 0.0},            {"", 0, 0.0},             {"e5", 0, 0.0},
      {"0.1000000000000000055511151231257827", 36, 0.1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(textDecimalLength(c.text, "."), c.length) << c.text;
    const char *p = c.text;
    double value = -99.0;
    EXPECT_EQ(textReadDecimal(&p, &value), c.length > 0 ? 1 : 0) << c.text;
    if (c.length == 0) {
      EXPECT_EQ(p, c.text) << c.text;
      continue;
    }
    EXPECT_EQ(p, c.text + c.length) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // Another locale's point is the options' business: the files keep ".".
  EXPECT_EQ(textDecimalLength("1,5", ","), 3u);
  const char *blanks = " \t-2";
  double value = 0;
  EXPECT_EQ(textReadDecimal(&blanks, &value), 1);
  EXPECT_EQ(value, -2.0);
  const char *huge = "1e400";
  EXPECT_EQ(textReadDecimal(&huge, &value), 0);
}

// The scene files' numbers: what fscanf reads as a finite decimal is read
// alike, digits for digits; a hexadecimal number, an infinity or NaN word,
// or a decimal beyond a float's range is no number.
TEST(TextNum, DecimalScanTakesFiniteDecimalsOnly) {
  for (const char *base : kScanCases)
    for (const char *after : {"", " 9", "\n;"})
      for (size_t bufferSize : {size_t(0), size_t(1), size_t(3)}) {
        const std::string text = std::string(base) + after;
        SCOPED_TRACE("\"" + text + "\", buffer " + std::to_string(bufferSize));
        const Scan reference = libc(text);
        const std::string taken = text.substr(0, size_t(reference.position));
        const bool decimal = reference.count == 1 && std::isfinite(reference.value) &&
                             taken.find_first_of("xXiInN") == std::string::npos;
        const Scan b = scanWith(text, textScanDecimalFloat, bufferSize);
        ASSERT_EQ(b.count, decimal ? 1 : 0);
        if (decimal) {
          EXPECT_TRUE(sameFloat(reference.value, b.value)) << reference.value << " vs " << b.value;
          EXPECT_EQ(reference.position, b.position);
        }
        float three[3];
        const std::string triple = text + " 1 2";
        FILE *f = fmemopen(const_cast<char *>(triple.data()), triple.size(), "r");
        EXPECT_EQ(textScanDecimalFloats(f, three, 3) >= 1, decimal);
        std::fclose(f);
      }
}
