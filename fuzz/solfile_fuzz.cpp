// libFuzzer target: the solution-file reader. Each input is read (or
// merged) into an emptied solution, which is then prepared and written
// again, so that whatever a damaged file leaves in the mesh also meets the
// preparation and the writer. With QV_FUZZ_SEEDS set to a folder the
// program writes the seeds of fuzz/seeds/solfile there and ends: the
// stand-alone reader fixtures' solutions of every version (and one in the
// 32-bit forms) and a refined, lit solution of this system's writer, with
// and without hidden-corner decisions and a mesh budget.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "attrtable.h"
#include "defaults.h"
#include "dirlight.h"
#include "feedback.h"
#include "hiddenvertex.h"
#include "layertable.h"
#include "lightlists.h"
#include "mesh.h"
#include "meshbudget.h"
#include "pointlight.h"
#include "procparams.h"
#include "progressive.h"
#include "solapi.h"
#include "solfile.h"
#include "spatch.h"
#include "standard.h"
#include "surflist.h"
#include "texsurface.h"
#include "texturetable.h"
#include "vertex.h"

namespace {

// Tells nothing (damaged surfaces are told about as they are left out of
// the hierarchy) and lets every question go on.
class Quiet : public QvFeedbackHandler {
 public:
  void TellUser(Category, const QvMessage &) override {}
  Response PromptUser(PromptType, const QvMessage &) override { return GoOn; }
};

// Element evaluations one input may take while solving (the abort callback
// is polled every 24th): the harness's time budget, so that a large but
// sound mesh ends the steps early instead of timing out.
constexpr int kPollsPerInput = 300;
int pollsLeft = 0;

int budgetSpent(int) { return --pollsLeft <= 0; }

solFileTables currentTables() {
  return {solGetView(), solGetAttrTable(), solGetTextureTable(), solGetLayerTable(),
          solGetSourceTable()};
}

void saveSeed(const std::string &folder, const std::string &name, const std::string &bytes) {
  const std::string path = folder + "/" + name;
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

std::string bytesOf(const fixture::Bytes &b) { return std::string(b.data.begin(), b.data.end()); }

// A patch of the surface over four new corners.
solPatch *square(solSurface *s, float x, float y, float size, int parts) {
  const vec3 normal{0, 0, 1}, uvw{x, y, 0};
  elementVertex *c[4];
  const float corners[4][2] = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
  for (int k = 0; k < 4; ++k) {
    const vec3 p{corners[k][0], corners[k][1], 0};
    c[k] = vertexNew(&p, parts & 1 ? &normal : nullptr, parts & 2 ? &uvw : nullptr);
  }
  return patchCreate(s, c[0], c[1], c[2], c[3], 1.0f);
}

// Splits a leaf the way refinement does.
void split(solElement *leaf) {
  elementVertex **c = leaf->corners;
  elementVertex *m[4];
  for (int i = 0; i < 4; ++i) m[i] = vertexMidpoint(c[i], c[(i + 1) % 4]);
  elementVertex *centre = vertexCentroid(c[0], c[1], c[2], c[3]);
  solElement *children[4] = {nodeCreate(c[0], m[0], centre, m[3]),
                             nodeCreate(m[0], c[1], m[1], centre),
                             nodeCreate(centre, m[1], c[2], m[2]),
                             nodeCreate(m[3], centre, m[2], c[3])};
  leaf->kind = ELEMENT_INNER;
  for (int i = 0; i < 4; ++i) leaf->children[i] = children[i];
}

// With `decided`, two corners of the first surface hold hidden-corner
// decisions, which the file keeps after its surfaces, and with `budget` the
// mesh budget follows them.
std::string writtenSolution(bool decided, double budget = 0.0) {
  solSetTables(nullptr, nullptr, nullptr, nullptr, nullptr);
  attr *wood = attrTableAdd(solGetAttrTable(), "wood");
  attrSetTexture(wood, textureTableFindOrAdd(solGetTextureTable(), "wood.rgb"));
  layer *walls = layerTableAdd(solGetLayerTable(), "walls");
  for (int parts = 0; parts < 4; ++parts) {
    const vec3 up{0, 0, 1};
    solSurface *s = solAddSurface(static_cast<uint16_t>((parts & 1 ? SURF_NORMALS : 0) |
                                                        (parts & 2 ? SURF_UVS : 0)),
                                  &up, 0.0f, wood, parts ? walls : nullptr);
    solPatch *a = square(s, 0, 2.0f * parts, 1, parts);
    solPatch *b = square(s, 1, 2.0f * parts, 1, parts);
    solSetPatchNeighbours(a, nullptr, b, nullptr, nullptr);
    solSetPatchNeighbours(b, nullptr, nullptr, nullptr, a);
    split(a->root);
    split(a->root->children[1]);
    const vec3 v0{0, 0, 0}, v1{1, 0, 0}, v2{0, 1, 0};
    if (parts == 0) solSurfaceSetTextureOrientation(s, &v0, &v1, &v2, 0x800);
    if (parts == 3) solSurfaceSetWindow(s, 1, 1);
  }
  const vec3 at{1, 1, 2}, down{0, 0, -1};
  const color white{1, 1, 1};
  solCreatePointLight(0, &at, &white, &white, nullptr, nullptr, walls);
  solCreateDirLight(0, &down, &white, &white, 10.0f, nullptr);
  solPrepare();
  if (decided)
    for (const solPatch *p = surfListNext(nullptr)->patches; p; p = p->next)
      if (p->root->kind == ELEMENT_INNER) {
        const solElement *refined = p->root->children[1];
        hiddenVertexSetDecision(refined->corners[0], HIDDEN_TAKES_BESIDE);
        hiddenVertexSetDecision(refined->corners[2], HIDDEN_KEEPS_OWN);
      }
  meshBudgetKeep(budget);
  std::string bytes;
  if (FILE *f = std::tmpfile()) {
    const solFileTables tables = currentTables();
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
  for (int version = 1; version <= SOL_FILE_VERSION; ++version) {
    fixture::Solution s = fixture::standardSolution(version);
    if (version >= 3) {
      // A written attribute table always holds ".Default Attr".
      s.materials.insert(s.materials.begin(), fixture::MaterialData{".Default Attr"});
      for (auto &surface : s.surfaces) surface.material += 1;
    }
    saveSeed(folder, "standard" + std::to_string(version), bytesOf(fixture::build(s)));
    if (version == SOL_FILE_VERSION) {
      // The same surfaces in the 32-bit forms.
      for (auto &surface : s.surfaces) {
        surface.flags |= 0x20;
        for (auto &tree : surface.trees) tree = fixture::Bytes{};
      }
      s.surfaces[0].trees = {fixture::leaf(true, {1, 2, 3, 4})};
      s.surfaces[1].trees = {fixture::node(
          fixture::leaf(true, {6, 1, 5, 4}), fixture::leaf(true, {1, 7, 2, 5}),
          fixture::leaf(true, {5, 2, 8, 3}), fixture::leaf(true, {4, 5, 3, 9}))};
      saveSeed(folder, "wide", bytesOf(fixture::build(s)));
    }
  }
  saveSeed(folder, "written", writtenSolution(false));
  // The last byte picks a read or a merge, and a merge leaves the decisions
  // unread: one even byte more, which the reader passes over.
  saveSeed(folder, "decided", writtenSolution(true) + std::string(1, '\0'));
  saveSeed(folder, "budgeted", writtenSolution(true, 12.0 * 1048576.0) + std::string(1, '\0'));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  static Quiet quiet;
  QvFeedbackHandler::SetDefault(quiet);
  // A small mesh budget, so that settings of 0 in a file's defaults stop
  // refining long before the harness's memory limit.
  setenv("QV_MESH_MEMORY", "64", 0);
  // Likewise a point of a shooting patch costs few sub-patches: at a grid
  // of 16 the program's allowance is a million rays a point.
  spatchSetPointPieces(64);
  solInit(1);
  solSetVisibilityMode(0);
  solSetAbortCallback(budgetSpent);
  if (const char *folder = std::getenv("QV_FUZZ_SEEDS")) {
    writeSeeds(folder);
    solFree();
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  solSetTables(nullptr, nullptr, nullptr, nullptr, nullptr);
  FILE *in = fmemopen(const_cast<uint8_t *>(data), size, "rb");
  if (!in) return 0;
  const solFileTables tables = currentTables();
  // The last byte picks a read or a merge into the empty solution.
  const int ok = data[size - 1] & 1 ? solMergeStream(in, &tables, nullptr, 0)
                                    : solReadStream(in, &tables, nullptr, 0);
  std::fclose(in);
  if (!ok) return 0;
  // A read that succeeds has applied no value that is not a number.
  defaultsDisplayLimits limits;
  defaultsGetDisplayLimits(&limits);
  if (!std::isfinite(limits.dynamicDegradeQuality) || !std::isfinite(solGetDisplayBrightness()))
    std::abort();
  solPrepare();
  radSetAborted(0);
  pollsLeft = kPollsPerInput;
  for (int step = 0; step < 3 && !solWasAborted() && solIterate(); ++step) {
  }
  if (FILE *out = std::fopen("/dev/null", "wb")) {
    solWriteStream(out, &tables, nullptr, 0, 0);
    std::fclose(out);
  }
  return 0;
}
