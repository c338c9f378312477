// Drawings that an independent library (Debian's python3-ezdxf, installed by
// scripts/setup) writes at test time, read through the plug-in library: the
// layers, blocks, instances and polygons come out as drawn, and the entity
// kinds newer than the reader's are told in one warning.
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "geommat.h"
#include "ktbfixture.h"
#include "qvmessage.h"

namespace {

// Draws one drawing of each kind the reader builds. Prints the names of the
// layers it defined ("layer: " and the name a line), so the test compares
// with what was written.
const char kDrawScript[] = R"(import sys
import ezdxf

version, path = sys.argv[1], sys.argv[2]
doc = ezdxf.new(version)
msp = doc.modelspace()
for name, colour in [("FACES", 5), ("BAND", 3), ("DRUM", 1), ("CURVE", 2), ("MESH", 4),
                     ("FURNITURE", 6)]:
    doc.layers.add(name, color=colour)
doc.layers.add("HIDDEN", color=7).off()
# The active viewport looks through a 50 mm lens in perspective.
active = doc.viewports.get("*Active")
active = active[0] if isinstance(active, list) else active
active.dxf.view_mode = 1
active.dxf.direction = (10, -10, 5)
active.dxf.target = (0, 0, 0)
active.dxf.focal_length = 50

msp.add_3dface([(0, 0, 0), (4, 0, 0), (4, 3, 0), (0, 3, 0)], dxfattribs={"layer": "FACES"})
msp.add_3dface([(0, 0, 3), (4, 0, 3), (2, 3, 3)], dxfattribs={"layer": "FACES"})
msp.add_polyline2d([(0, 0), (10, 0), (10, 10), (0, 10)], close=True,
                   dxfattribs={"layer": "BAND", "thickness": 3.0, "elevation": (0, 0, 2),
                               "default_start_width": 0.2, "default_end_width": 0.2})
msp.add_circle((20, 0), 1, dxfattribs={"layer": "DRUM", "thickness": 2.0})
msp.add_arc((30, 0), 1, 0, 90, dxfattribs={"layer": "CURVE", "thickness": 2.0})
mesh = msp.add_polyface(dxfattribs={"layer": "MESH"})
mesh.append_face([(0, 0, 5), (1, 0, 5), (1, 1, 5), (0, 1, 5)])
mesh.append_face([(0, 0, 5), (1, 1, 5), (0, 1, 6)])

chair = doc.blocks.new(name="CHAIR", base_point=(0.25, 0.25))
chair.add_3dface([(0, 0, 0), (0.5, 0, 0), (0.5, 0.5, 0), (0, 0.5, 0)],
                 dxfattribs={"layer": "FURNITURE"})
msp.add_blockref("CHAIR", (2, 2, 0), dxfattribs={"layer": "FURNITURE"})
array = msp.add_blockref("CHAIR", (5, 5, 0), dxfattribs={"layer": "FURNITURE", "rotation": 90})
array.grid(size=(2, 3), spacing=(1, 1))
table = doc.blocks.new_anonymous_block()
table.add_3dface([(-0.5, -0.5, 0), (0.5, -0.5, 0), (0.5, 0.5, 0), (-0.5, 0.5, 0)],
                 dxfattribs={"layer": "FURNITURE"})
msp.add_blockref(table.name, (8, 8, 0), dxfattribs={"layer": "FURNITURE"})

# The paper-space sheet: a frame, a stamp and a legend that are no part of the model.
sheet = doc.layout("Layout1")
sheet.add_3dface([(0, 0, 0), (420, 0, 0), (420, 297, 0), (0, 297, 0)], dxfattribs={"layer": "SHEET"})
sheet.add_circle((400, 20), 10, dxfattribs={"layer": "SHEET", "thickness": 1.0})
sheet.add_polyline2d([(10, 10), (100, 10), (100, 50)], close=True,
                     dxfattribs={"layer": "SHEET", "thickness": 1.0})
sheet.add_blockref("CHAIR", (200, 100, 0), dxfattribs={"layer": "SHEET"})

if version != "R12":
    msp.add_lwpolyline([(0, 0), (1, 0), (1, 1)], close=True, dxfattribs={"layer": "BAND"})
    msp.add_ellipse((0, 0), major_axis=(2, 0), ratio=0.5)
    msp.add_mtext("note")
    msp.add_hatch().paths.add_polyline_path([(0, 0), (1, 0), (1, 1)])
doc.saveas(path)
for layer in doc.layers:
    print("layer:", layer.dxf.name)
)";

// Debian's interpreter: the library is installed for it, not for others on the PATH.
const char kPython[] = "/usr/bin/python3";

// The layer names the script printed, passing over anything else it said.
std::vector<std::string> layersOf(const std::string &output) {
  const std::string tag = "layer: ";
  std::vector<std::string> names;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(tag, 0) == 0) names.push_back(line.substr(tag.size()));
  return names;
}

struct LayerGeometry {
  int polygons = 0;
  int walls = 0;  // polygons standing upright (normal in the xy plane)
  double area = 0;
};

class EzdxfTest : public KtbTest {
 protected:
  // Writes the drawing of that version; the layer names the library wrote.
  std::vector<std::string> draw(const std::string &version, const std::string &path) {
    const std::string script = scratch_.file("draw.py");
    FILE *f = std::fopen(script.c_str(), "w");
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    std::fputs(kDrawScript, f);
    std::fclose(f);
    const QvProgramRun run = qvRunCommand(std::string(kPython) + " '" + script + "' " + version +
                                          " '" + path + "' 2>&1");
    EXPECT_EQ(run.status, 0) << "python3-ezdxf is needed (scripts/setup installs it):\n"
                             << run.output;
    return run.status == 0 ? layersOf(run.output) : std::vector<std::string>{};
  }

  std::map<std::string, LayerGeometry> geometryByLayer() {
    std::map<std::string, LayerGeometry> byLayer;
    forEachEntity(model_.entities, [&](entity *e) {
      if (!(e->flags & ENTITY_POLYGON)) return;
      LayerGeometry &g = byLayer[e->layer ? e->layer->base.name : ""];
      polygon *p = e->geometry.polygon;
      ++g.polygons;
      g.area += polygonArea(p);
      if (std::fabs(p->plane[2]) < 1e-6f) ++g.walls;
    });
    return byLayer;
  }

  QvScratchDir scratch_;
};

}  // namespace

TEST_F(EzdxfTest, DrawingsOfEachVersionReadAsDrawn) {
  const double pi = 3.14159265358979323846;
  // A circle of 30 segments: the side band and one disc.
  const double drumSides = 30 * 2 * std::sin(pi / 30) * 2.0;
  const double disc = 15 * std::sin(2 * pi / 30);
  // The quarter arc: ceil(30 / 4) = 8 segments of pi / 16 each.
  const double curve = 8 * 2 * std::sin(pi / 32) * 2.0;
  // The closed band 0.2 wide around a 10 x 10 square, 3 high: a ring of
  // 10.2^2 - 9.8^2 = 8 on top and bottom, walls outside and inside.
  const double band = 2 * 8.0 + 4 * 10.2 * 3 + 4 * 9.8 * 3;
  const std::map<std::string, LayerGeometry> drawn = {
      {"FACES", {2, 0, 12.0 + 6.0}},
      {"BAND", {-1, 8, band}},  // -1: the triangulation decides the count
      {"DRUM", {90, 30, drumSides + 2 * disc}},
      {"CURVE", {8, 8, curve}},
      {"MESH", {2, 0, 1.0 + std::sqrt(3.0) / 2}},
  };
  const std::map<std::string, const char *> colours = {
      {"FACES", "5"}, {"BAND", "3"}, {"DRUM", "1"}, {"CURVE", "2"},
      {"MESH", "4"},  {"FURNITURE", "6"}, {"HIDDEN", "7"}};

  struct Case {
    const char *version;
    const char *told;  // the warning's list of left-out kinds; null: no warning
  };
  const Case cases[] = {
      {"R12", nullptr},
      {"R2000", "LWPOLYLINE 1, ELLIPSE 1, MTEXT 1, HATCH 1"},
      {"R2018", "LWPOLYLINE 1, ELLIPSE 1, MTEXT 1, HATCH 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    modelFree(&model_);
    modelInit(&model_);
    const std::string path = scratch_.file(std::string("drawing") + c.version + ".ktb");
    const std::vector<std::string> layers = draw(c.version, path);
    ASSERT_FALSE(layers.empty());

    ToldMessages told;
    ASSERT_EQ(table_->readFile(&model_, path.c_str(), nullptr, 0, nullptr, 0, nullptr, 0), 1)
        << messageGetLastError();
    if (c.told) {
      EXPECT_EQ(told.warnings(), 1) << told.text();
      EXPECT_NE(told.text().find(c.told), std::string::npos) << told.text();
    } else {
      EXPECT_EQ(told.warnings(), 0) << told.text();
    }

    // Every layer written and no other; colours become attributes.
    EXPECT_EQ(modelLayerCount(&model_), static_cast<int>(layers.size()));
    for (const std::string &name : layers)
      EXPECT_NE(modelFindLayer(&model_, name.c_str()), nullptr) << name;
    for (const auto &[name, colour] : colours) {
      layer *l = modelFindLayer(&model_, name.c_str());
      ASSERT_NE(l, nullptr) << name;
      ASSERT_NE(l->attr, nullptr) << name;
      EXPECT_STREQ(l->attr->base.name, colour) << name;
      EXPECT_EQ((l->flags & LAYER_ON) == 0, name == "HIDDEN") << name;
    }

    // The camera of the active viewport: the lens gives the zoom.
    EXPECT_NEAR(modelGetView(&model_)->zoom, 50.0f / 18, 1e-4);

    // The chair and the anonymous table; the model-space and paper-space
    // blocks are not blocks of the model.
    EXPECT_EQ(modelBlockCount(&model_), 2);
    block *chair = findBlock("CHAIR");
    ASSERT_NE(chair, nullptr);
    const std::vector<polygon *> seat = polygonsOf(chair->entities);
    ASSERT_EQ(seat.size(), 1u);
    EXPECT_NEAR(polygonArea(seat[0]), 0.25, 1e-6);

    // One plain insert, a rotated array of 2 rows by 3 columns, 1 apart (the
    // rows run along -x and the columns along y after the turn), and the
    // table. The seat's centre is the chair's base point, so each chair's
    // seat centre lands on its insertion point.
    std::set<std::pair<long, long>> chairs;
    const std::vector<entity *> instances = instancesOf(model_.entities);
    EXPECT_EQ(instances.size(), 8u);
    for (entity *e : instances) {
      const instance *in = e->geometry.instance;
      if (in->block != chair) {
        // The anonymous block is inserted under its own name, not a new empty one.
        ASSERT_NE(in->block, nullptr);
        EXPECT_EQ(in->block->base.name[0], '*') << in->block->base.name;
        const std::vector<polygon *> top = polygonsOf(in->block->entities);
        ASSERT_EQ(top.size(), 1u);
        EXPECT_NEAR(polygonArea(top[0]), 1.0, 1e-6);
        EXPECT_NEAR(in->matrix.m[12], 8, 1e-5);
        EXPECT_NEAR(in->matrix.m[13], 8, 1e-5);
        continue;
      }
      mat4 identity, composed;
      geomMat4Identity(&identity);
      instanceComposedMatrix(in, &identity, &composed);
      const vec3 centre = {0.25f, 0.25f, 0};
      vec3 world;
      geomPointTransformV(&world, &centre, &composed);
      chairs.insert({std::lround(world.x * 1000), std::lround(world.y * 1000)});
    }
    const std::set<std::pair<long, long>> placed = {
        {2000, 2000}, {5000, 5000}, {5000, 6000}, {5000, 7000},
        {4000, 5000}, {4000, 6000}, {4000, 7000}};
    EXPECT_EQ(chairs, placed);

    const std::map<std::string, LayerGeometry> read = geometryByLayer();
    for (const auto &[name, expected] : drawn) {
      auto found = read.find(name);
      ASSERT_NE(found, read.end()) << name;
      const LayerGeometry &g = found->second;
      if (expected.polygons >= 0) {
        EXPECT_EQ(g.polygons, expected.polygons) << name;
      }
      EXPECT_EQ(g.walls, expected.walls) << name;
      EXPECT_NEAR(g.area, expected.area, 1e-3 * expected.area) << name;
    }
    // Nothing else made polygons at the top level: neither the left-out kinds
    // nor the paper-space sheet, whose layer is not made either.
    EXPECT_EQ(read.size(), drawn.size());
    EXPECT_EQ(modelFindLayer(&model_, "SHEET"), nullptr);

    // The band stands on its elevation: from 2 up to 2 + 3.
    float low = 1e9f, high = -1e9f;
    forEachEntity(model_.entities, [&](entity *e) {
      if (!(e->flags & ENTITY_POLYGON) || std::string(e->layer->base.name) != "BAND") return;
      polygon *p = e->geometry.polygon;
      for (int i = 0; i < polygonVertexCount(p); ++i) {
        low = std::fmin(low, polygonVertices(p)[i].z);
        high = std::fmax(high, polygonVertices(p)[i].z);
      }
    });
    EXPECT_FLOAT_EQ(low, 2.0f);
    EXPECT_FLOAT_EQ(high, 5.0f);
  }
}

TEST_F(EzdxfTest, ImportThroughTheDialogTellsWhatItLeftOut) {
  const std::string path = scratch_.file("drawing.ktb");
  const std::vector<std::string> layers = draw("R2018", path);
  ASSERT_FALSE(layers.empty());
  QvPlugInTrans *plugIn = plugIn_.object;
  ASSERT_NE(plugIn, nullptr);
  host_.scripts.push_back({[](QvDialogModel &d) { d.Click(IDOK); }});
  CString name(path.c_str());
  ASSERT_EQ(plugIn->DoImportDlg(name, nullptr), 1);
  ToldMessages told;
  ASSERT_EQ(plugIn->Import(&model_, nullptr, 0), 1) << messageGetLastError();
  EXPECT_EQ(told.warnings(), 1) << told.text();
  EXPECT_NE(told.text().find("LWPOLYLINE 1, ELLIPSE 1, MTEXT 1, HATCH 1"), std::string::npos)
      << told.text();
  EXPECT_EQ(modelLayerCount(&model_), static_cast<int>(layers.size()));
  EXPECT_EQ(modelBlockCount(&model_), 2);
  EXPECT_EQ(instancesOf(model_.entities).size(), 8u);
}
