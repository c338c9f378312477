// Shared by the zrrad tests: rooms written as preparation files through the
// model API, runs of the real program from the build's bin/ folder inside
// a folder of the test's own, and solutions read back through the
// solution API.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "attrtable.h"
#include "blockcontents.h"
#include "blocktable.h"
#include "geommat.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "layertable.h"
#include "lid.h"
#include "model.h"
#include "modelapi.h"
#include "natlight.h"
#include "prepfile.h"
#include "procparams.h"
#include "qvmessage.h"
#include "solapi.h"
#include "surflist.h"

namespace zrradfix {

constexpr float kPi = 3.14159265358979f;

// A box-shaped room of one diffuse material: a floor (z = 0), and with
// `closed` four walls and a ceiling, every face facing in and cut into
// `split` x `split` quads; one isotropic point light of `flux` lumens.
struct Room {
  float width = 4, depth = 4, height = 3;
  bool closed = true;
  int split = 2;
  float reflectance = 0.5f;
  vec3 light{2, 2, 2};
  float flux = 1000;
  // With a panel, a diffuse square `panelSide` wide facing down at the
  // light's position takes the point light's place.
  bool panel = false;
  float panelSide = 0.6f;
  // With a line, a linear lamp `lineLength` long along x centred at the
  // light's position takes the point light's place.
  bool line = false;
  float lineLength = 1.2f;
  // A slab between the two corners, its faces facing out, when they differ;
  // with topOnly only its top, a single-sided panel; with openBottom all
  // but its bottom face.
  vec3 tableLow{0, 0, 0}, tableHigh{0, 0, 0};
  bool topOnly = false;
  bool openBottom = false;
  // Without `lamp`, no light is placed; with `daylight`, the file switches
  // natural light on.
  bool lamp = true;
  bool daylight = false;
};

inline vec3 at(vec3 origin, vec3 u, vec3 v, float s, float t) {
  return {origin.x + u.x * s + v.x * t, origin.y + u.y * s + v.y * t,
          origin.z + u.z * s + v.z * t};
}

// The room's model written as a preparation file with the process's settings.
// Adds a quad of these corners, in order, with material `a` on layer `l`;
// false when a step fails.
inline bool addQuad(model *m, const vec3 (&corners)[4], attr *a, layer *l) {
  entity *e = modelAddPolygon(m, nullptr, 4, 0, 0, 1.0f, a, l);
  if (!e) return false;
  for (int k = 0; k < 4; ++k) modelSetPolygonVertex(e, k, &corners[k], nullptr, nullptr);
  return modelFinishPolygon(e, 0, 0) == 1;
}

// Gives the block a white lamp "bulb" of `kind` sending `flux` lumens:
// diffusely from an area lamp, evenly in every direction from the others.
// False when a step fails.
inline bool setBulbLamp(model *m, block *bulb, int kind, float flux) {
  lamp *lp = modelAddLamp(m, "bulb", kind);
  lid distribution;
  lidInit(&distribution);
  if (kind == LAMP_AREA)
    lidMakeDiffuse(&distribution, flux);
  else
    lidMakeIsotropic(&distribution, flux);
  color white{1, 1, 1};
  const bool ok = lampSetDistribution(lp, &white, &white, &distribution) == 1;
  lidFree(&distribution);
  return blockSetLamp(m, bulb, lp, bulb) != nullptr && ok;
}

// Places the block at `where` on layer `l`; false when it cannot.
inline bool placeBlock(model *m, block *b, vec3 where, layer *l) {
  mat4 place;
  geomMat4Identity(&place);
  place.m[12] = where.x, place.m[13] = where.y, place.m[14] = where.z;
  return modelAddInstance(m, nullptr, b, &place, nullptr, nullptr, l) != nullptr;
}

// A point lamp "bulb" of `flux` lumens, even in every direction, placed at
// `where` on layer `l`; false when a step fails.
inline bool addPointBulb(model *m, float flux, vec3 where, layer *l) {
  block *bulb = modelAddBlock(m, "bulb");
  vec3 origin{0, 0, 0}, down{0, 0, -1};
  bulb->socket = lampSocketPoint(m, &origin, &down);
  const bool ok = setBulbLamp(m, bulb, LAMP_POINT, flux);
  return placeBlock(m, bulb, where, l) && ok;
}

inline bool writeRoomModel(const std::string &path, const Room &room) {
  model m;
  modelInit(&m);
  attr *paint = modelAddAttr(&m, "paint");
  color diffuse{room.reflectance, room.reflectance, room.reflectance};
  attrSetMaterial(paint, &diffuse, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  layer *walls = modelAddLayer(&m, "room");
  // Each face as (origin, u, v): u x v points into the room.
  const float W = room.width, D = room.depth, H = room.height;
  struct Face { vec3 origin, u, v; };
  std::vector<Face> faces{{{0, 0, 0}, {W, 0, 0}, {0, D, 0}}};
  if (room.closed) {
    faces.push_back({{0, 0, H}, {0, D, 0}, {W, 0, 0}});
    faces.push_back({{0, 0, 0}, {0, 0, H}, {W, 0, 0}});
    faces.push_back({{0, D, 0}, {W, 0, 0}, {0, 0, H}});
    faces.push_back({{0, 0, 0}, {0, D, 0}, {0, 0, H}});
    faces.push_back({{W, 0, 0}, {0, 0, H}, {0, D, 0}});
  }
  const vec3 lo = room.tableLow, hi = room.tableHigh;
  if (hi.x > lo.x) {
    const vec3 dx{hi.x - lo.x, 0, 0}, dy{0, hi.y - lo.y, 0}, dz{0, 0, hi.z - lo.z};
    const vec3 top{lo.x, lo.y, hi.z}, back{lo.x, hi.y, lo.z}, side{hi.x, lo.y, lo.z};
    faces.push_back({top, dx, dy});
    if (!room.topOnly) {
      if (!room.openBottom) faces.push_back({lo, dy, dx});
      faces.push_back({lo, dx, dz});
      faces.push_back({back, dz, dx});
      faces.push_back({lo, dz, dy});
      faces.push_back({side, dy, dz});
    }
  }
  bool ok = true;
  const float step = 1.0f / room.split;
  for (const Face &f : faces)
    for (int i = 0; i < room.split; ++i)
      for (int j = 0; j < room.split; ++j) {
        const float s0 = i * step, s1 = s0 + step, t0 = j * step, t1 = t0 + step;
        const vec3 corners[4] = {at(f.origin, f.u, f.v, s0, t0), at(f.origin, f.u, f.v, s1, t0),
                                 at(f.origin, f.u, f.v, s1, t1), at(f.origin, f.u, f.v, s0, t1)};
        ok = addQuad(&m, corners, paint, walls) && ok;
      }

  block *bulb = modelAddBlock(&m, "bulb");
  vec3 origin{0, 0, 0}, down{0, 0, -1};
  const float h = room.panelSide / 2;
  // Corners in the order that makes the panel face down.
  const vec3 corners[4] = {{-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0}};
  const vec3 ends[2] = {{-room.lineLength / 2, 0, 0}, {room.lineLength / 2, 0, 0}};
  if (room.panel)
    bulb->socket = lampSocketPolygon(&m, &corners[0], &corners[1], &corners[2], &corners[3]);
  else if (room.line)
    bulb->socket = lampSocketLine(&m, &ends[0], &ends[1], &down);
  else
    bulb->socket = lampSocketPoint(&m, &origin, &down);
  ok = setBulbLamp(&m, bulb, room.panel ? LAMP_AREA : room.line ? LAMP_LINEAR : LAMP_POINT, room.flux) && ok;
  if (room.lamp) ok = placeBlock(&m, bulb, room.light, walls) && ok;
  natLightSetOn(room.daylight);
  ok = modelWriteAscii(path.c_str(), &m, nullptr, 0) == 1 && ok;
  modelFree(&m);
  return ok;
}

// Writes the room as a preparation file; false when a step fails. The file
// carries the process's settings (processing parameters, daylight), so they
// are those of a fresh solution whatever an earlier test left; no solution
// may be held across the call.
inline bool writeRoom(const std::string &path, const Room &room) {
  if (solInit(1) != 1) return false;
  const bool ok = writeRoomModel(path, room);
  solFree();
  return ok;
}

using ProgramRun = QvProgramRun;

// A model solved for a number of steps, written into the test's folder by
// a shell command.
struct SolveCase {
  const char *name;
  std::string prepare;
  const char *model;
  int steps;
};

// The command that copies the sample room (room.zm) with its files into the folder.
inline std::string copySampleRoom(const std::string &dir) {
  const std::string samples = std::string(QV_TEST_SOURCE_DIR) + "/samples/";
  return "cp " + samples + "room.zm " + samples + "downlight.ies " + samples + "floor.rgb " + dir;
}

// The command that generates a block of offices (large.zm) of about that many patches.
inline std::string generateOffices(const std::string &dir, int patches) {
  return std::string(QV_TEST_BINARY_DIR) + "/bin/samplegen large " + dir + " " +
         std::to_string(patches);
}

inline std::string programPath() { return std::string(QV_TEST_BINARY_DIR) + "/bin/zrrad"; }

// Runs zrrad with the words (none needs quoting) and the standard input from a file.
inline ProgramRun runZrrad(const std::string &words, const std::string &input = "/dev/null") {
  return qvRunCommand(programPath() + " " + words + " < " + input + " 2>&1");
}

inline std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A solution's bytes without the mesh budget its file keeps last (the tag
// and an 8-byte number): what two runs under budgets that never acted share.
inline std::string withoutBudget(std::string bytes) {
  if (bytes.size() >= 12 && bytes.compare(bytes.size() - 12, 4, "MBDG") == 0) bytes.resize(bytes.size() - 12);
  return bytes;
}

inline bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// The id of a child that has ended and been waited for, which names no
// process now: the owner of an unfinished file a killed run left. -1 when
// no child could be started.
inline pid_t endedProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  if (child > 0) waitpid(child, nullptr, 0);
  return child;
}

inline int countOf(const std::string &text, const std::string &piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// Every leaf corner of a surface's element trees.
inline void leafCorners(const solElement *e, std::vector<const elementVertex *> &out) {
  if (!e) return;
  if (e->kind != ELEMENT_LEAF) {
    for (const solElement *child : e->children) leafCorners(child, out);
    return;
  }
  for (const elementVertex *v : e->corners)
    if (v) out.push_back(v);
}

// Every leaf corner of every listed surface (a vertex once per leaf).
inline std::vector<const elementVertex *> allLeafCorners() {
  std::vector<const elementVertex *> out;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    for (solPatch *p = s->patches; p; p = p->next) leafCorners(p->root, out);
  return out;
}

}  // namespace zrradfix

// A folder of the test's own, and a solution database for reading back.
class ZrradTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zrradXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (solutionRead_) solFree();
    std::system(("rm -rf " + dir_).c_str());
  }
  std::string file(const std::string &name) const { return dir_ + "/" + name; }
  // The room written as a preparation file in the folder; its path.
  std::string room(const std::string &name, const zrradfix::Room &layout = {}) {
    if (solutionRead_) solFree();
    solutionRead_ = false;
    std::string path = file(name);
    EXPECT_TRUE(zrradfix::writeRoom(path, layout)) << path;
    return path;
  }
  // A defaults file that refines receivers to elements of the sizes; its path.
  std::string fineDefaults(const std::string &name, float maxSize, float minSize) {
    if (solutionRead_) solFree();
    solutionRead_ = false;
    std::string path = file(name);
    EXPECT_EQ(solInit(1), 1);
    solSetReceiverMaxElementSize(maxSize);
    solSetReceiverMinElementSize(minSize);
    EXPECT_EQ(solWriteDefaultsFile(path.c_str()), 1);
    solFree();
    return path;
  }
  // The room solved by zrrad with the words and receivers refined to the
  // sizes, then read back from name.zr; on failure the program's output.
  ::testing::AssertionResult solveRoom(const std::string &name, const zrradfix::Room &layout,
                                       const std::string &words, float maxSize, float minSize) {
    const std::string input = room(name + ".zm", layout);
    const std::string defaults = fineDefaults(name + ".df", maxSize, minSize);
    const zrradfix::ProgramRun run = zrradfix::runZrrad(words + " -df " + defaults + " " + input);
    if (run.status != 0) return ::testing::AssertionFailure() << run.output;
    if (readBack(file(name + ".zr")) <= 0) return ::testing::AssertionFailure() << "not read back";
    return ::testing::AssertionSuccess();
  }
  // The solution file read into this process's solution database; its version.
  int readBack(const std::string &path) {
    if (solutionRead_) solFree();
    solutionRead_ = solInit(1) == 1;
    return solReadFile(path.c_str(), nullptr, 100);
  }

  std::string dir_;
  bool solutionRead_ = false;
};
