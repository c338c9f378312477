// Shared by the import tests: a scene read from text in a temporary folder
// that also holds its object files, imported into a fresh model.
#pragma once

#include <vector>

#include "entity.h"
#include "instance.h"
#include "lwobfixture.h"
#include "lwsfixture.h"
#include "model.h"
#include "modelapi.h"

// A box-free object: one square of the surface, side `size`, in the XY plane at z.
inline std::string squareObject(const std::string &surface, const std::string &subChunks = "",
                                float size = 1, float z = 0) {
  LwobBuilder file;
  file.points({{0, 0, z}, {size, 0, z}, {size, size, z}, {0, size, z}})
      .surfaceNames({surface})
      .polygons({poly({0, 1, 2, 3}, 1)})
      .surface(surface, subChunks);
  return file.bytes();
}

class ImportFixture : public ::testing::Test {
 protected:
  void SetUp() override { modelInit(&model_); }
  void TearDown() override { modelFree(&model_); }

  // Reads the scene lines as "scene.lws" of the folder, with the folder as content directory.
  void ReadScene(const std::vector<std::string> &lines) {
    scene_.m_options.sceneFile = dir_.write("scene.lws", sceneText(lines)).c_str();
    scene_.m_options.contentDir = dir_.path().c_str();
    ASSERT_EQ(scene_.ReadScene(scene_.m_options.sceneFile), 1);
  }
  int Import(progressFunc progress = nullptr, int steps = 10) {
    return scene_.ImportScene(&model_, progress, steps);
  }
  // The top-level instances of a block.
  std::vector<entity *> InstancesOf(const block *b) {
    std::vector<entity *> found;
    if (entity *head = model_.entities) {
      entity *e = head;
      do {
        if ((e->flags & ENTITY_INSTANCE) && e->geometry.instance->block == b) found.push_back(e);
        e = e->next;
      } while (e != head);
    }
    return found;
  }
  // Blocks that carry a lamp socket.
  std::vector<block *> LampBlocks() {
    std::vector<block *> found;
    for (int i = 0; i < modelBlockCount(&model_); ++i)
      if (block *b = modelGetBlock(&model_, i); b->socket) found.push_back(b);
    return found;
  }

  TempDir dir_;
  model model_;
  TestScene scene_;
  RecordingHandler handler_;
};
