#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include "feedback.h"
#include "ies.h"
#include "lidformat.h"
#include "lidrecord.h"
#include "pathlist.h"
#include "photo_test_util.h"
#include "photoerror.h"
#include "qvli.h"
#include "qvmessage.h"
#include "tm14.h"

namespace {

using namespace phototest;

// A TM14 file written by hand, vertical angles 0 45 90, values 100 + 10 j + i.
std::string tm14Text(int type, const std::string &horizontal, int columns,
                     const std::string &vertical = "0 45 90", const std::string &first = "CIBSE/1") {
  std::string text = first + "\nline 2\n\nline 4\nline 5\nline 6\nline 7\nline 8\n1 " +
                     std::to_string(type) + " 0 0 0\n2 0 0\n0\n3 " + std::to_string(columns) + "\n" +
                     vertical + "\n" + horizontal + "\n";
  for (int j = 0; j < columns; ++j) {
    for (int i = 0; i < 3; ++i) text.append(" ").append(std::to_string(100 + 10 * j + i));
    text += "\n";
  }
  return text + "99 0 0 0\n";
}

std::string photoError() { return photoGetError() ? photoGetError() : ""; }

TEST(Tm14, Type2ReadsWithFlux1000) {
  Stream s(tm14Text(2, "0 45 90", 3, "-90 0 90"));
  Lid l;
  ASSERT_TRUE(cibseReadStream(&l, s)) << photoError();
  EXPECT_NEAR(lidGetFlux(&l), 1000.0f, 1e-2);
  EXPECT_EQ(lidGetSymmetry(&l), 1);
  EXPECT_EQ(l.l.table.typeCode, 0);
}

TEST(Tm14, Type1Symmetries) {
  struct Case {
    const char *name;
    std::string horizontal;
    int columns, symmetry, tableColumns;
    float largest;  // of the file's values taken (a closing repeat is not), times the multiplier 2
  } cases[] = {
      {"axial", "0", 1, 3, 1, 102},
      {"quadrant", "0 90", 2, 2, 2, 112},
      {"none", "0 90 180 270 360", 5, 0, 4, 132},
      {"90 to 270", "90 180 270", 3, 0, 4, 122},
      {"270 round to 90", "270 0 90", 3, 0, 4, 122},
      {"270 round to 270", "270 0 90 180 270", 5, 0, 4, 132},
  };
  for (const Case &c : cases) {
    Stream s(tm14Text(1, c.horizontal, c.columns));
    Lid l;
    ASSERT_TRUE(cibseReadStream(&l, s)) << c.name << ": " << photoError();
    EXPECT_EQ(lidGetSymmetry(&l), c.symmetry) << c.name;
    EXPECT_EQ(lidGetHorizontalCount(&l), c.tableColumns) << c.name;
    lidFrame f;
    EXPECT_EQ(lidGetFrame(&l, &f), 1) << c.name;  // every form as its 0-360 twin
    EXPECT_NEAR(lidGetIntensity(&l), 2 * c.largest, 1e-2) << c.name;
  }
}

// A distribution given by a formula, symmetric about the 90-270 plane
// (it depends on the horizontal angle h through sin h only), so that each
// half of the circle holds all of it; lopsided across the 0-180 plane.
float halfSymmetric(float h, float v) {
  // Folded onto 90..270 first, so that mirrored angles give the very same value.
  if (h < 90.0f) h = 180.0f - h;
  if (h > 270.0f) h = 540.0f - h;
  return 200.0f + 120.0f * std::sin(h * kDeg) * std::sin(v * kDeg) + 50.0f * std::cos(v * kDeg);
}

// The values of `halfSymmetric` at the horizontal angles, one list per angle.
std::string valuesAt(const std::vector<float> &horizontal, const std::vector<float> &vertical) {
  std::string text, angles;
  for (float h : horizontal) {
    for (float v : vertical) text += " " + std::to_string(halfSymmetric(h, v));
    text += "\n";
  }
  return text;
}

std::string listOf(const std::vector<float> &angles) {
  std::string text;
  for (float a : angles) text += " " + std::to_string(a);
  return text + "\n";
}

std::string iesFile(const std::vector<float> &horizontal, const std::vector<float> &vertical) {
  return "IESNA91\nTILT=NONE\n1 1000 1\n" + std::to_string(vertical.size()) + " " +
         std::to_string(horizontal.size()) + " 1 2 0 0 0\n1 1 100\n" + listOf(vertical) +
         listOf(horizontal) + valuesAt(horizontal, vertical);
}

std::string tm14File(const std::vector<float> &horizontal, const std::vector<float> &vertical) {
  return "CIBSE/1\n2\n3\n4\n5\n6\n7\n8\n1 1 0 0 0\n1 0 0\n0\n" +
         std::to_string(vertical.size()) + " " + std::to_string(horizontal.size()) + "\n" +
         listOf(vertical) + listOf(horizontal) + valuesAt(horizontal, vertical) + "99 0 0 0\n";
}

std::vector<float> every15(float from, float to) {
  std::vector<float> angles;
  for (float a = from; a <= to; a += 15.0f) angles.push_back(a);
  return angles;
}

// The half-circle forms of type C (90 to 270, and for TM14 also 270 round to
// 90) light as the 0 to 360 table of the same light, to the last digit; at the
// table's nodes both give the formula. Directions are in the luminaire's axes:
// horizontal angle h at (cos h, sin h) across the main axis +z.
TEST(Formats, HalfCircleTypeCFormsLightAsTheirTwins) {
  const std::vector<float> vertical = every15(0, 180);
  std::vector<float> round = every15(270, 345), to90 = every15(0, 90);
  round.insert(round.end(), to90.begin(), to90.end());
  struct Case {
    const char *name;
    std::string half, twin;
    int (*read)(lid *, FILE *);
  } cases[] = {
      {"IES 90 to 270", iesFile(every15(90, 270), vertical), iesFile(every15(0, 360), vertical),
       [](lid *l, FILE *f) { return iesReadStream(l, f, nullptr); }},
      {"TM14 90 to 270", tm14File(every15(90, 270), vertical), tm14File(every15(0, 360), vertical),
       cibseReadStream},
      {"TM14 270 round to 90", tm14File(round, vertical), tm14File(every15(0, 360), vertical),
       cibseReadStream},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Stream halfText(c.half), twinText(c.twin);
    Lid half, twin;
    ASSERT_TRUE(c.read(&half, halfText)) << photoError();
    ASSERT_TRUE(c.read(&twin, twinText)) << photoError();
    EXPECT_EQ(lidGetFlux(&half), lidGetFlux(&twin));
    for (float h = 0; h < 360; h += 7.5f)
      for (float v = 0; v <= 180; v += 7.5f) {
        const float s = std::sin(v * kDeg);
        vec3 d = {s * std::cos(h * kDeg), s * std::sin(h * kDeg), std::cos(v * kDeg)};
        EXPECT_EQ(lidIntensityAt(&half, &d), lidIntensityAt(&twin, &d)) << "at h " << h << ", v " << v;
        if (std::fmod(h, 15.0f) == 0 && std::fmod(v, 15.0f) == 0 && v > 0 && v < 180) {
          EXPECT_NEAR(lidIntensityAt(&half, &d), halfSymmetric(h, v), 1e-3)
              << "at h " << h << ", v " << v;
        }
      }
  }
}

TEST(Tm14, Errors) {
  struct Case {
    const char *name;
    std::string text;
    int message;
  } cases[] = {
      {"first line", tm14Text(1, "0", 1, "0 45 90", "CIBSE/2"), 19977},
      {"short header", "CIBSE/1\nonly\n", 19976},
      {"type", tm14Text(3, "0", 1), 19808},
      {"vertical range", tm14Text(1, "0", 1, "0 45 100"), 19973},
      {"last horizontal", tm14Text(1, "0 45 120", 3), 19974},
      {"first horizontal", tm14Text(1, "30 45 120", 3), 19975},
      {"type 2 horizontal", tm14Text(2, "0 45 120", 3, "-90 0 90"), 19972},
  };
  for (const Case &c : cases) {
    Stream s(c.text);
    Lid l;
    photoClearError();
    EXPECT_EQ(cibseReadStream(&l, s), 0) << c.name;
    std::string want = messageTextLookup("qvmsg", c.message).substr(0, 12);
    EXPECT_NE(photoError().find(want), std::string::npos) << c.name << ": " << photoError();
  }
  Stream other("CIBSE/2\n");
  EXPECT_EQ(cibseIsFile(other), 0);
}

TEST(Tm14, IsotropicIsWrittenPer1000Lumens) {
  Lid iso;
  lidMakeIsotropic(&iso, 2000.0f);
  Stream s;
  ASSERT_TRUE(cibseWriteStream(&iso, s));
  std::string text = s.contents();
  EXPECT_EQ(text.substr(0, 8), "CIBSE/1\n");
  EXPECT_NE(text.find("\n1 1 0 0 0\n"), std::string::npos);
  EXPECT_NE(text.find("\n32 1\n"), std::string::npos);
  char value[32];
  std::snprintf(value, sizeof value, " %.2f", 1000.0 / 2000.0 * lidGetIntensity(&iso));
  EXPECT_NE(text.find(value), std::string::npos);
  std::rewind(s);
  Lid back;
  ASSERT_TRUE(cibseReadStream(&back, s)) << photoError();
  EXPECT_NEAR(lidGetFlux(&back), 1000.0f, 1e-2);
  Stream again;
  ASSERT_TRUE(cibseWriteStream(&back, again));
  EXPECT_EQ(again.contents(), text);
}

// A QVLI file: header fields, four text lines and the values.
std::string qvliText(int h, int v, int hs, int vs, int orientation, int count, int first = 10) {
  char header[80];
  std::snprintf(header, sizeof header, "%4d%4d%4d%4d%4d%4d%4d%4d%4dQVLI", 7, h, v, hs, vs, orientation,
                0, 0, 0);
  std::string text = std::string(header) + "\r\nmeasured\r\nmaker\r\ntype\r\n\r\n";
  for (int k = 0; k < count; ++k) {
    char field[8];
    std::snprintf(field, sizeof field, "%4d", first + k);
    text += field;
    if ((k + 1) % 17 == 0 || k + 1 == count) text += "\r\n";
  }
  return text;
}

TEST(Qvli, ReadsAGrid) {
  // H 90 step 45 (3 columns), V 90 step 45 (3 rows): 9 values.
  Stream s(qvliText(90, 90, 45, 45, 90, 9));
  Lid l;
  ASSERT_TRUE(qvliReadStream(&l, s)) << photoError();
  EXPECT_EQ(lidGetSymmetry(&l), 2);
  EXPECT_EQ(lidGetHorizontalCount(&l), 3);
  EXPECT_EQ(lidGetVerticalCount(&l), 3);
  EXPECT_NEAR(lidGetFlux(&l), 1000.0f, 1e-2);
  // Horizontal index fastest: value (vertical 1, horizontal 2) is the 6th.
  EXPECT_NEAR(lidGetCandela(&l, 1, 2), 15.0f, 1e-4);
  EXPECT_NEAR(lidIntensityAtAngles(&l, 45 * kDeg, 90 * kDeg), 15.0f, 1e-3);
}

TEST(Qvli, ThirtyFourValuesMakeTwoFullLines) {
  // H 0 (one column), V 165 step 5: 34 values.
  std::string text = qvliText(0, 165, 45, 5, 0, 34);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5 + 2);
  Stream s(text);
  Lid l;
  ASSERT_TRUE(qvliReadStream(&l, s)) << photoError();
  EXPECT_EQ(lidGetVerticalCount(&l), 34);
  lidFrame f;
  EXPECT_EQ(lidGetFrame(&l, &f), 0);  // orientation 0 turns the table by 90 degrees
}

TEST(Qvli, HeaderErrors) {
  struct Case {
    const char *name;
    std::string text;
    int message;
  } cases[] = {
      {"horizontal step 0", qvliText(90, 90, 0, 45, 90, 9), 19878},
      {"horizontal step 7", qvliText(0, 90, 7, 45, 90, 3), 19878},
      {"vertical range", qvliText(0, 80, 45, 40, 90, 3), 19877},
      {"horizontal range", qvliText(100, 90, 45, 45, 90, 3), 19876},
      {"orientation", qvliText(0, 90, 45, 45, 45, 3), 19880},
      {"missing values", qvliText(90, 90, 45, 45, 90, 0), 19873},
      {"short data line", qvliText(90, 90, 45, 45, 90, 5), 19883},
      {"no tag", "   7  90  90  45  45  90   0   0   0XXXX\n", 19875},
      {"short header", "   7  90\n", 19874},
  };
  for (const Case &c : cases) {
    Stream s(c.text);
    Lid l;
    photoClearError();
    EXPECT_EQ(qvliReadStream(&l, s), 0) << c.name;
    std::string want = messageTextLookup("qvmsg", c.message).substr(0, 10);
    EXPECT_NE(photoError().find(want), std::string::npos) << c.name << ": " << photoError();
  }
  std::string shortLine = qvliText(0, 165, 45, 5, 90, 34);
  shortLine.erase(shortLine.find("\r\n", 80) - 4, 4);  // one field fewer on the first data line
  Stream s(shortLine);
  Lid l;
  EXPECT_EQ(qvliReadStream(&l, s), 0);
  EXPECT_NE(photoError().find("16"), std::string::npos) << photoError();
}

// Collects what is told to the user.
struct Told : QvFeedbackHandler {
  std::string texts;
  int categories = 0;
  void TellUser(Category category, const QvMessage &message) override {
    texts += message.Text();
    categories |= 1 << category;
  }
  Response PromptUser(PromptType, const QvMessage &) override { return GoOn; }
};

TEST(Qvli, SpotIsSampledOnAFineGridAndCappedWithAWarning) {
  Lid spot;
  lidMakeSpot(&spot, 1000.0f, std::cos(10 * kDeg), std::cos(5 * kDeg));
  Told told;
  QvFeedbackHandler *previous = &QvFeedbackHandler::GetDefault();
  QvFeedbackHandler::SetDefault(told);
  Stream s;
  ASSERT_TRUE(qvliWriteStream(&spot, s));
  QvFeedbackHandler::SetDefault(*previous);
  std::string text = s.contents();
  EXPECT_EQ(text.substr(0, 40), "   0   0  90   5   1  90   0   0   0QVLI");
  EXPECT_NE(text.find("9999"), std::string::npos);
  EXPECT_NE(told.texts.find("9999"), std::string::npos);
  EXPECT_TRUE(told.categories & (1 << MSG_WARNING));
  std::rewind(s);
  Lid back;
  ASSERT_TRUE(qvliReadStream(&back, s)) << photoError();
  EXPECT_EQ(lidGetVerticalCount(&back), 91);
  EXPECT_EQ(lidGetHorizontalCount(&back), 1);
}

TEST(Qvli, WriteReadWrite) {
  Stream s(qvliText(180, 180, 30, 10, 90, 7 * 19));
  Lid l;
  ASSERT_TRUE(qvliReadStream(&l, s)) << photoError();
  Stream first;
  ASSERT_TRUE(qvliWriteStream(&l, first));
  std::rewind(first);
  Lid back;
  ASSERT_TRUE(qvliReadStream(&back, first)) << photoError();
  Stream second;
  ASSERT_TRUE(qvliWriteStream(&back, second));
  EXPECT_EQ(second.contents(), first.contents());
  // Written on a grid of 1 by 5 degrees; the file's own nodes keep their values.
  EXPECT_NEAR(lidIntensityAtAngles(&back, 50 * kDeg, 90 * kDeg),
              lidIntensityAtAngles(&l, 50 * kDeg, 90 * kDeg), 0.5f);
}

TEST(LidFormat, Detection) {
  struct Case {
    const char *name;
    std::string text;
    bool ok;
    int message;  // photoGetError when refused
  } cases[] = {
      {"tm14", tm14Text(1, "0", 1), true, 0},
      {"tm14 that also has a TILT line", tm14Text(1, "0", 1) + "TILT=NONE\n", true, 0},
      {"qvli", qvliText(0, 90, 45, 45, 90, 3), true, 0},
      {"ies", "IESNA91\nTILT=NONE\n1 -1 1\n2 1 1 2 0 0 0\n1 1 0\n0 90\n0\n5 5\n", true, 0},
      {"cie", "CIEF=1\n", false, 19685},
      {"unknown", "hello\n", false, 19680},
  };
  for (const Case &c : cases) {
    Stream s(c.text);
    Lid l;
    photoClearError();
    EXPECT_EQ(lidReadAnyStream(&l, s, nullptr), c.ok ? 1 : 0) << c.name << ": " << photoError();
    if (!c.ok) {
      EXPECT_EQ(photoError(), messageTextLookup("qvmsg", c.message)) << c.name;
    }
  }
}

TEST(LidFormat, PipeIsBufferedForDetection) {
  FILE *pipe = popen("printf 'IESNA91\\nTILT=NONE\\n1 -1 1\\n2 1 1 2 0 0 0\\n1 1 0\\n0 90\\n0\\n5 5\\n'", "r");
  ASSERT_NE(pipe, nullptr);
  Lid l;
  EXPECT_EQ(lidReadAnyStream(&l, pipe, nullptr), 1) << photoError();
  pclose(pipe);
}

TEST(LidFormat, FilesAlongThePathsAndBeside) {
  TempDir dir;
  dir.file("lamp.ies", "IESNA91\nTILT=NONE\n1 1000 1\n2 1 1 2 0 0 0\n1 1 0\n0 90\n0\n5 5\n");
  pathList *paths = pathListCreate(dir.path.c_str());
  Lid l;
  ASSERT_TRUE(lidReadAnyFile(&l, "lamp.ies", paths)) << photoError();
  EXPECT_STREQ(l.l.fileName, "lamp.ies");
  EXPECT_NEAR(lidGetFlux(&l), 1000.0f, 1e-2);
  photoClearError();
  EXPECT_EQ(lidReplaceFromAnyFile(&l, "missing.ies", paths), 0);
  EXPECT_STREQ(l.l.fileName, "lamp.ies");
  EXPECT_EQ(photoError(), std::string("Photometric file \"missing.ies\" not found"));

  // A lamp description beside the distribution names it relative to itself.
  std::string lamp = dir.file("lamp.txt", "lid(general) { flux = 500; file = \"lamp.ies\"; }");
  Lid g;
  ASSERT_TRUE(lidTextReadFile(&g, lamp.c_str(), nullptr));
  EXPECT_EQ(lidTextFellBack(), 0);
  EXPECT_EQ(g.l.placeholder, 0);
  EXPECT_NEAR(lidGetFlux(&g), 500.0f, 1e-2);
  pathListDestroy(paths);
}

// A file that cannot be used is told with its own name and line, and why,
// alike by the photometric error and the pending error: once the line of
// the model that named it was shown as if it were the file's, and the
// number reader's reason came as a second line naming no file.
TEST(LidFormat, FailuresNameTheFileAndItsLine) {
  TempDir dir;
  const std::string good = "IESNA91\nTILT=NONE\n1 1000 1\n2 1\n1\n2\n0 0 0\n1 1 0\n0 90\n0\n5 5\n";
  auto withLine = [&](int number, const std::string &line) {
    std::string text = good;
    size_t at = 0;
    for (int k = 1; k < number; ++k) at = text.find('\n', at) + 1;
    text.replace(at, text.find('\n', at) - at, line);
    return text;
  };
  struct Case {
    const char *name;
    std::string text;  // none: a folder of that name
    std::string told;  // after "<file>: "
  };
  const std::string photometric = messageTextLookup("qvmsg", 19791).substr(0, 18);  // "Photometric file: "
  const Case cases[] = {
      {"units.ies", withLine(6, "7"),
       photometric + messageFormat("qvmsg", 27420, 6, messageTextLookup("qvmsg", 19809).c_str())},
      {"cut.ies", good.substr(0, good.find("\n2\n0 0 0") + 1),
       photometric + messageFormat("qvmsg", 27420, 5,
                                   (messageTextLookup("qvmsg", 19809) + ": " +
                                    messageTextLookup("qvmsg", 19792)).c_str())},
      {"word.ies", withLine(9, "0 abc"),
       photometric + messageFormat("qvmsg", 27420, 9,
                                   (messageTextLookup("qvmsg", 19812) + ": " +
                                    messageTextLookup("qvmsg", 19794)).c_str())},
      {"cibse.tm14", tm14Text(3, "0", 1),
       photometric + messageFormat("qvmsg", 27420, 9,
                                   messageFormat("qvmsg", 19808, 3))},
  };
  for (const Case &c : cases) {
    const std::string path = dir.file(c.name, c.text);
    for (int reader = 0; reader < 2; ++reader) {
      Lid l;
      photoClearError();
      messageClearError();
      const int ok = reader == 0 ? lidReadAnyFile(&l, path.c_str(), nullptr)
                                 : (std::string(c.name).find(".tm14") != std::string::npos ? cibseReadFile(&l, path.c_str(), nullptr)
                                                     : iesReadFile(&l, path.c_str(), nullptr));
      EXPECT_EQ(ok, 0) << c.name;
      const std::string expected = path + ": " + c.told;
      ASSERT_EQ(messageHasError(), 1) << c.name;
      EXPECT_EQ(std::string(messageGetLastError()), expected) << c.name << " " << reader;
      EXPECT_EQ(expected.rfind(photoError(), 0), 0u) << c.name << ": " << photoError();
    }
  }
  // A folder is no missing file: it cannot be opened.
  const std::string folder = dir.path + "/folder.ies";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  for (int reader = 0; reader < 3; ++reader) {
    Lid l;
    messageClearError();
    photoClearError();
    if (reader == 0) {
      EXPECT_EQ(lidReadAnyFile(&l, folder.c_str(), nullptr), 0);
    }
    if (reader == 1) {
      EXPECT_EQ(iesReadFile(&l, folder.c_str(), nullptr), 0);
    }
    if (reader == 2) {
      // Named beside a luminaire description: a stand-in, and why.
      const std::string lamp = dir.file("lamp.txt", "lid(general) { file = \"folder.ies\"; }");
      EXPECT_EQ(lidTextReadFile(&l, lamp.c_str(), nullptr), 1);
      EXPECT_EQ(lidTextFellBack(), 1);
    }
    const std::string told = photoError();
    EXPECT_NE(told.find("folder.ies"), std::string::npos) << reader << ": " << told;
    EXPECT_NE(told.find(std::strerror(EISDIR)), std::string::npos) << reader << ": " << told;
    EXPECT_EQ(std::string(messageGetLastError()).rfind(told, 0), 0u) << reader;
  }
}

TEST(LidFormat, FileReadersByName) {
  TempDir dir;
  std::string tm = dir.file("a.tm14", tm14Text(1, "0", 1));
  std::string qv = dir.file("a.qvli", qvliText(0, 90, 45, 45, 90, 3));
  Lid l;
  ASSERT_TRUE(cibseReadFile(&l, tm.c_str(), nullptr)) << photoError();
  EXPECT_STREQ(l.l.fileName, tm.c_str());
  ASSERT_TRUE(qvliReadFile(&l, qv.c_str(), nullptr)) << photoError();
  EXPECT_STREQ(l.l.fileName, qv.c_str());
  EXPECT_EQ(qvliReadFile(&l, (dir.path + "/none").c_str(), nullptr), 0);
  EXPECT_EQ(lidGetFlux(&l), 0.0f);
  std::string out = dir.path + "/written.tm14";
  lidMakeDiffuse(&l, 100.0f);
  ASSERT_TRUE(cibseWriteFile(&l, out.c_str()));
  ASSERT_TRUE(qvliWriteFile(&l, (dir.path + "/written.qvli").c_str()));
  Lid back;
  ASSERT_TRUE(lidReadAnyFile(&back, out.c_str(), nullptr));
  ASSERT_TRUE(lidReadAnyFile(&back, (dir.path + "/written.qvli").c_str(), nullptr));
}

// Every format's file writer: the file it writes reads back through the
// format's reader with a diffuse lid's cosine shape (TM14 rescales to 1000
// lumens, so shapes are compared relative to straight down), and a target
// that cannot be opened or written is reported with the name.
TEST(PhotometricFile, EveryWriterWritesWhatItsReaderReadsBack) {
  struct Case {
    const char *name;
    int (*write)(const lid *, const char *);
    int (*read)(lid *, const char *);
  };
  const Case cases[] = {
      {"ies", iesWriteFile, [](lid *l, const char *n) { return iesReadFile(l, n, nullptr); }},
      {"tm14", cibseWriteFile, [](lid *l, const char *n) { return cibseReadFile(l, n, nullptr); }},
      {"qvli", qvliWriteFile, [](lid *l, const char *n) { return qvliReadFile(l, n, nullptr); }},
      {"lid", lidBinaryWriteFile, lidBinaryReadFile},
      {"txt", lidTextWriteFile, [](lid *l, const char *n) { return lidTextReadFile(l, n, nullptr); }},
  };
  TempDir dir;
  Lid diffuse;
  lidMakeDiffuse(&diffuse, 100.0f);
  for (const Case &c : cases) {
    const std::string path = dir.path + "/lamp." + c.name;
    ASSERT_TRUE(c.write(&diffuse, path.c_str())) << c.name << ": " << photoError();
    Lid back;
    ASSERT_TRUE(c.read(&back, path.c_str())) << c.name << ": " << photoError();
    const float down = lidIntensityAtAngles(&back, 0, 0);
    ASSERT_GT(down, 0.0f) << c.name;
    for (float degrees : {30.0f, 60.0f})
      EXPECT_NEAR(lidIntensityAtAngles(&back, degrees * kDeg, 0) / down, std::cos(degrees * kDeg), 0.01)
          << c.name << " at " << degrees;

    const std::string unopened = dir.path + "/no/such/dir/lamp." + c.name;
    EXPECT_EQ(c.write(&diffuse, unopened.c_str()), 0) << c.name;
    EXPECT_NE(std::string(messageGetLastError()).find(unopened), std::string::npos) << c.name;
    EXPECT_EQ(c.write(&diffuse, "/dev/full"), 0) << c.name;
    EXPECT_NE(std::string(messageGetLastError()).find("/dev/full"), std::string::npos) << c.name;
  }
}

}  // namespace

namespace {

// An IES file of one column, values 100, 50, 0 at 0, 45, 90 degrees, with a tilt line.
std::string iesWithTilt(const std::string &tilt, const std::string &middleValue = "50") {
  return "IESNA91\n[TEST] tilted\n" + tilt + "\n1 1000 1\n3 1 1 2 0 0 0\n1 1 100\n0 45 90\n0\n100 " +
         middleValue + " 0\n";
}

int countOf(const std::string &text, const std::string &piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// Reads the file by name with every reader that takes one, and what was told meanwhile.
std::string readTelling(const std::string &path, int times) {
  Told told;
  QvFeedbackHandler *previous = &QvFeedbackHandler::GetDefault();
  QvFeedbackHandler::SetDefault(told);
  for (int k = 0; k < times; ++k) {
    Lid l;
    EXPECT_TRUE(lidReadAnyFile(&l, path.c_str(), nullptr)) << photoError();
    Lid again;
    EXPECT_TRUE(iesReadFile(&again, path.c_str(), nullptr)) << photoError();
  }
  QvFeedbackHandler::SetDefault(*previous);
  return told.texts;
}

}  // namespace

// A tilt table is kept but not applied: told once for each file, with the
// file, the TILT line and what happens; TILT=NONE tells nothing.
TEST(Ies, ATiltTableNotAppliedIsToldOncePerFile) {
  TempDir dir;
  const std::string include = dir.file(
      "include.ies", iesWithTilt("TILT=INCLUDE\n1\n4\n0 30 60 90\n0.8 0.6 0.4 0.2"));
  const std::string none = dir.file("none.ies", iesWithTilt("TILT=NONE"));
  dir.file("tilt.dat", "1\n2\n0 90\n1 0.5\n");
  const std::string named = dir.file("named.ies", iesWithTilt("TILT=tilt.dat"));

  const std::string told = readTelling(include, 3);
  EXPECT_EQ(countOf(told, "TILT=INCLUDE"), 1) << told;
  EXPECT_NE(told.find(include + ": line 3:"), std::string::npos) << told;
  EXPECT_NE(told.find("not applied"), std::string::npos) << told;
  EXPECT_EQ(readTelling(none, 2), "");
  const std::string toldNamed = readTelling(named, 2);
  EXPECT_EQ(countOf(toldNamed, "TILT=tilt.dat"), 1) << toldNamed;
}

// A candela value too small for a float is no light: read as 0, with the
// file's other values; one too large for a float is still refused.
TEST(Ies, CandelaBelowTheSmallestFloatIsReadAsZero) {
  struct Case {
    const char *name;
    const char *value;
    bool reads;
  } cases[] = {
      {"1e-65", "1e-65", true},
      {"-1e-65", "-1e-65", true},
      {"subnormal", "1e-40", true},
      {"beyond a double", "1e-400", true},
      {"too large", "1e65", false},
  };
  for (const Case &c : cases) {
    Stream s(iesWithTilt("TILT=NONE", c.value));
    Lid l;
    EXPECT_EQ(iesReadStream(&l, s, nullptr), c.reads ? 1 : 0) << c.name << ": " << photoError();
    if (!c.reads) continue;
    EXPECT_NEAR(lidIntensityAtAngles(&l, 0, 0), 100.0f, 1e-3) << c.name;
    EXPECT_NEAR(lidIntensityAtAngles(&l, 45 * kDeg, 0), 0.0f, 1e-30) << c.name;
  }
}

namespace {

// Candela of the type A and B test files at horizontal angle h and vertical
// angle v (degrees): lopsided in both, or symmetric in h for bilateral files.
float lopsided(float h, float v) {
  return 300.0f + 100.0f * std::sin(h * kDeg) * std::cos(v * kDeg) + 50.0f * std::sin(v * kDeg);
}
float evenInH(float h, float v) {
  return 300.0f + 100.0f * std::cos(h * kDeg) * std::cos(v * kDeg) + 50.0f * std::sin(v * kDeg);
}

std::vector<float> anglesFrom(float from, float to, float step) {
  std::vector<float> angles;
  for (float a = from; a <= to; a += step) angles.push_back(a);
  return angles;
}

std::string typeABFile(int type, bool tm14, const std::vector<float> &horizontal,
                       const std::vector<float> &vertical, float (*candela)(float, float)) {
  std::string values;
  for (float h : horizontal) {
    for (float v : vertical) values += " " + std::to_string(candela(h, v));
    values += "\n";
  }
  const std::string counts = std::to_string(vertical.size()) + " " + std::to_string(horizontal.size());
  if (tm14)
    return "CIBSE/1\n2\n3\n4\n5\n6\n7\n8\n1 " + std::to_string(type) + " 0 0 0\n1 0 0\n0\n" + counts + "\n" +
           listOf(vertical) + listOf(horizontal) + values + "99 0 0 0\n";
  return "IESNA91\nTILT=NONE\n1 1000 1\n" + counts + " " + std::to_string(type) + " 2 0 0 0\n1 1 100\n" +
         listOf(vertical) + listOf(horizontal) + values;
}

}  // namespace

// Types B and A land where LM-63 puts them, in the luminaire's axes (as for
// type C: the main axis z where vertical angle 0 points, horizontal angle 0
// toward x, 90 toward y). Type B: photometric zero (h 0, v 0) on the main
// axis, photometric horizontal (h 0, v 90) along x, horizontal angles
// turning the planes about x toward y: (sin v, cos v sin h, cos v cos h).
// Type A: photometric zero (v -90) on the main axis, (h 0, v 0) along x,
// horizontal angles clockwise: (cos v cos h, -cos v sin h, -sin v). Every
// node of the file reads back in its direction, and the bilateral form
// answers for the mirrored half as well.
TEST(Formats, TypesBAndALandWhereTheirPhotometryPutsThem) {
  auto typeB = [](float h, float v) {
    return vec3{std::sin(v * kDeg), std::cos(v * kDeg) * std::sin(h * kDeg), std::cos(v * kDeg) * std::cos(h * kDeg)};
  };
  auto typeA = [](float h, float v) {
    return vec3{std::cos(v * kDeg) * std::cos(h * kDeg), -std::cos(v * kDeg) * std::sin(h * kDeg), -std::sin(v * kDeg)};
  };
  struct Case {
    const char *name;
    int type;
    bool tm14, bilateral;
    vec3 (*direction)(float, float);
  } cases[] = {
      {"IES B", 2, false, false, typeB}, {"IES B bilateral", 2, false, true, typeB},
      {"IES A", 3, false, false, typeA}, {"IES A bilateral", 3, false, true, typeA},
      {"TM14 type 2", 2, true, false, typeB}, {"TM14 type 2 bilateral", 2, true, true, typeB},
  };
  const std::vector<float> vertical = anglesFrom(-90, 90, 15);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    float (*candela)(float, float) = c.bilateral ? evenInH : lopsided;
    Stream text(typeABFile(c.type, c.tm14, anglesFrom(c.bilateral ? 0 : -90, 90, 15), vertical, candela));
    Lid l;
    ASSERT_TRUE(c.tm14 ? cibseReadStream(&l, text) : iesReadStream(&l, text, nullptr)) << photoError();
    // The edges h = +-90 are left out: a type B or A table ends there, and a
    // direction on the edge may fall a rounding beyond it.
    for (float h = -75; h <= 75; h += 15)
      for (float v = -75; v <= 75; v += 15) {
        const vec3 d = c.direction(h, v);
        EXPECT_NEAR(lidIntensityAt(&l, &d), candela(h, v), 1e-2) << "at h " << h << ", v " << v;
      }
  }
}
