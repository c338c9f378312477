/*
 * Writes lids in a binary and a text form, reads them back, and checks that damaged input is
 * refused with the expected message. Round trips write to a temporary stream, rewind it and read
 * into a second lid, while older and broken binary records are put together by hand with Bytes.
 * Error messages are state that outlives a call, so the loops over failing input clear them before
 * each case. A failed read resets the lid it was given, but the replace functions keep the old
 * one.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <vector>

#include "allocwatch.h"
#include "byteorder.h"
#include "lidrecord.h"
#include "photo_test_util.h"
#include "photoerror.h"
#include "qvmessage.h"

namespace {
namespace record_test {

using namespace phototest;

// Builds big-endian records by hand.
struct Bytes {
  std::vector<unsigned char> data;
  // The space is added before the address is taken, because resize may move the bytes. Returning
  // the builder lets a record be written as one chain in file order.
  Bytes &i16(int v) { data.resize(data.size() + 2); be::putI16(&data[data.size() - 2], int16_t(v)); return *this; }
  Bytes &f32(float v) { data.resize(data.size() + 4); be::putF32(&data[data.size() - 4], v); return *this; }
  Bytes &f64(double v) { data.resize(data.size() + 8); be::putF64(&data[data.size() - 8], v); return *this; }
  // Adds the characters alone, with no length or terminator; a name's length is a separate i16
  // earlier in the record.
  Bytes &text(const char *s) { data.insert(data.end(), s, s + std::strlen(s)); return *this; }
  std::string str() const { return std::string(data.begin(), data.end()); }
};

void makeTable(lid *l, float flux) {
  lidTable t{};
  ASSERT_TRUE(lidTableCreate(&t, 3, 3, 1, 0));
  // The nine values run from 10 to 18 without a repeat, so swapped rows and columns or a lost cell
  // would show.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) lidTableSetIntensity(&t, i, j, 10.0f + i + 3 * j);
  ASSERT_TRUE(lidTableFinish(&t));
  // A quarter turn about the third axis: the frame is not the identity, so the record has to carry
  // it.
  lidFrame f = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};
  lidMakeGoniometric(l, flux, &f, &t);
}

TEST(LidBinary, TableRoundTripIsExact) {
  Lid a, b;
  makeTable(&a, 800.0f);
  a.l.fileName = strdup("web.ies");
  Stream s;
  ASSERT_TRUE(lidBinaryWrite(&a, s));
  // C requires a repositioning call between writing and reading the same stream.
  std::rewind(s);
  ASSERT_TRUE(lidBinaryRead(&b, s));
  EXPECT_EQ(lidGetKind(&b), 3);
  EXPECT_FLOAT_EQ(lidGetFlux(&b), lidGetFlux(&a));
  EXPECT_FLOAT_EQ(lidGetIntensity(&b), lidGetIntensity(&a));
  EXPECT_STREQ(b.l.fileName, "web.ies");
  EXPECT_EQ(b.l.identityFrame, 0);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(b.l.frame.m[k], a.l.frame.m[k]);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(b.l.table.candela[k], a.l.table.candela[k]);
  // Written again, byte for byte the same.
  Stream again;
  ASSERT_TRUE(lidBinaryWrite(&b, again));
  EXPECT_EQ(again.contents(), s.contents());
}

TEST(LidBinary, TableWithoutNameHasLengthZero) {
  Lid a, b;
  makeTable(&a, 0.0f);
  Stream s;
  ASSERT_TRUE(lidBinaryWrite(&a, s));
  std::string bytes = s.contents();
  // The head takes 16 bytes, four 16-bit fields and two floats, so the name's length is at offset
  // 16. A missing name comes back as an empty string, not as null.
  EXPECT_EQ(be::getI16(reinterpret_cast<const unsigned char *>(bytes.data()) + 16), 0);
  std::rewind(s);
  ASSERT_TRUE(lidBinaryRead(&b, s));
  ASSERT_NE(b.l.fileName, nullptr);
  EXPECT_STREQ(b.l.fileName, "");
}

TEST(LidBinary, AnalyticKindsRoundTrip) {
  Lid a, b;
  lidMakeSpot(&a, 500.0f, std::cos(40 * kDeg), std::cos(20 * kDeg));
  Stream s;
  ASSERT_TRUE(lidBinaryWrite(&a, s));
  EXPECT_EQ(s.contents().size(), 24u);
  std::rewind(s);
  ASSERT_TRUE(lidBinaryRead(&b, s));
  EXPECT_EQ(lidSpotGetCosBeam(&b), lidSpotGetCosBeam(&a));
  EXPECT_EQ(lidSpotGetCosField(&b), lidSpotGetCosField(&a));
  EXPECT_NEAR(lidGetFlux(&b), 500.0f, 1e-3);
}

TEST(LidBinary, OldVersions) {
  // Version 1: a 12-byte head, then the spot's two cosines.
  Bytes v1;
  // The version 1 head ends after one float, the flux. The cosines follow with the beam first, the
  // reverse of lidMakeSpot's arguments.
  v1.i16(4900).i16(1).i16(2).i16(0).f32(300.0f).f32(0.9f).f32(0.7f);
  Stream s1(v1.str());
  Lid spot;
  ASSERT_TRUE(lidBinaryRead(&spot, s1));
  EXPECT_FLOAT_EQ(lidSpotGetCosBeam(&spot), 0.9f);
  EXPECT_FLOAT_EQ(lidSpotGetCosField(&spot), 0.7f);
  EXPECT_NEAR(lidGetFlux(&spot), 300.0f, 1e-3);

  // Version 2 table: no symmetry field, absolute values, flux applied after.
  Bytes v2;
  v2.i16(4900).i16(2).i16(3).i16(0).f32(100.0f).f32(0);
  // Name length, row count, column count and name, then two vertical angles and one horizontal.
  // With a single column the symmetry becomes 3. Values of at most 4 over half a sphere cannot
  // exceed 4 * 2 pi, about 25, so a flux of 100 must come from the head.
  v2.i16(3).i16(2).i16(1).text("abc").f64(0).f64(kPi / 2).f64(0);
  v2.f32(4).f32(2);
  Stream s2(v2.str());
  Lid table;
  ASSERT_TRUE(lidBinaryRead(&table, s2));
  EXPECT_EQ(lidGetSymmetry(&table), 3);
  EXPECT_STREQ(table.l.fileName, "abc");
  EXPECT_NEAR(lidGetFlux(&table), 100.0f, 1e-3);
  EXPECT_EQ(table.l.identityFrame, 1);
}

// The short table announces 2 rows and 1 column, which need 3 angles of 8 bytes and 2 values of 4,
// 32 bytes in all, but carries only 8. Symmetry 3 with three columns is refused here, although
// lidTableCreate itself would cut the columns to one.
TEST(LidBinary, Failures) {
  struct Case {
    const char *name;
    std::string bytes;
    int message;  // expected photoGetError text
  } cases[] = {
      {"short head", Bytes().i16(4900).i16(5).str(), 19597},
      {"wrong tag", Bytes().i16(4901).i16(5).i16(0).i16(0).f32(1).f32(0).str(), 19599},
      {"unknown kind", Bytes().i16(4900).i16(5).i16(7).i16(0).f32(1).f32(0).str(), 19602},
      {"short spot", Bytes().i16(4900).i16(5).i16(2).i16(0).f32(1).f32(0).f32(0.5f).str(), 19597},
      {"negative count",
       Bytes().i16(4900).i16(4).i16(3).i16(0).f32(1).f32(0).i16(0).i16(-5).i16(1).i16(3).f32(1).str(),
       19606},
      {"axial with columns",
       Bytes().i16(4900).i16(4).i16(3).i16(0).f32(1).f32(0).i16(0).i16(2).i16(3).i16(3).f32(1).str(),
       19606},
      {"short table",
       Bytes().i16(4900).i16(4).i16(3).i16(0).f32(1).f32(0).i16(0).i16(2).i16(1).i16(3).f32(1).f64(0).str(),
       19597},
  };
  for (const Case &c : cases) {
    Stream s(c.bytes);
    Lid l;
    photoClearError();
    EXPECT_EQ(lidBinaryRead(&l, s), 0) << c.name;
    // Stops the test on a missing message, since a std::string must not be built from null.
    ASSERT_NE(photoGetError(), nullptr) << c.name;
    std::string prefix = messageTextLookup("qvmsg", c.message).substr(0, 15);
    EXPECT_EQ(std::string(photoGetError()).substr(0, 15), prefix) << c.name;
  }
}

// Counts of 32767 x 32767 in a record of a few bytes: a short record,
// found before the table is made.
TEST(LidBinary, CountsBeyondTheRecordAreShort) {
  const std::string bytes = Bytes()
                                .i16(4900).i16(4).i16(3).i16(0).f32(1).f32(0)
                                .i16(0).i16(32767).i16(32767).i16(0).f32(1)
                                .f64(0).f64(0.5).f32(7)
                                .str();
  Stream s(bytes);
  Lid l;
  photoClearError();
  const bool watched = allocWatchStart();
  EXPECT_EQ(lidBinaryRead(&l, s), 0);
  // The counts ask for 32767 * 32767 = 1,073,676,289 values, about 4.3 GB at the record's 4 bytes
  // each. The limit of 256 KiB shows that no such block was requested; it is checked only if the
  // watch could be started.
  if (watched) {
    EXPECT_LT(allocWatchLargestSince(), size_t{256} << 10);
  }
  ASSERT_NE(photoGetError(), nullptr);
  EXPECT_EQ(std::string(photoGetError()).substr(0, 15),
            messageTextLookup("qvmsg", 19597).substr(0, 15));
}

TEST(LidBinary, ReplaceLeavesTheLidOnFailure) {
  Lid l;
  lidMakeDiffuse(&l, 42.0f);
  // Two bytes are too few for a head, so the read fails and the diffuse lid must keep its kind and
  // flux.
  Stream bad(Bytes().i16(4900).str());
  EXPECT_EQ(lidReplaceFromBinary(&l, bad), 0);
  EXPECT_EQ(lidGetKind(&l), 1);
  EXPECT_NEAR(lidGetFlux(&l), 42.0f, 1e-4);
  Stream good(Bytes().i16(4900).i16(5).i16(0).i16(0).f32(7).f32(0).str());
  EXPECT_EQ(lidReplaceFromBinary(&l, good), 1);
  EXPECT_EQ(lidGetKind(&l), 0);
}

TEST(LidBinary, Files) {
  TempDir dir;
  Lid a, b;
  makeTable(&a, 300.0f);
  std::string path = dir.path + "/lamp.lid";
  ASSERT_TRUE(lidBinaryWriteFile(&a, path.c_str()));
  ASSERT_TRUE(lidBinaryReadFile(&b, path.c_str()));
  EXPECT_NEAR(lidGetFlux(&b), 300.0f, 1e-3);
  // b held a table of flux 300 from the read before; the failed read leaves it as kind 0 with flux
  // 0.
  EXPECT_EQ(lidBinaryReadFile(&b, (dir.path + "/missing").c_str()), 0);
  EXPECT_EQ(lidGetKind(&b), 0);
  EXPECT_EQ(lidGetFlux(&b), 0.0f);
  EXPECT_EQ(lidBinaryWriteFile(&a, (dir.path + "/no/such/dir/x").c_str()), 0);
}

TEST(LidText, WrittenForms) {
  Lid iso, spot;
  lidMakeIsotropic(&iso, 100.0f);
  Stream s;
  lidTextWrite(&iso, s);
  EXPECT_EQ(s.contents(), "lid(isotropic) { flux = 100; }\n");
  lidMakeSpot(&spot, 50.0f, 0.5f, 0.5f);
  Stream t;
  lidTextWrite(&spot, t);
  // The comparison stops two letters into the next key, so the way the angles are printed is left
  // open.
  EXPECT_EQ(t.contents().substr(0, 32), "lid(spotlight) {\n\tflux = 50;\n\tfi");
}

TEST(LidText, SpotRoundTrip) {
  Lid a, b;
  lidMakeSpot(&a, 1234.5f, std::cos(35 * kDeg), std::cos(12 * kDeg));
  Stream s;
  lidTextWrite(&a, s);
  std::rewind(s);
  ASSERT_TRUE(lidTextRead(&b, s, nullptr));
  EXPECT_EQ(lidGetKind(&b), 2);
  // The text form goes through decimal digits, so the values are compared with a tolerance, unlike
  // the exact cosines of the binary form.
  EXPECT_NEAR(lidGetFlux(&b), lidGetFlux(&a), 1e-2);
  EXPECT_NEAR(lidSpotGetCosField(&b), lidSpotGetCosField(&a), 1e-6);
  EXPECT_NEAR(lidSpotGetCosBeam(&b), lidSpotGetCosBeam(&a), 1e-6);
  EXPECT_NEAR(lidSpotGetExponent(&b), lidSpotGetExponent(&a), 1e-4);
}

TEST(LidText, Grammar) {
  // Kind names may be shortened, as "sp" and "di" show, and the keys may come in a different
  // order. Exactly one of flux and intensity is taken for these analytic kinds: an intensity of 2
  // makes a diffuse flux of 2 pi. Angles need a unit, a spotlight needs both field and beam, and a
  // key may not be repeated.
  struct Case {
    const char *text;
    bool ok;
    int kind;
    float flux;  // -1: don't check
  } cases[] = {
      {"lid(sp) { beam = 0.5 rad; field = 30 deg; flux = 100; }", true, 2, 100},
      {"lid ( isotropic ) {flux=12.5;}", true, 0, 12.5f},
      {"lid(di){intensity=2;}", true, 1, 2 * kPi},
      {"lid(isotropic) { flux = 1e2; }", true, 0, 100},
      {"lid(isotropic) { flux = 1; intensity = 2; }", false, 0, -1},
      {"lid(isotropic) { }", false, 0, -1},
      {"lid(isotropic) { flux = 1; field = 3 deg; }", false, 0, -1},
      {"lid(spotlight) { flux = 1; field = 30 deg; }", false, 0, -1},
      {"lid(spotlight) { flux = 1; field = 30; beam = 3 deg; }", false, 0, -1},
      {"lid(f) { flux = 1; }", false, 0, -1},
      {"lid(isotropic) { flux = 1 }", false, 0, -1},
      {"lid(general) { flux = 1; twist = 3 deg; twist = 4 deg; }", false, 0, -1},
      {"lid(general) { file = \"a\nb\"; }", false, 0, -1},
  };
  for (const Case &c : cases) {
    Stream s(c.text);
    Lid l;
    messageClearError();
    EXPECT_EQ(lidTextRead(&l, s, nullptr), c.ok ? 1 : 0) << c.text;
    if (!c.ok) {
      EXPECT_EQ(std::string(messageGetLastError()), messageTextLookup("qvmsg", 19683)) << c.text;
      // The kind and flux columns of a refused text are placeholders and are not compared.
      continue;
    }
    EXPECT_EQ(lidGetKind(&l), c.kind) << c.text;
    if (c.flux >= 0) {
      EXPECT_NEAR(lidGetFlux(&l), c.flux, 1e-3) << c.text;
    }
  }
}

// A flux or intensity that is not a number of 0 or more is told with the
// key and the value as written, a decimal comma with the value written with
// a point; the stream stays on the value's line.
TEST(LidText, AValueItsKeyDoesNotTakeIsNamed) {
  struct Case {
    const char *text, *told;
  } cases[] = {
      {"lid(general) {\n\tflux = 600,5;\n\tfile = \"a.ies\";\n}",
       "A luminaire description's flux = \"600,5\" is not a number: decimals are written with a point (600.5)"},
      {"lid(isotropic) {\n\tflux = -450;\n}", "A luminaire description's flux = \"-450\" is not a number, 0 or more"},
      {"lid(isotropic) {\n\tintensity = 35 cd;\n}",
       "A luminaire description's intensity = \"35 cd\" is not a number, 0 or more"},
  };
  for (const Case &c : cases) {
    Stream s(c.text);
    Lid l;
    messageClearError();
    EXPECT_EQ(lidTextRead(&l, s, nullptr), 0) << c.text;
    EXPECT_EQ(std::string(messageGetLastError()), c.told) << c.text;
    // Left on the value's line: the line told is the value's own.
    int newlines = 0;
    // The position is saved before the rewind, and the newlines up to it are counted. Each text
    // has one newline before its value's line, so 0 would mean the reader stopped too early and 2
    // that it had gone past the line.
    const long here = std::ftell(s);
    std::rewind(s);
    for (long i = 0; i < here; ++i) newlines += std::fgetc(s) == '\n';
    EXPECT_EQ(newlines, 1) << c.text;
  }
}

TEST(LidText, MultibyteSpaceSeparates) {
  // The locale belongs to the whole process and decides how multibyte characters are decoded, so
  // it is set before the read and put back for later tests. EXPECT_EQ, unlike ASSERT_EQ, lets the
  // restoring line run after a failure too.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  Stream s("lid(isotropic)\u3000{\u2003flux = 3; }");
  Lid l;
  EXPECT_EQ(lidTextRead(&l, s, nullptr), 1);
  std::setlocale(LC_CTYPE, "C");
}

TEST(LidText, GeneralWithoutFileFallsBack) {
  Stream s("lid(general) { flux = 250; }");
  Lid l;
  ASSERT_TRUE(lidTextRead(&l, s, nullptr));
  // The read returns success even though a substitute table stands in for the photometric file, so
  // a caller has to ask lidTextFellBack to notice. The flux or intensity from the text still
  // applies, and a file name that could not be opened is kept in the lid.
  EXPECT_EQ(lidTextFellBack(), 1);
  EXPECT_EQ(l.l.placeholder, 1);
  EXPECT_EQ(lidGetSymmetry(&l), 3);
  EXPECT_NEAR(lidGetFlux(&l), 250.0f, 1e-2);
  EXPECT_NE(photoGetError(), nullptr);

  Stream missing("lid(general) { intensity = 5; file = \"nowhere/none.ies\"; }");
  Lid m;
  ASSERT_TRUE(lidTextRead(&m, missing, nullptr));
  EXPECT_EQ(lidTextFellBack(), 1);
  EXPECT_STREQ(m.l.fileName, "nowhere/none.ies");
  EXPECT_FLOAT_EQ(lidGetIntensity(&m), 5.0f);

  Stream iso("lid(isotropic) { flux = 1; }");
  ASSERT_TRUE(lidTextRead(&m, iso, nullptr));
  // The flag describes the latest read, not a particular lid: a later read without a fallback sets
  // it back to 0.
  EXPECT_EQ(lidTextFellBack(), 0);
}

TEST(LidText, ReplaceKeepsTheLidOnSyntaxError) {
  Lid l;
  lidMakeDiffuse(&l, 10.0f);
  Stream bad("lid(diffuse) { flux = x; }");
  EXPECT_EQ(lidReplaceFromText(&l, bad, nullptr), 0);
  EXPECT_NEAR(lidGetFlux(&l), 10.0f, 1e-4);
  Stream good("lid(spotlight) { intensity = 3; field = 1 rad; beam = 0.5 rad; }");
  EXPECT_EQ(lidReplaceFromText(&l, good, nullptr), 1);
  EXPECT_FLOAT_EQ(lidGetIntensity(&l), 3.0f);
}

TEST(LidText, Files) {
  TempDir dir;
  std::string path = dir.path + "/lamp.txt";
  Lid a, b;
  lidMakeDiffuse(&a, 77.0f);
  ASSERT_TRUE(lidTextWriteFile(&a, path.c_str()));
  ASSERT_TRUE(lidTextReadFile(&b, path.c_str(), nullptr));
  EXPECT_NEAR(lidGetFlux(&b), 77.0f, 1e-3);
  // The lid read just before is not kept when the next file is missing: its flux of 77 becomes 0.
  EXPECT_EQ(lidTextReadFile(&b, (dir.path + "/none").c_str(), nullptr), 0);
  EXPECT_EQ(lidGetFlux(&b), 0.0f);
}

}  // namespace record_test
}  // namespace
