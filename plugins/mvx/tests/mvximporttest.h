// Shared by the importer's tests: mesh files built chunk by chunk into a
// temporary folder, the plug-in loaded from lib/ with its entry table, a
// model around each test, and walks over what the import made.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "blocktable.h"
#include "entity.h"
#include "instance.h"
#include "layertable.h"
#include "model.h"
#include "modelapi.h"
#include "mvxfixture.h"
#include "mvximport.h"
#include "polygon.h"
#include "qvmessage.h"
#include "testhost.h"

namespace mvxtest {

using Point = std::array<float, 3>;
using Face = std::array<int, 4>;  // a, b, c, flags

inline Bytes point(float x, float y, float z) { return Bytes().f32(x).f32(y).f32(z); }
inline Bytes colourF(float r, float g, float b) { return chunk(0x0010, point(r, g, b)); }
inline Bytes colourBytes(int r, int g, int b) { return chunk(0x0011, Bytes().u8(r).u8(g).u8(b)); }
inline Bytes percent(int tag, int value) { return chunk(tag, Bytes(), {chunk(0x0030, Bytes().u16(value))}); }

// A mesh object: vertices, faces, optional material groups (name and face
// indices), smoothing masks, texture vertices and the identity matrix.
struct Mesh {
  std::string name;
  std::vector<Point> vertices;
  std::vector<Face> faces;
  std::vector<std::pair<std::string, std::vector<int>>> groups;
  std::vector<uint32_t> smoothing;
  std::vector<std::array<float, 2>> uvs;
  std::vector<Bytes> extraFaceChunks;
  bool matrix = true;

  Bytes bytes() const {
    Bytes v, f;
    v.u16(int(vertices.size()));
    for (const Point &p : vertices) v.add(point(p[0], p[1], p[2]));
    f.u16(int(faces.size()));
    for (const Face &face : faces) f.u16(face[0]).u16(face[1]).u16(face[2]).u16(face[3]);
    std::vector<Bytes> faceChildren;
    for (const auto &g : groups) {
      Bytes group;
      group.str(g.first).u16(int(g.second.size()));
      for (int i : g.second) group.u16(i);
      faceChildren.push_back(chunk(0x4130, group));
    }
    if (!smoothing.empty()) {
      Bytes masks;
      for (uint32_t m : smoothing) masks.u32(m);
      faceChildren.push_back(chunk(0x4150, masks));
    }
    for (const Bytes &extra : extraFaceChunks) faceChildren.push_back(extra);
    std::vector<Bytes> tri{chunk(0x4110, v)};
    if (!uvs.empty()) {
      Bytes t;
      t.u16(int(uvs.size()));
      for (const auto &uv : uvs) t.f32(uv[0]).f32(uv[1]);
      tri.push_back(chunk(0x4140, t));
    }
    if (matrix) tri.push_back(chunk(0x4160, point(1, 0, 0).add(point(0, 1, 0)).add(point(0, 0, 1)).add(point(0, 0, 0))));
    tri.push_back(chunk(0x4120, f, faceChildren));
    return chunk(0x4000, Bytes().str(name), {chunk(0x4100, Bytes(), tri)});
  }
};

// A unit square of two triangles in the z = 0 plane, facing +z.
inline Mesh square(const std::string &name, float z = 0) {
  Mesh m;
  m.name = name;
  m.vertices = {{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}};
  m.faces = {{0, 1, 2, 7}, {0, 2, 3, 7}};
  return m;
}

// A material with its diffuse colour and the children given.
inline Bytes material(const std::string &name, std::vector<Bytes> children = {}) {
  children.insert(children.begin(), chunk(0xA020, Bytes(), {colourBytes(204, 153, 102)}));
  children.insert(children.begin(), chunk(0xA000, Bytes().str(name)));
  return chunk(0xAFFF, Bytes(), children);
}

inline Bytes omni(const std::string &name, Point at, float multiplier) {
  return chunk(0x4000, Bytes().str(name), {chunk(0x4600, point(at[0], at[1], at[2]), {
      colourF(1, 1, 1), chunk(0x465B, Bytes().f32(multiplier))})});
}

inline Bytes spot(const std::string &name, Point at, Point target, float hotspot, float falloff,
                  bool shadows) {
  std::vector<Bytes> spotChildren;
  if (shadows) spotChildren.push_back(chunk(0x4630, Bytes()));
  return chunk(0x4000, Bytes().str(name), {chunk(0x4600, point(at[0], at[1], at[2]), {
      colourF(1, 1, 1),
      chunk(0x4610, point(target[0], target[1], target[2]).f32(hotspot).f32(falloff), spotChildren)})});
}

// A keyframe track of one key at frame 0 with the values.
inline Bytes track(int tag, std::vector<float> values) {
  Bytes b;
  b.u16(0).u32(0).u32(0).u32(1).u32(0).u16(0);
  for (float v : values) b.f32(v);
  return chunk(tag, b);
}

inline Bytes objectNode(const std::string &name, int id, int parent, std::vector<Bytes> children) {
  children.insert(children.begin(), chunk(0xB010, Bytes().str(name).u16(0).u16(0).u16(uint16_t(parent))));
  children.insert(children.begin(), chunk(0xB030, Bytes().u16(id)));
  return chunk(0xB002, Bytes(), children);
}

// A whole file: the mesh data's children, then the keyframe section's nodes.
inline Bytes meshFile(const std::vector<Bytes> &data, const std::vector<Bytes> &nodes = {}) {
  std::vector<Bytes> top{chunk(0x0002, Bytes().u32(3)), chunk(0x3D3D, Bytes(), data)};
  if (!nodes.empty()) top.push_back(chunk(0xB000, Bytes(), nodes));
  return chunk(0x4D4D, Bytes(), top);
}

// A temporary folder removed with its files.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/mvxtestXXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "/tmp";
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string write(const std::string &name, const Bytes &bytes) const {
    std::string file = path_ + "/" + name;
    FILE *f = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data.data(), 1, bytes.data.size(), f);
    std::fclose(f);
    return file;
  }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

template <typename Visit>
void forEachEntity(entity *head, Visit visit) {
  if (!head) return;
  entity *e = head;
  do {
    entity *next = e->next;
    visit(e);
    e = next;
  } while (e && e != head);
}

// The polygons of a block, or of the top level for null.
inline std::vector<polygon *> polygonsOf(model &m, block *b) {
  std::vector<polygon *> out;
  forEachEntity(b ? b->entities : m.entities, [&](entity *e) {
    if (e->flags & ENTITY_POLYGON) out.push_back(e->geometry.polygon);
  });
  return out;
}

inline std::vector<instance *> instancesOf(model &m, block *placed) {
  std::vector<instance *> out;
  forEachEntity(m.entities, [&](entity *e) {
    if ((e->flags & ENTITY_INSTANCE) && e->geometry.instance->block == placed) out.push_back(e->geometry.instance);
  });
  return out;
}

// The plug-in loaded from lib/, a model and the import options of each test.
class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(plugIn_.object, nullptr);
    table_ = plugIn_.symbol<mvxEntryTable *>("mvxFunctionTable");
    ASSERT_NE(table_, nullptr);
    modelInit(&scene_);
    table_->defaultOptions(&options_);
    messageClearError();
  }
  void TearDown() override {
    mvxImportOptions defaults{};
    if (table_) {
      table_->defaultOptions(&defaults);
      table_->setOptions(&defaults);
    }
    modelFree(&scene_);
  }
  // Imports the file with the test's options; the driver's result.
  int import(const Bytes &file, const char *name = "scene.Mvx") {
    table_->setOptions(&options_);
    return table_->import(&scene_, dir_.write(name, file).c_str(), nullptr, 0);
  }

  TestHost host_;
  LoadedPlugIn plugIn_{"qvmvx"};
  mvxEntryTable *table_ = nullptr;
  mvxImportOptions options_{};
  model scene_{};
  TempDir dir_;
};

// A script step that edits the dialog's controls and presses OK.
inline QvDialogStep okWith(std::function<void(QvDialogModel &)> edit) {
  return [edit](QvDialogModel &d) {
    edit(d);
    d.Click(IDOK);
  };
}

// The import as the host runs it: the dialog, then Import.
class MvxPlugIn : public ImportTest {
 protected:
  QvPlugInTrans *plugIn() { return plugIn_.object; }
  int importDialog(std::vector<QvDialogStep> script, CString &name, int *loadMode) {
    host_.scripts.push_back(std::move(script));
    return plugIn()->DoImportDlg(name, loadMode);
  }
  // Runs the dialog on the file and, when confirmed, the import.
  int dialogAndImport(const std::string &path, std::function<void(QvDialogModel &)> edit) {
    CString name(path.c_str());
    if (importDialog({okWith(edit)}, name, nullptr) != 1) return -1;
    return plugIn()->Import(&scene_, nullptr, 0);
  }
};

}  // namespace mvxtest
