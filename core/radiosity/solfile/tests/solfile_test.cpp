// The solution file's layout and round trips: the magic lines and the
// header as bytes, a lit room and surfaces that need the 32-bit forms
// written, read and written again to the same bytes, and the stand-alone
// reader reading what the writer wrote.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "defaults.h"
#include "fileio.h"
#include "pathlist.h"
#include "solfile_fixtures.h"
#include "solnames.h"
#include "surflistedit.h"
#include "testhost.h"
#include "told.h"
#include "zrrd.h"

using namespace solfix;

namespace {

::testing::AssertionResult sameBytes(const std::string &a, const std::string &b) {
  if (a == b) return ::testing::AssertionSuccess();
  // The scan ends at the shorter string's end, so when one string is the other cut short, the byte
  // reported is the shorter one's size.
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size()
                                       << ", first difference at byte " << at;
}

// Splits a leaf into four the way refinement does.
void split(solElement *leaf) {
  elementVertex **c = leaf->corners;
  // A null fourth corner marks a triangle. Taking n from it makes the last edge wrap back to
  // corner 0 for both shapes.
  const int n = c[3] ? 4 : 3;
  elementVertex *m[4] = {};
  // m[i] halves the edge from corner i to the next one. For a triangle m[3] stays null and no
  // child uses it.
  for (int i = 0; i < n; ++i) m[i] = vertexMidpoint(c[i], c[(i + 1) % n]);
  solElement *children[4];
  if (n == 3) {
    // Each of the first three children keeps one corner of the parent in the slot it had there.
    // The fourth is the triangle between the midpoints, listed so that it turns the same way round
    // as the parent.
    children[0] = nodeCreate(c[0], m[0], m[2], nullptr);
    children[1] = nodeCreate(m[0], c[1], m[1], nullptr);
    children[2] = nodeCreate(m[2], m[1], c[2], nullptr);
    children[3] = nodeCreate(m[1], m[2], m[0], nullptr);
  } else {
    elementVertex *centre = vertexCentroid(c[0], c[1], c[2], c[3]);
    // Child i keeps corner i in slot i, and the centre lies in the opposite slot: 2, 3, 0 and 1 in
    // turn. The slot order is part of what the file stores, so reordering the corners changes the
    // bytes.
    children[0] = nodeCreate(c[0], m[0], centre, m[3]);
    children[1] = nodeCreate(m[0], c[1], m[1], centre);
    children[2] = nodeCreate(centre, m[1], c[2], m[2]);
    children[3] = nodeCreate(m[3], centre, m[2], c[3]);
  }
  // Only the kind and the children change: the node keeps its own corners as an inner node, and
  // the colouring in SurfaceRecordsKeepTheirBytes reaches them there.
  leaf->kind = ELEMENT_INNER;
  for (int i = 0; i < 4; ++i) leaf->children[i] = children[i];
}

// Splits every leaf below the node, `levels` times over. Neighbouring
// leaves of one node share their edge midpoints.
void refine(solElement *node, int levels) {
  // A level is used up at each node on the way down, whether it is split here or was inner
  // already. From a single leaf, 2 levels give 5 inner nodes and 16 leaves. Leaves are split one
  // at a time, so two leaves with different parents, or two split in separate calls, each make
  // their own midpoint on a common edge.
  if (levels == 0) return;
  if (node->kind == ELEMENT_LEAF) split(node);
  for (solElement *child : node->children) refine(child, levels - 1);
}

}  // namespace

class SolFileLayout : public SolFileTest {};

// Two surfaces: a 2 x 1 grid with vertex normals and a square split once.
TEST_F(SolFileLayout, MagicLinesThenTheHeaderBigEndian) {
  // The normals put this grid's vertices in another kind than the plain square's, so that two of
  // the header's corner counts are filled.
  grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2, 1, grey, nullptr, WITH_NORMALS);
  solSurface *s = grid({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 1, 1, grey);
  split(s->patches->root);
  radSetIterationCount(7);
  receiverSetCumulativeSubdivision(0);
  const std::string bytes = written();

  ASSERT_GT(bytes.size(), kHeaderAt + 108);
  EXPECT_EQ(bytes.substr(0, kHeaderAt), kMagicLines);
  struct Field {
    size_t offset;
    uint32_t value;
    const char *name;
  };
  // The grid gives 2 patches and 3 x 2 = 6 corners of kind 1, the square 1 patch and 4 corners of
  // kind 0. Splitting the square adds 4 child nodes to the 3 roots, and 4 edge midpoints and a
  // centre, which are the 5 refined vertices of kind 0.
  const Field fields[] = {
      {0, 11, "version"},          {4, 2, "surfaces"},
      {8, 3, "patches"},           {12, 3 + 4, "nodes"},
      {16, 4, "corners, kind 0"},  {20, 6, "corners, kind 1"},
      {24, 0, "corners, kind 2"},  {28, 0, "corners, kind 3"},
      {32, 5, "refined, kind 0"},  {36, 0, "refined, kind 1"},
      {48, 7, "iterations"},       {52, 0, "net power r"},
      {64, 2, "flags: cumulative subdivision off"},
      {68, 1, "word 68"},          {72, 0, "word 72"},
      {76, 2, "word 76"},          {80, 2, "word 80"},
  };
  const std::string header = bytes.substr(kHeaderAt, 108);
  // The version fills just the first two bytes of its word, which is why the loop below reads
  // offset 0 with u16At and the other fields with u32At.
  EXPECT_EQ(u16At(header, 2), 0) << "reserved";
  for (const Field &f : fields)
    EXPECT_EQ(f.offset == 0 ? u16At(header, 0) : u32At(header, f.offset), f.value) << f.name;
  // The lengths are given outright because the texts are padded with zero bytes: built from the
  // literal alone, the string would end at the first of them.
  EXPECT_EQ(header.substr(84, 8), std::string("32\0\0\0\0\0\0", 8)) << "program version";
  EXPECT_EQ(header.substr(92, 4), std::string("104\0", 4)) << "build";
  EXPECT_EQ(header.substr(96, 12), std::string(12, '\0')) << "reserved";
}

TEST(SolFileHeader, OldHeaderBecomesTheNewLayout) {
  unsigned char old[72] = {};
  be::putU16(old, 8);
  // The first entry only keeps the index in step with the offset: the loop starts at 1 so that the
  // version stored at offset 0 survives. The zeros at 28 and 36 are then overwritten by the
  // floats.
  const uint32_t words[] = {0, 3, 5, 9, 12, 20, 7, 0, 0, 0, 2, 1, 4};  // at 0, 4, ..., 48
  for (int i = 1; i < 13; ++i) be::putU32(old + 4 * i, words[i]);
  be::putF32(old + 28, 1.5f);
  be::putF32(old + 36, 2.5f);
  solHeader h;
  solHeaderUpgrade(old, &h);
  EXPECT_EQ(h.version, 8);
  EXPECT_EQ(h.surfaces, 3u);
  EXPECT_EQ(h.patches, 5u);
  EXPECT_EQ(h.nodes, 9u);
  EXPECT_EQ(h.corners[0], 12u);
  // The old header holds the corners and the total, 12 and 20, where the new one holds corners and
  // refined vertices apart: 20 - 12 = 8.
  EXPECT_EQ(h.refined[0], 20u - 12u);
  // The old header has one pair of vertex counts, which goes to kind 0, so the other kinds must
  // come out empty.
  for (int k = 1; k < VERTEX_KINDS; ++k) EXPECT_EQ(h.corners[k] + h.refined[k], 0u);
  EXPECT_EQ(h.iterations, 7u);
  EXPECT_EQ(h.power[0], 1.5f);
  EXPECT_EQ(h.power[2], 2.5f);
  EXPECT_EQ(h.flags, 2u);
  EXPECT_EQ(h.words[0], 1u);
  EXPECT_EQ(h.words[1], 4u);
  EXPECT_EQ(h.words[2] + h.words[3], 0u);
  EXPECT_STREQ(h.program, "0");
  EXPECT_STREQ(h.build, "0");
  // Adding up the split counts has to give the old total again: 12 + 8 = 20.
  EXPECT_EQ(solHeaderVertexTotal(&h), 20u);
}

TEST_F(SolFileLayout, TrianglePatchWritesNoFourthNeighbourCornerOrMidEdge) {
  solSurface *t = triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, grey);
  solSurface *other = grid({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 1, 1, grey);
  solPatch *p = t->patches;
  // Whatever the unused slots hold stays out of the file.
  p->neighbours[3] = other->patches;
  p->root->midEdge[3] = other->patches->root->corners[0];
  FILE *f = std::tmpfile();
  uint32_t count = 0;
  ASSERT_EQ(solWriteSurface(f, &tables, t, &count, 0), 1);
  const std::string bytes = contentsOf(f);
  std::fclose(f);
  EXPECT_EQ(count, 3u);
  // The head takes 32 bytes and the three vertices 72, so the patch starts at 104 and its tree at
  // 120. One leaf of a marker and 28 bytes ends the record at 149. The fourth slots are written as
  // zeros, not left out, so a triangle's leaf is as long as a quadrilateral's.
  const size_t patchAt = 32 + 3 * 24, leafAt = patchAt + 16;
  ASSERT_EQ(bytes.size(), leafAt + 1 + 28);
  EXPECT_EQ(u16At(bytes, patchAt + 6), 0) << "fourth neighbour";
  EXPECT_EQ(u16At(bytes, patchAt + 12), 1) << "node count";
  EXPECT_EQ(bytes[leafAt], 'l');
  // The corners come back as numbers 1 to 3, the first one written last.
  EXPECT_EQ(u16At(bytes, leafAt + 1), 3);
  EXPECT_EQ(u16At(bytes, leafAt + 3), 2);
  EXPECT_EQ(u16At(bytes, leafAt + 5), 1);
  // Vertex numbers start at 1, which leaves 0 free to mean that there is no vertex.
  EXPECT_EQ(u16At(bytes, leafAt + 7), 0) << "fourth corner";
  EXPECT_EQ(u16At(bytes, leafAt + 15), 0) << "fourth mid-edge vertex";
}

// The records of two refined surfaces, held to the bytes an earlier writer
// wrote: the vertex numbering, its order in the file, the neighbours and the
// trees. A change here changes every file written.
TEST_F(SolFileLayout, SurfaceRecordsKeepTheirBytes) {
  solSurface *square = grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2, 2, grey, nullptr, WITH_NORMALS);
  std::vector<solPatch *> patches;
  for (solPatch *p = square->patches; p; p = p->next) patches.push_back(p);
  // Two levels on one patch, one on another and none on the remaining two put trees of 21, 5, 1
  // and 1 nodes into the same record.
  refine(patches[0]->root, 2);
  refine(patches[3]->root, 1);
  // A coarse leaf points at a vertex its finer neighbour placed on the edge.
  patches[1]->root->midEdge[1] = patches[0]->root->children[1]->corners[1];
  solSurface *tri = triangle({0, 0, 1}, {2, 0, 1}, {0, 2, 1}, grey);
  refine(tri->patches->root, 2);

  // Colours that tell every vertex and leaf apart.
  float next = 0.0f;
  // The lambda calls itself, so it needs a named std::function. The order of the walk is part of
  // the expected hashes: painting nodes or surfaces in another order gives other bytes.
  std::function<void(solElement *)> paint = [&](solElement *node) {
    node->unshot = {next, -next, 0.5f * next};
    next += 1.0f;
    // Children come before the node's own corners, so a vertex shared between nodes keeps the
    // colour of the last node to reach it, and a parent's corners override what its children gave
    // them.
    if (node->kind == ELEMENT_INNER)
      for (solElement *child : node->children) paint(child);
    for (elementVertex *v : node->corners)
      if (v) v->colour = {0.25f * next, next, -next};
    next += 1.0f;
  };
  for (solSurface *s : {square, tri})
    for (solPatch *p = s->patches; p; p = p->next) paint(p->root);

  struct Case {
    solSurface *surface;
    uint32_t vertices;
    size_t size;
    uint64_t fnv1a;
  };
  // A split quadrilateral adds 5 vertices and a triangle 3, so the square has 9 + 5 x 5 + 5 = 39
  // and the triangle 3 + 3 + 4 x 3 = 18. The triangle's size is 32 + 3 x 24 + 15 x 12 + 16 + 5
  // inner markers + 16 leaves x 29 = 769. Refined vertices take 12 bytes less than corners, and a
  // normal adds 12 bytes to either, which gives the square's 1784.
  const Case cases[] = {
      {square, 39, 1784, 0xd3ee0fb9e97aaad4ull},
      {tri, 18, 769, 0x7f3c4e67cf215b82ull},
  };
  std::string records;
  for (const Case &c : cases) {
    FILE *f = std::tmpfile();
    uint32_t count = 0;
    ASSERT_EQ(solWriteSurface(f, &tables, c.surface, &count, 0), 1);
    const std::string bytes = contentsOf(f);
    std::fclose(f);
    // This is the 64-bit FNV-1a hash. The bytes are taken as unsigned char because a negative char
    // would be sign-extended and change the upper bits too.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
    EXPECT_EQ(count, c.vertices);
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_EQ(hash, c.fnv1a) << std::hex << hash;
    records += bytes;
  }
  // The whole file ends with the same records, the first one numbered once
  // for the header and the record together.
  const std::string file = written();
  // Without this check a file shorter than the records would make the subtraction below wrap
  // around.
  ASSERT_GT(file.size(), records.size());
  EXPECT_TRUE(file.compare(file.size() - records.size(), records.size(), records) == 0);
}

class SolFileRoundTrip : public SolFileTest {};

TEST_F(SolFileRoundTrip, LitRoomIsWrittenAgainByteForByte) {
  // A failed ASSERT inside litRoom() returns only from litRoom(). The macro makes the failure end
  // this test as well.
  ASSERT_NO_FATAL_FAILURE(litRoom());
  const std::string first = written();
  solHeader header;
  // The binary header starts right after the magic lines, at kHeaderAt.
  solHeaderDecode(reinterpret_cast<const unsigned char *>(first.data() + kHeaderAt), &header);
  uint32_t refined = 0;
  for (uint32_t n : header.refined) refined += n;
  // An unrefined room would make the round trip pass without a single inner node or refined vertex
  // having been written.
  ASSERT_GT(refined, 0u) << "the room is refined";
  EXPECT_GT(header.corners[1], 0u);
  EXPECT_GT(header.corners[2], 0u);
  EXPECT_GT(header.corners[3], 0u);
  EXPECT_EQ(header.iterations, 4u);

  const std::string second = rewritten(first);
  EXPECT_TRUE(sameBytes(first, second));
  EXPECT_EQ(radGetIterationCount(), 4);
  EXPECT_EQ(lightListsCountWindows(0), 1);
  std::vector<std::string> kinds;
  // Lights are kept in two lists, pending and shot, and either may hold a given kind, so both are
  // walked. Each list keeps its own position, hence the rewind before each walk.
  for (int shot = 0; shot < 2; ++shot) {
    shot ? shotListRewind() : pendingListRewind();
    while (light *l = shot ? shotListNext() : pendingListNext()) kinds.push_back(lightTypeName(l));
  }
  for (const char *kind : {"PointLight", "AreaLight", "LinearLight", "DirLight", "SunLight",
                           "SkyLight", "WindowLight"})
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;
  // The floor keeps its own orientation, the flag it was given included.
  solSurface *floor = surfListNext(nullptr);
  ASSERT_NE(texOrientOf(floor), nullptr);
  EXPECT_TRUE(texOrientOf(floor)->flags & 0x800);
  EXPECT_STREQ(floor->attr->base.name, "floor");
  ASSERT_NE(floor->attr->texture, nullptr);
}

// Surfaces whose counts or numbers do not fit 16 bits, and one that does.
TEST_F(SolFileRoundTrip, LargeCountsUseThe32BitForms) {
  struct Case {
    const char *name;
    std::function<solSurface *(SolFileRoundTrip &)> build;
    bool wide;
    size_t recordSize;  // 0: not checked
  };
  // The small grid has 4 x 3 = 12 vertices and 6 patches: 32 + 288 + 6 x 45 = 590 bytes. In the
  // wide form the head grows from 32 to 40 bytes, a patch from 16 to 24 for its four neighbours,
  // and a leaf from 28 to 44 for its eight vertex numbers, while a vertex keeps its 24.
  const Case cases[] = {
      {"a small grid", [](SolFileRoundTrip &t) {
         return t.grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, 2, t.grey);
       }, false, 32 + 12 * 24 + 6 * (16 + 1 + 28)},
      {"66049 vertices", [](SolFileRoundTrip &t) {
         // 257 x 257 = 66049 vertices and 256 x 256 = 65536 patches: both counts lie just beyond
         // the 65535 that 16 bits can hold.
         return t.grid({0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}, 256, 256, t.grey);
       }, true, 40 + 66049 * 24 + 65536 * (24 + 1 + 44)},
      {"66248 patches on 33489 vertices", [](SolFileRoundTrip &t) {
         // Each square of a 182 x 182 grid as two triangles.
         vec3 up{0, 0, 1};
         solSurface *s = surfCreate(&up, 0.0f, t.grey, nullptr);
         // 2 x 182 x 182 = 66248 patches pass 65535 while 183 x 183 = 33489 vertices stay below
         // it, so here the patch count alone calls for the wide form.
         const int n = 182;
         std::vector<elementVertex *> v((n + 1) * (n + 1));
         for (int j = 0; j <= n; ++j)
           for (int i = 0; i <= n; ++i) {
             vec3 p{float(i), float(j), 0};
             v[j * (n + 1) + i] = vertexNew(&p, nullptr, nullptr);
           }
         // The vertices are stored row by row and shared by the triangles around them. A new
         // vertex for each triangle corner would push the vertex count past 16 bits as well.
         auto at = [&](int i, int j) { return v[j * (n + 1) + i]; };
         for (int j = 0; j < n; ++j)
           for (int i = 0; i < n; ++i) {
             // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and run
             // counter-clockwise seen from above, in agreement with the surface's upward normal.
             patchCreate(s, at(i, j), at(i + 1, j), at(i + 1, j + 1), nullptr, 1.0f);
             patchCreate(s, at(i, j), at(i + 1, j + 1), at(i, j + 1), nullptr, 1.0f);
           }
         // This surface is put together by hand, so it has to be added to the list here for
         // written() and surfListNext() to find it.
         surfListAdd(s);
         return s;
       }, true, 0},
      {"87381 nodes in one patch on 33153 vertices", [](SolFileRoundTrip &t) {
         solSurface *s = t.triangle({0, 0, 0}, {64, 0, 0}, {0, 64, 0}, t.grey);
         // Eight levels give 1 + 4 + ... + 65536 = (4^9 - 1) / 3 = 87381 nodes, so with a single
         // patch the node count alone is past 16 bits.
         refine(s->patches->root, 8);
         return s;
       }, true, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Surfaces of the previous case have to go first, because the end of the loop takes the first
    // surface on the list for the one just built.
    freshSolution();
    solSurface *s = c.build(*this);
    FILE *f = std::tmpfile();
    uint32_t count = 0;
    ASSERT_EQ(solWriteSurface(f, &tables, s, &count, 0), 1);
    const std::string record = contentsOf(f);
    std::fclose(f);
    // Bit 0x20 of the record's first word tells a reader which form follows.
    EXPECT_EQ((u16At(record, 0) & 0x20) != 0, c.wide);
    if (c.recordSize) {
      EXPECT_EQ(record.size(), c.recordSize);
    }
    prepareSolution();
    const std::string first = written();
    EXPECT_TRUE(sameBytes(first, rewritten(first)));
    solSurface *back = surfListNext(nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->flags & 0x20, 0) << "the form is the file's, not the surface's";
  }
}

TEST_F(SolFileRoundTrip, StandAloneReaderReadsTheRoom) {
  ASSERT_NO_FATAL_FAILURE(litRoom());
  const std::string path = tempPath("room.zr");
  writeFile(path, written());
  // The stand-alone reader hands what it reads to this host, which records it. The main system's
  // own surface list still holds the room, so the two can be compared.
  testhost::Host host;
  EXPECT_EQ(rdReadSolution(path.c_str(), &host), 1);
  int surfaces = 0;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) ++surfaces;
  EXPECT_EQ(host.surfaces.size(), size_t(surfaces));
  EXPECT_TRUE(host.log.has("solution.SetFormatVersion 11"));
  EXPECT_EQ(host.surfaces[0].material, "floor");
  EXPECT_TRUE(host.referencesBalanced());
  std::remove(path.c_str());
}

namespace {
// The progress callback receives nothing but the fraction, so the reports are gathered in a
// variable outside the tests. It has to be cleared before a read whose reports are checked.
std::vector<float> apiReports;
void recordReport(float fraction) { apiReports.push_back(fraction); }
}  // namespace

class SolFileApi : public SolFileTest {};

// The solution API reads into its own tables, prepares what it read and
// reports the preparation after the read.
TEST_F(SolFileApi, ReadPreparesAndWritesTheSameFile) {
  ASSERT_NO_FATAL_FAILURE(litRoom());
  const std::string path = tempPath("api.zr"), again = tempPath("api2.zr");
  ASSERT_EQ(solWriteFile(path.c_str(), nullptr, 0, 0), 1) << messageGetLastError();
  EXPECT_EQ(solIsSolutionFile(path.c_str()), 1);

  apiReports.clear();
  // A successful read returns the file's format version, here 11, not 1 as the writing calls do.
  EXPECT_EQ(solReadFile(path.c_str(), recordReport, 10), 11);
  EXPECT_EQ(solIsValid(), 1);
  // Four reports are the least the checks below index: the last three belong to the preparation,
  // and the one before them is the reading's last, which stays within 0.9.
  ASSERT_GE(apiReports.size(), 4u);
  const std::vector<float> preparation(apiReports.end() - 3, apiReports.end());
  EXPECT_EQ(preparation, (std::vector<float>{0.93f, 0.96f, 1.0f}));
  EXPECT_LE(apiReports[apiReports.size() - 4], 0.9f);
  EXPECT_STREQ(solGetReadName(), path.c_str());

  ASSERT_EQ(solWriteFile(again.c_str(), nullptr, 0, 0), 1);
  EXPECT_TRUE(sameBytes(readFile(path), readFile(again)));
  // With a null file name solWriteFile() falls back on the name set here.
  solSetWriteName(path.c_str());
  ASSERT_EQ(solWriteFile(nullptr, nullptr, 0, 0), 1) << "the stored name";
  EXPECT_TRUE(sameBytes(readFile(path), readFile(again)));
  std::remove(path.c_str());
  std::remove(again.c_str());
}

TEST_F(SolFileApi, ReadResults) {
  grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2, 2, grey);
  const std::string path = tempPath("results.zr");
  ASSERT_EQ(solWriteFile(path.c_str(), nullptr, 0, 0), 1);
  struct Case {
    const char *name;
    std::string file;
    // A step count of -1 asks for the header only. That still returns the version, but leaves no
    // valid solution and no surfaces, although the case before it loaded one.
    int steps;
    int result;
    int valid;
    int surfaces;
  };
  const Case cases[] = {
      {"the whole file", path, 0, 11, 1, 1},
      {"the header only", path, -1, 11, 0, 0},
      {"a missing file", tempPath("missing.zr"), 0, -1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(solReadFile(c.file.c_str(), nullptr, c.steps), c.result);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(solIsValid(), c.valid);
    EXPECT_EQ(surfListNext(nullptr) != nullptr, c.surfaces != 0);
  }
  // The missing file is the last case, so its error is the one still pending here: the message,
  // then the system's reason for the failed open.
  EXPECT_EQ(std::string(messageGetLastError()),
            std::string(messageFormat("qvmsg", 12801, tempPath("missing.zr").c_str())) + ": " + std::strerror(ENOENT));
  std::remove(path.c_str());
}

TEST_F(SolFileApi, MergeAddsToTheLoadedSolution) {
  grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2, 2, grey);
  const std::string path = tempPath("merge.zr");
  ASSERT_EQ(solWriteFile(path.c_str(), nullptr, 0, 0), 1);
  ASSERT_EQ(solReadFile(path.c_str(), nullptr, 0), 11);
  // Merging reports plain success or failure, 1 or 0, where reading returns a version. The file is
  // the loaded solution itself, so its one surface is there twice afterwards.
  EXPECT_EQ(solMergeFile(path.c_str(), nullptr, 0), 1);
  EXPECT_EQ(solIsValid(), 1);
  int surfaces = 0;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) ++surfaces;
  EXPECT_EQ(surfaces, 2);
  EXPECT_EQ(solMergeFile(tempPath("missing.zr").c_str(), nullptr, 0), 0);
  std::remove(path.c_str());
}

namespace {

std::vector<std::string> listEntries(const pathList *list) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < pathListGetCount(list); ++i) out.push_back(pathListGetEntry(list, i));
  return out;
}

// The text holds folders separated by ";". The list made from it is destroyed here once the setter
// has returned.
void setList(void (*set)(const pathList *), const std::string &text) {
  pathList *list = pathListCreate(text.c_str());
  set(list);
  pathListDestroy(list);
}

}  // namespace

// The search lists a solution keeps hold each folder whole and as seen from
// the solution, and the forms seen from it are searched first: read back in
// place they are what was written, a copied project finds its own folders
// before the original's, the solution copied alone still finds the whole
// folders, and moved with its project it finds them where the project now
// is. Written again beside itself, each keeps one folder for each written.
TEST_F(SolFileApi, PathListsFollowTheSolutionWithItsProject) {
  ASSERT_NO_FATAL_FAILURE(litRoom());
  QvScratchDir scratch;
  // This hides the fixture's function of the same name, so that the project and its copies lie
  // side by side in the scratch folder and "../maps" leads to a known place from each.
  auto tempPath = [&](const std::string &name) { return scratch.file(name); };
  const std::string root = tempPath("project");
  // mkdir makes one level at a time, so a parent is listed before its children. The folder "moved"
  // is made, but not "moved/project", which the rename below creates.
  for (const char *folder : {"project", "project/out", "project/maps", "project/ies", "third", "moved"})
    ASSERT_EQ(mkdir(tempPath(folder).c_str(), 0755), 0) << folder;
  const std::string maps = root + "/maps", ies = root + "/ies", elsewhere = "/usr/share/qvtextures";
  setList(solSetTexturePathList, maps + ";" + elsewhere);
  setList(solSetLidPathList, ies);
  const std::string written = root + "/out/s.zr";
  ASSERT_EQ(solWriteFile(written.c_str(), nullptr, 0, 0), 1) << messageGetLastError();
  const std::string bytes = readFile(written);
  // Seen from project/out the maps are "../maps". The folder under /usr shares only the root with
  // the solution, so it stands in its whole form in both halves of the list.
  EXPECT_NE(bytes.find(maps + ";" + elsewhere + ";../maps;" + elsewhere), std::string::npos);
  EXPECT_NE(bytes.find(ies + ";../ies"), std::string::npos);
  EXPECT_EQ(bytes.find("../../"), std::string::npos) << "a folder sharing only the root is kept whole";

  const std::string copy = tempPath("copy"), alone = tempPath("third/s.zr"), moved = tempPath("moved/project");
  ASSERT_EQ(std::system(("cp -r '" + root + "' '" + copy + "' && cp '" + written + "' '" + alone + "'").c_str()), 0);
  struct Case {
    const char *name;
    std::string file;
    std::vector<std::string> textures, photometric;
  };
  // Read in place, "../maps" and the whole name are one folder and appear once. In a copy they
  // differ, and the one seen from the solution comes first. Copied alone, "../maps" leads to a
  // folder that does not exist, which is listed all the same.
  const Case cases[] = {
      {"read in place", written, {maps, elsewhere}, {ies}},
      {"copied with its project", copy + "/out/s.zr", {copy + "/maps", maps, elsewhere}, {copy + "/ies", ies}},
      {"copied alone", alone, {tempPath("maps"), maps, elsewhere}, {tempPath("ies"), ies}},
      {"moved with its project", moved + "/out/s.zr", {moved + "/maps", maps, elsewhere}, {moved + "/ies", ies}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The move waits for its own case, which has to stay last: it takes away the folder that the
    // first case reads from.
    if (c.file.rfind(moved, 0) == 0) {
      ASSERT_EQ(std::rename(root.c_str(), moved.c_str()), 0);
    }
    ASSERT_EQ(solReadFile(c.file.c_str(), nullptr, 0), 11) << messageGetLastError();
    EXPECT_EQ(listEntries(solGetTexturePathList()), c.textures);
    EXPECT_EQ(listEntries(solGetLidPathList()), c.photometric);
    // The second file goes into the same folder as the one read, since the relative forms depend
    // on where the solution lies.
    const std::string again = std::string(pathGetDirectory(c.file.c_str())) + "/again.zr";
    ASSERT_EQ(solWriteFile(again.c_str(), nullptr, 0, 0), 1);
    EXPECT_TRUE(sameBytes(bytes, readFile(again)));
    std::remove(again.c_str());
  }
}

// A solution written from folder to folder keeps the folders it was given,
// not the ones it passed through.
TEST_F(SolFileApi, PathListsDoNotGatherTheFoldersASolutionPassesThrough) {
  ASSERT_NO_FATAL_FAILURE(litRoom());
  QvScratchDir scratch;
  const std::string maps = scratch.file("maps");
  ASSERT_EQ(mkdir(maps.c_str(), 0755), 0);
  setList(solSetTexturePathList, maps);
  std::string from;
  for (const char *folder : {"d1", "d2", "d3", "d4"}) {
    ASSERT_EQ(mkdir(scratch.file(folder).c_str(), 0755), 0);
    // The first round writes the room as built. Each later one reads the file of the round before
    // and writes it into the next folder, so anything gathered on the way would show in the last
    // file.
    if (!from.empty()) {
      ASSERT_EQ(solReadFile(from.c_str(), nullptr, 0), 11) << messageGetLastError();
    }
    from = scratch.file(std::string(folder) + "/x.zr");
    ASSERT_EQ(solWriteFile(from.c_str(), nullptr, 0, 0), 1) << messageGetLastError();
  }
  const std::string bytes = readFile(from);
  EXPECT_NE(bytes.find(maps + ";../maps"), std::string::npos);
  for (const char *folder : {"d1", "d2", "d3"}) EXPECT_EQ(bytes.find(folder), std::string::npos) << folder;
}

// A list longer than the record can give a length for keeps the folders
// that fit, in their order, and tells the ones left out; every reader
// reads the file.
TEST_F(SolFileApi, AnOverlongPathListKeepsWhatFitsAndTellsTheRest) {
  ASSERT_NO_FATAL_FAILURE(litRoom());
  QvScratchDir scratch;
  std::vector<std::string> folders;
  std::string text;
  for (int i = 0; i < 160; ++i) {
    // Counting from 1000 keeps the number at four digits, so the names are equally long, 204
    // characters, and one folder's cost holds for the others.
    folders.push_back(scratch.file("out/" + std::string(200, 'f') + std::to_string(1000 + i)));
    text += (text.empty() ? "" : ";") + folders.back();
  }
  setList(solSetTexturePathList, text);
  // Only the folder for the solution is made. The 160 listed ones do not exist, and the list keeps
  // them nevertheless.
  ASSERT_EQ(mkdir(scratch.file("out").c_str(), 0755), 0);
  const std::string path = scratch.file("out/long.zr");
  std::vector<ToldMessages::Told> told;
  {
    ToldMessages catcher;
    ASSERT_EQ(solWriteFile(path.c_str(), nullptr, 0, 0), 1) << messageGetLastError();
    // The messages are copied out because the catcher ends with this block, before the file is
    // read again.
    told = catcher.told;
  }
  // One warning covers the folders left out together, however many there are.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].category, MSG_WARNING);
  EXPECT_NE(told[0].text.find(path), std::string::npos) << told[0].text;
  EXPECT_NE(told[0].text.find(folders.back()), std::string::npos) << "the last folder is left out";
  EXPECT_EQ(told[0].text.find(folders.front()), std::string::npos) << "the first folder is kept";

  ASSERT_EQ(solReadFile(path.c_str(), nullptr, 0), 11) << messageGetLastError();
  const std::vector<std::string> back = listEntries(solGetTexturePathList());
  // Each folder costs its whole name, its name seen from out/ and two ";".
  const size_t each = folders[0].size() + 1 + 204 + 1, fit = (DEFAULTS_PATH_TEXT_MAX + 1) / each;
  ASSERT_EQ(back.size(), fit);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), folders.begin()));
  testhost::Host host;
  EXPECT_EQ(rdReadSolution(path.c_str(), &host), 1);
  const std::string event = "SetTexturePath \"" + folders[0] + ";";
  EXPECT_TRUE(std::any_of(host.log.events.begin(), host.log.events.end(),
                          [&](const std::string &e) { return e.find(event) != std::string::npos; }));
}
