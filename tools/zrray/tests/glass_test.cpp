// Glass seen through by zrrayf. A room of black walls with one lamp and a
// small white panel on the wall at x = 0; the eye stands at x = 3.5 and
// looks at the panel through glass. Black walls reflect nothing, so the
// glass's own face toward the eye receives no light and what the eye sees
// through it is the light it passes: the value along the ray through the
// glass is compared with the value along the straight (or, for a solid,
// the Snell-shifted) ray that starts past the glass and meets the same
// point, which is where that point's luminance comes from independently.
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../zrrad/tests/zrrad_fixtures.h"
#include "qvpeers.h"

namespace {

constexpr double kDegree = 3.14159265358979 / 180.0;
// The sample's Clear Glass.
constexpr float kGlassDiffuse = 0.93f, kGlassKsr = 0.08f, kGlassKst = 0.914f, kGlassIndex = 1.52f;

std::string binary(const std::string &name) { return std::string(QV_TEST_BINARY_DIR) + "/bin/" + name; }

struct Quad {
  vec3 corner[4];
};

// An axis-aligned box's six faces, each facing out.
std::vector<Quad> boxFaces(vec3 lo, vec3 hi) {
  const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
  return {
      {{{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}},  // -x
      {{{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}},  // +x
      {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}},  // -y
      {{{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}},  // +y
      {{{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}},  // -z
      {{{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}},  // +z
  };
}

// What stands in the room between the eye and the panel.
struct Scene {
  const char *name;
  std::vector<Quad> glass;
  float panelLow, panelHigh;  // the panel's extent in y (z 1.3 .. 1.7)
};

bool writeScene(const std::string &path, const Scene &scene) {
  if (solInit(1) != 1) return false;
  model m;
  modelInit(&m);
  color black{0, 0, 0}, white{0.8f, 0.8f, 0.8f}, clear{kGlassDiffuse, kGlassDiffuse, kGlassDiffuse};
  attr *wall = modelAddAttr(&m, "black");
  attrSetMaterial(wall, &black, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  attr *panel = modelAddAttr(&m, "white");
  attrSetMaterial(panel, &white, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  attr *glass = modelAddAttr(&m, "Clear Glass");
  attrSetMaterial(glass, &clear, kGlassKsr, kGlassKst, kGlassIndex, 1.0f, 1.0f);
  layer *l = modelAddLayer(&m, "room");
  bool ok = true;
  auto add = [&](const Quad &q, attr *a) { return zrradfix::addQuad(&m, q.corner, a, l); };
  // The room: the box's faces turned to face in.
  for (Quad q : boxFaces({0, 0, 0}, {4, 4, 3})) {
    std::swap(q.corner[1], q.corner[3]);
    ok = add(q, wall) && ok;
  }
  const float y0 = scene.panelLow, y1 = scene.panelHigh;
  ok = add({{{0.01f, y0, 1.3f}, {0.01f, y1, 1.3f}, {0.01f, y1, 1.7f}, {0.01f, y0, 1.7f}}}, panel) && ok;
  for (const Quad &q : scene.glass) ok = add(q, glass) && ok;

  ok = zrradfix::addPointBulb(&m, 3000.0f, {1.0f, 2.0f, 2.5f}, l) && ok;
  ok = modelWriteAscii(path.c_str(), &m, nullptr, 0) == 1 && ok;
  modelFree(&m);
  solFree();
  return ok;
}

// A ray of a ray file: origin and a point along it.
struct Ray {
  double x, y, z, dx, dy, dz;
};

// The panel's centre line at height 1.5 seen from x = 3.5 at `angle`
// degrees from the x axis, aimed at y = aimY on the panel's plane.
Ray eyeRay(double angle, double aimY) {
  const double t = std::tan(angle * kDegree);
  return {3.5, aimY + (3.5 - 0.01) * t, 1.5, -1.0, -t, 0.0};
}

// The same line, or one shifted by `shift` in y, started at x = `startX`.
Ray startedAt(const Ray &r, double startX, double shift) {
  const double s = (startX - r.x) / r.dx;
  return {startX, r.y + s * r.dy + shift, r.z + s * r.dz, r.dx, r.dy, r.dz};
}

class GlassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zrglassXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Without the display's ambient estimate, which would light the glass's dark face.
    ASSERT_EQ(solInit(1), 1);
    solSetDisplayAmbient(0.0f, 0);
    ASSERT_EQ(solWriteDefaultsFile(file("dark.df").c_str()), 1);
    solFree();
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string file(const std::string &name) const { return dir_ + "/" + name; }

  // The scene solved, and zrrayf's values along the rays.
  std::vector<double> trace(const Scene &scene, const std::vector<Ray> &rays) {
    const std::string base = file(scene.name);
    EXPECT_TRUE(writeScene(base + ".zm", scene));
    QvProgramRun solved = qvRunCommand(binary("zrrad") + " -term 20 " + base + ".zm 2>&1");
    EXPECT_EQ(solved.status, 0) << solved.output;
    std::ofstream list(base + ".rays");
    list << rays.size() << " 1\n";
    list.precision(9);
    for (const Ray &r : rays)
      list << r.x << " " << r.y << " " << r.z << " " << r.x + r.dx << " " << r.y + r.dy << " " << r.z + r.dz << "\n";
    list.close();
    QvProgramRun traced = qvRunCommand(binary("zrrayf") + " -df " + file("dark.df") + " -rf " + base + ".rays " +
                                       base + ".zr " + base + ".txt < /dev/null 2>&1");
    EXPECT_EQ(traced.status, 0) << traced.output;
    std::vector<double> values;
    std::ifstream in(base + ".txt");
    int row, column;
    for (double v; in >> row >> column >> v;) values.push_back(v);
    return values;
  }

  std::string dir_;
};

// A partition of one polygon of the sample's Clear Glass, refraction index
// 1.52, seen from its front and from its back: what lies behind passes at
// Diffuse x K_st, along the straight line. At 25 degrees a ray bent at the
// pane and never bent back would meet the wall 0.35 m beside the panel.
TEST_F(GlassTest, APaneOfOnePolygonPassesDiffuseTimesKstAlongTheStraightRay) {
  const Quad facingEye{{{2, 0, 0}, {2, 4, 0}, {2, 4, 3}, {2, 0, 3}}};
  const Quad facingLamp{{{2, 0, 0}, {2, 0, 3}, {2, 4, 3}, {2, 4, 0}}};
  const Scene scenes[] = {{"front", {facingEye}, 1.8f, 2.2f}, {"back", {facingLamp}, 1.8f, 2.2f}};
  const double passed = kGlassDiffuse * kGlassKst;
  for (const Scene &scene : scenes) {
    std::vector<Ray> rays;
    for (double angle : {0.0, 25.0}) {
      const Ray through = eyeRay(angle, 2.0);
      rays.push_back(through);
      rays.push_back(startedAt(through, 1.5, 0.0));
    }
    const std::vector<double> v = trace(scene, rays);
    ASSERT_EQ(v.size(), rays.size()) << scene.name;
    for (size_t i = 0; i < v.size(); i += 2) {
      ASSERT_GT(v[i + 1], 1.0) << scene.name << ": the panel is lit";
      EXPECT_NEAR(v[i] / v[i + 1], passed, 0.02 * passed) << scene.name << " ray " << i / 2 << ": " << v[i]
                                                          << " through the glass, " << v[i + 1] << " behind it";
    }
  }
}

// A closed slab of the same glass, 0.5 m thick, refracts at both faces:
// the ray leaves parallel to itself, shifted by d (tan a - tan b) with
// sin b = sin a / n, and passes (Diffuse x K_st)^2. The panel is placed
// where only the shifted ray meets it.
TEST_F(GlassTest, AClosedSolidOfGlassRefractsAtBothFaces) {
  const double angle = 25.0, thickness = 0.5;
  const double bent = std::asin(std::sin(angle * kDegree) / kGlassIndex);
  const double shift = thickness * (std::tan(angle * kDegree) - std::tan(bent));
  Scene slab{"slab", boxFaces({1.5f, 0.5f, 0.5f}, {2.0f, 3.5f, 2.5f}), 2.0f + 0.03f, 2.4f};
  const Ray through = eyeRay(angle, 2.0);
  // Where the straight line would meet the panel's plane: beside the panel.
  ASSERT_LT(2.0, slab.panelLow);
  ASSERT_GT(2.0 + shift, slab.panelLow + 0.03);
  const std::vector<double> v = trace(slab, {through, startedAt(through, 1.0, shift)});
  ASSERT_EQ(v.size(), 2u);
  ASSERT_GT(v[1], 1.0) << "the panel is lit where the shifted ray meets it";
  const double passed = std::pow(kGlassDiffuse * kGlassKst, 2);
  EXPECT_NEAR(v[0] / v[1], passed, 0.02 * passed) << v[0] << " through the slab, " << v[1] << " behind it";
}

}  // namespace
