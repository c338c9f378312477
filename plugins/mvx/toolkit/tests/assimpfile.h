// A mesh file written by an independent converter (Debian's assimp-utils,
// installed by scripts/setup) from a small OBJ scene: the toolkit's and the
// importer's tests read what a tool of the field writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvtest.h"

// Two objects whose names are longer than the format's 10 characters, one
// material each: a 4 x 3 quad (converted into two triangles) and two
// triangles of 6 each, 2 above it.
const char kConvertedObj[] = R"(mtllib scene.mtl
o FloorSlabNorth
v 0 0 0
v 4 0 0
v 4 3 0
v 0 3 0
usemtl RedPaintedMetal
f 1 2 3 4
o RoofTrianglesSouth
v 0 0 2
v 4 0 2
v 2 3 2
v 2 -3 2
usemtl BlueGlass
f 5 6 7
f 5 8 6
)";

const char kConvertedMtl[] = R"(newmtl RedPaintedMetal
Kd 0.8 0.1 0.1
Ns 12.5
newmtl BlueGlass
Kd 0.1 0.2 0.9
d 0.5
)";

// Writes the scene into the folder and converts it; the mesh file's path,
// or an empty string after a failure that the test has recorded.
inline std::string convertWithAssimp(const QvScratchDir &dir) {
  const struct {
    const char *name, *text;
  } inputs[] = {{"scene.obj", kConvertedObj}, {"scene.mtl", kConvertedMtl}};
  for (const auto &in : inputs) {
    FILE *f = std::fopen(dir.file(in.name).c_str(), "w");
    EXPECT_NE(f, nullptr) << dir.file(in.name);
    if (!f) return "";
    std::fputs(in.text, f);
    std::fclose(f);
  }
  // The converter names the format by its own word, not by our suffix.
  const std::string out = dir.file("scene.Mvx");
  const QvProgramRun run =
      qvRunCommand("assimp export '" + dir.file("scene.obj") + "' '" + out + "' -f3ds 2>&1");
  EXPECT_EQ(run.status, 0) << "assimp-utils is needed (scripts/setup installs it):\n" << run.output;
  return run.status == 0 ? out : "";
}
