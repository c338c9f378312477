// Shared by the zrvrml and VRML writer tests: the sample room and its solution in a folder
// of the test's own, zrvrml run there, the Coin3D reader's view of a file,
// and the solution read into this process.
#pragma once

#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "facemesh.h"
#include "procparams.h"
#include "qvtest.h"
#include "solapi.h"
#include "surftree.h"

namespace zrvrmlfix {

inline std::string readText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void writeText(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string binary(const char *name) { return std::string(QV_TEST_BINARY_DIR) + "/bin/" + name; }

inline int countOf(const std::string &text, const std::string &piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The polygons of every face at its finest level, as the triangles a
// viewer makes of them (a quadrilateral is two).
inline long finestTriangles() {
  long triangles = 0;
  surfaceIterator *surfaces = surfaceIterNew();
  while (faceIterator *faces = surfaceIterNext(surfaces)) {
    while (faceMesh *face = faceIterNext(faces)) {
      EXPECT_EQ(faceMeshSetLevel(face, faceMeshMaxLevel(face) - 1), 1);
      for (int i = 0, n = faceMeshTriangleCount(face); i < n; ++i) {
        int a, b, c, d;
        faceMeshTriangle(face, i, &a, &b, &c, &d);
        triangles += d == -1 ? 1 : 2;
      }
      faceMeshFree(face);
    }
    memFree(faces);
  }
  memFree(surfaces);
  return triangles;
}

// What Coin3D read from a file.
struct PeerView {
  int status = -1;
  std::string output;
  long triangles = -1;
  int inlines = -1;
  float box[6] = {};  // low x y z, high x y z
  float nearPoint[3] = {}, diffuse[3] = {}, emissive[3] = {};
};

}  // namespace zrvrmlfix

class VrmlWorldTest : public ::testing::Test {
 protected:
  // The sample with its texture and light; solved in a few steps, with
  // elements subdivided down to `finest` metres when it is given.
  void solveRoom(float finest = 0) {
    ASSERT_FALSE(scratch_.path().empty());
    const std::string samples = std::string(QV_TEST_SOURCE_DIR) + "/samples/";
    for (const char *name : {"room.zm", "floor.rgb", "downlight.ies"})
      zrvrmlfix::writeText(file(name), zrvrmlfix::readText(samples + name));
    std::string defaults;
    if (finest > 0) {
      ASSERT_EQ(solInit(1), 1);
      solSetReceiverMaxElementSize(4 * finest);
      solSetReceiverMinElementSize(finest);
      ASSERT_EQ(solWriteDefaultsFile(file("fine.df").c_str()), 1);
      solFree();
      defaults = " -df " + file("fine.df");
    }
    QvProgramRun made = qvRunCommand(zrvrmlfix::binary("zrrad") + defaults + " -term 5 " + file("room.zm") + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
  }
  void TearDown() override {
    if (solutionRead_) solFree();
  }
  std::string file(const std::string &name) const { return scratch_.file(name); }
  // zrvrml run in the folder with the words and the standard input; both streams.
  QvProgramRun run(const std::string &words, const std::string &input = "/dev/null") const {
    return qvRunCommand("cd " + scratch_.path() + " && " + zrvrmlfix::binary("zrvrml") + " " + words + " < " +
                        input + " 2>&1");
  }
  // The names in the folder that start with the text, sorted.
  std::vector<std::string> namesStarting(const std::string &text) const {
    std::vector<std::string> names;
    if (DIR *dir = opendir(scratch_.path().c_str())) {
      while (dirent *entry = readdir(dir))
        if (std::string(entry->d_name).rfind(text, 0) == 0) names.push_back(entry->d_name);
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The solution read into this process.
  void readSolution() {
    solutionRead_ = solInit(1) == 1;
    ASSERT_TRUE(solutionRead_);
    ASSERT_NE(solReadFile(file("room.zr").c_str(), nullptr, 100), -1);
  }
  // Coin3D's view of a file of the folder.
  zrvrmlfix::PeerView peer(const std::string &name, const std::string &words = "") const;

  QvScratchDir scratch_;
  bool solutionRead_ = false;
};

#ifndef QV_VRML_PEER
#define QV_VRML_PEER ""
#endif

inline zrvrmlfix::PeerView VrmlWorldTest::peer(const std::string &name, const std::string &words) const {
  zrvrmlfix::PeerView view;
  const std::string program = QV_VRML_PEER;
  // The peer is part of the set-up: without it the files go unchecked.
  EXPECT_FALSE(program.empty()) << "the Coin3D reader was not built: run scripts/setup (libcoin-dev)";
  if (program.empty()) return view;
  QvProgramRun r = qvRunCommand(program + " " + file(name) + " " + words + " 2>&1");
  view.status = r.status;
  view.output = r.output;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "triangles") in >> view.triangles;
    if (key == "inlines") in >> view.inlines;
    if (key == "bbox")
      for (float &v : view.box) in >> v;
    if (key == "near") {
      std::string word;
      in >> view.nearPoint[0] >> view.nearPoint[1] >> view.nearPoint[2] >> word >> view.diffuse[0] >>
          view.diffuse[1] >> view.diffuse[2] >> word >> view.emissive[0] >> view.emissive[1] >> view.emissive[2];
    }
  }
  return view;
}
