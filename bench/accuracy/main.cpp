// Accuracy of zrrad against an independent Monte Carlo reference: each
// room is written as a preparation file, solved by zrrad at the default
// mesh and at several element sizes, read back and compared at grid
// points and along lines across the table's shadow edges. Prints a
// Markdown table. Not part of the test suite.
//
//   accuracy_bench [--paths N] [--termp P] [--sizes 1,0.5,...] [--rooms 0,2]
//                  [--zrrad PROGRAM]   (another build's zrrad, to compare)
//                  [--against PROGRAM] (also solve with it and count the line
//                                       points where this zrrad is worse)
//                  [--threshold T]     (receiver contrast threshold; 0.75 by default)
//                  [--spatch T]        (shooting-patch subdivision threshold, lx)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "benchoptions.h"
#include "reference.h"
#include "scenes.h"
#include "solved.h"

namespace {

struct Options {
  int paths = 40000;
  double termp = 99.9;
  std::vector<double> sizes{0, 1, 0.5, 0.25, 0.125};  // 0: the default mesh
  std::vector<int> rooms{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::string zrrad;  // empty: the one beside this program
  std::string against;  // another zrrad solved beside it, point by point
  double threshold = 0;  // 0: the defaults'
  double spatch = 0;     // 0: the defaults'
  bool points = false;   // every line point's values, not only the line's errors
};

// The options, or the status to exit with when they cannot be read.
int parse(int argc, char **argv, Options &o) {
  return benchOptions::parse(
      argc, argv, "accuracy_bench",
      "usage: accuracy_bench [--paths N] [--termp P] [--sizes 1,0.5,...] [--rooms 0,2]\n"
      "                      [--zrrad PROGRAM] [--against PROGRAM] [--threshold T]\n"
      "                      [--spatch T] [--points 0|1]\n",
      {{"--paths", [&](const char *v) { o.paths = std::atoi(v); }},
       {"--termp", [&](const char *v) { o.termp = std::atof(v); }},
       {"--sizes", [&](const char *v) { o.sizes = benchFiles::reals(v); }},
       {"--zrrad", [&](const char *v) { o.zrrad = v; }},
       {"--against", [&](const char *v) { o.against = v; }},
       {"--threshold", [&](const char *v) { o.threshold = std::atof(v); }},
       {"--spatch", [&](const char *v) { o.spatch = std::atof(v); }},
       {"--points", [&](const char *v) { o.points = std::atoi(v) != 0; }},
       {"--rooms", [&](const char *v) {
          o.rooms.clear();
          for (double r : benchFiles::reals(v)) o.rooms.push_back(int(r));
        }}});
}

// The tracer against the closed forms of direct light over a black floor
// with nothing else in the way; false when it is off by more than four
// standard errors.
bool checkReference(int paths) {
  accref::Scene scene;
  scene.rects.push_back({{-50, -50, 0}, {100, 0, 0}, {0, 100, 0}, 0.0});
  scene.points.push_back({{0, 0, 2}, 1000});
  scene.areas.push_back({{0.7, -0.3, 3}, {0, 0.6, 0}, {0.6, 0, 0}, 5000});
  bool ok = true;
  std::printf("Reference against the analytic direct light (point light 1000 lm at 2 m, "
              "0.6 m panel 5000 lm at 3 m):\n");
  for (double x : {0.0, 0.5, 1.0, 2.0}) {
    const accref::Vec p{x, 0.1, 0}, n{0, 0, 1};
    const accref::Estimate e = accref::irradiance(scene, p, n, paths, 7 + uint64_t(x * 10));
    const double exact = accref::directAnalytic(scene, p, n);
    const bool good = std::fabs(e.value - exact) <= 4 * e.standardError + 1e-9 * exact;
    ok = ok && good;
    std::printf("  x %.1f: traced %.4f +- %.4f lx, analytic %.4f lx %s\n", x, e.value,
                e.standardError, exact, good ? "" : "  <-- off");
  }
  return ok;
}

struct Errors {
  double rms = 0, worst = 0;
};

// Relative errors at the points, each against its own reference (inside a
// shadow too, where the light is small).
Errors errorsOf(const std::vector<accref::Estimate> &reference, const std::vector<double> &engine) {
  Errors e;
  for (size_t i = 0; i < engine.size(); ++i) {
    const double relative = (engine[i] - reference[i].value) / reference[i].value;
    e.rms += relative * relative;
    e.worst = std::max(e.worst, std::fabs(relative));
  }
  e.rms = std::sqrt(e.rms / double(engine.size()));
  return e;
}

std::string percent(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100 * x);
  return text;
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  if (const int status = parse(argc, argv, options); status >= 0) return status;
  if (!checkReference(options.paths)) {
    std::fprintf(stderr, "accuracy_bench: the reference does not match the analytic values\n");
    return 1;
  }
  char folderPattern[] = "/tmp/accuracyXXXXXX";
  if (!mkdtemp(folderPattern)) return 1;
  const std::string folder = folderPattern;
  const std::vector<accscene::Room> rooms = accscene::benchmarkRooms();

  std::printf("\n| room | mesh | floor RMS | floor worst | wall RMS | wall worst | "
              "lines RMS | lines worst | energy | zrrad s | leaves | split |\n"
              "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (int index : options.rooms) {
    if (index < 0 || index >= int(rooms.size())) continue;
    const accscene::Room &room = rooms[size_t(index)];
    const std::vector<accscene::Probe> probes = accscene::probes(room);
    std::vector<accref::Vec> points, normals;
    for (const accscene::Probe &p : probes) {
      points.insert(points.end(), p.points.begin(), p.points.end());
      normals.insert(normals.end(), p.normals.begin(), p.normals.end());
    }
    const auto start = std::chrono::steady_clock::now();
    const std::vector<accref::Estimate> reference =
        accref::irradianceAll(accref::Scene(accscene::referenceScene(room)), points, normals,
                              options.paths);
    double worstError = 0;
    for (const accref::Estimate &e : reference)
      worstError = std::max(worstError, e.standardError / std::max(e.value, 1e-12));
    std::fprintf(stderr, "%s: reference in %.1f s, largest standard error %.2f%%\n",
                 room.name.c_str(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                 100 * worstError);

    const std::string input = folder + "/room" + std::to_string(index) + ".zm";
    if (!accscene::writePreparation(room, input)) {
      std::fprintf(stderr, "accuracy_bench: %s not written\n", input.c_str());
      return 1;
    }
    for (double size : options.sizes) {
      std::string words = "-termp " + std::to_string(options.termp) + " ";
      float largest = 2.0f;  // the defaults' largest element size
      if (size > 0 || options.threshold > 0 || options.spatch > 0) {
        // Elements may be split twice below the largest size for contrast.
        const std::string defaults = folder + "/mesh.df";
        if (size > 0) largest = float(size);
        if (!accsolved::writeMeshDefaults(defaults, size > 0 ? largest : 0,
                                          size > 0 ? largest / 4 : 0, float(options.threshold),
                                          float(options.spatch)))
          return 1;
        words += "-df " + defaults + " ";
      }
      const std::string output = folder + "/solved.zr";
      const accsolved::Run run =
          accsolved::runZrrad(options.zrrad, words + "-o " + output + " " + input);
      if (!run.ok) {
        std::fprintf(stderr, "accuracy_bench: zrrad failed:\n%s\n", run.output.c_str());
        return 1;
      }
      const accsolved::Solution s = accsolved::readSolution(output, points, normals, largest);
      if (!s.ok) return 1;
      accsolved::Solution other;
      if (!options.against.empty()) {
        const accsolved::Run peer =
            accsolved::runZrrad(options.against, words + "-o " + output + " " + input);
        if (peer.ok) other = accsolved::readSolution(output, points, normals, largest);
        if (!other.ok) {
          std::fprintf(stderr, "accuracy_bench: %s failed:\n%s\n", options.against.c_str(),
                       peer.output.c_str());
          return 1;
        }
      }
      std::vector<std::string> cells(6, "-");
      size_t at = 0;
      Errors shadow;
      int lines = 0;
      for (size_t k = 0; k < probes.size(); ++k) {
        const accscene::Probe &p = probes[k];
        const std::vector<accref::Estimate> ref(reference.begin() + long(at),
                                                reference.begin() + long(at + p.points.size()));
        const std::vector<double> got(s.illuminance.begin() + long(at),
                                      s.illuminance.begin() + long(at + p.points.size()));
        at += p.points.size();
        const Errors e = errorsOf(ref, got);
        // Each line apart, and its first point (nearest the shadow or the contact).
        if (p.shadowLine)
          std::fprintf(stderr, "  %s, %s: RMS %s, worst %s; first point %.2f lx, reference %.2f\n",
                       room.name.c_str(), p.name.c_str(), percent(e.rms).c_str(),
                       percent(e.worst).c_str(), got.front(), ref.front().value);
        if (p.shadowLine && other.ok) {
          // Worse than the other zrrad by more than the reference's noise.
          const std::vector<double> peer(other.illuminance.begin() + long(at - p.points.size()),
                                         other.illuminance.begin() + long(at));
          int worse = 0;
          double excess = 0;
          for (size_t i = 0; i < got.size(); ++i) {
            const double mine = std::fabs(got[i] - ref[i].value),
                         theirs = std::fabs(peer[i] - ref[i].value);
            if (options.points)
              std::fprintf(stderr, "      %2zu: reference %8.3f +- %.3f, this %8.3f (%+6.1f%%), other %8.3f (%+6.1f%%)%s\n",
                           i, ref[i].value, ref[i].standardError, got[i],
                           100 * (got[i] / ref[i].value - 1), peer[i],
                           100 * (peer[i] / ref[i].value - 1),
                           mine > theirs + 2 * ref[i].standardError ? "  worse" : "");
            if (mine > theirs + 2 * ref[i].standardError) {
              ++worse;
              excess = std::max(excess, (mine - theirs) / ref[i].value);
            }
          }
          const Errors o = errorsOf(ref, peer);
          std::fprintf(stderr, "    against the other: RMS %s, worst %s; worse at %d of %zu points"
                               " (by up to %s)\n",
                       percent(o.rms).c_str(), percent(o.worst).c_str(), worse, got.size(),
                       percent(excess).c_str());
        }
        if (p.shadowLine) {
          shadow.rms += e.rms * e.rms;
          shadow.worst = std::max(shadow.worst, e.worst);
          ++lines;
        } else {
          cells[2 * k] = percent(e.rms);
          cells[2 * k + 1] = percent(e.worst);
        }
      }
      if (lines) {
        cells[4] = percent(std::sqrt(shadow.rms / lines));
        cells[5] = percent(shadow.worst);
      }
      char mesh[32];
      if (size > 0)
        std::snprintf(mesh, sizeof mesh, "%g m", size);
      else
        std::snprintf(mesh, sizeof mesh, "default");
      std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %.4f | %.2f | %d | %d |\n",
                  room.name.c_str(), mesh, cells[0].c_str(), cells[1].c_str(), cells[2].c_str(),
                  cells[3].c_str(), cells[4].c_str(), cells[5].c_str(),
                  (s.absorbed + s.unshot) / s.emitted, run.seconds, s.leaves, s.contrastSplits);
      std::fflush(stdout);
    }
  }
  std::system(("rm -rf " + folder).c_str());
  return 0;
}
