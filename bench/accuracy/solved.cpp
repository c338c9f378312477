// Runs of zrrad and the solutions they write, read back through the
// solution API.
#include "solved.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "attrtable.h"
#include "elemeval.h"
#include "lightlists.h"
#include "measures.h"
#include "occlquery.h"
#include "occltree.h"
#include "procparams.h"
#include "ray.h"
#include "solapi.h"
#include "surflist.h"

namespace accsolved {
namespace {

// Starts the renderer as a child process and measures what it left behind. runZrrad captures one
// run's output, time and exit status; readSolution loads a solution file into the solution API and
// takes power sums, mesh counts and point values from it. The API's state is global: solInit opens
// it, solFree closes it, and the leaf counters and the ray lookup work only between the two.
std::string programFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  std::string s(path);
  return s.substr(0, s.rfind('/'));
}

int countLeaves(const solElement *e) {
  if (e->kind == ELEMENT_LEAF) return 1;
  int n = 0;
  for (const solElement *child : e->children) n += countLeaves(child);
  return n;
}

// Each level halves the edge: a patch edge of 2 with largest 0.5 passes 2 and 1 uncounted, and an
// inner node at 0.5 counts. The factor 1.0001 absorbs float rounding at equality.
int countSmallSplits(const solElement *e, float size, float largest) {
  if (e->kind == ELEMENT_LEAF) return 0;
  int n = size <= largest * 1.0001f ? 1 : 0;
  for (const solElement *child : e->children) n += countSmallSplits(child, size * 0.5f, largest);
  return n;
}

// The incident light the solution shows at a point: a ray from just off
// the surface back onto it, and the mesh's colour at the hit.
double illuminanceAt(const accref::Vec &p, const accref::Vec &n) {
  // The start lies 0.05 along the normal, so the reversed ray meets the surface from its front; -1
  // marks a miss or a hit without a colour.
  const float lift = 0.05f;
  vec3 origin{float(p.x + n.x * lift), float(p.y + n.y * lift), float(p.z + n.z * lift)};
  vec3 direction{float(-n.x), float(-n.y), float(-n.z)};
  ray r{};
  rayInit(&r, &origin, &direction, 1, nullptr);
  if (!occlTreeFirstHit(&r)) return -1;
  color c;
  if (!elemPointColor(&r.hit, &c)) return -1;
  return c.g;
}

}  // namespace

// The words reach the shell unquoted, so the caller quotes whatever must stay one argument.
Run runZrrad(const std::string &program, const std::string &words) {
  Run run;
  const std::string zrrad = program.empty() ? programFolder() + "/zrrad" : program;
  const std::string command = zrrad + " -nr " + words + " 2>&1";
  const auto start = std::chrono::steady_clock::now();
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  // pclose waits for the child, so the time taken after it covers the whole run.
  const int status = pclose(pipe);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = status == 0;
  return run;
}

bool writeMeshDefaults(const std::string &path, float maxSize, float minSize, float threshold,
                       float spatchThreshold) {
  if (solInit(1) != 1) return false;
  // A value of 0 skips its setter and leaves what solInit set up.
  if (maxSize > 0) solSetReceiverMaxElementSize(maxSize);
  if (minSize > 0) solSetReceiverMinElementSize(minSize);
  if (threshold > 0) solSetReceiverContrastThreshold(threshold);
  if (spatchThreshold > 0) solSetSpatchSubdivisionThreshold(spatchThreshold);
  const bool ok = solWriteDefaultsFile(path.c_str()) == 1;
  solFree();
  return ok;
}

Solution readSolution(const std::string &path, const std::vector<accref::Vec> &points,
                      const std::vector<accref::Vec> &normals, float maxElementSize) {
  Solution out;
  if (solInit(1) != 1) return out;
  // The occlusion updates must follow the read, as illuminanceAt shoots rays into that tree.
  if (solReadFile(path.c_str(), nullptr, 0) <= 0 || occlUpdate() != 1 || occlUpdateAll() != 1) {
    solFree();
    return out;
  }
  color net, gross;
  lightListsTotalPower(&net, &gross);
  out.emitted = gross.g;
  surfListColorSums(&net, &gross);
  out.unshot = gross.g;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    color incident;
    surfaceColorAreaSum(s, &incident);
    // With reflectance 0.5 and an incident sum of 10, a surface adds 5.
    out.absorbed += (1.0 - s->attr->effectiveReflectance.g) * incident.g;
    for (const solPatch *p = s->patches; p; p = p->next) {
      out.leaves += countLeaves(p->root);
      out.contrastSplits += countSmallSplits(p->root, p->longestEdge * p->resolution, maxElementSize);
    }
  }
  solStatistics statistics;
  if (solGetStatistics(&statistics)) out.elementNodes = statistics.elementNodes;
  // This needs a normal for each point, and has to finish before solFree.
  for (size_t i = 0; i < points.size(); ++i)
    out.illuminance.push_back(illuminanceAt(points[i], normals[i]));
  solFree();
  out.ok = true;
  return out;
}

}  // namespace accsolved
