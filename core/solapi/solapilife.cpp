// The solution database's life cycle: its own view and tables, the
// current-table pointers, the valid flag, preparation, the loop and the
// figures it reports.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "analysisgrid.h"
#include "attrtable.h"
#include "defaults.h"
#include "fileio.h"
#include "lamptable.h"
#include "layertable.h"
#include "lightlists.h"
#include "measures.h"
#include "mesh.h"
#include "natlight.h"
#include "occltree.h"
#include "procparams.h"
#include "progressive.h"
#include "qvmessage.h"
#include "receiver.h"
#include "solapi.h"
#include "solapi_private.h"
#include "solnames.h"
#include "solsel.h"
#include "procparams.h"
#include "surflist.h"
#include "surflistedit.h"
#include "surftree.h"
#include "texorientstore.h"
#include "textureload.h"
#include "texturetable.h"
#include "soltonemap.h"
#include "tonemap.h"
#include "vertex.h"
#include "view.h"
#include "viewport.h"

namespace {

constexpr const char *kAttrTableName = "Rad Attr DB";
constexpr const char *kSourceTableName = "Rad Source DB";
constexpr const char *kSolutionMagic = "Helvantrix Radiosity";

// The storage this module owns. The current-table pointers may refer to these tables or to ones a
// caller passed to solSetTables, so other code goes through solGetAttrTable and its siblings
// rather than assuming these are in use.
struct SolutionState {
  progressFunc prepareProgress = nullptr;
  view ownView{};
  attrTable ownAttrs{};
  textureTable ownTextures{};
  layerTable ownLayers{};
  lampTable ownSources{};
  // Set while the four own tables hold initialised contents, so that a second freeOwnTables does
  // nothing instead of freeing them twice.
  bool tablesMade = false;
};

SolutionState state;

// Initialises in place and releases nothing, so tables already made must go through freeOwnTables
// first, as solSetTables does.
void initOwnTables() {
  attrTableInit(&state.ownAttrs, kAttrTableName);
  textureTableInit(&state.ownTextures);
  layerTableInit(&state.ownLayers);
  lampTableInit(&state.ownSources, kSourceTableName);
  state.tablesMade = true;
}

void freeOwnTables() {
  if (!state.tablesMade) return;
  lampTableFree(&state.ownSources);
  layerTableFree(&state.ownLayers);
  attrTableFree(&state.ownAttrs);
  textureTableFree(&state.ownTextures);
  state.tablesMade = false;
}

void reportPrepare(float fraction) {
  if (state.prepareProgress) state.prepareProgress(fraction);
}

}  // namespace

// ---- Life cycle ----

int solInit(int hiddenLayers) {
  // Cleared first, so that solIterate, solShoot and solReset refuse to work until solPrepare has
  // run.
  solCurrentSetValid(0);
  state.prepareProgress = nullptr;
  solPathListsBegin();
  // If the view can't be set up, the own tables are not created and the current pointers are not
  // set.
  if (!viewInitForViewport(&state.ownView, VIEW_PERSPECTIVE, 5.5f)) return 0;
  initOwnTables();
  solSetDefaults();
  // From here solGetView and the table getters lead to the own set; solSetTables later relies on
  // the view pointer being there to copy into.
  solCurrentSetTables(
      {&state.ownView, &state.ownAttrs, &state.ownTextures, &state.ownLayers, &state.ownSources});
  surfListBegin(hiddenLayers);
  radReset();  // a new solution starts at step 0, whatever the last one reached
  lightsInit();
  natLightReset();
  lightListsInit();
  solSelInit();
  texOrientInit();
  analysisGridInit();
  return 1;
}

// Needs solInit before further use. The lists go before the tables, and the current pointers are
// cleared once the tables are gone.
int solFree(void) {
  solCurrentSetValid(0);
  state.prepareProgress = nullptr;
  analysisGridFree();
  lightListsFree();
  surfListEnd();
  solSelFree();
  lightsFree();
  texOrientFree();
  freeOwnTables();
  solPathListsEnd();
  solToneMapFree();
  // An empty set leaves all five pointers null, so the getters can't hand out freed tables.
  solCurrentSetTables({});
  return 1;
}

// Starts an empty solution on the given tables. A null table selects the own one, while a given
// table is used through its pointer and so must outlive its use here. The view is different: its
// contents are copied into the current view. The valid flag stays off until solPrepare.
void solSetTables(const view *v, attrTable *attrs, textureTable *textures, layerTable *layers,
                  lampTable *sources) {
  solCurrentSetValid(0);
  state.prepareProgress = nullptr;
  // The own tables are emptied, then made usable again: a file read fills them.
  freeOwnTables();
  // Done even when the caller supplies all its tables, so the own ones are ready for a later call
  // with nulls.
  initOwnTables();
  view *current = solGetView();
  // A null view keeps the present one with its settings, which is what solReadFile gets by passing
  // nulls throughout.
  if (v && current) {
    *current = *v;
    // A speed of zero counts as unset. A view arriving with moveSpeed 0 and rotateSpeed 2 ends up
    // with 1.5 and 2.
    if (current->moveSpeed == 0.0f) current->moveSpeed = 1.5f;
    if (current->rotateSpeed == 0.0f) current->rotateSpeed = 1.0f;
  }
  solCurrentSetTables({current, attrs ? attrs : &state.ownAttrs,
                       textures ? textures : &state.ownTextures,
                       layers ? layers : &state.ownLayers, sources ? sources : &state.ownSources});
  radSetIterationCount(0);
  solSelInit();
  surfListReset();
  lightListsReset();
  analysisGridSetRegion(nullptr);
  textureNewLoadPass(0);
}

// Has to follow solSetTables, which clears the callback; solReadFile sets it just before
// solPrepare and removes it straight after.
void solSetPrepareProgress(progressFunc progress) { state.prepareProgress = progress; }

// Turns the filled tables and lists into a solution that can be iterated. The valid flag is set
// whatever surfListPrepare returned, so the return value is what tells a caller how the surfaces
// fared.
int solPrepare(void) {
  int result = surfListPrepare();
  reportPrepare(0.93f);
  lightListsEnsureSunSky();
  reportPrepare(0.96f);
  radClearShooter();
  reportPrepare(1.0f);
  // A preparation that got through has cleared every display colour already.
  if (result)
    surfListMarkColorsStale();
  else
    surfListInvalidateColors();
  solCurrentSetValid(1);
  return result;
}

// Looks at the start of the first line alone, so whatever follows the magic text on it doesn't
// matter. The last error is set when the file can't be opened, not when its contents fail to
// match.
int solIsSolutionFile(const char *name) {
  FILE *file = name ? std::fopen(pathToNative(name).c_str(), "rb") : nullptr;
  if (!file) {
    messageSetLastError("qvmsg", 6434, name ? name : "");
    return 0;
  }
  // Room for 256 characters and the terminator; a longer line is cut, which does no harm as the
  // magic text is far shorter.
  char line[257] = {0};
  bool match = std::fgets(line, sizeof line, file) &&
               std::strncmp(line, kSolutionMagic, std::strlen(kSolutionMagic)) == 0;
  std::fclose(file);
  return match ? 1 : 0;
}

// Restarts the calculation without going through solSetTables, so the current tables and view stay
// in place. It needs a valid solution and returns 0 otherwise.
int solReset(void) {
  if (!solIsValid()) return 0;
  surfListResetEnergy(receiverGetBoundedSubdivision());
  lightListsRestart();
  radReset();
  analysisGridInvalidate();
  surfListInvalidateColors();
  textureNewLoadPass(0);
  solCurrentSetValid(1);
  return 1;
}

// ---- The loop ----

int solIterate(void) {
  if (!solIsValid()) return 0;
  // A zero from radStep ends the caller's loop, and the analysis grid then keeps its results.
  if (!radStep()) return 0;
  analysisGridInvalidate();
  return 1;
}

// Runs steps until radStep returns 0, then clears the valid flag: solIterate, solShoot, solReset
// and solGetStatistics return 0 afterwards until solPrepare sets it again. The result is 1 even if
// the first radStep had nothing to do.
int solIterateAll(void) {
  if (!solIsValid()) return 0;
  while (radStep()) {
  }
  analysisGridInvalidate();
  solCurrentSetValid(0);
  return 1;
}

shooterInfo *solNextShooter(shooterInfo *info) {
  if (!info) return nullptr;
  // Cleared before the validity check, so a reused structure doesn't still claim a shooter when
  // null is returned.
  info->set = 0;
  if (!solIsValid()) return nullptr;
  return radNextShooter(info) ? info : nullptr;
}

int solShoot(shooterInfo *info) {
  if (!solIsValid()) return 0;
  radShootShooter(info);
  analysisGridInvalidate();
  return 1;
}

void solSetAbortCallback(radAbortFunc callback) { radSetAbortCallback(callback); }

int solWasAborted(void) { return radWasAborted(); }
int solMemoryRanOut(void) { return radMemoryRanOut(); }
void solSetMemoryRanOut(int flag) { radSetMemoryRanOut(flag); }

// A return of 0 has two meanings: a light is still pending, or the solution isn't valid.
int solLightsShot(void) {
  if (!solIsValid()) return 0;
  return pendingListBrightest() ? 0 : 1;
}

// Divides the magnitude of pending light power plus unshot surface energy by that of the total
// light power. With a total of 200 and 50 remaining it gives 0.25; with 230 remaining the quotient
// 1.15 is cut to 1.
float solUnshotRatio(void) {
  color net, totalPower, pendingPower, unshot;
  lightListsTotalPower(&net, &totalPower);
  lightListsPendingPower(&net, &pendingPower);
  surfListColorSums(&net, &unshot);
  color remaining;
  colorAdd(&remaining, &pendingPower, &unshot);
  float total = colorMagnitude(&totalPower);
  // Written as a negated test so that a NaN total returns 0 as well, along with a model that has
  // no light power.
  if (!(total > 0.0f)) return 0.0f;
  float ratio = colorMagnitude(&remaining) / total;
  return ratio > 1.0f ? 1.0f : ratio;
}

// The display elements are counted leaf by leaf over the whole model, and
// programs ask for the figures several times a step: the count is kept
// while the trees and the list of surfaces stay as they are.
namespace {

// The last count together with the two values it was made under. It can be reused while both still
// match.
struct DisplayCount {
  bool known = false;
  uint64_t changes = 0;
  uint64_t surfaceList = 0;  // the listed surfaces, hashed in order
  int count = 0;
};
DisplayCount displayCount;

int displayElementCount(const std::vector<const solSurface *> &surfaces) {
  // Starting from the size and multiplying before each xor makes the hash depend on order as well
  // as membership. It covers addresses, not contents; changes inside the meshes are left to
  // meshChangeCount.
  uint64_t surfaceList = surfaces.size();
  for (const solSurface *s : surfaces)
    surfaceList = surfaceList * 1099511628211ull ^ reinterpret_cast<uintptr_t>(s);
  const uint64_t changes = meshChangeCount();
  if (!displayCount.known || displayCount.changes != changes ||
      displayCount.surfaceList != surfaceList) {
    displayCount.count = surfsDisplayElementCount(surfaces.data(), surfaces.size());
    displayCount.changes = changes;
    displayCount.surfaceList = surfaceList;
    displayCount.known = true;
  }
  return displayCount.count;
}

}  // namespace

// On a return of 0 the structure is left untouched.
int solGetStatistics(solStatistics *statistics) {
  if (!solIsValid() || !statistics) return 0;
  int singlePatch = 0;
  std::vector<const solSurface *> surfaces;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    surfaces.push_back(s);
    // Counts surfaces with exactly one patch; a surface without patches is not included.
    if (s->patches && !s->patches->next) ++singlePatch;
  }
  const int displayElements = displayElementCount(surfaces);
  int vertices = 0;
  for (int kind = 0; kind < VERTEX_KINDS; ++kind) vertices += vertexCount(kind);
  statistics->surfaces = surfListSurfaceCount();
  statistics->singlePatchSurfaces = singlePatch;
  statistics->patches = surfListPatchCount();
  statistics->elementNodes = surfListNodeCount();
  statistics->displayElements = displayElements;
  statistics->vertices = vertices;
  statistics->iterations = radGetIterationCount();
  statistics->unshotRatio = solUnshotRatio();
  statistics->visibilityMode = solGetVisibilityMode();
  return 1;
}

// Every module but the mesh, whose figure solMemSize takes as it is and
// solMemEstimate projects.
static double otherModulesMemSize() {
  double bytes = 0.0;
  // The current tables are measured, so a caller's tables count in place of the own ones; a null
  // pointer adds nothing.
  if (attrTable *attrs = solGetAttrTable()) bytes += attrTableMemSize(attrs);
  if (textureTable *textures = solGetTextureTable())
    bytes += static_cast<double>(textureTableMemoryUsed(textures));
  if (layerTable *layers = solGetLayerTable()) bytes += layerTableMemSize(layers);
  if (lampTable *sources = solGetSourceTable()) bytes += lampTableMemSize(sources);
  bytes += lightListsMemSize();
  bytes += analysisGridMemSize();
  bytes += solSelMemSize();
  bytes += surfTreeMemSize();
  bytes += toneMapMemoryUsed();
  bytes += occlMemSize();
  return bytes;
}

double solMemSize(void) { return otherModulesMemSize() + surfListMemSize(); }

// Projects the mesh for the given element size and adds the other modules as they stand now,
// capped at 2147483647.
double solMemEstimate(float elementSize) {
  constexpr double kLimit = 2147483647.0;
  double modules = otherModulesMemSize();
  double mesh = surfListMemEstimate(elementSize);
  // Compares against the room left. With 100000000 bytes in modules the room is 2047483647, so a
  // mesh of 2100000000 returns the limit. The negated form sends a NaN estimate there too.
  if (!(mesh <= kLimit - modules)) return kLimit;
  return modules + mesh;
}

void solSkipLights(void) { radSetSourcesDone(1); }

int solGetIterationCount(void) { return radGetIterationCount(); }

// ---- Tables, view and settings ----


int solRestoreDefaults(void) {
  solSetDefaults();
  return 1;
}

// The reader's -1 becomes 0 and any other result becomes 1; the write functions pass their result
// on unchanged.
int solReadDefaultsFile(const char *name) { return defaultsReadFile(name) == -1 ? 0 : 1; }

int solWriteDefaultsFile(const char *name) { return defaultsWriteFile(name); }

int solCheckDefaultsFile(const char *name) { return defaultsCheckFile(name) == -1 ? 0 : 1; }

int solReadDefaultsAscii(FILE *stream, int version) {
  return defaultsReadAscii(stream, version, 0) == -1 ? 0 : 1;
}

int solWriteDefaultsAscii(FILE *stream) { return defaultsWriteAscii(stream); }

// These settings don't depend on the valid flag, so they can be made before solPrepare. solInit
// resets them through natLightReset; solSetTables and solReset make no such call themselves.
void solSetNaturalLight(const naturalLightSettings *settings) { natLightSet(settings); }
void solSetNaturalLightOn(int on) { natLightSetOn(on); }
void solSetNaturalLightExterior(int exterior) { natLightSetExterior(exterior); }
const naturalLight *solGetNaturalLight(void) { return natLightGet(); }
int solIsNaturalLightOn(void) { return natLightIsOn(); }
int solIsNaturalLightExterior(void) { return natLightIsExterior(); }
void solSetSkyShadowsAccuracy(float accuracy) { natLightSetSkyShadowsAccuracy(accuracy); }
float solGetSkyShadowsAccuracy(void) { return natLightGetSkyShadowsAccuracy(); }
int solReadNaturalLightAscii(FILE *stream) { return natLightReadAscii(stream); }
int solWriteNaturalLightAscii(FILE *stream) { return natLightWriteAscii(stream); }
