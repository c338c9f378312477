// The reader against the engine: solutions the engine writes with
// solWriteFile are read with rdReadSolution through the test host and with
// solReadFile, and the host must receive what the engine holds after its
// own read: surfaces with their vertices and rebuilt element meshes, lights,
// materials, layers, textures, the view and the defaults.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <set>
#include <string>
#include <vector>

#include "defaults.h"
#include "gllight.h"
#include "texture.h"
#include "lid.h"
#include "mesh_fixtures.h"
#include "natlight.h"
#include "solfile_fixtures.h"
#include "viewmatrix.h"
#include "stdinpipe.h"
#include "testhost.h"
#include "zrrd.h"

namespace {
namespace engine_test {

using testhost::Host;
using testhost::SurfaceCapture;

// Builds solutions with the engine's own calls, passes them through a file or a pipe, and compares
// the test host's captures and call log with the engine's live lists and tables. The file tests
// run the reader first and the engine's read second, because the comparisons walk the state that
// the second read leaves behind. Most expected calls are rebuilt as text and matched against the
// log; values that the two sides compute separately are mostly compared within a tolerance. Meshes
// are checked by walking the engine's trees in step with the flat record array the host received.
std::string fmt(const char *format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  // The size limit cuts a text at 511 characters and still ends it with a zero, so a long message
  // is shortened and never runs past the buffer.
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The texts the test host logs for a name and a point.
std::string quoted(const char *s) { return s ? std::string("\"").append(s).append("\"") : "null"; }
// %g keeps six significant digits, so two floats that differ only beyond those give the same text.
// The desk lamp's place becomes "2 1.5 2.2".
std::string point(const vec3 &p) { return fmt("%g %g %g", p.x, p.y, p.z); }
std::string rgb(const color &c) { return fmt("%g %g %g", c.r, c.g, c.b); }

// The tolerance is absolute up to magnitude 1 and relative above it: a wanted 0.001 allows 1e-5, a
// wanted 40 allows 4e-4. Since b sets the scale, the expected value goes second. A NaN on either
// side compares as false.
bool near(float a, float b) { return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::fabs(b)); }

::testing::AssertionResult nearXyz(const float *got, const float *want) {
  for (int i = 0; i < 3; ++i)
    if (!near(got[i], want[i]))
      return ::testing::AssertionFailure() << fmt("(%g %g %g) is not (%g %g %g)", got[0], got[1], got[2],
                                                  want[0], want[1], want[2]);
  return ::testing::AssertionSuccess();
}

// The light receiver's calls, one list per light (from its Begin).
std::vector<std::vector<std::string>> lightCalls(const testhost::Log &log) {
  std::vector<std::vector<std::string>> lights;
  for (const std::string &e : log.events) {
    // A search that may only start at position 0 is a prefix test. The log mixes the calls of
    // several receivers, and the other ones are skipped here.
    if (e.rfind("light.", 0) != 0) continue;
    if (e == "light.Begin") lights.emplace_back();
    // The six characters of "light." are dropped, so each list starts with "Begin". Calls logged
    // before the first Begin belong to no light and are left out.
    if (!lights.empty()) lights.back().push_back(e.substr(6));
  }
  return lights;
}

// The whole text must match, arguments included, but the call may stand anywhere in the list;
// neither its place nor a repeat is checked.
bool hasCall(const std::vector<std::string> &calls, const std::string &call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The numbers of the first call that begins with prefix.
std::vector<float> callNumbers(const std::vector<std::string> &calls, const std::string &prefix) {
  // The calls are put into a temporary log to use its number parsing. Callers check the size of
  // the result before they index it.
  testhost::Log log;
  log.events = calls;
  return log.numbers(prefix);
}

// The records of a ring-listed named table, in ring (file) order.
template <class Record>
std::vector<Record *> ringOf(namedRecord *head) {
  std::vector<Record *> records;
  // An empty table has a null head and gives an empty list. Otherwise the last record links back
  // to the head, so the end test must come after the step; testing first would stop before the
  // first record. The cast needs the namedRecord to sit at the very start of Record.
  if (namedRecord *r = head) {
    do {
      records.push_back(reinterpret_cast<Record *>(r));
      r = r->next;
    } while (r != head);
  }
  return records;
}

// Walks the engine's element trees beside the records the host received
// for the same surface.
class MeshCompare {
 public:
  // Keeps a reference, so the capture must outlive this object. One object serves one surface: the
  // record position and the vertex set run on from patch to patch.
  explicit MeshCompare(const SurfaceCapture &got) : got_(got) {}

  void patch(const solPatch *p) {
    SCOPED_TRACE(fmt("patch at record %zu", at_));
    node(p->root);
  }

  // Records consumed, vertices the reader created by splitting, and the
  // engine's distinct vertices.
  size_t records() const { return at_; }
  size_t added() const { return added_; }
  size_t engineVertices() const { return seen_.size(); }

 private:
  // A null fourth corner is what marks a triangle.
  static int cornerCount(const solElement *e) { return e->corners[3] ? 4 : 3; }

  // Records of the element's subtree in the reader's array.
  static size_t subtree(const solElement *e) {
    // An inner node is one record plus the subtrees of its children. With four plain leaves as
    // children that is 5; if one of them has a midpoint on an edge, that leaf alone takes 5 and
    // the sum is 1 + 3 + 5 = 9.
    if (e->kind == ELEMENT_INNER) {
      size_t n = 1;
      for (const solElement *child : e->children) n += subtree(child);
      return n;
    }
    // One midpoint on any edge is enough: the reader then stores the leaf's own record and four
    // parts.
    for (int k = 0; k < cornerCount(e); ++k)
      if (e->midEdge[k]) return 5;
    return 1;
  }

  // A record is five ints: four vertex references and a value for what follows it. Record 2 takes
  // entries 10 to 14, so the array must hold at least 15. Past the end the test fails and null
  // comes back, which tells the caller to stop instead of reading on.
  const int *record(size_t i) const {
    EXPECT_LT(5 * i + 4, got_.elements.size());
    return 5 * i + 4 < got_.elements.size() ? &got_.elements[5 * i] : nullptr;
  }

  // The vertex of reference ref is the engine's vertex v in every stored part.
  void sameVertex(int ref, const elementVertex *v) {
    // A reference is twice the vertex index, with the low bit as a mark: 6 and 7 both mean vertex
    // 3. The fatal checks leave only this method, so the walk goes on with the next corner.
    ASSERT_GE(ref, 0);
    const size_t i = size_t(ref / 2);
    ASSERT_LT(3 * i + 2, got_.positions.size());
    // Neighbouring elements share corners, so the same vertex comes by several times; the set
    // counts it once.
    seen_.insert(v);
    EXPECT_TRUE(nearXyz(&got_.positions[3 * i], &v->position.x)) << "position of vertex " << i;
    EXPECT_TRUE(nearXyz(&got_.colours[3 * i], &v->colour.r)) << "colour of vertex " << i;
    // A vertex without a normal requires the surface's whole normal array to be empty, so normals
    // are present for all the vertices of a surface or for none. Texture coordinates follow the
    // same rule below.
    if (const vec3 *n = vertexNormalPart(v)) {
      ASSERT_LT(3 * i + 2, got_.normals.size());
      EXPECT_TRUE(nearXyz(&got_.normals[3 * i], &n->x)) << "normal of vertex " << i;
    } else {
      EXPECT_TRUE(got_.normals.empty());
    }
    if (const vec3 *t = vertexTexCoordPart(v)) {
      ASSERT_LT(3 * i + 2, got_.texCoords.size());
      EXPECT_TRUE(nearXyz(&got_.texCoords[3 * i], &t->x)) << "texture coordinates of vertex " << i;
    } else {
      EXPECT_TRUE(got_.texCoords.empty());
    }
  }

  // A vertex the reader created on the segment's middle.
  void createdBetween(int ref, const elementVertex *a, const elementVertex *b) {
    // The engine has no vertex for this place, so nothing goes into the set of seen vertices;
    // node() counts it in added_ instead. The expected position is the plain mean of the edge's
    // two ends.
    ASSERT_GE(ref, 0);
    EXPECT_EQ(ref & 1, 0) << "a created vertex is not marked as from the file";
    const size_t i = size_t(ref / 2);
    ASSERT_LT(3 * i + 2, got_.positions.size());
    const float mean[3] = {(a->position.x + b->position.x) / 2, (a->position.y + b->position.y) / 2,
                           (a->position.z + b->position.z) / 2};
    EXPECT_TRUE(nearXyz(&got_.positions[3 * i], mean)) << "created vertex " << i;
  }

  // Checks the references of the element itself, which are even for corners. The unused fourth
  // slot of a triangle holds -2, which is even too but gives index -1 and so can't be taken for a
  // vertex.
  void corners(const int *r, const solElement *e) {
    for (int k = 0; k < cornerCount(e); ++k) {
      EXPECT_EQ(r[k] & 1, 0);
      sameVertex(r[k], e->corners[k]);
    }
    if (cornerCount(e) == 3) {
      EXPECT_EQ(r[3], -2);
    }
  }

  // The array lists a parent before its children, each child followed by its own subtree, so the
  // recursion visits records in storage order. at_ has to move past the parent before the first
  // child is compared.
  void node(const solElement *e) {
    const int *r = record(at_);
    if (!r) return;
    corners(r, e);
    if (e->kind == ELEMENT_INNER) {
      // An inner node stores twice the number of records below it: with four plain leaves that is
      // 2 * (5 - 1) = 8. The value is even, which keeps it apart from the 9 of a split leaf.
      EXPECT_EQ(r[4], int(2 * (subtree(e) - 1))) << "inner node at record " << at_;
      ++at_;
      for (const solElement *child : e->children) node(child);
      return;
    }
    const int n = cornerCount(e);
    int present = 0;
    // Each comparison adds 0 or 1, so this counts the edges that have a midpoint in the engine.
    for (int k = 0; k < n; ++k) present += e->midEdge[k] != nullptr;
    if (!present) {
      EXPECT_EQ(r[4], 0) << "leaf at record " << at_;
      ++at_;
      return;
    }
    // A leaf beside finer neighbours: split into four by its midpoints.
    EXPECT_EQ(r[4], 9) << "split leaf at record " << at_;
    // The four parts directly follow the leaf's own record. All of them are fetched before any is
    // compared, because a midpoint may be looked up in any part the tables name.
    const int *parts[4];
    for (int k = 0; k < 4; ++k) {
      parts[k] = record(at_ + 1 + k);
      if (!parts[k]) return;
    }
    // Where each midpoint sits in the sub-elements: quads (c0 m0 C m3),
    // (m0 c1 m1 C), (C m1 c2 m2), (m3 C m2 c3); triangles (c0 m0 m2),
    // (m0 c1 m1), (m2 m1 c2), (m1 m2 m0).
    const int quadAt[4][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 3}};
    // Each pair is a part and a slot in it. Midpoint 1 of a quad, {1, 2}, is the third reference
    // of the second part, (m0 c1 m1 C); midpoint 2 of a triangle, {0, 2}, is the third of the
    // first, (c0 m0 m2). A midpoint occurs in more than one part, and one place is looked at.
    const int triAt[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (int k = 0; k < n; ++k) {
      const int part = n == 4 ? quadAt[k][0] : triAt[k][0];
      const int slot = n == 4 ? quadAt[k][1] : triAt[k][1];
      const int ref = parts[part][slot];
      if (e->midEdge[k]) {
        EXPECT_EQ(ref & 1, 1) << "midpoint " << k << " comes from the file";
        sameVertex(ref, e->midEdge[k]);
      } else {
        // Edge k runs from corner k to the next one, and the remainder closes the loop: edge 3 of
        // a quad joins corners 3 and 0.
        createdBetween(ref, e->corners[k], e->corners[(k + 1) % n]);
      }
    }
    // A quad needs four midpoints and a centre, a triangle three midpoints; those the file
    // supplied are taken off. A quad with one stored midpoint gains 4 vertices, a triangle with
    // two gains 1. The sum is made leaf by leaf, so vertices created for two leaves count
    // separately even at the same place.
    added_ += size_t(n == 4 ? 5 - present : 3 - present);
    // Moves past the leaf's own record and its four parts.
    at_ += 5;
  }

  const SurfaceCapture &got_;
  // Index of the next record to compare. It keeps running across the surface's patches, and at the
  // end it must equal the number of records received.
  size_t at_ = 0;
  size_t added_ = 0;
  std::set<const elementVertex *> seen_;
};

// Surface flag code of the surface receiver.
int surfaceCode(uint16_t flags) {
  // Three of the bits are turned round: the code gains a value when 0x1, 0x2 or 0x8 is clear.
  // Flags of 0 give 7, and 0x801 gives 4 + 1 + 8 = 13.
  int code = 0;
  if (!(flags & 0x1)) code += 2;
  if (!(flags & 0x2)) code += 4;
  if (!(flags & 0x8)) code += 1;
  if (flags & 0x800) code += 8;
  return code;
}

// Light flag code of the light receiver.
int lightCode(uint16_t flags) {
  // Bit 0x4 counts when it is clear, the others when they are set. Flags of just 0x100 give 2 +
  // 0x20 = 0x22, and just 0x400 give 0x12.
  int code = flags & 0x4 ? 0 : 2;
  if (flags & 0x8) code += 4;
  if (flags & 0x200) code += 8;
  if (flags & 0x400) code += 0x10;
  if (flags & 0x100) code += 0x20;
  return code;
}

// Whatever is not isotropic, diffuse or spot counts as 3, which is how the room's goniometric
// downlight is reported.
int distributionKind(const lid *distribution) {
  switch (lidGetKind(distribution)) {
    case LID_ISOTROPIC: return 0;
    case LID_DIFFUSE: return 1;
    case LID_SPOT: return 2;
    default: return 3;
  }
}

// Holds the room, the write-and-read step and one comparison for each part of a solution. The
// helpers use fatal checks, which end only the helper itself, so the tests wrap the calls to stop
// or to note the failure.
class EngineSolution : public solfix::SolFileTest {
 protected:
  void TearDown() override {
    // Runs after a failed test too. The path is empty when nothing was written to a file, as in
    // the piped test.
    if (!path_.empty()) std::remove(path_.c_str());
    SolFileTest::TearDown();
  }

  // A room lit by every kind of light: point (isotropic, spot and
  // goniometric), area
  // (quad and triangle), linear, directional, GL (spot and directional),
  // sun and sky, and a window; textured surfaces with orientations and
  // with vertex normals and texture coordinates; shot until it refines.
  void everyKindRoom() {
    attr *wall = material("wall", 0.7f);
    attr *floorMaterial = material("Floor", 0.4f);
    attrSetTexture(floorMaterial, textureNew("wood.rgb", textures, 5, 1));
    attr *tiled = material("tiles", 0.6f);
    // This texture is created second but comes before "wood.rgb" by name. An index taken in
    // creation order instead of sorted order would give a material the wrong texture name in
    // expectSameTables.
    attrSetTexture(tiled, textureNew("Tiles.rgb", textures, 2, 0));
    // The east wall uses this material and also has an orientation, so it takes the tile-size
    // branch of expectSameSurfaces, while the floor takes the plain one.
    attrSetTileSize(tiled, 0.5f, 0.25f);
    color glow{1, 0.5f, 0.25f};
    attrSetGlow(material("lamp shade", 0.9f), &glow, 20.0f);
    layer *walls = makeLayer("walls", 1, 1);
    layer *lamps = makeLayer("Lamps", 1, 1);
    // No surface or light is put on this layer, so only the layer table comparison and the layer
    // count notice it.
    makeLayer("hidden", 0, 0);
    const vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, mx{-1, 0, 0}, my{0, -1, 0};
    solSurface *floor = grid({0, 0, 0}, x, y, 4, 3, floorMaterial);
    const vec3 v0{0, 0, 0}, v1{1, 0, 0}, v2{0, 1, 0};
    ASSERT_EQ(solSurfaceSetTextureOrientation(floor, &v0, &v1, &v2, 0x800), 1);
    grid({0, 3, 2.5f}, x, my, 4, 3, wall, walls);                        // ceiling
    grid({0, 0, 0}, z, y, 2, 3, wall, walls, solfix::WITH_NORMALS);      // x = 0
    solSurface *east = grid({4, 3, 0}, z, my, 2, 3, tiled, walls, solfix::WITH_UVS);  // x = 4
    const vec3 e0{4, 3, 0}, e1{4, 2, 0}, e2{4, 3, 1};
    ASSERT_EQ(solSurfaceSetTextureOrientation(east, &e0, &e1, &e2, 0x0), 1);
    grid({4, 0, 0}, mx, z, 4, 2, wall, walls, solfix::WITH_NORMALS | solfix::WITH_UVS);  // y = 0
    solSurface *window = grid({0, 3, 0.5f}, x, z, 2, 1, wall, walls);   // y = 3
    // The surface now carries a window light, which fileLights leaves out, so it must not turn up
    // among the calls of the light receiver.
    ASSERT_EQ(solSurfaceSetWindow(window, 1, 1), 1);
    triangle({1, 1, 2.49f}, {1, 2, 2.49f}, {2, 1, 2.49f}, grey);

    const color white{1, 1, 1}, warm{1, 0.9f, 0.8f};
    const vec3 lampAt{2, 1.5f, 2.2f};
    // No distribution is passed, and this light supplies the "PointLight 0" that the test expects
    // among the kinds, next to the spot (2) and the goniometric light (3).
    light *point = solCreatePointLight(0x100, &lampAt, &white, &warm, nullptr, nullptr, lamps);
    ASSERT_NE(point, nullptr);
    solLightSetName(point, "Desk");
    solLightSetName2(point, "lamp 1");
    lid spot;
    lidInit(&spot);
    lidMakeSpot(&spot, 800.0f, std::cos(0.6f), std::cos(0.3f));
    const vec3 spotAt{1, 2.5f, 2.3f};
    ASSERT_NE(solCreatePointLight(0x200, &spotAt, &white, &white, &spot, nullptr, walls), nullptr);
    lidFree(&spot);
    // A table falling from 400 cd straight down to 0 at the horizon.
    lidTable table{};
    ASSERT_EQ(lidTableCreate(&table, 5, 1, LID_SYM_AXIAL, 0), 1);
    // The five steps hold 400, 300, 200, 100 and 0.
    for (int i = 0; i < 5; ++i) lidTableSetIntensity(&table, i, 0, 100.0f * float(4 - i));
    ASSERT_EQ(lidTableFinish(&table), 1);
    lid measured;
    lidInit(&measured);
    lidMakeGoniometric(&measured, 1200.0f, nullptr, &table);
    const vec3 downlightAt{3, 1, 2.4f};
    ASSERT_NE(solCreatePointLight(0, &downlightAt, &white, &white, &measured, nullptr, nullptr), nullptr);
    lidFree(&measured);
    const vec3 a0{1, 1, 2.45f}, a1{1.5f, 1, 2.45f}, a2{1.5f, 1.5f, 2.45f}, a3{1, 1.5f, 2.45f};
    ASSERT_NE(solCreateAreaLight(0, &a0, &a1, &a2, &a3, &white, &white, nullptr, nullptr, lamps),
              nullptr);
    const vec3 t0{3, 2, 2.45f}, t1{3.5f, 2, 2.45f}, t2{3, 2.5f, 2.45f};
    // A null fourth corner makes a triangle. Read back, its last two corners are equal, which is
    // how expectSameLights tells it from the quad above.
    ASSERT_NE(solCreateAreaLight(0, &t0, &t1, &t2, nullptr, &warm, &white, nullptr, nullptr, nullptr),
              nullptr);
    const vec3 l0{3, 0.5f, 2.3f}, l1{3, 2.5f, 2.3f};
    ASSERT_NE(solCreateLinearLight(0x400, &l0, &l1, &white, &warm, nullptr, nullptr, nullptr), nullptr);
    const vec3 down{0.2f, 0.1f, -1};
    ASSERT_NE(solCreateDirLight(0, &down, &white, &white, 50.0f, nullptr), nullptr);
    const vec3 glAt{2, 2, 2.4f}, glDown{0, 0.5f, -1};
    light *glSpot = solCreateGLLight(0x100, 0, &warm, &glAt, &glDown, 2.0f, 0.5f, 1, 0, 0, lamps);
    ASSERT_NE(glSpot, nullptr);
    solLightSetName(glSpot, "gl spot");
    const vec3 glAcross{1, 1, -1};
    // A directional GL light passes its direction in the place of the position and has no spot
    // direction.
    ASSERT_NE(solCreateGLLight(0, 1, &white, &glAcross, nullptr, 0, 3.14159265f, 1, 0, 0, nullptr), nullptr);
    solSetNaturalLightOn(1);
    solSetNaturalLightExterior(1);

    view *v = solGetView();
    const vec3 eye{3.5f, -4, 1.6f}, target{2, 1.5f, 1};
    viewLookAt(v, &eye, &target);
    viewSetClip(v, 0.25f, 40.0f);

    receiverSetMaxElementSize(0.6f);
    receiverSetMinElementSize(0.1f);
    receiverSetContrastThreshold(0.3f);
    // A fatal failure in a called helper returns only from that helper. Without this wrapper the
    // room would go on to shoot light in an unprepared solution.
    ASSERT_NO_FATAL_FAILURE(prepareSolution());
    ASSERT_EQ(occlUpdate(), 1);
    ASSERT_EQ(occlUpdateAll(), 1);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(radStep(), 1) << messageGetLastError();
  }

  // Writes the solution with solWriteFile, reads the file into the host,
  // then with solReadFile into the engine.
  void writeAndReadBoth(Host &host) {
    // The path is kept before the write, so TearDown removes the file even if writing fails
    // halfway.
    path_ = solfix::tempPath("engine.zr");
    ASSERT_EQ(solWriteFile(path_.c_str(), nullptr, 0, 0), 1) << messageGetLastError();
    ASSERT_EQ(rdReadSolution(path_.c_str(), &host), 1);
    EXPECT_TRUE(host.referencesBalanced());
    // On success this call returns the file version and not 1.
    ASSERT_EQ(solReadFile(path_.c_str(), nullptr, 0), SOL_FILE_VERSION) << messageGetLastError();
  }

  void expectSameSurfaces(const Host &host) {
    size_t i = 0;
    for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s), ++i) {
      SCOPED_TRACE(fmt("surface %zu", i));
      // The host's surfaces are paired with the engine's list by position, so the index is checked
      // before use. The count after the loop catches surfaces the host has in excess.
      ASSERT_LT(i, host.surfaces.size());
      const SurfaceCapture &got = host.surfaces[i];
      // A surface without a material or layer is expected under the literal name "(null)", not as
      // an empty one.
      EXPECT_EQ(got.material, s->attr ? s->attr->base.name : "(null)");
      EXPECT_EQ(got.layer, s->layer ? s->layer->base.name : "(null)");
      EXPECT_TRUE(nearXyz(got.plane, &s->normal.x));
      EXPECT_TRUE(near(got.plane[3], s->offset));
      EXPECT_EQ(got.flags, surfaceCode(s->flags));
      MeshCompare mesh(got);
      for (const solPatch *p = s->patches; p; p = p->next) mesh.patch(p);
      // The walk must use up the array exactly: five ints for each record and nothing left over.
      EXPECT_EQ(mesh.records() * 5, got.elements.size());
      // Together with the walk this shows that no vertex is stored twice or left unreferenced: the
      // total is the engine's distinct vertices plus those made by splitting.
      EXPECT_EQ(got.positions.size() / 3, mesh.engineVertices() + mesh.added());
      ASSERT_TRUE(got.hasProjection);
      if (const textureOrientation *o = s->orientation) {
        // A planar orientation that asks for no fitting keeps its points.
        ASSERT_EQ(o->flags & 0x778, 0);
        EXPECT_EQ(got.projection.code & 0x100, 0);
        // The axes are the edges from the first point. For the floor, with points (0, 0, 0), (1,
        // 0, 0) and (0, 1, 0), they are (1, 0, 0) and (0, 1, 0).
        const vec3 u{o->v1.x - o->v0.x, o->v1.y - o->v0.y, o->v1.z - o->v0.z};
        const vec3 v{o->v2.x - o->v0.x, o->v2.y - o->v0.y, o->v2.z - o->v0.z};
        EXPECT_TRUE(nearXyz(got.projection.origin, &o->v0.x));
        if (s->attr->flags & ATTR_TILE_SIZE) {
          // The axes keep their directions and take the tile's size.
          const float *pu = got.projection.u, *pv = got.projection.v;
          // The east wall's points lie 1 apart in both directions, but its tile is 0.5 by 0.25, so
          // those are the lengths expected here.
          EXPECT_TRUE(near(std::sqrt(pu[0] * pu[0] + pu[1] * pu[1] + pu[2] * pu[2]), s->attr->tileWidth));
          EXPECT_TRUE(near(std::sqrt(pv[0] * pv[0] + pv[1] * pv[1] + pv[2] * pv[2]), s->attr->tileHeight));
        } else {
          EXPECT_TRUE(nearXyz(got.projection.u, &u.x));
          EXPECT_TRUE(nearXyz(got.projection.v, &v.x));
        }
      } else {
        EXPECT_EQ(got.projection.code, 0x1F0) << "the default projection, fitted both ways";
      }
    }
    EXPECT_EQ(i, host.surfaces.size());
  }

  // Every light the file holds, in file order: the pending list, then the
  // shot list, without the window lights that the surfaces carry.
  static std::vector<light *> fileLights() {
    std::vector<light *> lights;
    // The list keeps its own cursor, so it has to be rewound before a walk. Two walks over the
    // same list can't be interleaved.
    pendingListRewind();
    while (light *l = pendingListNext())
      if (lightIsSaved(l) && std::string(lightTypeName(l)) != "WindowLight") lights.push_back(l);
    shotListRewind();
    while (light *l = shotListNext())
      if (lightIsSaved(l) && std::string(lightTypeName(l)) != "WindowLight") lights.push_back(l);
    return lights;
  }

  void expectSameLights(const Host &host, std::set<std::string> *kinds = nullptr) {
    const std::vector<light *> lights = fileLights();
    const auto calls = lightCalls(host.log);
    // Lights are paired by position, which needs equal counts. That holds while natural light is
    // on; a switched-off sun and sky would still be listed by fileLights but not handed to the
    // host.
    ASSERT_EQ(calls.size(), lights.size());
    for (size_t i = 0; i < lights.size(); ++i) {
      const light *l = lights[i];
      const std::string kind = lightTypeName(l);
      SCOPED_TRACE(fmt("light %zu, a ", i) + kind);
      // Collects the kinds met, so that the test can tell that none was missing. Without it a kind
      // absent from both sides would go unnoticed.
      if (kinds) kinds->insert(kind);
      const std::vector<std::string> &got = calls[i];
      EXPECT_TRUE(hasCall(got, "SetLayer " + quoted(l->layer ? l->layer->base.name : nullptr)));
      // Sun and sky have fixed labels and distribution kind 4. They leave the loop body before the
      // checks on names and flags below.
      if (kind == "SunLight" || kind == "SkyLight") {
        EXPECT_TRUE(hasCall(got, kind == "SunLight" ? "SetLabel \"Sunlight\"" : "SetLabel \"Skylight\""));
        EXPECT_TRUE(hasCall(got, "SetDistributionKind 4"));
        EXPECT_TRUE(hasCall(got, "SetPosition 0 0 0"));
        if (kind == "SunLight") {
          // The frame's third column points away from the sun.
          const vec3 &toSun = natLightGet()->sunDirection;
          // The frame is logged row by row as nine numbers, so its third column is at 2, 5 and 8.
          // The size is checked before those are read.
          const std::vector<float> m = callNumbers(got, "SetFrame ");
          ASSERT_EQ(m.size(), 9u);
          const float column[3] = {m[2], m[5], m[8]}, away[3] = {-toSun.x, -toSun.y, -toSun.z};
          EXPECT_TRUE(nearXyz(column, away));
        }
        continue;
      }
      // The label comes from the second name and the light name from the first: the desk lamp has
      // label "lamp 1" and light name "Desk".
      EXPECT_TRUE(hasCall(got, "SetLabel " + quoted(l->name2)));
      EXPECT_TRUE(hasCall(got, "SetLightName " + quoted(l->name)));
      EXPECT_TRUE(hasCall(got, fmt("SetLightFlags %#x", lightCode(l->flags))));
      if (kind == "PointLight") {
        vec3 position;
        const lid *distribution = nullptr;
        ASSERT_EQ(solGetPointLightParams(l, nullptr, &position, nullptr, nullptr, nullptr, &distribution,
                                         nullptr), 1);
        EXPECT_TRUE(hasCall(got, "SetPosition " + point(position)));
        EXPECT_TRUE(hasCall(got, fmt("SetDistributionKind %d", distributionKind(distribution))));
        if (kinds) kinds->insert(fmt("PointLight %d", distributionKind(distribution)));
        if (lidGetKind(distribution) == LID_SPOT) {
          // The engine keeps the cosines, so the angles are taken back with acos before they are
          // written as text. A spot made with cos(0.3) and cos(0.6) is expected with angles of 0.3
          // and 0.6.
          EXPECT_TRUE(hasCall(got, fmt("SetBeamAngle %g", std::acos(lidSpotGetCosBeam(distribution)))));
          EXPECT_TRUE(hasCall(got, fmt("SetFieldAngle %g", std::acos(lidSpotGetCosField(distribution)))));
        }
      } else if (kind == "AreaLight") {
        vec3 p[4];
        float area;
        ASSERT_EQ(solGetAreaLightParams(l, nullptr, &p[0], &p[1], &p[2], &p[3], &area, nullptr, nullptr,
                                        nullptr, nullptr), 1);
        // The last two corners must be equal byte for byte; points that are merely close still
        // make a quad.
        const bool triangle = std::memcmp(&p[2], &p[3], sizeof p[2]) == 0;
        EXPECT_TRUE(triangle ? hasCall(got, "SetTriangle " + point(p[0]) + " " + point(p[1]) + " " + point(p[2]))
                             : hasCall(got, "SetQuad " + point(p[0]) + " " + point(p[1]) + " " + point(p[2]) +
                                                " " + point(p[3])));
        EXPECT_TRUE(hasCall(got, "SetDistributionKind 1"));
      } else if (kind == "LinearLight") {
        vec3 p0, p1;
        ASSERT_EQ(solGetLinearLightParams(l, nullptr, &p0, &p1, nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_TRUE(hasCall(got, "SetLine " + point(p0) + " " + point(p1)));
      } else if (kind == "DirLight") {
        vec3 direction;
        float value;
        ASSERT_EQ(solGetDirLightParams(l, nullptr, &direction, nullptr, nullptr, &value), 1);
        EXPECT_TRUE(hasCall(got, "SetDistributionKind 2"));
        EXPECT_TRUE(hasCall(got, "SetPosition 0 0 0"));
        const std::vector<float> m = callNumbers(got, "SetFrame ");
        ASSERT_EQ(m.size(), 9u);
        // The frame's column has length 1, so the direction is scaled to match. For (0.2, 0.1, -1)
        // the length is about 1.025 and the unit vector about (0.195, 0.098, -0.976).
        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y +
                                       direction.z * direction.z);
        const float column[3] = {m[2], m[5], m[8]};
        const float unit[3] = {direction.x / length, direction.y / length, direction.z / length};
        EXPECT_TRUE(nearXyz(column, unit));
      } else if (kind == "GLLight") {
        int directional;
        color colour;
        vec3 position, spotDirection;
        float exponent, cutoff;
        ASSERT_EQ(solGetGLLightParams(l, nullptr, &directional, &colour, &position, &spotDirection,
                                      &exponent, &cutoff, nullptr, nullptr, nullptr), 1);
        EXPECT_TRUE(hasCall(got, "SetDistributionKind 2"));
        EXPECT_TRUE(hasCall(got, "SetColour " + rgb(colour)));
        const std::vector<float> m = callNumbers(got, "SetFrame ");
        ASSERT_EQ(m.size(), 9u);
        const float column[3] = {m[2], m[5], m[8]};
        if (directional) {
          // The position holds the direction of travel.
          EXPECT_TRUE(hasCall(got, "SetPosition 0 0 0"));
          EXPECT_TRUE(hasCall(got, "SetFieldAngle 3.14159"));
          EXPECT_TRUE(nearXyz(column, &position.x));
        } else {
          EXPECT_TRUE(nearXyz(column, &spotDirection.x));
          EXPECT_TRUE(hasCall(got, "SetPosition " + point(position)));
          // The engine keeps the cut-off in radians; so does the file.
          const std::vector<float> field = callNumbers(got, "SetFieldAngle ");
          ASSERT_EQ(field.size(), 1u);
          EXPECT_TRUE(near(field[0], cutoff)) << field[0] << " for a cut-off of " << cutoff << " radians";
          // The beam ends where the cosine raised to the exponent falls to one half, but never
          // beyond the cut-off. Exponent 2 gives acos(0.707), about 0.785, so the room's spot with
          // a cut-off of 0.5 has a beam of 0.5. Exponent 0 has no fall-off and would divide by
          // zero, so the cut-off is used.
          const float beam =
              exponent > 0 ? std::min(std::acos(std::pow(0.5f, 1 / exponent)), cutoff) : cutoff;
          const std::vector<float> gotBeam = callNumbers(got, "SetBeamAngle ");
          ASSERT_EQ(gotBeam.size(), 1u);
          EXPECT_TRUE(near(gotBeam[0], beam));
        }
      } else {
        // Makes an unlisted kind fail instead of passing with its own values unchecked.
        ADD_FAILURE() << "a light of a kind the test does not know";
      }
      // Commit has to be the last call for the light. The list can't be empty, since it starts
      // with the light's Begin.
      EXPECT_EQ(got.back(), "Commit");
    }
  }

  void expectSameTables(const Host &host) {
    const auto attrs = ringOf<attr>(tables.attrs->core.head);
    // Every setter in call order, but K_dr and K_dt, which the engine does
    // not keep (it writes -1 for both).
    std::vector<std::string> want;
    for (attr *a : attrs) {
      // A material may keep a texture that is switched off; it is then expected to report no
      // texture.
      const bool textured = a->texture && (a->flags & ATTR_TEXTURE_ON);
      // The code starts as 1 for metal or 2 for anything else. A non-metal whose texture modulates
      // gives 2 + 4 = 6.
      int code = a->flags & ATTR_METAL ? 1 : 2;
      if (a->flags & ATTR_TEXTURE_MODULATES) code += 4;
      if (a->flags & ATTR_TEXTURE_REPLACES) code += 8;
      // The order of this list is part of the check: the two vectors are compared whole, so a
      // missing, extra or swapped setter fails. A material without the glow flag is expected to
      // report 0, whatever luminance it holds.
      for (const std::string &call :
           {"SetName " + quoted(a->base.name), "SetDiffuse " + rgb(a->diffuse), "SetGlowColour " + rgb(a->glowColor),
            fmt("SetGlow %g", a->flags & ATTR_GLOWS ? a->glowLuminance : 0.0f),
            fmt("SetKsr %g", a->specularReflectance), fmt("SetKst %g", a->specularTransmittance),
            fmt("SetRefractionIndex %g", a->refractionIndex), fmt("SetTextureScale %g", a->textureScale),
            fmt("SetReflectanceScale %g", a->reflectanceScale), fmt("SetColourBleed %g", a->colorBleed),
            "SetTexture " + quoted(textured ? a->texture->base.name : nullptr), fmt("SetMaterialCode %d", code)})
        want.push_back("material." + call);
    }
    std::vector<std::string> got;
    for (const std::string &e : host.log.with("material.Set"))
      if (e.rfind("material.SetKdr", 0) != 0 && e.rfind("material.SetKdt", 0) != 0) got.push_back(e);
    EXPECT_EQ(got, want);

    std::vector<std::string> layerNames, flagged;
    for (layer *l : ringOf<layer>(tables.layers->core.head)) {
      layerNames.push_back("layer.SetName " + quoted(l->base.name));
      // Either of the two bits is enough to give 1.
      flagged.push_back(fmt("layer.SetFlagged %d", l->flags & (0x100 | 0x2000) ? 1 : 0));
    }
    EXPECT_EQ(host.log.with("layer.SetName"), layerNames);
    EXPECT_EQ(host.log.with("layer.SetFlagged"), flagged);

    std::vector<std::string> textureEntries, filters;
    for (texture *t : ringOf<texture>(tables.textures->named.head)) {
      textureEntries.push_back("texture.SetName " + quoted(t->base.name));
      // As the engine draws them: an unset index (-1) is nearest.
      const int minification = t->minFilter >= 0 && t->minFilter <= 5 ? t->minFilter : 0;
      // The same mapping as in readTextures: stored filters 5 and 1 give "5 7", and -1 for both
      // gives "0 6".
      filters.push_back(fmt("texture.SetFilters %d %d", minification, t->magFilter == 1 ? 7 : 6));
    }
    EXPECT_EQ(host.log.with("texture.SetName"), textureEntries);
    EXPECT_EQ(host.log.with("texture.SetFilters"), filters);
  }

  void expectSameView(const Host &host) {
    const view *v = solGetView();
    vec3 eye, target;
    ASSERT_EQ(viewGetEyeTarget(v, &eye, &target), 1);
    const std::vector<float> gotEye = host.log.numbers("view.SetEye "),
                             gotDirection = host.log.numbers("view.SetDirection ");
    ASSERT_EQ(gotEye.size(), 3u);
    ASSERT_EQ(gotDirection.size(), 3u);
    // The direction keeps its length and is not a unit vector. The room's view gives (-1.5, 5.5,
    // -0.6). The reader rebuilds it from angles, hence the tolerance, while the clip distances
    // below are compared as text.
    const float direction[3] = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    EXPECT_TRUE(nearXyz(gotEye.data(), &eye.x));
    EXPECT_TRUE(nearXyz(gotDirection.data(), direction));
    EXPECT_TRUE(host.log.has(fmt("view.SetNear %g", v->nearClip)));
    EXPECT_TRUE(host.log.has(fmt("view.SetFar %g", v->farClip)));
    EXPECT_TRUE(host.log.has(fmt("view.SetParallel %d", v->kind == VIEW_KIND_PARALLEL)));
  }

  static void expectSameDefaults(const Host &host) {
    defaultsRecord d;
    defaultsRecordInit(&d);
    // Gathers the engine's current settings in one record. It must be initialized before this call
    // and freed after the last use of its strings.
    defaultsToRecord(&d);
    const auto &log = host.log;
    EXPECT_TRUE(log.has(fmt("solution.SetBrightness %g", d.brightness)));
    EXPECT_TRUE(log.has(fmt("solution.SetContrast %g", d.contrast)));
    EXPECT_TRUE(log.has(fmt("solution.SetAmbient %g", d.ambientStrength)));
    EXPECT_TRUE(log.has(fmt("defaults.SetMinElementSize %g", d.receiverMinElementSize)));
    EXPECT_TRUE(log.has(fmt("defaults.SetMaxElementSize %g", d.receiverMaxElementSize)));
    EXPECT_TRUE(log.has(fmt("defaults.SetContrastThreshold %g", d.receiverContrastThreshold)));
    EXPECT_TRUE(log.has(fmt("defaults.SetLinearMinElementSize %g", d.sourceMinElementSize)));
    EXPECT_TRUE(log.has(fmt("defaults.SetSourceSubdivisionThreshold %g", d.sourceSubdivisionThreshold)));
    EXPECT_TRUE(log.has(fmt("defaults.SetPatchMinElementSize %g", d.spatchMinElementSize)));
    EXPECT_TRUE(log.has(fmt("defaults.SetPatchThreshold %g", d.spatchSubdivisionThreshold)));
    EXPECT_TRUE(log.has(fmt("defaults.SetEmitterGridSize %d", d.visibilityGridSize)));
    EXPECT_TRUE(log.has(fmt("defaults.SetGeometryTolerance %g", d.lengthTolerance)));
    EXPECT_TRUE(log.has(fmt("defaults.SetRayOffset %g", d.visibilityRayOffset)));
    EXPECT_TRUE(log.has(fmt("defaults.SetPreparationMinArea %g", d.preparationMinArea)));
    EXPECT_TRUE(log.has("defaults.SetBackground " +
                        rgb(color{d.background[0], d.background[1], d.background[2]})));
    // Without texture paths the host is expected to get an empty string, not null.
    EXPECT_TRUE(log.has("defaults.SetTexturePath " + quoted(d.texturePaths ? d.texturePaths : "")));
    // The checks above are all non-fatal, so the record is freed even when some of them fail. A
    // fatal one would return before this line.
    defaultsRecordFree(&d);
  }

  void expectSameCounts(const Host &host) {
    int surfaces = 0, patches = 0, nodes = 0;
    for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
      ++surfaces;
      for (solPatch *p = s->patches; p; p = p->next) ++patches;
      // Nodes are counted over all surfaces, inner elements included only as far as nodeCount
      // counts them.
      nodes += int(solfix::nodeCount(s));
    }
    const auto &log = host.log;
    EXPECT_TRUE(log.has(fmt("solution.SetSurfaceCount %d", surfaces)));
    EXPECT_TRUE(log.has(fmt("solution.SetPatchCount %d", patches)));
    EXPECT_TRUE(log.has(fmt("solution.SetNodeCount %d", nodes)));
    // The lights handed over: a switched-off sun and sky are not.
    size_t handed = 0;
    for (light *l : fileLights()) {
      const std::string kind = lightTypeName(l);
      // With natural light off, sun and sky drop out of the count; lights of the other kinds
      // always stay in it.
      if (natLightIsOn() || (kind != "SunLight" && kind != "SkyLight")) ++handed;
    }
    EXPECT_TRUE(log.has(fmt("solution.SetLightCount %zu", handed)));
    EXPECT_TRUE(log.has(fmt("solution.SetMaterialCount %d", attrTableCount(tables.attrs))));
    EXPECT_TRUE(log.has(fmt("solution.SetLayerCount %d", layerTableCount(tables.layers))));
    EXPECT_TRUE(log.has(fmt("solution.SetTextureCount %d", textureTableCount(tables.textures))));
  }

  // Set by writeAndReadBoth and left empty by tests that write no file.
  std::string path_;
};

// The room with every light kind reads the same through both readers.
TEST_F(EngineSolution, EveryKindRoomReadsAlike) {
  ASSERT_NO_FATAL_FAILURE(everyKindRoom());
  Host host;
  ASSERT_NO_FATAL_FAILURE(writeAndReadBoth(host));
  EXPECT_NO_FATAL_FAILURE(expectSameSurfaces(host));
  std::set<std::string> kinds;
  EXPECT_NO_FATAL_FAILURE(expectSameLights(host, &kinds));
  // The sets must be equal, so a kind lost from the room or from the file fails here, as does an
  // unexpected one. "PointLight 1" is absent because the room has no diffuse point light.
  EXPECT_EQ(kinds, (std::set<std::string>{"PointLight", "PointLight 0", "PointLight 2", "PointLight 3", "AreaLight", "LinearLight", "DirLight", "GLLight",
                                          "SunLight", "SkyLight"}));
  EXPECT_NO_FATAL_FAILURE(expectSameTables(host));
  EXPECT_NO_FATAL_FAILURE(expectSameView(host));
  EXPECT_NO_FATAL_FAILURE(expectSameDefaults(host));
  EXPECT_NO_FATAL_FAILURE(expectSameCounts(host));
}

// A surface of more than 65,535 vertices goes in the 32-bit forms: head,
// patches and leaves, with normals and texture coordinates, and split leaves
// beside a refined patch.
TEST_F(EngineSolution, SurfaceInThe32BitFormsReadsAlike) {
  // A grid of 256 by 256 patches has 257 * 257 = 66,049 corner points, just over the limit of
  // 65,535.
  solSurface *big = grid({0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}, 256, 256, grey, nullptr,
                         solfix::WITH_NORMALS | solfix::WITH_UVS);
  solPatch *middle = big->patches;
  // Goes 32,896 patches along the list, to the middle of the grid, so that the patch has
  // neighbours on its sides.
  for (int i = 0; i < 256 * 128 + 128; ++i) middle = middle->next;
  // The second split refines one of the four new leaves again, giving two levels. After the first,
  // corner 2 of child 1 is the midpoint of edge 1, which the neighbour takes below.
  meshfix::splitLeaf(middle->root);
  meshfix::splitLeaf(middle->root->children[2]);
  // Its neighbour across edge 1 (+u) takes the midpoint of that edge.
  middle->neighbours[1]->root->midEdge[3] = middle->root->children[1]->corners[2];
  // A small surface behind the large one: it compares equal only if the reader ends at the right
  // place after the 32-bit data.
  grid({0, 0, 3}, {1, 0, 0}, {0, -1, 0}, 2, 2, grey);
  ASSERT_NO_FATAL_FAILURE(prepareSolution());
  Host host;
  ASSERT_NO_FATAL_FAILURE(writeAndReadBoth(host));
  ASSERT_EQ(host.surfaces.size(), 2u);
  // Makes sure that the surface really passes the 16-bit limit; otherwise the comparison would
  // prove nothing about the larger forms.
  EXPECT_GT(host.surfaces[0].positions.size() / 3, 65535u);
  EXPECT_NO_FATAL_FAILURE(expectSameSurfaces(host));
  EXPECT_NO_FATAL_FAILURE(expectSameCounts(host));
  // Some leaves beside the refined patch were split.
  size_t split = 0;
  // Starting at 4 and going by 5 picks the last value of each record, where 9 marks a split leaf.
  for (size_t i = 4; i < host.surfaces[0].elements.size(); i += 5) split += host.surfaces[0].elements[i] == 9;
  EXPECT_GT(split, 0u);
}

// The engine writes to a pipe and the reader reads it from the standard
// input: the pre-pass that the solution and defaults receivers need reads
// the input twice.
TEST_F(EngineSolution, PipedSolutionReadsWithThePrePass) {
  ASSERT_NO_FATAL_FAILURE(everyKindRoom());
  int written = 0;
  Host host;
  int result = 0;
  {
    testhost::StdinPipe input([&](int fd) {
      FILE *out = fdopen(fd, "wb");
      // Stays 0 if the stream could not be opened, so the check after the block fails in that case
      // too.
      written = out && solWriteStream(out, &tables, nullptr, 0, 0);
      // Closing the stream also closes the descriptor it took over; the direct close is for a
      // failed fdopen alone. The write end must be closed either way, or the reading side would
      // not see the end of the input.
      if (out) std::fclose(out);
      else close(fd);
    });
    ASSERT_TRUE(input.ok());
    // Everything is switched off first and the two receivers switched on after it; the other order
    // would switch them off again.
    host.wantAll(0);
    host.solution->wanted = 1;
    host.defaults->wanted = 1;
    // A null path means the standard input. The engine does not read the data back in this test,
    // so the comparisons below use the solution it still holds from writing.
    result = rdReadSolution(nullptr, &host);
  }
  ASSERT_EQ(written, 1);
  ASSERT_EQ(result, 1);
  EXPECT_TRUE(host.referencesBalanced());
  // The counts come from the sections behind the defaults, found by the pre-pass.
  EXPECT_NO_FATAL_FAILURE(expectSameCounts(host));
  EXPECT_NO_FATAL_FAILURE(expectSameDefaults(host));
  // Natural light on in an exterior, from the natural-light section.
  EXPECT_TRUE(host.log.has("defaults.SetDaylightCode2 0x4"));
  // The surface receiver was not wanted, so the reader must pass over the surfaces without a
  // single call to it.
  EXPECT_TRUE(host.log.with("surface.").empty());
}

}  // namespace engine_test
}  // namespace
