// Reading solution files: every format version (built byte by byte by the
// stand-alone reader's fixtures), the magic lines and the version rules,
// the header-only read, damaged and crafted files, pipes, the companion
// files of versions 1 and 2, and old materials' tile sizes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "defaults.h"
#include "qvtestmessages.h"
#include "solfile_fixtures.h"
#include "standard.h"
#include "surftree.h"
#include "viewfile.h"

using namespace solfix;

namespace {

// The reader fixtures' standard solution as this system writes it: from
// version 3 the attribute table holds ".Default Attr" too (a table always
// starts with it), and the surfaces' indices count it.
fixture::Solution standardSolution(int version) {
  fixture::Solution s = fixture::standardSolution(version);
  if (version >= 3) {
    s.materials.insert(s.materials.begin(), fixture::MaterialData{".Default Attr"});
    for (auto &surface : s.surfaces) surface.material += 1;
  }
  return s;
}

std::string bytesOf(const fixture::Solution &s) {
  const fixture::Bytes b = fixture::build(s);
  return std::string(b.data.begin(), b.data.end());
}

std::string standardBytes(int version) { return bytesOf(standardSolution(version)); }

int surfaceCount() {
  int n = 0;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) ++n;
  return n;
}

int lightCount() {
  int n = 0;
  pendingListRewind();
  while (pendingListNext()) ++n;
  shotListRewind();
  while (shotListNext()) ++n;
  return n;
}

bool hasError(int number) { return qvLastErrorIs("qvmsg", number); }

}  // namespace

class SolFileRead : public SolFileTest {};

TEST_F(SolFileRead, EveryFormatVersion) {
  for (int version = 1; version <= 11; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    messageClearError();
    ASSERT_EQ(read(standardBytes(version)), 1) << messageGetLastError();
    if (version < 11)
      EXPECT_STREQ(messageGetLastError(), messageFormat("qvmsg", 12814, version));
    else
      EXPECT_FALSE(messageHasError());
    prepareSolution();
    ASSERT_EQ(surfaceCount(), 2);
    solSurface *single = surfListNext(nullptr);
    solSurface *split = surfListNext(single);
    EXPECT_STREQ(single->attr->base.name, "wall");
    ASSERT_NE(single->layer, nullptr);
    EXPECT_STREQ(single->layer->base.name, "walls");
    EXPECT_STREQ(split->attr->base.name, "floor");
    EXPECT_EQ(split->attr->texture != nullptr, version >= 4);
    // The root's corners, and the refinement vertices placed at the
    // midpoints of the edges and the centre.
    solElement *root = split->patches->root;
    ASSERT_EQ(root->kind, ELEMENT_INNER);
    EXPECT_EQ(root->corners[2]->position.x, 2.0f);
    EXPECT_EQ(root->corners[2]->position.y, 2.0f);
    const elementVertex *centre = root->children[0]->corners[2];
    EXPECT_EQ(centre->position.x, 1.0f);
    EXPECT_EQ(centre->position.y, 1.0f);
    EXPECT_EQ(centre->colour.r, 5.0f);
    const elementVertex *edge = root->children[0]->corners[1];
    EXPECT_EQ(edge->position.x, 1.0f);
    EXPECT_EQ(edge->position.y, 0.0f);
    EXPECT_EQ(single->patches->root->corners[3]->colour.b, 1.0f);
    // A lamp, with sun and sky from version 6 (the preparation adds them
    // to older files).
    EXPECT_EQ(lightCount(), 3);
    EXPECT_EQ(attrTableFind(attrs, ".Default Attr") != nullptr, true);
  }
}

// Every vertex of the leaves, corners and mid-edge slots.
static void forEachLeafVertex(solElement *node, const std::function<void(elementVertex *)> &visit) {
  if (node->kind == ELEMENT_INNER) {
    for (solElement *child : node->children) forEachLeafVertex(child, visit);
    return;
  }
  for (elementVertex *v : node->corners)
    if (v) visit(v);
  for (elementVertex *v : node->midEdge)
    if (v) visit(v);
}

// The preparation after a read leaves every display colour stale, and the
// intersection records to the first ray test or tree that needs them.
TEST_F(SolFileRead, PreparationLeavesColoursStaleAndRecordsForLater) {
  ASSERT_EQ(read(standardBytes(11)), 1) << messageGetLastError();
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    s->flags &= ~SURF_COLORS_STALE;
    for (solPatch *p = s->patches; p; p = p->next)
      forEachLeafVertex(p->root, [](elementVertex *v) {
        v->displayColor = 0x12345678;
        v->displayFlags = VERTEX_DISPLAY_VALID | 0x10;
      });
  }
  prepareSolution();
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    EXPECT_TRUE(s->flags & SURF_COLORS_STALE);
    for (solPatch *p = s->patches; p; p = p->next) {
      forEachLeafVertex(p->root, [](elementVertex *v) {
        EXPECT_EQ(v->displayFlags & VERTEX_DISPLAY_VALID, 0);
      });
      EXPECT_EQ(p->intersection, nullptr);
    }
  }
  ASSERT_EQ(occlUpdateAll(), 1);
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    for (solPatch *p = s->patches; p; p = p->next) EXPECT_NE(p->intersection, nullptr);
}

TEST_F(SolFileRead, MagicLinesAndVersions) {
  const std::string good = standardBytes(11);
  const std::string body = good.substr(kHeaderAt);
  auto withVersion = [&](int version) {
    std::string bytes = good;
    putU16At(bytes, kHeaderAt, static_cast<uint16_t>(version));
    return bytes;
  };
  struct Case {
    const char *name;
    std::string bytes;
    int result;
    int message;  // the pending error afterwards, 0 for none
  };
  const Case cases[] = {
      {"more text after the magic, free lines before the '!' line",
       "Helvantrix Radiosity and more\nfree text\n\n!\n" + body, 1, 0},
      {"an empty file", "", 0, 12802},
      {"another first line", "Helvantrix Radiositx\n!\n" + body, 0, 12803},
      {"no '!' line", "Helvantrix Radiosity\nfree text\n", 0, 12804},
      {"the header cut short", good.substr(0, kHeaderAt + 100), 0, 12804},
      {"version 12", withVersion(12), 0, 12813},
      {"version 0", withVersion(0), 0, 12815},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    messageClearError();
    EXPECT_EQ(read(c.bytes), c.result);
    if (c.message) {
      EXPECT_TRUE(hasError(c.message)) << messageGetLastError();
    } else {
      EXPECT_FALSE(messageHasError()) << messageGetLastError();
    }
  }
}

TEST_F(SolFileRead, HeaderOnlyPrintsTheCountsAndChangesNothing) {
  grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2, 2, grey);
  radSetIterationCount(3);
  const std::string bytes = written();
  grid({0, 0, 5}, {1, 0, 0}, {0, 1, 0}, 1, 1, grey);
  const int vertices = vertexCount(0);
  Input in(bytes);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(solReadStream(in.stream, &tables, nullptr, -1), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "1 clusters, 4 patches, 4 nodes, 9 vertices\n"
            "4 patch root nodes, 9 top vertices\n"
            "3 iterations completed\n");
  EXPECT_EQ(surfaceCount(), 2);
  EXPECT_EQ(vertexCount(0), vertices);
  EXPECT_EQ(attrTableCount(attrs), 2) << "the tables stay";
}

// Damage done to a written file: each must fail the read with 12812 (and,
// under the address sanitizer, without touching memory outside the records).
TEST_F(SolFileRead, DamagedFilesFailWithoutOverrun) {
  // One surface of two patches.
  grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2, 1, grey);
  const std::string bytes = written();
  ASSERT_EQ(read(bytes), 1);
  // The surface record ends the file: its head, six corners, two patches
  // of one leaf each.
  const size_t corners = 6;
  const size_t surfaceAt = bytes.size() - (32 + corners * 24 + 2 * (16 + 29));
  ASSERT_EQ(u16At(bytes, surfaceAt + 24), 2) << "patch count where the record starts";
  const size_t verticesAt = surfaceAt + 32;
  const size_t patchAt = verticesAt + corners * 24;
  const size_t leafAt = patchAt + 16 + 1;
  const size_t headerAt = kHeaderAt;

  struct Case {
    const char *name;
    std::function<void(std::string &)> damage;
  };
  const Case cases[] = {
      {"a corner number beyond the vertices", [&](std::string &b) { putU16At(b, leafAt, 7); }},
      {"corner 0 naming no vertex", [&](std::string &b) { putU16At(b, leafAt, 0); }},
      {"a mid-edge number beyond the vertices", [&](std::string &b) { putU16At(b, leafAt + 8, 9); }},
      {"a neighbour beyond the patches", [&](std::string &b) { putU16At(b, patchAt, 3); }},
      // Refinement would split such a patch until memory ran out.
      {"a resolution far out of range", [&](std::string &b) { putF32At(b, patchAt + 8, 4.8e24f); }},
      {"a resolution that is not a number", [&](std::string &b) { putF32At(b, patchAt + 8, NAN); }},
      {"a negative resolution", [&](std::string &b) { putF32At(b, patchAt + 8, -1.0f); }},
      {"a tree marker that is neither 'i' nor 'l'", [&](std::string &b) { b[leafAt - 1] = 'x'; }},
      {"more corners than vertices", [&](std::string &b) { putU16At(b, surfaceAt + 26, 7); }},
      {"more vertices than the header counts", [&](std::string &b) {
         putU16At(b, surfaceAt + 26, 6);
         putU16At(b, surfaceAt + 28, 7);
       }},
      {"more patches than the header counts", [&](std::string &b) { putU16At(b, surfaceAt + 24, 3); }},
      {"an attribute index naming none", [&](std::string &b) { putU16At(b, surfaceAt + 20, 40); }},
      {"a layer index naming none", [&](std::string &b) { putU16At(b, surfaceAt + 22, 40); }},
      {"a subtree the header has no nodes for", [&](std::string &b) {
         // The leaf becomes an inner node whose children would follow.
         b[leafAt - 1] = 'i';
       }},
      {"one more surface than the file holds", [&](std::string &b) { putU32At(b, headerAt + 4, 2); }},
      {"counts the file cannot hold", [&](std::string &b) { putU32At(b, headerAt + 12, 0x7fffffff); }},
      {"no root node for a patch", [&](std::string &b) { putU32At(b, headerAt + 12, 1); }},
      {"the file cut inside the vertices", [&](std::string &b) { b.resize(verticesAt + 30); }},
      {"the file cut inside a leaf", [&](std::string &b) { b.resize(leafAt + 10); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = bytes;
    c.damage(damaged);
    messageClearError();
    EXPECT_EQ(read(damaged), 0);
    EXPECT_TRUE(hasError(12812)) << messageGetLastError();
  }
}

// A defaults record whose largest receiver element is next to nothing
// would make the first step split without end: the record is refused and
// nothing of it applied.
TEST_F(SolFileRead, DefaultsWithAnElementSizeOutOfRangeAreRefused) {
  grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, grey);
  const std::string bytes = written();
  const size_t maxSizeAt = kHeaderAt + 108 + 48;
  for (float size : {1e-30f, 0.0f, -2.0f}) {
    SCOPED_TRACE(size);
    std::string damaged = bytes;
    putF32At(damaged, maxSizeAt, size);
    solSetReceiverMaxElementSize(2.0f);
    messageClearError();
    EXPECT_EQ(read(damaged), 0);
    EXPECT_TRUE(hasError(12805)) << messageGetLastError();
    EXPECT_FLOAT_EQ(solGetReceiverMaxElementSize(), 2.0f);
  }
  std::string sane = bytes;
  putF32At(sane, maxSizeAt, 0.5f);
  ASSERT_EQ(read(sane), 1) << messageGetLastError();
  EXPECT_FLOAT_EQ(solGetReceiverMaxElementSize(), 0.5f);
}

// A value that is not a finite number in the defaults (the display quality
// of the tail, or one larger than the display can hold, the brightness, the
// largest element, one component of the fog colour) would be applied as it stands: the read is refused with the
// file and the value's key named, and nothing of the record is applied.
TEST_F(SolFileRead, DefaultsHoldingNoNumberAreRefusedNamingFileAndKey) {
  grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, grey);
  const std::string bytes = written();
  const size_t recordAt = kHeaderAt + 108;
  size_t tailAt = recordAt + 164;
  for (size_t slot : {recordAt + 156, recordAt + 160})
    tailAt += std::max(0, int(int16_t(u16At(bytes, slot))));
  struct Case {
    size_t at;
    const char *key;
    std::vector<float> values;
  } cases[] = {
      // The display keeps the quality as a degrade twice its size, which
      // would be written back as infinite.
      {tailAt + 8, "autoLODDynamicDegradeQuality", {NAN, INFINITY, -INFINITY, FLT_MAX, 2e38f}},
      {recordAt + 16, "displayBrightness", {NAN, INFINITY, -INFINITY}},
      {recordAt + 48, "receiverMaxElementSize", {NAN, INFINITY, -INFINITY}},
      {recordAt + 108 + 4, "fogColor", {NAN, INFINITY, -INFINITY}}};
  const std::string path = tempPath("nonfinite.zr");
  for (const Case &c : cases) {
    for (float value : c.values) {
      SCOPED_TRACE(std::string(c.key) + " " + std::to_string(value));
      std::string damaged = bytes;
      putF32At(damaged, c.at, value);
      writeFile(path, damaged);
      solSetDisplayBrightness(30.0f);
      resetSolution();
      solSetReadName(path.c_str());
      messageClearError();
      EXPECT_EQ(solReadNamedFile(&tables, nullptr, 0, 0), -1);
      EXPECT_STREQ(messageGetLastError(), messageFormat("qvmsg", 12835, path.c_str(), c.key));
      EXPECT_FLOAT_EQ(solGetDisplayBrightness(), 30.0f);
      defaultsDisplayLimits limits;
      defaultsGetDisplayLimits(&limits);
      EXPECT_TRUE(std::isfinite(limits.dynamicDegradeQuality));
    }
  }
  std::remove(path.c_str());
  // The same bytes undamaged read.
  resetSolution();
  EXPECT_EQ(read(bytes), 1) << messageGetLastError();
}

// A header may count more than the surfaces hold (files of older writers
// counted whole pools): what is left over goes back, so the counters tell
// what the solution holds.
TEST_F(SolFileRead, SlotsLeftOverAreGivenBack) {
  grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2, 2, grey);
  std::string bytes = written();
  const struct {
    size_t offset;
    uint32_t value;
  } inflated[] = {{8, 6}, {12, 6}, {16, 12}, {32, 5}};
  for (const auto &field : inflated) putU32At(bytes, kHeaderAt + field.offset, field.value);
  ASSERT_EQ(read(bytes), 1) << messageGetLastError();
  EXPECT_EQ(surfListSurfaceCount(), 1);
  EXPECT_EQ(surfListPatchCount(), 4);
  EXPECT_EQ(meshRootNodeCount(), 4);
  EXPECT_EQ(meshSubNodeCount(), 0);
  EXPECT_EQ(vertexCornerCount(0), 9);
  EXPECT_EQ(vertexRefinedCount(0), 0);
}

TEST_F(SolFileRead, SplitsKeepTheirShape) {
  solSurface *s = grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, grey);
  elementVertex **c = s->patches->root->corners;
  elementVertex *m[4];
  for (int i = 0; i < 4; ++i) m[i] = vertexMidpoint(c[i], c[(i + 1) % 4]);
  elementVertex *centre = vertexCentroid(c[0], c[1], c[2], c[3]);
  solElement *children[4] = {nodeCreate(c[0], m[0], centre, m[3]), nodeCreate(m[0], c[1], m[1], centre),
                             nodeCreate(centre, m[1], c[2], m[2]), nodeCreate(m[3], centre, m[2], c[3])};
  s->patches->root->kind = ELEMENT_INNER;
  for (int i = 0; i < 4; ++i) s->patches->root->children[i] = children[i];
  std::string bytes = written();
  ASSERT_EQ(read(bytes), 1) << messageGetLastError();
  // The last child loses its fourth corner: a triangle among quadrilaterals.
  const size_t lastLeafAt = bytes.size() - 29;
  ASSERT_EQ(bytes[lastLeafAt], 'l');
  putU16At(bytes, lastLeafAt + 1 + 6, 0);
  EXPECT_EQ(read(bytes), 0);
  EXPECT_TRUE(hasError(12812)) << messageGetLastError();
}

TEST_F(SolFileRead, NestingBeyondAnyRefinementIsRefused) {
  grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, grey);
  std::string bytes = written();
  // Replace the single leaf by 70 nested inner nodes, each of whose first
  // child is the next; the header allows the nodes.
  const size_t leafAt = bytes.size() - 29;
  ASSERT_EQ(bytes[leafAt], 'l');
  const std::string leaf = bytes.substr(leafAt);
  std::string tree;
  const int depth = 70;
  for (int i = 0; i < depth; ++i) tree += 'i';
  for (int i = 0; i < depth * 4 + 1 - depth; ++i) tree += leaf;
  bytes = bytes.substr(0, leafAt) + tree;
  putU32At(bytes, kHeaderAt + 12, 1 + 4 * depth);
  EXPECT_EQ(read(bytes), 0);
  EXPECT_TRUE(hasError(12812)) << messageGetLastError();
}

TEST_F(SolFileRead, PipeIsReadThroughACopy) {
  grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, 3, grey);
  prepareSolution();
  const std::string bytes = written();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(fds[1]);
  });
  resetSolution();
  FILE *in = fdopen(fds[0], "rb");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(solReadStream(in, &tables, nullptr, 0), 1) << messageGetLastError();
  writer.join();
  std::fclose(in);
  prepareSolution();
  EXPECT_EQ(written(), bytes);
}

// What the preparation gives a solution: every patch's measures, unshot
// value and links (as list positions), every leaf vertex's position, each
// surface's axis and hierarchy box.
static std::vector<double> preparedState() {
  std::vector<double> out;
  std::vector<const solPatch *> order;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    for (solPatch *p = s->patches; p; p = p->next) order.push_back(p);
  auto positionOf = [&](const solPatch *p) {
    return p ? double(std::find(order.begin(), order.end(), p) - order.begin()) : -1.0;
  };
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    out.push_back(s->axis);
    if (const surfTreeNode *entry = s->hierarchyEntry)
      out.insert(out.end(), {entry->box.min.x, entry->box.min.y, entry->box.min.z,
                             entry->box.max.x, entry->box.max.y, entry->box.max.z});
    for (solPatch *p = s->patches; p; p = p->next) {
      out.insert(out.end(), {p->longestEdge, p->area, p->unshot});
      for (const solPatch *n : p->neighbours) out.push_back(positionOf(n));
      forEachLeafVertex(p->root, [&](elementVertex *v) {
        out.insert(out.end(), {v->position.x, v->position.y, v->position.z});
      });
    }
  }
  return out;
}

// The solution API prepares each surface while it reads it: the same
// measures, placed vertices, links and boxes as a preparation after the
// read, for refined surfaces, an oriented one, a window and links far
// apart in the file that are dropped or kept.
TEST_F(SolFileRead, PreparedWhileReadAsAfterTheRead) {
  ASSERT_NO_FATAL_FAILURE(litRoom());
  solSurface *far = grid({0, 0, 5}, {1, 0, 0}, {0, 1, 0}, 30, 20, grey);
  std::vector<solPatch *> patches;
  for (solPatch *p = far->patches; p; p = p->next) patches.push_back(p);
  solPatch *first = patches.front(), *last = patches.back(), *middle = patches[300];
  // One way from the first patch to the last; both ways between the first
  // and the middle, over the first's own edge 2 (the grid's edge).
  first->neighbours[0] = last;
  first->neighbours[1] = middle;
  middle->neighbours[3] = first;
  const std::string bytes = written();

  ASSERT_EQ(read(bytes), 1) << messageGetLastError();
  prepareSolution();
  const std::vector<double> afterRead = preparedState();
  const std::string rewrittenBytes = written();

  const std::string path = tempPath("prepared.zr");
  writeFile(path, bytes);
  ASSERT_EQ(solReadFile(path.c_str(), nullptr, 0), SOL_FILE_VERSION) << messageGetLastError();
  EXPECT_EQ(preparedState(), afterRead);
  EXPECT_EQ(written(), rewrittenBytes);
  solPatch *readFirst = surfListNext(nullptr)->patches;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) readFirst = s->patches;
  EXPECT_EQ(readFirst->neighbours[0], nullptr);
  EXPECT_NE(readFirst->neighbours[1], nullptr);
}

// A surface large enough to be read where it lies in the file, followed by
// a small one read through the buffer: the solution as written, from a
// file and from a pipe, and the stream left where the large surface ends. Cut short inside the large
// surface, the file fails with 12812.
TEST_F(SolFileRead, LargeSurfaceReadInPlace) {
  grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 260, 260, grey);  // 67600 patches
  grid({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 2, 2, grey);
  prepareSolution();
  const std::string bytes = written();
  const std::string path = tempPath("large.zr");
  auto readPath = [&] {
    resetSolution();
    FILE *f = std::fopen(path.c_str(), "rb");
    const int result = solReadStream(f, &tables, nullptr, 0);
    std::fclose(f);
    return result;
  };
  writeFile(path, bytes);
  ASSERT_EQ(readPath(), 1) << messageGetLastError();
  prepareSolution();
  EXPECT_EQ(written(), bytes);

  // Through a pipe, from the temporary copy.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(fds[1]);
  });
  resetSolution();
  FILE *pipeIn = fdopen(fds[0], "rb");
  ASSERT_NE(pipeIn, nullptr);
  EXPECT_EQ(solReadStream(pipeIn, &tables, nullptr, 0), 1) << messageGetLastError();
  writer.join();
  std::fclose(pipeIn);
  prepareSolution();
  EXPECT_EQ(written(), bytes);

  const size_t smallSurface = 9 * 24 + 4 * (24 + 1 + 44) + 40;
  for (size_t cut : {smallSurface + 1, smallSurface + 1000, bytes.size() / 2}) {
    SCOPED_TRACE("cut " + std::to_string(cut));
    writeFile(path, bytes.substr(0, bytes.size() - cut));
    EXPECT_EQ(readPath(), 0);
    EXPECT_TRUE(hasError(12812)) << messageGetLastError();
  }
}

// A version-2 file and the companions beside it.
TEST_F(SolFileRead, OldVersionsReadTheirCompanionFiles) {
  const std::string base = tempPath("old");
  const std::string solution = base + ".zr";
  writeFile(solution, standardBytes(2));
  view distinct;
  viewInit(&distinct, VIEW_PERSPECTIVE, 5.5f);
  viewSetDistance(&distinct, 42.0f, 0);
  struct Case {
    const char *name;
    const char *viewExtension;  // null: none
    bool defaults;
    int result;
  };
  const Case cases[] = {
      {"no companion", nullptr, false, -4},
      {"a view", "dv", false, -2},
      {"an old view and defaults", "vw", true, -3},
      {"defaults only", nullptr, true, -5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const char *extension : {"dv", "vw", "df"}) std::remove((base + "." + extension).c_str());
    if (c.viewExtension) {
      ASSERT_EQ(viewWriteFile((base + "." + c.viewExtension).c_str(), &distinct), 1);
    }
    if (c.defaults) {
      ASSERT_EQ(defaultsWriteFile((base + ".df").c_str()), 1);
    }
    resetSolution();
    viewInit(tables.view, VIEW_PERSPECTIVE, 5.5f);
    const float defaultDistance = tables.view->distance;
    solSetReadName(solution.c_str());
    messageClearError();
    EXPECT_EQ(solReadNamedFile(&tables, nullptr, 0, 0), c.result);
    EXPECT_FLOAT_EQ(tables.view->distance, c.viewExtension ? 42.0f : defaultDistance);
    EXPECT_STREQ(messageGetLastError(), messageFormat("qvmsg", 12814, 2))
        << "the companions leave no error of their own";
  }
  for (const char *extension : {"zr", "dv", "vw", "df"}) std::remove((base + "." + extension).c_str());
}

// Orientation records before version 9 have no third point: it follows
// from the plane's normal, and both axes are fitted.
TEST_F(SolFileRead, OldOrientationRecordsAreCompleted) {
  fixture::Solution s = standardSolution(8);
  for (auto &surface : s.surfaces) {
    surface.flags |= 0x80;
    surface.orientation = {1, 0, 0, 0, 1, 0, 0};
  }
  ASSERT_EQ(read(bytesOf(s)), 1) << messageGetLastError();
  for (solSurface *surface = surfListNext(nullptr); surface; surface = surfListNext(surface)) {
    const textureOrientation *o = texOrientOf(surface);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->flags, 1 | 0x78);
    EXPECT_EQ(o->v2.x, 0.0f);
    EXPECT_EQ(o->v2.y, 1.0f);
    EXPECT_EQ(o->v2.z, 0.0f);
  }
}
