// zrvrml's worlds of the generated hall (32 x 32 x 4 m) read back by a small
// VRML 1.0 reader of the test's own: the points against the solution's mesh,
// the faces' areas, and the camera against the stored view under axis
// orders, units and scales.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>

#include "facemesh.h"
#include "solapi.h"
#include "surftree.h"
#include "vertex.h"
#include "zrvrml_fixture.h"

using namespace zrvrmlfix;

namespace zrvrmlgeom {

constexpr double kDegree = 3.14159265358979323846 / 180;

struct Vec {
  double x = 0, y = 0, z = 0;
};

double dot(const Vec &a, const Vec &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(const Vec &a, const Vec &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec unit(const Vec &a) {
  const double n = std::sqrt(dot(a, a));
  return {a.x / n, a.y / n, a.z / n};
}

// What the reader takes from a world: every Coordinate3's points, every
// IndexedFaceSet's faces as point lists (against the Coordinate3 before it),
// and the camera.
struct World {
  std::vector<Vec> points;
  std::vector<std::vector<Vec>> faces;
  std::string cameraKind;
  Vec position;
  double axisAngle[4] = {0, 0, 1, 0};
  double focalDistance = 0, height = 0;
};

// Words, numbers and the marks [ ] { } of a VRML 1.0 text; commas are blanks,
// "#" starts a comment to the end of the line.
std::vector<std::string> tokens(const std::string &text) {
  std::vector<std::string> out;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) out.push_back(word);
    word.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '#') {
      flush();
      i = text.find('\n', i);
      if (i == std::string::npos) break;
    } else if (c == '"') {
      flush();
      const std::size_t end = text.find('"', i + 1);
      i = end == std::string::npos ? text.size() : end;
      out.push_back("\"\"");
    } else if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
      flush();
    } else if (c == '[' || c == ']' || c == '{' || c == '}') {
      flush();
      out.push_back(std::string(1, c));
    } else {
      word += c;
    }
  }
  flush();
  return out;
}

World read(const std::string &text) {
  World w;
  const std::vector<std::string> t = tokens(text);
  std::size_t base = 0;  // where the current Coordinate3's points start
  auto number = [&](std::size_t &i) { return std::strtod(t.at(i++).c_str(), nullptr); };
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == "Coordinate3" && t.at(i + 2) == "point") {
      base = w.points.size();
      std::size_t k = i + 4;  // past "point" "["
      while (t.at(k) != "]") {
        Vec p;
        p.x = number(k), p.y = number(k), p.z = number(k);
        w.points.push_back(p);
      }
      i = k;
    } else if (t[i] == "coordIndex") {
      std::size_t k = i + 2;
      std::vector<Vec> face;
      while (t.at(k) != "]") {
        const long index = std::strtol(t[k++].c_str(), nullptr, 10);
        if (index < 0) {
          w.faces.push_back(face);
          face.clear();
        } else {
          face.push_back(w.points.at(base + std::size_t(index)));
        }
      }
      if (!face.empty()) w.faces.push_back(face);
      i = k;
    } else if (t[i] == "PerspectiveCamera" || t[i] == "OrthographicCamera") {
      w.cameraKind = t[i];
      std::size_t k = i + 2;
      while (t.at(k) != "}") {
        const std::string field = t[k++];
        if (field == "position") w.position = {number(k), number(k), number(k)};
        else if (field == "orientation")
          for (double &v : w.axisAngle) v = number(k);
        else if (field == "focalDistance") w.focalDistance = number(k);
        else if (field == "height") w.height = number(k);
        else ++k;
      }
      i = k;
    }
  }
  return w;
}

// The camera's axis-angle rotation applied to a vector (Rodrigues).
Vec rotate(const double axisAngle[4], const Vec &v) {
  const Vec k = unit({axisAngle[0], axisAngle[1], axisAngle[2]});
  const double c = std::cos(axisAngle[3]), s = std::sin(axisAngle[3]);
  const Vec kv = cross(k, v);
  const double kd = dot(k, v) * (1 - c);
  return {v.x * c + kv.x * s + k.x * kd, v.y * c + kv.y * s + k.y * kd, v.z * c + kv.z * s + k.z * kd};
}

// Twice the area of a planar polygon (Newell).
double doubleArea(const std::vector<Vec> &face) {
  Vec n;
  for (std::size_t i = 0; i < face.size(); ++i) {
    const Vec &a = face[i], &b = face[(i + 1) % face.size()];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return std::sqrt(dot(n, n));
}

// Every mesh vertex of the solution read into the process, in cells of 1 cm.
using Cell = std::tuple<long, long, long>;
Cell cellOf(double x, double y, double z) {
  return {std::lround(std::floor(x * 100)), std::lround(std::floor(y * 100)), std::lround(std::floor(z * 100))};
}

std::map<Cell, std::vector<Vec>> meshVertices() {
  std::map<Cell, std::vector<Vec>> cells;
  surfaceIterator *surfaces = surfaceIterNew();
  while (faceIterator *faces = surfaceIterNext(surfaces)) {
    while (faceMesh *face = faceIterNext(faces)) {
      for (int level = 0; level < faceMeshMaxLevel(face); ++level) {
        faceMeshSetLevel(face, level);
        for (int i = 0, n = faceMeshVertexCount(face); i < n; ++i) {
          const vec3 &q = faceMeshVertex(face, i)->position;
          cells[cellOf(q.x, q.y, q.z)].push_back({q.x, q.y, q.z});
        }
      }
      faceMeshFree(face);
    }
    memFree(faces);
  }
  memFree(surfaces);
  return cells;
}

// Distance to the nearest mesh vertex within a centimetre (else 1).
double nearestVertex(const std::map<Cell, std::vector<Vec>> &cells, const Vec &p) {
  double best = 1;
  const auto [cx, cy, cz] = cellOf(p.x, p.y, p.z);
  for (long i = -1; i <= 1; ++i)
    for (long j = -1; j <= 1; ++j)
      for (long k = -1; k <= 1; ++k) {
        auto found = cells.find({cx + i, cy + j, cz + k});
        if (found == cells.end()) continue;
        for (const Vec &q : found->second)
          best = std::min(best, std::sqrt(dot({p.x - q.x, p.y - q.y, p.z - q.z}, {p.x - q.x, p.y - q.y, p.z - q.z})));
      }
  return best;
}

// The stored view's line of sight and up in the model (twist 0): azimuth 0
// looks along +y and 90 along -x, inclination 0 straight down and 90 level.
void sightAndUp(double azimuth, double inclination, Vec *sight, Vec *up) {
  const double a = azimuth * kDegree, i = inclination * kDegree;
  *sight = {-std::sin(a) * std::sin(i), std::cos(a) * std::sin(i), -std::cos(i)};
  *up = {-std::sin(a) * std::cos(i), std::cos(a) * std::cos(i), std::sin(i)};
}

// A model direction in the world's axes for a -t text such as "x-zy": the
// k-th entry names the world axis that model axis k becomes, negated after
// a "-" (so "x-zy" keeps x, sends y to -z and z to y).
Vec mapped(const std::string &axes, const Vec &d) {
  Vec out;
  const double model[3] = {d.x, d.y, d.z};
  int k = 0;
  double sign = 1;
  for (char c : axes) {
    if (c == '-') {
      sign = -1;
      continue;
    }
    (c == 'x' ? out.x : c == 'y' ? out.y : out.z) = sign * model[k++];
    sign = 1;
  }
  return out;
}

}  // namespace zrvrmlgeom

using namespace zrvrmlgeom;

class ZrvrmlGeometryTest : public VrmlWorldTest {
 protected:
  // The hall generated and solved in two steps; with a window, its view
  // becomes the parallel view from the top with that window.
  void solveHall(const std::string &window = "") {
    std::remove(file("hall.zm").c_str());  // samplegen writes no file over another
    QvProgramRun made = qvRunCommand(binary("samplegen") + " hall " + scratch_.path() + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    std::string model = readText(file("hall.zm"));
    auto replaceLine = [&model](const std::string &start, const std::string &line) {
      const std::size_t at = model.find(start);
      ASSERT_NE(at, std::string::npos) << start;
      model.replace(at, model.find('\n', at) - at, line);
    };
    if (!window.empty()) {
      replaceLine("projection: ", "projection: top");
      replaceLine("distance: ", "foreshortening ratio: 0");
      replaceLine("pan offset: ", "intersection angle: 0");
      replaceLine("window: ", "window: " + window);
    }
    writeText(file("hall.zm"), model);
    QvProgramRun solved = qvRunCommand(binary("zrrad") + " -term 2 " + file("hall.zm") + " 2>&1");
    ASSERT_EQ(solved.status, 0) << solved.output;
  }
  // The world written with the words, read back.
  World world(const std::string &words) {
    QvProgramRun r = run(words + " -o w hall.zr");
    EXPECT_EQ(r.status, 0) << r.output;
    return read(readText(file("w.wrl")));
  }
};

// The default (compact) world keeps every point of the mesh within a
// millimetre and every face with an area; so does the indented one.
TEST_F(ZrvrmlGeometryTest, TheHallsPointsStayWhereTheMeshHasThem) {
  solveHall();
  ASSERT_TRUE(solInit(1) == 1);
  ASSERT_NE(solReadFile(file("hall.zr").c_str(), nullptr, 100), -1);
  const auto cells = meshVertices();
  solFree();
  for (const char *words : {"", "-c"}) {
    SCOPED_TRACE(*words ? words : "compact");
    const World w = world(words);
    ASSERT_GT(w.points.size(), 4000u);
    ASSERT_GT(w.faces.size(), 1500u);
    int moved = 0;
    for (const Vec &p : w.points)
      if (nearestVertex(cells, p) > 1e-3) ++moved;
    EXPECT_EQ(moved, 0);
    int flat = 0;
    for (const auto &face : w.faces)
      if (!(doubleArea(face) > 1e-8)) ++flat;
    EXPECT_EQ(flat, 0);
  }
}

// The camera looks along the stored view's line of sight with its up, both
// carried into the world's axes, under plain and mirroring axis orders and a
// negative scale; where it stands is the eye carried the same way.
TEST_F(ZrvrmlGeometryTest, TheCameraLooksAlongTheStoredViewInEveryAxisOrder) {
  solveHall();
  // The hall's view: azimuth 315, inclination 87.5706, twist 0, 21.2323 m
  // from the centre (16, 16, 0.8).
  Vec sight, up;
  sightAndUp(315, 87.57060241699219, &sight, &up);
  const double distance = 21.23228645324707;
  const Vec eye{16 - distance * sight.x, 16 - distance * sight.y, 0.8 - distance * sight.z};
  struct Case {
    const char *words, *axes;
    double scale;
  } cases[] = {
      {"", "x-zy", 1},      {"-t xyz", "xyz", 1},   {"-t xzy", "xzy", 1},
      {"-t -xyz", "-xyz", 1}, {"-s -1", "x-zy", -1}, {"-t xzy -s 2", "xzy", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.words);
    const World w = world(c.words);
    ASSERT_EQ(w.cameraKind, "PerspectiveCamera");
    const Vec lookingAt = rotate(w.axisAngle, {0, 0, -1}), upward = rotate(w.axisAngle, {0, 1, 0});
    Vec wantSight = unit(mapped(c.axes, sight)), wantUp = unit(mapped(c.axes, up));
    if (c.scale < 0) {
      wantSight = {-wantSight.x, -wantSight.y, -wantSight.z};
      wantUp = {-wantUp.x, -wantUp.y, -wantUp.z};
    }
    EXPECT_GT(dot(lookingAt, wantSight), 0.999);
    EXPECT_GT(dot(upward, wantUp), 0.999);
    const Vec at = mapped(c.axes, eye);
    EXPECT_NEAR(w.position.x, c.scale * at.x, 1e-3);
    EXPECT_NEAR(w.position.y, c.scale * at.y, 1e-3);
    EXPECT_NEAR(w.position.z, c.scale * at.z, 1e-3);
    EXPECT_NEAR(w.focalDistance, std::fabs(c.scale) * distance, 1e-3);
  }
}

// Units and scales carry every length of the camera: a perspective view's
// focal distance, and a parallel view's height and focal distance.
TEST_F(ZrvrmlGeometryTest, UnitsAndScalesCarryTheCamerasLengths) {
  solveHall();
  const World metres = world(""), centimetres = world("-u cm"), doubled = world("-s 2");
  EXPECT_NEAR(metres.focalDistance, 21.2323, 1e-3);
  EXPECT_NEAR(centimetres.focalDistance, 100 * metres.focalDistance, 1e-2);
  EXPECT_NEAR(doubled.focalDistance, 2 * metres.focalDistance, 1e-3);
  EXPECT_NEAR(centimetres.position.y, 100 * metres.position.y, 1e-2);

  solveHall("-4 4 -4 4");
  const World top = world(""), topCentimetres = world("-u cm"), topDoubled = world("-s 2");
  ASSERT_EQ(top.cameraKind, "OrthographicCamera");
  EXPECT_NEAR(top.height, 8, 1e-4);
  EXPECT_NEAR(topCentimetres.height, 800, 1e-2);
  EXPECT_NEAR(topDoubled.height, 16, 1e-4);
  EXPECT_NEAR(topCentimetres.focalDistance, 100 * top.focalDistance, 1e-2);
  EXPECT_NEAR(topDoubled.focalDistance, 2 * top.focalDistance, 1e-3);
}
