/*
 * Tests reading, parsing, building and writing LM-63 luminaire files. Many tests make a small file
 * text, wrap it in a stream and read it into a lid or parse it into the raw data struct, then
 * compare angles, intensities and flux with values worked out by hand. Error tests clear the
 * shared error text first, expect a return of 0 and look the wanted message up by number. Round
 * trips write, rewind, read and write again, and compare the two texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "allocwatch.h"
#include "ies.h"
#include "lidrecord.h"
#include "pathlist.h"
#include "photo_test_util.h"
#include "photoerror.h"
#include "qvmessage.h"

namespace {

using namespace phototest;

// An LM-63 file written by hand: the given horizontal angles, vertical
// angles 0, 45, 90, and values 100 + 10 j + i.
std::string iesText(int type, const std::string &horizontal, int columns,
                    const std::string &vertical = "0 45 90", const std::string &lumens = "-1",
                    const std::string &tilt = "TILT=NONE") {
  // The lamp line holds the number of lamps, lumens per lamp and candela multiplier; -1 lumens
  // means absolute photometry. The vertical count is fixed at 3, so a vertical list passed in must
  // hold three angles. Later tests search for "1 -1 1" and "1 1 100" with their line ends to swap
  // in other factors, so keep that spacing.
  std::string text = "IESNA91\n[TEST] hand made\n" + tilt + "\n1 " + lumens + " 1\n3 " +
                     std::to_string(columns) + " " + std::to_string(type) +
                     " 2 0 0 0\n1 1 100\n" + vertical + "\n" + horizontal + "\n";
  // The tens digit tells the column and the last digit the vertical angle, so a wrong lookup shows
  // its source: 121 is column 2 at the second angle.
  for (int j = 0; j < columns; ++j) {
    for (int i = 0; i < 3; ++i) text.append(" ").append(std::to_string(100 + 10 * j + i));
    text += "\n";
  }
  return text;
}

// Frees the parsed data on the way out of a test, including the early return of a failed ASSERT.
// The overloaded operator& lets &d go straight to the C functions; the fields are reached as d.d.
struct IesData {
  iesData d;
  IesData() { iesDataInit(&d); }
  ~IesData() { iesDataFree(&d); }
  iesData *operator&() { return &d; }
};

TEST(Ies, TypeCSymmetries) {
  // Symmetry 3 is axial, 2 quadrant, 1 bilateral and 0 none. A column at 360 stands for the same
  // direction as the one at 0 and is left out of the table, so five file columns become four and
  // "0 360" becomes one.
  struct Case {
    const char *name;
    std::string horizontal;
    int columns;
    int symmetry;
    int tableColumns;
  } cases[] = {
      {"axial", "0", 1, 3, 1},
      {"axial 0 360", "0 360", 2, 3, 1},
      {"quadrant", "0 90", 2, 2, 2},
      {"bilateral", "0 90 180", 3, 1, 3},
      {"full circle drops 360", "0 90 180 270 360", 5, 0, 4},
      {"three quarters", "0 90 180 270", 4, 0, 4},
  };
  for (const Case &c : cases) {
    Stream s(iesText(1, c.horizontal, c.columns));
    Lid l;
    ASSERT_TRUE(iesReadStream(&l, s, nullptr)) << c.name << ": " << (photoGetError() ? photoGetError() : "");
    EXPECT_EQ(lidGetSymmetry(&l), c.symmetry) << c.name;
    EXPECT_EQ(lidGetHorizontalCount(&l), c.tableColumns) << c.name;
    EXPECT_EQ(l.l.identityFrame, 1) << c.name;
    // Table nodes read back as the file's values.
    EXPECT_NEAR(lidIntensityAtAngles(&l, 45 * kDeg, 0), 101.0f, 1e-3) << c.name;
    if (c.tableColumns > 1) {
      EXPECT_NEAR(lidIntensityAtAngles(&l, 90 * kDeg, 90 * kDeg), 112.0f, 1e-3) << c.name;
    }
  }
}

TEST(Ies, BilateralAndQuadrantMirror) {
  Stream s(iesText(1, "0 90", 2));
  Lid quad;
  ASSERT_TRUE(iesReadStream(&quad, s, nullptr));
  // A quadrant table folds the circle into 0 to 90 degrees: 270 falls on the 90 column, 111, and
  // 180 on the 0 column, 101.
  for (float phi : {90.0f, 270.0f})
    EXPECT_NEAR(lidIntensityAtAngles(&quad, 45 * kDeg, phi * kDeg), 111.0f, 1e-3) << phi;
  EXPECT_NEAR(lidIntensityAtAngles(&quad, 45 * kDeg, 180 * kDeg), 101.0f, 1e-3);

  Stream b(iesText(1, "0 90 180", 3));
  Lid bil;
  ASSERT_TRUE(iesReadStream(&bil, b, nullptr));
  EXPECT_NEAR(lidIntensityAtAngles(&bil, 90 * kDeg, 180 * kDeg), 122.0f, 1e-3);
  // A bilateral table folds an angle h above 180 to 360 - h, so 270 reads the 90 column and 300
  // equals 60.
  EXPECT_NEAR(lidIntensityAtAngles(&bil, 90 * kDeg, 270 * kDeg), 112.0f, 1e-3);
  EXPECT_NEAR(lidIntensityAtAngles(&bil, 60 * kDeg, 300 * kDeg),
              lidIntensityAtAngles(&bil, 60 * kDeg, 60 * kDeg), 1e-3);
}

// Without a column at 180 degrees a 90-270 table keeps its half and a frame
// that turns it back: the file's 90 degrees along the frame's reference
// axis, which points at horizontal angle 90 of the luminaire (+y).
TEST(Ies, TypeCFrom90To270WithoutA180ColumnIsTurnedBack) {
  Stream s(iesText(1, "90 135 225 270", 4));
  Lid l;
  ASSERT_TRUE(iesReadStream(&l, s, nullptr)) << (photoGetError() ? photoGetError() : "");
  EXPECT_EQ(lidGetSymmetry(&l), 1);
  lidFrame f;
  EXPECT_EQ(lidGetFrame(&l, &f), 0);
  EXPECT_NEAR(f.m[0], 0.0f, 1e-6);
  EXPECT_NEAR(f.m[3], 1.0f, 1e-6);
  EXPECT_NEAR(f.m[8], 1.0f, 1e-6);
  // Values 100 + 10 j + i: column j at the file's angle, vertical index 1 at 45 degrees.
  const struct { float h; float value; } nodes[] = {{90, 101}, {135, 111}, {225, 121}, {270, 131},
                                                    {45, 111}, {315, 121}};
  // 45 and 315 are not in the file. The halves mirror across the 90-270 plane, h to 180 - h, so 45
  // reads the 135 column, 111, and 315 reads the 225 column, 121.
  for (const auto &n : nodes) {
    vec3 d = {std::cos(n.h * kDeg), std::sin(n.h * kDeg), 1.0f};
    EXPECT_NEAR(lidIntensityAt(&l, &d), n.value, 1e-2) << "at " << n.h;
  }
}

TEST(Ies, TypesBAndA) {
  struct Case {
    const char *name;
    int type;
    std::string vertical, horizontal;
    int columns;
    int symmetry;
    bool framed;
  } cases[] = {
      {"B bilateral", 2, "-90 0 90", "0 45 90", 3, 1, true},
      {"B asymmetric", 2, "-90 0 90", "-90 0 90", 3, 0, true},
      {"A bilateral", 3, "0 45 90", "0 45 90", 3, 1, false},
      {"A asymmetric", 3, "-90 0 90", "-45 0 45", 3, 0, true},
  };
  for (const Case &c : cases) {
    Stream s(iesText(c.type, c.horizontal, c.columns, c.vertical));
    Lid l;
    ASSERT_TRUE(iesReadStream(&l, s, nullptr)) << c.name << ": " << (photoGetError() ? photoGetError() : "");
    EXPECT_EQ(lidGetSymmetry(&l), c.symmetry) << c.name;
    EXPECT_EQ(l.l.table.typeCode, 1) << c.name;
    lidFrame f;
    EXPECT_EQ(lidGetFrame(&l, &f), c.framed ? 0 : 1) << c.name;
    // A type A list from 0 starts the table at 90 degrees and one from -90 starts it at 0, the
    // file's angle plus 90. The first character, '0' or '-', tells the two apart.
    EXPECT_NEAR(lidGetVerticalAngle(&l, 0), c.type == 3 && c.vertical[0] == '0' ? 90 * kDeg : 0.0f, 1e-6)
        << c.name;
  }
}

TEST(Ies, ConversionErrors) {
  struct Case {
    const char *name;
    std::string text;
    int message;
  } cases[] = {
      {"C vertical range", iesText(1, "0", 1, "0 45 80"), 19786},
      {"C last horizontal", iesText(1, "0 45 120", 3), 19787},
      {"C from 90 not to 270", iesText(1, "90 180", 2), 19788},
      {"vertical decreases", iesText(1, "0", 1, "0 90 45"), 19789},
      {"horizontal decreases", iesText(1, "0 90 45", 3), 19790},
      {"B horizontal past 90", iesText(2, "0 45 120", 3, "-90 0 90"), 19785},
      {"B one horizontal", iesText(2, "0", 1, "-90 0 90"), 19784},
      {"A horizontal start", iesText(3, "-100 0 45", 3, "-90 0 90"), 19780},
  };
  for (const Case &c : cases) {
    Stream s(c.text);
    Lid l;
    // The lid starts with a flux of 5, so the 0 checked below shows that a failed read resets it
    // instead of leaving the old contents behind.
    lidMakeIsotropic(&l, 5.0f);
    photoClearError();
    EXPECT_EQ(iesReadStream(&l, s, nullptr), 0) << c.name;
    EXPECT_EQ(lidGetFlux(&l), 0.0f) << c.name;
    ASSERT_NE(photoGetError(), nullptr) << c.name;
    EXPECT_EQ(std::string(photoGetError()).substr(0, 16), messageTextLookup("qvmsg", c.message).substr(0, 16))
        << c.name;
  }
}

TEST(Ies, ParseErrors) {
  // The texts needn't be complete, as parsing stops at the bad field: a lamp count of 0, units 5,
  // tilt angles 50 then 40. The short values case cuts the last five characters, " 102" and the
  // line end, which leaves two of three candela values.
  struct Case {
    const char *name;
    std::string text;
    int specific;
  } cases[] = {
      {"no tilt line", "IESNA91\n[TEST] x\n", 19802},
      {"lamps", "IESNA91\nTILT=NONE\n0 -1 1\n", 19805},
      {"vertical count", "IESNA91\nTILT=NONE\n1 -1 1 1 1 1 2 0 0 0\n", 19806},
      {"photometric type", "IESNA91\nTILT=NONE\n1 -1 1 3 1 4 2 0 0 0\n", 19808},
      {"units", "IESNA91\nTILT=NONE\n1 -1 1 3 1 1 5 0 0 0\n", 19809},
      {"bad number", "IESNA91\nTILT=NONE\n1 -1 1 3 1 1 2 0 x 0\n", 19810},
      {"short values", iesText(1, "0", 1).substr(0, iesText(1, "0", 1).size() - 5), 19814},
      {"tilt geometry", "IESNA91\nTILT=INCLUDE\n4 2 0 90 1 1\n", 19795},
      {"tilt count", "IESNA91\nTILT=INCLUDE\n1 1 0 1\n", 19796},
      {"tilt first", "IESNA91\nTILT=INCLUDE\n1 2 5 90 1 1\n", 19797},
      {"tilt order", "IESNA91\nTILT=INCLUDE\n1 3 0 50 40 1 1 1\n", 19798},
      {"tilt last", "IESNA91\nTILT=INCLUDE\n1 2 0 95 1 1\n", 19799},
      {"tilt file missing", "IESNA91\nTILT=/nonexistent/tilt.dat\n", 19803},
  };
  for (const Case &c : cases) {
    Stream s(c.text);
    IesData d;
    photoClearError();
    EXPECT_EQ(iesParse(&d, s, nullptr), 0) << c.name;
    ASSERT_NE(photoGetError(), nullptr) << c.name;
    std::string specific = messageTextLookup("qvmsg", c.specific).substr(0, 9);
    EXPECT_NE(std::string(photoGetError()).find(specific), std::string::npos)
        << c.name << ": " << photoGetError();
  }
}

// 20000 vertical and 20000 horizontal angles but no values: the table of
// 400 million values is never made for a file of 80 KB.
TEST(Ies, CountsBeyondTheFileFailBeforeTheTable) {
  std::string angles;
  for (int k = 0; k < 20000; ++k) angles += "0 ";
  const std::string text =
      "IESNA91\nTILT=NONE\n1 -1 1 20000 20000 1 2 0 0 0\n1 1 100\n" + angles + "\n" + angles + "\n1 2\n";
  Stream s(text);
  IesData d;
  photoClearError();
  // Watching starts after the text and the stream exist, so their own memory isn't counted. Where
  // no watch is available, only the error is checked.
  const bool watched = allocWatchStart();
  EXPECT_EQ(iesParse(&d, s, nullptr), 0);
  if (watched) {
    // The text is about 80 KB, so the limit is near 640 KB. Lists of 20000 angles fit in that; a
    // table of 400 million values would need 400 MB even at one byte each.
    EXPECT_LT(allocWatchLargestSince(), 8 * text.size());
  }
  ASSERT_NE(photoGetError(), nullptr);
  EXPECT_NE(std::string(photoGetError()).find(messageTextLookup("qvmsg", 19814).substr(0, 9)),
            std::string::npos)
      << photoGetError();
}

TEST(Ies, AbsolutePhotometryGivesTheTableIntegral) {
  // A constant 200 cd over the whole sphere: flux 4 pi 200.
  std::string text = "IESNA91\nTILT=NONE\n1 -1 1\n19 1 1 2 0 0 0\n1 1 100\n";
  for (int i = 0; i <= 18; ++i) text += std::to_string(i * 10) + " ";
  text += "\n0\n";
  for (int i = 0; i <= 18; ++i) text += "200 ";
  Stream s(text);
  Lid l;
  ASSERT_TRUE(iesReadStream(&l, s, nullptr));
  // With -1 lumens the flux comes from integrating the table: 4 pi 200 is about 2513 lm, and half
  // a percent is allowed for the numeric integration.
  EXPECT_NEAR(lidGetFlux(&l), 4 * kPi * 200, 4 * kPi * 200 * 0.005);
  EXPECT_FLOAT_EQ(lidGetIntensity(&l), 200.0f);

  Stream rated(iesText(1, "0", 1, "0 45 90", "1500"));
  Lid r;
  ASSERT_TRUE(iesReadStream(&r, rated, nullptr));
  EXPECT_NEAR(lidGetFlux(&r), 1500.0f, 1e-2);
}

TEST(Ies, MultiplierAndBallastScaleValues) {
  std::string text = iesText(1, "0", 1);
  // The 7 here and the 8 below are the lengths of the searched texts with their line ends; they
  // must change together with the strings.
  text.replace(text.find("1 -1 1\n"), 7, "1 -1 2\n");
  text.replace(text.find("1 1 100\n"), 8, "0.5 0.9 100\n");
  Stream s(text);
  Lid l;
  ASSERT_TRUE(iesReadStream(&l, s, nullptr));
  EXPECT_NEAR(lidGetIntensity(&l), 102 * 2 * 0.5f * 0.9f, 1e-3);
}

// The field after the ballast factor is read by the version the first line
// names: the ballast-lamp photometric factor up to LM-63-2002, the file
// generation type (how the file was made, never a factor) from LM-63-2019 on.
TEST(Ies, TheFieldAfterTheBallastFactorIsReadByTheFilesVersion) {
  // A first line without a version is read like the older files, so 1.1 counts. From 2019 on the
  // field is no factor, also when a UTF-8 byte order mark stands before the version.
  struct Case {
    const char *firstLine, *field;
    float scale;  // of the table's values
  } cases[] = {
      {"IESNA91", "0.9", 0.9f},
      {"IESNA:LM-63-1995", "1.1", 1.1f},
      {"IESNA:LM-63-2002", "1", 1.0f},
      {"IES:LM-63-2019", "1.00000", 1.0f},
      {"IES:LM-63-2019", "1.10000", 1.0f},
      {"IES:LM-63-2019", "1.01101", 1.0f},
      {"\xEF\xBB\xBFIES:LM-63-2019", "1.10000", 1.0f},
      {"[TEST] no version line", "1.1", 1.1f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.firstLine) + " " + c.field);
    std::string text = iesText(1, "0", 1);
    text.replace(0, text.find('\n'), c.firstLine);
    // With 1.1 in the field an older file gives 102 x 0.8 x 1.1 = 89.76, a 2019 one 81.6.
    text.replace(text.find("1 1 100\n"), 8, std::string("0.8 ") + c.field + " 100\n");
    Stream s(text);
    Lid l;
    ASSERT_TRUE(iesReadStream(&l, s, nullptr));
    // Absolute photometry: the largest value, 102, times the factors.
    EXPECT_NEAR(lidGetIntensity(&l), 102 * 0.8f * c.scale, 1e-3);
  }
}

TEST(Ies, WriteParseWriteIsByteIdentical) {
  IesData d;
  ASSERT_TRUE(iesDataCreate(&d));
  iesDataSetLamps(&d, 2, 1250.5f, 0.75f);
  iesDataSetUnits(&d, 1, 0.5f, 1.25f, 0.1f);
  iesDataSetBallast(&d, 0.95f, 1.0f, 58.0f);
  ASSERT_TRUE(iesDataSetTable(&d, IES_TYPE_C, 37, 5));
  // Many of these values, such as 1000 / 3 + 3.3, have no short decimal form, so the digits
  // written must print the same again after a reading.
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 37; ++i) iesDataSetCandela(&d, i, j, 1000.0f / (1 + i) + j * 3.3f);
  iesDataEndTable(&d);
  ASSERT_TRUE(iesDataSetTiltInclude(&d, 2, 7));
  for (int k = 0; k < 7; ++k) iesDataSetTiltFactor(&d, k, 1.0f - k * 0.05f);
  iesDataEndTilt(&d);

  Stream first;
  ASSERT_TRUE(iesWrite(&d, first));
  std::rewind(first);
  IesData parsed;
  ASSERT_TRUE(iesParse(&parsed, first, nullptr)) << photoGetError();
  EXPECT_EQ(parsed.d.tiltKind, IES_TILT_INCLUDE);
  Stream second;
  ASSERT_TRUE(iesWrite(&parsed, second));
  // The two writings are compared, not the parsed numbers with those set above, so rounding in the
  // first write is accepted as long as it is stable.
  EXPECT_EQ(second.contents(), first.contents());
  // Long lists wrap before 132 characters.
  std::string text = first.contents();
  std::size_t start = 0, longest = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    longest = std::max(longest, end - start);
  EXPECT_LE(longest, 132u);
}

TEST(Ies, TiltFileRoundTrip) {
  TempDir dir;
  dir.file("tilt.dat", "1\n3\n0 45 90\n1 0.9 0.8\n");
  pathList *paths = pathListCreate(dir.path.c_str());
  IesData d;
  ASSERT_TRUE(iesDataCreate(&d));
  ASSERT_TRUE(iesDataSetTable(&d, IES_TYPE_C, 3, 1));
  iesDataEndTable(&d);
  ASSERT_TRUE(iesDataSetTiltFile(&d, (dir.path + "/tilt.dat").c_str()));
  // Setting the name reads the file at once: the count 3 comes from its second line.
  EXPECT_EQ(d.d.tiltCount, 3);

  Stream first;
  ASSERT_TRUE(iesWrite(&d, first));
  EXPECT_NE(first.contents().find("\nTILT=" + dir.path + "/tilt.dat\n"), std::string::npos);
  std::rewind(first);
  IesData parsed;
  ASSERT_TRUE(iesParse(&parsed, first, paths)) << photoGetError();
  EXPECT_EQ(parsed.d.tiltKind, IES_TILT_FILE);
  EXPECT_FLOAT_EQ(parsed.d.tiltFactors[2], 0.8f);
  Stream second;
  ASSERT_TRUE(iesWrite(&parsed, second));
  EXPECT_EQ(second.contents(), first.contents());

  // A relative name with backslashes is found along the path list.
  Stream relative("IESNA91\nTILT=.\\tilt.dat\n");
  IesData r;
  EXPECT_EQ(iesParse(&r, relative, paths), 0);  // found, then the numbers are missing
  // The kind is kept after the failed parse, which is how the test sees that the tilt file was
  // found.
  EXPECT_EQ(r.d.tiltKind, IES_TILT_FILE);
  pathListDestroy(paths);
}

TEST(Ies, TiltFileBesideTheIesFileAndNeverAFifo) {
  TempDir dir;
  dir.file("tilt.dat", "1\n2\n0 90\n1 0.5\n");
  // No path list is given below, so tilt.dat has to be found through the folder of lamp.ies.
  std::string text = iesText(1, "0", 1, "0 45 90", "-1", "TILT=tilt.dat");
  std::string path = dir.file("lamp.ies", text);
  Lid l;
  ASSERT_TRUE(iesReadFile(&l, path.c_str(), nullptr)) << photoGetError();
  EXPECT_STREQ(l.l.fileName, path.c_str());

  std::string fifo = dir.path + "/pipe";
  // Opening a FIFO for reading normally waits for a writer; there is none, so a reader that didn't
  // refuse it would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string viaFifo = dir.file("fifo.ies", iesText(1, "0", 1, "0 45 90", "-1", "TILT=pipe"));
  photoClearError();
  EXPECT_EQ(iesReadFile(&l, viaFifo.c_str(), nullptr), 0);  // refused, not blocked
  ASSERT_NE(photoGetError(), nullptr);
}

TEST(Ies, LongLinesAreReadWhole) {
  std::string keyword = "[MORE] " + std::string(300, 'k');
  std::string text = iesText(1, "0", 1);
  // Placed before TILT=, the long line is the third keyword line: IESNA91 counts as the first and
  // [TEST] as the second, hence index 2.
  text.insert(text.find("TILT="), keyword + "\n");
  Stream s(text);
  IesData d;
  ASSERT_TRUE(iesParse(&d, s, nullptr)) << photoGetError();
  ASSERT_EQ(d.d.keywordCount, 3);
  EXPECT_EQ(std::string(d.d.keywords[2]), keyword);
}

TEST(Ies, LidWriteReadWriteIsByteIdentical) {
  // A bilateral table lid with values that are not round numbers.
  lidTable t{};
  ASSERT_TRUE(lidTableCreate(&t, 19, 7, 1, 0));
  for (int j = 0; j < 7; ++j)
    for (int i = 0; i < 19; ++i) lidTableSetIntensity(&t, i, j, 321.77f * std::cos(i * 0.08f) + j * 1.31f);
  ASSERT_TRUE(lidTableFinish(&t));
  Lid a;
  lidMakeGoniometric(&a, 0.0f, nullptr, &t);
  Stream first;
  ASSERT_TRUE(iesWriteStream(&a, first));
  EXPECT_NE(first.contents().find("TILT=NONE"), std::string::npos);
  std::rewind(first);
  Lid b;
  ASSERT_TRUE(iesReadStream(&b, first, nullptr)) << photoGetError();
  Stream second;
  ASSERT_TRUE(iesWriteStream(&b, second));
  EXPECT_EQ(second.contents(), first.contents());
}

TEST(Ies, SpotIsWrittenAs32VerticalAngles) {
  Lid spot;
  lidMakeSpot(&spot, 1000.0f, std::cos(40 * kDeg), std::cos(20 * kDeg));
  IesData d;
  ASSERT_TRUE(iesFromLid(&spot, &d));
  EXPECT_EQ(d.d.verticalCount, 32);
  EXPECT_EQ(d.d.horizontalCount, 1);
  EXPECT_EQ(d.d.photometricType, IES_TYPE_C);
  // 32 angles from 0 to 90 leave 31 steps of about 2.9 degrees; a spot is the same all round, so
  // one column is enough.
  EXPECT_NEAR(d.d.verticalAngles[1], 90.0f / 31, 1e-4);
  EXPECT_NEAR(d.d.verticalAngles[31], 90.0f, 1e-4);
  EXPECT_NEAR(d.d.lumensPerLamp, 1000.0f, 1e-2);
}

TEST(Ies, ShortTablesBecomeTypeAOrAreResampled) {
  // Bilateral up to 90 degrees with vertical angles short of 180: type A, angles kept.
  lidTable t{};
  ASSERT_TRUE(lidTableCreate(&t, 3, 3, 1, 1));
  for (int i = 0; i < 3; ++i) lidTableSetVertical(&t, i, i * 80 * kDeg);
  for (int j = 0; j < 3; ++j) lidTableSetHorizontal(&t, j, j * 45 * kDeg);
  ASSERT_TRUE(lidTableFinish(&t));
  Lid a;
  lidMakeGoniometric(&a, 0.0f, nullptr, &t);
  IesData d;
  ASSERT_TRUE(iesFromLid(&a, &d));
  EXPECT_EQ(d.d.photometricType, IES_TYPE_A);
  EXPECT_NEAR(d.d.horizontalAngles[2], 90.0f, 1e-4);

  // A quadrant table stopping at 60 degrees is resampled up to 90 and reads back.
  ASSERT_TRUE(lidTableCreate(&t, 3, 3, 2, 0));
  // Horizontal angles 0, 30, 60 stop short of the 90 that a quadrant file has to reach.
  for (int j = 0; j < 3; ++j) lidTableSetHorizontal(&t, j, j * 30 * kDeg);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) lidTableSetIntensity(&t, i, j, 50.0f);
  ASSERT_TRUE(lidTableFinish(&t));
  Lid q;
  lidMakeGoniometric(&q, 0.0f, nullptr, &t);
  IesData r;
  ASSERT_TRUE(iesFromLid(&q, &r));
  EXPECT_EQ(r.d.verticalCount, 19);
  EXPECT_EQ(r.d.horizontalCount, 10);
  Lid back;
  ASSERT_TRUE(iesToLid(&r, &back)) << photoGetError();
  EXPECT_EQ(lidGetSymmetry(&back), 2);
}

TEST(Ies, IsFile) {
  Stream plain("[TEST] no header\nTILT=NONE\n1 2 3\n");
  EXPECT_EQ(iesIsFile(plain), 1);
  // The check puts the stream back at its start, so a reader can go on with the same stream.
  EXPECT_EQ(std::ftell(plain), 0);
  Stream other("CIBSE/1\nnothing\n");
  EXPECT_EQ(iesIsFile(other), 0);
}

TEST(Ies, ReadFileErrors) {
  Lid l;
  photoClearError();
  EXPECT_EQ(iesReadFile(&l, "/nonexistent/lamp.ies", nullptr), 0);
  EXPECT_EQ(std::string(photoGetError()).find("not found") != std::string::npos, true);
  TempDir dir;
  // The folder "missing" doesn't exist and the writer doesn't create it, so the write has to fail.
  EXPECT_EQ(iesWriteFile(&l, (dir.path + "/missing/dir.ies").c_str()), 0);
}

}  // namespace
