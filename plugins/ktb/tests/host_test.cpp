// The importer as a host written after doc/plugin-host.md drives it: the
// host never calls solInit, shows the message boxes and keeps what is told
// to its feedback handler. Drawings come from an independent writer
// (Debian's python3-ezdxf) where they stand for a user's files.
#include <cmath>
#include <fstream>
#include <sstream>

#include "ktbfixture.h"
#include "ktbimportdlg.h"
#include "prepfile.h"
#include "qvmessage.h"
#include "qvtest.h"
#include "solapi.h"

namespace {

// The first bytes of a PNG picture.
const char kPngHead[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01";

const char kHostPython[] = "/usr/bin/python3";

// A grid of 3DFACE quads, one metre each, and an external reference FURN
// naming sub/furn.dxf inserted once when asked.
const char kGridScript[] = R"(import sys
import ezdxf

path, faces, xref = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "xref"
doc = ezdxf.new("R2000")
msp = doc.modelspace()
side = 50
for i in range(faces):
    x, y = i % side, i // side
    msp.add_3dface([(x, y, 0), (x + 1, y, 0), (x + 1, y + 1, 0), (x, y + 1, 0)])
if xref:
    doc.add_xref_def("sub/furn.dxf", "FURN")
    msp.add_blockref("FURN", (0, 0, 0))
doc.saveas(path)
)";

// One 3DFACE of side_x by side_y drawing units in a drawing whose header
// gives its unit as the $INSUNITS code.
const char kRoomScript[] = R"(import sys
import ezdxf

path, units, side_x, side_y = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
doc = ezdxf.new("R2000", units=units)
doc.modelspace().add_3dface([(0, 0, 0), (side_x, 0, 0), (side_x, side_y, 0), (0, side_y, 0)])
doc.saveas(path)
)";

std::string fileText(const std::string &path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// The lines from the defaults header to its end marker.
std::string defaultsSection(const std::string &prep) {
  const std::size_t start = prep.find("#Helvantrix KIV Defaults");
  const std::size_t end = prep.find("#EOF", start);
  return start == std::string::npos ? "" : prep.substr(start, end - start);
}

class HostTest : public KtbTest {
 protected:
  // Writes a drawing with ezdxf; its path, or "" after a recorded failure.
  std::string draw(const std::string &name, int faces, bool xref = false) {
    const std::string script = scratch_.file("draw.py"), path = scratch_.file(name);
    std::ofstream(script) << kGridScript;
    const QvProgramRun run = qvRunCommand(std::string(kHostPython) + " '" + script + "' '" + path + "' " +
                                          std::to_string(faces) + (xref ? " xref" : " plain") + " 2>&1");
    EXPECT_EQ(run.status, 0) << "python3-ezdxf is needed (scripts/setup installs it):\n" << run.output;
    return run.status == 0 ? path : "";
  }
  std::string write(const std::string &name, const std::string &bytes) {
    std::ofstream(scratch_.file(name), std::ios::binary) << bytes;
    return scratch_.file(name);
  }
  // The dialog confirmed with the file, then Import as the host calls it.
  int import(const std::string &path) {
    host_.scripts.push_back({[](QvDialogModel &d) { d.Click(IDOK); }});
    CString name(path.c_str());
    if (plugIn_.object->DoImportDlg(name, nullptr) != 1) return -1;
    return plugIn_.object->Import(&model_, nullptr, 0);
  }
  long polygonCount() {
    long count = static_cast<long>(polygonsOf(model_.entities).size());
    for (int i = 0; i < modelBlockCount(&model_); ++i)
      count += static_cast<long>(polygonsOf(modelGetBlock(&model_, i)->entities).size());
    return count;
  }

  QvScratchDir scratch_;
};

}  // namespace

// Every file that is not a whole drawing returns 0 and shows one box with
// the file, the reason and what stayed in the host's model.
TEST_F(HostTest, FilesThatAreNotWholeDrawingsAreToldWithWhatStayed) {
  const std::string whole = draw("whole.ktb", 2000);
  ASSERT_FALSE(whole.empty());
  const std::string bytes = fileText(whole);
  const std::size_t entities = bytes.find("ENTITIES");
  ASSERT_NE(entities, std::string::npos);
  struct Case {
    const char *name;
    std::string content;
    const char *reason;
    bool somethingStays;
  };
  const Case cases[] = {
      {"picture.ktb", std::string(kPngHead, sizeof kPngHead - 1), "not a whole drawing", false},
      {"empty.ktb", "", "is empty", false},
      {"header.ktb", bytes.substr(0, 300), "not a whole drawing", false},
      {"cut.ktb", bytes.substr(0, bytes.size() * 9 / 10), "cut short", true},
  };
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    host_.messages.clear();
    const std::string path = write(c.name, c.content);
    EXPECT_EQ(import(path), 0) << c.name;
    ASSERT_EQ(host_.messages.size(), 1u) << c.name;
    const std::string &text = host_.messages[0];
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    const long stayed = polygonCount();
    EXPECT_EQ(stayed > 0, c.somethingStays) << c.name;
    EXPECT_NE(text.find(stayed ? "the " + std::to_string(stayed) + " polygons" : "Nothing of it"),
              std::string::npos)
        << text;
    // The host can read the reason as well.
    EXPECT_NE(std::string(messageGetLastError()).find(c.reason), std::string::npos) << c.name;
  }
}

// A host that never calls solInit writes the defaults one that does writes.
TEST_F(HostTest, WrittenDefaultsAreTheDocumentedOnesWithoutSolInit) {
  const std::string path = draw("room.ktb", 20);
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(import(path), 1) << messageGetLastError();
  const std::string hostFile = scratch_.file("host.zm"), initFile = scratch_.file("init.zm");
  ASSERT_EQ(modelWriteAscii(hostFile.c_str(), &model_, nullptr, 0), 1) << messageGetLastError();
  ASSERT_EQ(solInit(1), 1);
  ASSERT_EQ(modelWriteAscii(initFile.c_str(), &model_, nullptr, 0), 1) << messageGetLastError();
  const std::string written = defaultsSection(fileText(hostFile));
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written, defaultsSection(fileText(initFile)));
  EXPECT_NE(written.find("preparationMinArea:\t0.01"), std::string::npos) << written;
  solFree();
}

TEST_F(HostTest, AnExternalReferenceIsToldByNameAndFile) {
  const std::string path = draw("plan.ktb", 4, true);
  ASSERT_FALSE(path.empty());
  ToldMessages told;
  ASSERT_EQ(import(path), 1) << messageGetLastError();
  EXPECT_NE(told.text().find("FURN"), std::string::npos) << told.text();
  EXPECT_NE(told.text().find("sub/furn.dxf"), std::string::npos) << told.text();
  EXPECT_TRUE(host_.messages.empty());
}

// A face with a corner beyond the largest float has no finite plane: left
// out and told, and the model written from the rest is one zrrad reads.
TEST_F(HostTest, AFaceTooFarOutIsLeftOutAndTheModelStaysReadable) {
  Drawing d;
  d.section("ENTITIES");
  d.entity("3DFACE").pair(8, "0");
  d.point(10, 0, 0, 0).point(11, 1, 0, 0).point(12, 1, 1, 0).point(13, 0, 1, 0);
  d.entity("3DFACE").pair(8, "0");
  d.point(10, 0, 0, 0).point(11, 1, 0, 0).point(12, 1e39, 1e39, 0).point(13, 0, 1, 0);
  d.endsec().eof();
  const std::string path = write("far.ktb", d.text());
  ToldMessages told;
  ASSERT_EQ(import(path), 1) << messageGetLastError();
  EXPECT_EQ(polygonCount(), 1);
  EXPECT_NE(told.text().find("too far out"), std::string::npos) << told.text();
  const std::string prep = scratch_.file("far.zm");
  ASSERT_EQ(modelWriteAscii(prep.c_str(), &model_, nullptr, 0), 1) << messageGetLastError();
  EXPECT_EQ(fileText(prep).find(" nan"), std::string::npos);
  EXPECT_EQ(fileText(prep).find(" -nan"), std::string::npos);
  EXPECT_EQ(fileText(prep).find(" inf"), std::string::npos);
  const QvProgramRun run =
      qvRunCommand(std::string(QV_TEST_BINARY_DIR) + "/bin/zrrad -q -term 1 '" + prep + "' </dev/null 2>&1");
  EXPECT_EQ(run.status, 0) << run.output;
}

// A drawing whose header gives its unit is read in it with the dialog's
// defaults; an import in another unit says both.
TEST_F(HostTest, TheDrawingsOwnUnitIsTheDialogsStartAndAnotherOneIsTold) {
  struct Case {
    const char *name;
    int insUnits;
    double sideX, sideY;
    int pickedUnit;  // the units combo index the user picks, -1: left as the dialog starts
    int startUnit;   // the combo index the dialog starts on
    double metresX, metresY;
    const char *told;  // part of the warning, or null
  };
  const Case cases[] = {
      {"unitless, metres as before", 0, 3, 4, -1, 2, 3, 4, nullptr},
      {"millimetres", 4, 3000, 4000, -1, 0, 3, 4, nullptr},
      {"millimetres read as metres", 4, 3000, 4000, 2, 0, 3000, 4000,
       "gives its unit as millimetres ($INSUNITS 4); it was read in metres"},
      {"feet", 2, 10, 20, -1, 5, 3.048, 6.096, nullptr},
      {"yards, which the list lacks", 10, 3, 4, 2, -1, 3, 4, "gives its unit as yards ($INSUNITS 10); it was read in metres"},
  };
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    const std::string script = scratch_.file("room.py"), path = scratch_.file("room.ktb");
    std::ofstream(script) << kRoomScript;
    const QvProgramRun run = qvRunCommand(std::string(kHostPython) + " '" + script + "' '" + path + "' " +
                                          std::to_string(c.insUnits) + " " + std::to_string(c.sideX) + " " +
                                          std::to_string(c.sideY) + " 2>&1");
    ASSERT_EQ(run.status, 0) << "python3-ezdxf is needed (scripts/setup installs it):\n" << run.output;
    ToldMessages told;
    int started = -2;
    host_.scripts.push_back({[&](QvDialogModel &d) {
      started = d.Control(IDC_KTB_UNITS).selection;
      if (c.pickedUnit >= 0) d.Control(IDC_KTB_UNITS).selection = c.pickedUnit;
      d.Click(IDOK);
    }});
    CString name(path.c_str());
    ASSERT_EQ(plugIn_.object->DoImportDlg(name, nullptr), 1) << c.name;
    ASSERT_EQ(plugIn_.object->Import(&model_, nullptr, 0), 1) << c.name << ": " << messageGetLastError();
    if (c.startUnit >= 0) {
      EXPECT_EQ(started, c.startUnit) << c.name;
    }
    modelMeasureExtents(&model_);
    vec3 lo, hi;
    modelGetExtents(&model_, &lo, &hi);
    EXPECT_NEAR(hi.x - lo.x, c.metresX, 1e-3 * c.metresX) << c.name;
    EXPECT_NEAR(hi.y - lo.y, c.metresY, 1e-3 * c.metresY) << c.name;
    if (c.told) {
      EXPECT_NE(told.text().find(c.told), std::string::npos) << c.name << ": " << told.text();
    } else {
      EXPECT_EQ(told.text().find("$INSUNITS"), std::string::npos) << c.name << ": " << told.text();
    }
  }
}
