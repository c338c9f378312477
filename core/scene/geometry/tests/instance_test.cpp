// Instances: the lamps they give to sockets, the socket points in the
// extents, and instances whose block is missing after a read.
#include <functional>
#include <string>

#include "blockfile.h"
#include "blocktable.h"
#include "entity.h"
#include "geommat.h"
#include "instance.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "modelapi.h"
#include "scene_fixtures.h"

namespace {

// Follows what an instance brings along with its block. instanceSetLamp keeps one entry per block
// passed to it, newest first, reuses that entry for another lamp and unlinks it on a null lamp,
// while referenceCount on each lamp follows the entries pointing at it. modelMeasureExtents
// carries a placed block's socket through the instance matrix into the model's box; entityCentre
// uses the same extents and must leave them, and the switch for sockets, as it found them.
// blockReadTableAscii5 settles block names once the table is read, because a block may be placed
// before it is defined.
TEST_F(ModelTest, InstanceSetLampAddsReplacesAndRemovesEntries) {
  block *placed = modelAddBlock(&model_, "Placed");
  block *b = modelAddBlock(&model_, "B");
  block *c = modelAddBlock(&model_, "C");
  lamp *first = modelAddLamp(&model_, "First", LAMP_POINT);
  lamp *second = modelAddLamp(&model_, "Second", LAMP_POINT);
  entity *e = modelAddInstance(&model_, nullptr, placed, nullptr, nullptr, nullptr, nullptr);
  instance *i = e->geometry.instance;

  EXPECT_EQ(instanceSetLamp(&model_, i, nullptr, b), nullptr);  // no entry, no lamp: nothing
  EXPECT_EQ(i->lampInstances, nullptr);

  lampInstance *forB = instanceSetLamp(&model_, i, first, b);
  ASSERT_NE(forB, nullptr);
  lampInstance *forC = instanceSetLamp(&model_, i, first, c);
  ASSERT_NE(forC, nullptr);
  EXPECT_EQ(i->lampInstances, forC);  // newest first
  EXPECT_EQ(first->referenceCount, 2);

  // Set by hand so that the reset to 0 on reuse can be seen.
  forB->flags = 0x5;
  EXPECT_EQ(instanceSetLamp(&model_, i, second, b), forB);  // the entry is reused
  EXPECT_EQ(forB->flags, 0);
  EXPECT_EQ(forB->lamp, second);
  // The reference moves with the entry: first drops from 2 to 1 and second rises from 0 to 1.
  EXPECT_EQ(first->referenceCount, 1);
  EXPECT_EQ(second->referenceCount, 1);

  // Null comes back for a removal as well as for nothing to remove, so the list and the counts
  // tell the two apart. forB must not be used after this.
  EXPECT_EQ(instanceSetLamp(&model_, i, nullptr, b), nullptr);
  EXPECT_EQ(second->referenceCount, 0);
  EXPECT_EQ(i->lampInstances, forC);
  // forB stood behind forC, so removing it has to end the list at forC.
  EXPECT_EQ(forC->next, nullptr);
  EXPECT_EQ(instanceSetLamp(&model_, i, nullptr, b), nullptr);
  EXPECT_EQ(i->lampInstances, forC);
  EXPECT_EQ(first->referenceCount, 1);
}

// The socket of a placed block widens the model's extents, but not the box
// that entityCentre measures.
TEST_F(ModelTest, SocketPointsWidenExtentsButNotTheCentre) {
  const vec3 square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  vec3 low = {0, 0, -4}, high = {0, 0, 7}, down = {0, 0, -1};
  const vec3 lifted[3] = {{0, 0, 7}, {1, 0, 7}, {0, 1, 7}};
  struct Case {
    const char *name;
    std::function<lampSocket *(model *)> make;
    float minZ, maxZ;  // of the placed socket, the block lifted by 10
  };
  // The square lies at 10 after the lift, which bounds every box on one side at least. High points
  // end at 7 + 10 = 17 and low ones at -4 + 10 = 6. The directional socket adds its position only,
  // so its top stays at 10.
  const Case cases[] = {
      {"point", [&](model *m) { return lampSocketPoint(m, &high, nullptr); }, 10, 17},
      {"line", [&](model *m) { return lampSocketLine(m, &low, &high, nullptr); }, 6, 17},
      {"polygon",
       [&](model *m) { return lampSocketPolygon(m, &lifted[0], &lifted[1], &lifted[2], nullptr); },
       10, 17},
      {"directional", [&](model *m) { return lampSocketOther(m, &low, &down); }, 6, 10},
  };
  for (const Case &c : cases) {
    block *b = modelAddBlock(&model_, c.name);
    entity *p = modelAddPolygon(&model_, b, 4, 0, 0, 1.0f, nullptr, nullptr);
    for (int k = 0; k < 4; ++k) modelSetPolygonVertex(p, k, &square[k], nullptr, nullptr);
    ASSERT_EQ(modelFinishPolygon(p, 0, 0), 1) << c.name;
    b->socket = c.make(&model_);
    mat4 lift;
    geomMat4Identity(&lift);
    lift.m[14] = 10;
    entity *e = modelAddInstance(&model_, nullptr, b, &lift, nullptr, nullptr, nullptr);
    ASSERT_NE(e, nullptr) << c.name;

    modelMeasureExtents(&model_);
    EXPECT_FLOAT_EQ(model_.minExtents.z, c.minZ) << c.name;
    EXPECT_FLOAT_EQ(model_.maxExtents.z, c.maxZ) << c.name;
    vec3 centre;
    entityCentre(e, &model_, &centre);
    // The square alone gives 10. With the point socket counted, the middle would be (10 + 17) / 2
    // = 13.5.
    EXPECT_FLOAT_EQ(centre.z, 10.0f) << c.name;
    EXPECT_FLOAT_EQ(centre.x, 0.5f) << c.name;
    EXPECT_FLOAT_EQ(model_.maxExtents.z, c.maxZ) << c.name << ": the extents are put back";
    modelMeasureExtents(&model_);
    EXPECT_FLOAT_EQ(model_.maxExtents.z, c.maxZ) << c.name << ": the switch is put back";
    // Removes the placement so that the next case measures only its own; the block stays in the
    // model but, unplaced, adds nothing to the extents.
    modelDeleteEntity(&model_, e);
  }
}

TEST_F(ModelTest, InstancesOfMissingBlocksAreDroppedAfterTheRead) {
  std::string instance =
      "\t\tEntity:\n\t\t\tFlags: 0x1\n\t\t\tLayer: 0\n\t\t\tAttr: BYBLOCK\n"
      "\t\t\tInstance:\n\t\t\t\tFlags: 0x0\n\t\t\t\tBlock: %s\n"
      "\t\t\t\tMatrix: 1 0 0 0\n\t\t\t\t        0 1 0 0\n\t\t\t\t        0 0 1 0\n"
      "\t\t\t\t        0 0 0 1\n";
  auto placing = [&](const std::string &name) {
    // Works on a copy, because replacing the marker in the template itself would leave none for
    // the next name.
    std::string t = instance;
    return t.replace(t.find("%s"), 2, name);
  };
  // Holder places Kept before Kept is defined, so a name not yet known cannot be dropped on sight;
  // the empty name and Missing still have no block when the table ends.
  FILE *f = streamOf("Helvantrix Block Table (V5)\n\nBlock Table:\n\tBlock: Holder\n\t\tFlags: 0x0\n"
                     "\t\tBase Point: 0 0 0\n" +
                     placing("") + placing("Missing") + placing("Kept") +
                     "\tBlock: Kept\n\t\tFlags: 0x0\n\t\tBase Point: 0 0 0\n\nTable End\n");
  ASSERT_EQ(blockReadTableAscii5(f, &model_, nullptr), 1) << parseErrorText();
  std::fclose(f);
  block *holder = modelFindBlock(&model_, "Holder");
  block *kept = modelFindBlock(&model_, "Kept");
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(kept, nullptr);
  // The empty name must not bring a block into being.
  EXPECT_EQ(modelFindBlock(&model_, "UNNAMED"), nullptr);
  ASSERT_NE(holder->entities, nullptr);
  EXPECT_EQ(holder->entities->next, holder->entities) << "only the instance of Kept stays";
  EXPECT_EQ(holder->entities->geometry.instance->block, kept);
  EXPECT_EQ(holder->entities->owner, holder);
  // Once the block pointer is set the name has done its work and is cleared.
  EXPECT_EQ(holder->entities->geometry.instance->blockName, nullptr);
  EXPECT_EQ(kept->referenceCount, 1);
  // Three instances were read, and the two dropped ones have to leave the model's count again.
  EXPECT_EQ(model_.instanceCount, 1);
}

}  // namespace
