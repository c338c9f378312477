// Helpers of the preparation-file tests: a model with every kind of record,
// files in a scratch directory, and the standard streams turned into pipes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "attrtable.h"
#include "blockcontents.h"
#include "blocktable.h"
#include "entity.h"
#include "instance.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "layertable.h"
#include "lidformat.h"
#include "modelapi.h"
#include "natlight.h"
#include "pathlist.h"
#include "polygon.h"
#include "scene_fixtures.h"
#include "texturetable.h"

// A model set up and released with the scope.
struct ScopedModel {
  ScopedModel() { modelInit(&m); }
  ~ScopedModel() { modelFree(&m); }
  ScopedModel(const ScopedModel &) = delete;
  ScopedModel &operator=(const ScopedModel &) = delete;
  model m;
};

// A fresh directory for the files of one test.
inline std::string scratchDirectory() {
  std::string pattern = std::string(::testing::TempDir()) + "prepXXXXXX";
  const char *made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string(::testing::TempDir());
}

inline std::string fileText(const std::string &path) {
  std::string text;
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    text = contentsOf(f);
    std::fclose(f);
  }
  return text;
}

inline void writeText(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// A goniometric distribution in LM-63 form, read by the lamps by name.
constexpr const char *kIesName = "fixture.ies";
constexpr const char *kIesText =
    "IESNA91\nTILT=NONE\n1 -1 1\n3 1 1 2 0 0 0\n1 1 0\n0 45 90\n0\n100 60 10\n";

// Fills a model (set up with modelInit) with every kind of record the file
// carries: textures, textured attrs, layers with focus points, lamps of every
// kind and distribution, blocks with sockets, lamp instances and focus points,
// instances nested three deep, quads and triangles with normals, texture
// coordinates and texture orientations. Photometric files are looked for in
// `directory`, which becomes the model's photometric search list.
inline void buildFullModel(model *m, const std::string &directory) {
  writeText(directory + "/" + kIesName, kIesText);
  pathList *paths = pathListCreate(directory.c_str());
  modelSetLidPaths(m, paths);
  pathListDestroy(paths);

  texture *brick = textureTableFindOrAdd(&m->textures, "brick");
  textureTableFindOrAdd(&m->textures, "oak");
  attr *plaster = modelAddAttr(m, "Plaster");
  color white = {0.8f, 0.75f, 0.7f};
  attrSetMaterial(plaster, &white, 0.1f, 0.0f, 1.0f, 1.0f, 1.0f);
  attr *wall = modelAddAttr(m, "Brick wall");
  color red = {0.6f, 0.2f, 0.1f};
  attrSetMaterial(wall, &red, 0.0f, 0.0f, 1.0f, 0.9f, 0.8f);
  attrSetTexture(wall, brick);
  attrSetTileSize(wall, 0.25f, 0.125f);
  attr *glass = modelAddAttr(m, "Glass");
  color clear = {0.9f, 0.9f, 0.9f};
  attrSetMaterial(glass, &clear, 0.05f, 0.8f, 1.5f, 1.0f, 1.0f);
  color glow = {1.0f, 0.9f, 0.8f};
  attrSetGlow(modelAddAttr(m, "Sign"), &glow, 120.0f);

  layer *walls = modelAddLayer(m, "Walls");
  walls->attr = wall;
  vec3 focus = {5, 5, 1.5f};
  layerSetFocusPoint(walls, &focus, 1);
  layer *fittings = modelAddLayer(m, "Fittings");
  layerSetFlags(fittings, 0, LAYER_ON);

  lid spot, gonio;
  lidInit(&spot);
  lidInit(&gonio);
  lidMakeSpot(&spot, 800.0f, 0.5f, 0.8f);
  pathList *search = pathListCreate(directory.c_str());
  EXPECT_EQ(lidReadAnyFile(&gonio, kIesName, search), 1);
  pathListDestroy(search);
  color filter = {1.0f, 0.95f, 0.9f}, colour = {1.0f, 1.0f, 1.0f};
  lamp *bulb = modelAddLamp(m, "Bulb", LAMP_POINT);
  lamp *downlight = modelAddLamp(m, "Downlight", LAMP_POINT);
  lampSetDistribution(downlight, &filter, &colour, &spot);
  lamp *fixture = modelAddLamp(m, "Fixture", LAMP_POINT);
  lampSetDistribution(fixture, &filter, &colour, &gonio);
  lamp *tube = modelAddLamp(m, "Tube", LAMP_LINEAR);
  lamp *panel = modelAddLamp(m, "Panel", LAMP_AREA);
  modelAddLamp(m, "Sun lamp", LAMP_DIRECTIONAL);
  lidFree(&spot);
  lidFree(&gonio);

  // Luminaire blocks, one per socket kind, each lit by a lamp of its own.
  vec3 origin = {0, 0, 0}, down = {0, 0, -1}, end = {1.2f, 0, 0}, up = {0, 0, 1};
  vec3 square[4] = {{0, 0, 0}, {0.6f, 0, 0}, {0.6f, 0.6f, 0}, {0, 0.6f, 0}};
  struct Luminaire {
    const char *name;
    lampSocket *socket;
    lamp *lit;
  };
  const Luminaire luminaires[] = {
      {"Pendant", lampSocketPoint(m, &origin, &down), bulb},
      {"Spot", lampSocketOther(m, &origin, &down), downlight},
      {"Batten", lampSocketLine(m, &origin, &end, &up), tube},
      {"Troffer", lampSocketPolygon(m, &square[0], &square[1], &square[2], &square[3]), panel},
      {"Wallwasher", lampSocketPoint(m, &origin, &end), fixture},
  };
  for (const Luminaire &l : luminaires) {
    block *b = modelAddBlock(m, l.name);
    b->socket = l.socket;
    blockSetLamp(m, b, l.lit, b);
  }

  // A chair of two quads and a triangle with normals and coordinates; a
  // table set of chairs with a pendant over them; a room holding the set.
  layer *base = modelFindLayer(m, "0");
  block *chair = modelAddBlock(m, "Chair");
  vec3 seatFocus = {0, 0, 2};
  blockSetFocusPoint(chair, &seatFocus, 0);
  entity *seat = modelAddPolygon(m, chair, 4, 0, 0, 1.0f, plaster, base);
  for (int i = 0; i < 4; ++i) modelSetPolygonVertex(seat, i, &square[i], nullptr, nullptr);
  EXPECT_EQ(modelFinishPolygon(seat, 0, 0), 1);
  entity *back = modelAddPolygon(m, chair, 3, 1, 1, 0.5f, nullptr, walls);
  vec3 backCorners[3] = {{0, 0, 0}, {0.6f, 0, 0}, {0.3f, 0, 0.8f}};
  vec3 normals[3] = {{0, -1, 0}, {0, -0.8f, 0.6f}, {0, -0.6f, 0.8f}};
  float uvs[3][3] = {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}};
  for (int i = 0; i < 3; ++i) modelSetPolygonVertex(back, i, &backCorners[i], &normals[i], uvs[i]);
  EXPECT_EQ(modelFinishPolygon(back, 0, 0), 1);

  block *set = modelAddBlock(m, "Table set");
  mat4 placement;
  for (int i = 0; i < 16; ++i) placement.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  for (int k = 0; k < 2; ++k) {
    placement.m[12] = 1.5f * k;
    entity *e = modelAddInstance(m, set, chair, &placement, nullptr, nullptr, fittings);
    EXPECT_NE(e, nullptr);
  }
  placement.m[12] = 0.75f;
  placement.m[14] = 2.2f;
  entity *pendant = modelAddInstance(m, set, modelFindBlock(m, "Pendant"), &placement, nullptr,
                                     nullptr, fittings);
  instanceSetLamp(m, pendant->geometry.instance, downlight, modelFindBlock(m, "Pendant"));
  instanceSetLightFlag2(pendant->geometry.instance, 1);

  block *room = modelAddBlock(m, "Room");
  placement.m[12] = 2;
  placement.m[13] = 3;
  placement.m[14] = 0;
  modelAddInstance(m, room, set, &placement, nullptr, glass, base);

  // Top level: a textured wall, a glowing sign, the room and the luminaires.
  entity *front = modelAddPolygon(m, nullptr, 4, 0, 0, 2.0f, wall, walls);
  vec3 wallCorners[4] = {{0, 0, 0}, {6, 0, 0}, {6, 0, 3}, {0, 0, 3}};
  for (int i = 0; i < 4; ++i) modelSetPolygonVertex(front, i, &wallCorners[i], nullptr, nullptr);
  EXPECT_EQ(modelFinishPolygon(front, 0, 0), 1);
  vec3 o0 = {0, 0, 0}, o1 = {0.5f, 0, 0}, o2 = {0, 0, 0.25f};
  EXPECT_EQ(entitySetTextureOrientation(front, &m->orientations, &o0, &o1, &o2, 0x10), 1);
  polygonSetTwoSided(front->geometry.polygon, 1);
  entity *sign = modelAddPolygon(m, nullptr, 3, 1, 0, 1.0f, modelFindAttr(m, "Sign"), base);
  vec3 signCorners[3] = {{1, 0.01f, 2}, {2, 0.01f, 2}, {1.5f, 0.01f, 2.5f}};
  for (int i = 0; i < 3; ++i) modelSetPolygonVertex(sign, i, &signCorners[i], nullptr, nullptr);
  EXPECT_EQ(modelFinishPolygon(sign, 1, 0), 1);
  polygonSetNoShadow(sign->geometry.polygon, 1);
  placement.m[12] = 0;
  placement.m[13] = 0;
  modelAddInstance(m, nullptr, room, &placement, nullptr, nullptr, base);
  for (const Luminaire &l : luminaires) {
    placement.m[12] += 1.0f;
    placement.m[14] = 2.8f;
    modelAddInstance(m, nullptr, modelFindBlock(m, l.name), &placement, nullptr, nullptr,
                     fittings);
  }

  modelMeasureExtents(m);
  modelFitView(m);
  natLightSetOn(1);
  natLightSetExterior(1);
  natLightSetSunFlags(0x0300);
}

// Gives a standard stream (0 or 1) a pipe end for the lifetime of the
// object: a thread writes `input` into the standard input, or collects what
// is written to the standard output.
class StandardPipe {
 public:
  StandardPipe(int fd, std::string input = {}) : fd_(fd) {
    FILE *stream = fd == 0 ? stdin : stdout;
    std::fflush(stream);
    std::signal(SIGPIPE, SIG_IGN);
    saved_ = dup(fd);
    int ends[2];
    if (pipe(ends) != 0) return;
    if (fd == 0) {
      dup2(ends[0], 0);
      close(ends[0]);
      int writeEnd = ends[1];
      worker_ = std::thread([writeEnd, input] {
        std::size_t done = 0;
        while (done < input.size()) {
          ssize_t n = write(writeEnd, input.data() + done, input.size() - done);
          if (n <= 0) break;
          done += std::size_t(n);
        }
        close(writeEnd);
      });
    } else {
      dup2(ends[1], 1);
      close(ends[1]);
      int readEnd = ends[0];
      worker_ = std::thread([this, readEnd] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(readEnd, buffer, sizeof buffer)) > 0) output_.append(buffer, std::size_t(n));
        close(readEnd);
      });
    }
    std::clearerr(stream);
  }

  // Restores the stream; for the standard output, returns what was written.
  std::string finish() {
    if (saved_ < 0) return output_;
    FILE *stream = fd_ == 0 ? stdin : stdout;
    std::fflush(stream);
    // Closes this end of the pipe: the collector sees the end of the
    // output, a writer whose input was not read all gets EPIPE.
    dup2(saved_, fd_);
    if (worker_.joinable()) worker_.join();
    close(saved_);
    saved_ = -1;
    std::clearerr(stream);
    return output_;
  }

  ~StandardPipe() { finish(); }

 private:
  int fd_;
  int saved_ = -1;
  std::thread worker_;
  std::string output_;
};
