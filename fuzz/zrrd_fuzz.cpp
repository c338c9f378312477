// libFuzzer target: the stand-alone solution reader. Each input is read
// with rdReadSolution into the reader tests' host, whose receivers all want
// data and copy every array they are handed, so that a count the reader
// gets wrong shows as an overrun. The input's last byte picks receivers of
// version 110 or 100 (the adapters). With QV_FUZZ_SEEDS set to a folder the
// program writes the seeds of fuzz/seeds/zrrd there and ends: solutions the
// engine wrote (every light kind, textures with orientations, split
// leaves), and the reader fixtures' solutions of the older versions and in
// the 32-bit forms.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "attrtable.h"
#include "feedback.h"
#include "geompi.h"
#include "layertable.h"
#include "lid.h"
#include "mesh.h"
#include "natlight.h"
#include "procparams.h"
#include "solapi.h"
#include "solfile.h"
#include "standard.h"
#include "surflist.h"
#include "texture.h"
#include "texturetable.h"
#include "vertex.h"
#include "zrrd.h"

namespace {

class Quiet : public QvFeedbackHandler {
 public:
  void TellUser(Category, const QvMessage &) override {}
  Response PromptUser(PromptType, const QvMessage &) override { return GoOn; }
};

void saveSeed(const std::string &folder, const std::string &name, const std::string &bytes) {
  const std::string path = folder + "/" + name;
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

std::string bytesOf(const fixture::Bytes &b) { return std::string(b.data.begin(), b.data.end()); }

// A surface of nu x nv unit patches from origin along u and v, neighbours
// linked, vertices with the parts asked for (1 normals, 2 texture coordinates).
solSurface *grid(vec3 origin, vec3 u, vec3 v, int nu, int nv, attr *a, layer *l, int parts) {
  const vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const uint16_t flags = uint16_t((parts & 1 ? SURF_NORMALS : 0) | (parts & 2 ? SURF_UVS : 0));
  solSurface *s = solAddSurface(flags, &n, -(n.x * origin.x + n.y * origin.y + n.z * origin.z), a, l);
  std::vector<elementVertex *> corners((nu + 1) * (nv + 1));
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) {
      const vec3 p{origin.x + i * u.x + j * v.x, origin.y + i * u.y + j * v.y, origin.z + i * u.z + j * v.z};
      const vec3 uvw{float(i) / nu, float(j) / nv, 0};
      corners[j * (nu + 1) + i] = vertexNew(&p, parts & 1 ? &n : nullptr, parts & 2 ? &uvw : nullptr);
    }
  auto at = [&](int i, int j) { return corners[j * (nu + 1) + i]; };
  std::vector<solPatch *> patches(nu * nv);
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i)
      patches[j * nu + i] = solAddPatch(s, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), 1.0f);
  auto patchAt = [&](int i, int j) -> solPatch * {
    return i < 0 || j < 0 || i >= nu || j >= nv ? nullptr : patches[j * nu + i];
  };
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i)
      solSetPatchNeighbours(patchAt(i, j), patchAt(i, j - 1), patchAt(i + 1, j), patchAt(i, j + 1),
                            patchAt(i - 1, j));
  return s;
}

// Splits a leaf into four the way refinement does.
void split(solElement *leaf) {
  elementVertex **c = leaf->corners;
  elementVertex *m[4];
  for (int i = 0; i < 4; ++i) m[i] = vertexMidpoint(c[i], c[(i + 1) % 4]);
  elementVertex *centre = vertexCentroid(c[0], c[1], c[2], c[3]);
  solElement *children[4] = {nodeCreate(c[0], m[0], centre, m[3]), nodeCreate(m[0], c[1], m[1], centre),
                             nodeCreate(centre, m[1], c[2], m[2]), nodeCreate(m[3], centre, m[2], c[3])};
  leaf->kind = ELEMENT_INNER;
  for (int i = 0; i < 4; ++i) leaf->children[i] = children[i];
}

// A small room with a light of every kind that the file holds (points
// isotropic, spot and goniometric), natural
// light on, a window, textured surfaces with orientations; shot a few
// times when asked, so that its surfaces refine, or with one patch split
// and its neighbour's leaf holding the midpoint of their common edge.
std::string engineRoom(int shots, bool splitOne) {
  solSetTables(nullptr, nullptr, nullptr, nullptr, nullptr);
  attrTable *attrs = solGetAttrTable();
  textureTable *textures = solGetTextureTable();
  attr *wall = attrTableAdd(attrs, "wall");
  attr *floorMaterial = attrTableAdd(attrs, "Floor");
  attrSetTexture(floorMaterial, textureNew("wood.rgb", textures, 5, 1));
  attr *tiles = attrTableAdd(attrs, "tiles");
  attrSetTexture(tiles, textureNew("tiles.rgb", textures, 2, 0));
  attrSetTileSize(tiles, 0.5f, 0.25f);
  layer *walls = layerTableAdd(solGetLayerTable(), "walls");
  const vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, my{0, -1, 0};
  solSurface *floor = grid({0, 0, 0}, x, y, 2, 2, floorMaterial, nullptr, 0);
  const vec3 v0{0, 0, 0}, v1{1, 0, 0}, v2{0, 1, 0};
  solSurfaceSetTextureOrientation(floor, &v0, &v1, &v2, 0x800);
  grid({0, 2, 2}, x, my, 2, 2, wall, walls, 1);
  solSurface *side = grid({2, 2, 0}, z, my, 1, 2, tiles, walls, 2);
  const vec3 s0{2, 2, 0}, s1{2, 1, 0}, s2{2, 2, 1};
  solSurfaceSetTextureOrientation(side, &s0, &s1, &s2, 0x200);
  solSurface *window = grid({0, 0, 0}, z, y, 1, 2, wall, walls, 3);
  solSurfaceSetWindow(window, 1, 1);

  const color white{1, 1, 1}, warm{1, 0.9f, 0.8f};
  const vec3 lampAt{1, 1, 1.8f}, spotAt{0.5f, 1.5f, 1.9f};
  solCreatePointLight(0x100, &lampAt, &white, &warm, nullptr, nullptr, walls);
  lid spot;
  lidInit(&spot);
  lidMakeSpot(&spot, 800.0f, std::cos(0.6f), std::cos(0.3f));
  solCreatePointLight(0, &spotAt, &white, &white, &spot, nullptr, nullptr);
  lidFree(&spot);
  lidTable table{};
  if (lidTableCreate(&table, 5, 1, LID_SYM_AXIAL, 0)) {
    for (int i = 0; i < 5; ++i) lidTableSetIntensity(&table, i, 0, 100.0f * float(4 - i));
    if (lidTableFinish(&table)) {
      lid measured;
      lidInit(&measured);
      lidMakeGoniometric(&measured, 1200.0f, nullptr, &table);
      const vec3 downlightAt{1.5f, 0.5f, 1.9f};
      solCreatePointLight(0, &downlightAt, &white, &white, &measured, nullptr, nullptr);
      lidFree(&measured);
    }
  }
  const vec3 a0{0.5f, 0.5f, 1.95f}, a1{1, 0.5f, 1.95f}, a2{1, 1, 1.95f}, a3{0.5f, 1, 1.95f};
  solCreateAreaLight(0, &a0, &a1, &a2, &a3, &white, &white, nullptr, nullptr, walls);
  solCreateAreaLight(0, &a0, &a1, &a2, nullptr, &warm, &white, nullptr, nullptr, nullptr);
  const vec3 l0{1.5f, 0.2f, 1.9f}, l1{1.5f, 1.8f, 1.9f};
  solCreateLinearLight(0, &l0, &l1, &white, &warm, nullptr, nullptr, nullptr);
  const vec3 down{0.2f, 0.1f, -1};
  solCreateDirLight(0, &down, &white, &white, 50.0f, nullptr);
  const vec3 glAt{1, 1, 1.9f}, glDown{0, 0.5f, -1};
  solCreateGLLight(0, 0, &warm, &glAt, &glDown, 2.0f, 0.5f, 1, 0, 0, walls);
  solCreateGLLight(0, 1, &white, &down, nullptr, 0, qvgeom::kPiF, 1, 0, 0, nullptr);
  solSetNaturalLightOn(1);
  solSetNaturalLightExterior(1);
  if (splitOne) {
    solPatch *p = floor->patches;
    split(p->root);
    if (solPatch *beside = p->neighbours[3]) beside->root->midEdge[1] = p->root->children[0]->corners[3];
  }
  solPrepare();
  for (int i = 0; i < shots; ++i) solIterate();
  std::string bytes;
  if (FILE *f = std::tmpfile()) {
    const solFileTables tables{solGetView(), attrs, textures, solGetLayerTable(), solGetSourceTable()};
    solWriteStream(f, &tables, nullptr, 0, 0);
    std::rewind(f);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

void writeSeeds(const std::string &folder) {
  for (int version = 1; version < SOL_FILE_VERSION; ++version)
    saveSeed(folder, "standard" + std::to_string(version), bytesOf(fixture::build(fixture::standardSolution(version))));
  fixture::Solution wide = fixture::standardSolution(SOL_FILE_VERSION);
  for (auto &surface : wide.surfaces) surface.flags |= 0x20;
  wide.surfaces[0].trees = {fixture::leaf(true, {1, 2, 3, 4})};
  wide.surfaces[1].trees = {fixture::node(fixture::leaf(true, {6, 1, 5, 4}), fixture::leaf(true, {1, 7, 2, 5}),
                                          fixture::leaf(true, {5, 2, 8, 3}), fixture::leaf(true, {4, 5, 3, 9}))};
  saveSeed(folder, "wide", bytesOf(fixture::build(wide)));
  saveSeed(folder, "room", engineRoom(0, false));
  saveSeed(folder, "refined", engineRoom(3, false));
  saveSeed(folder, "split", engineRoom(0, true));
}

// The input as a file the reader can open by name, without touching the disk.
const char *inputPath(const uint8_t *data, size_t size) {
  static int fd = -1;
  static std::string path;
  if (fd < 0) {
    fd = memfd_create("zrrd-input", 0);
    if (fd < 0) return nullptr;
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return nullptr;
  return path.c_str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *folder = std::getenv("QV_FUZZ_SEEDS")) {
    static Quiet quiet;
    QvFeedbackHandler::SetDefault(quiet);
    solInit(1);
    solSetVisibilityMode(0);
    writeSeeds(folder);
    solFree();
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const char *path = inputPath(data, size);
  if (!path) return 0;
  const int version = data[size - 1] & 1 ? 100 : 110;
  testhost::Host host(version, version, version);
  rdReadSolution(path, &host);
  if (!host.referencesBalanced()) std::abort();
  return 0;
}
