// Writing solution files by name (failures keep the earlier file, the
// standard output is written in place), progress, the visible-layers
// switch, and merging one solution into another.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>

#include "lamptable.h"
#include "pathlist.h"
#include "solfile_fixtures.h"
#include "surflistedit.h"

using namespace solfix;

namespace {

std::vector<float> reports;
void record(float fraction) { reports.push_back(fraction); }

// Files of the directory whose names begin with the prefix.
std::vector<std::string> filesStartingWith(const std::string &directory, const std::string &prefix) {
  std::vector<std::string> names;
  DIR *d = opendir(directory.c_str());
  if (!d) return names;
  while (dirent *e = readdir(d))
    if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
  closedir(d);
  return names;
}

int writtenSurfaceCount() {
  int n = 0;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) ++n;
  return n;
}

}  // namespace

class SolFileWrite : public SolFileTest {
 public:
  void SetUp() override {
    SolFileTest::SetUp();
    grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 8, 8, grey);
    prepareSolution();
  }
};

TEST_F(SolFileWrite, NamedFileIsTheStreamsBytes) {
  const std::string path = tempPath("named.zr");
  writeFile(path, "an earlier solution");
  solSetWriteName(path.c_str());
  ASSERT_EQ(solWriteNamedFile(&tables, nullptr, 0, 0), 1) << messageGetLastError();
  EXPECT_EQ(readFile(path), written());
  std::remove(path.c_str());
}

// The writer numbers vertices and patches through fields that passes and
// shots use: whatever they held before a write, they hold after it, and
// what they held does not change the numbers.
TEST_F(SolFileWrite, NumberingLeavesReferencesAndRefinementsAsTheyWere) {
  const std::string plain = written();
  solSurface *s = surfListNext(nullptr);
  solPatch *first = s->patches, *second = s->patches->next;
  elementVertex *corner = first->root->corners[0], *other = second->root->corners[2];
  vertexRef *ref = vertexRefAdd(corner);
  ASSERT_NE(ref, nullptr);
  ref->flag = 3;
  corner->reference = ref;
  int shotState = 0;
  first->refinement = &shotState;
  second->refinement = second;  // a pointer that looks like nothing of the writer's

  EXPECT_EQ(written(), plain);
  EXPECT_EQ(corner->reference, ref);
  EXPECT_EQ(ref->flag, 3);
  EXPECT_EQ(other->reference, nullptr);
  EXPECT_EQ(first->refinement, &shotState);
  EXPECT_EQ(second->refinement, second);
  vertexRefsClear();
  first->refinement = second->refinement = nullptr;
}

TEST_F(SolFileWrite, UnwritablePathCreatesNoFile) {
  const std::string path = tempPath("missing/folder/out.zr");
  solSetWriteName(path.c_str());
  EXPECT_EQ(solWriteNamedFile(&tables, nullptr, 0, 0), 0);
  EXPECT_EQ(std::string(messageGetLastError()).rfind(messageFormat("qvmsg", 12800, path.c_str()), 0),
            0u)
      << messageGetLastError();
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

// A write that fails on the way (the file-size limit stands in for a full
// disk) leaves the earlier file as it was and no temporary file behind.
TEST_F(SolFileWrite, FailureMidwayKeepsTheEarlierFile) {
  const std::string path = tempPath("limited.zr");
  writeFile(path, "an earlier solution");
  solSetWriteName(path.c_str());
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int result = solWriteNamedFile(&tables, nullptr, 0, 0);
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::string(messageGetLastError()).rfind(messageFormat("qvmsg", 5009, path.c_str()), 0),
            0u)
      << messageGetLastError();
  EXPECT_EQ(readFile(path), "an earlier solution");
  const std::string name = path.substr(path.rfind('/') + 1);
  EXPECT_EQ(filesStartingWith(path.substr(0, path.rfind('/')), name).size(), 1u);
  std::remove(path.c_str());
}

// A colour that is not a finite number, in a vertex or in an element's
// unshot energy, keeps the whole solution from being written: the earlier
// file stays, no temporary file is left, the error names the reason.
TEST_F(SolFileWrite, ColourThatIsNotFiniteIsNeverWritten) {
  const std::string path = tempPath("finite.zr");
  solSurface *s = surfListNext(nullptr);
  elementVertex *corner = s->patches->root->corners[1];
  solElement *root = s->patches->root;
  struct Case {
    const char *name;
    float *slot;
    float value;
  } cases[] = {
      {"vertex colour NaN", &corner->colour.g, std::nanf("")},
      {"vertex colour infinite", &corner->colour.r, INFINITY},
      {"unshot NaN", &root->unshot.b, std::nanf("")},
  };
  for (const Case &c : cases) {
    writeFile(path, "an earlier solution");
    solSetWriteName(path.c_str());
    const float kept = *c.slot;
    *c.slot = c.value;
    EXPECT_EQ(solWriteNamedFile(&tables, nullptr, 0, 0), 0) << c.name;
    EXPECT_EQ(std::string(messageGetLastError()).rfind(messageFormat("qvmsg", 12834), 0), 0u)
        << c.name << ": " << messageGetLastError();
    EXPECT_EQ(readFile(path), "an earlier solution") << c.name;
    const std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(filesStartingWith(path.substr(0, path.rfind('/')), name).size(), 1u) << c.name;
    *c.slot = kept;
  }
  ASSERT_EQ(solWriteNamedFile(&tables, nullptr, 0, 0), 1) << messageGetLastError();
  std::remove(path.c_str());
}

// Positions past what the file's 16-bit fields hold would wrap and read
// back as other records: a table that large is refused before a byte is
// written, naming the table, and the earlier file stays. At the limit the
// file is written.
TEST_F(SolFileWrite, TablesLargerThanTheFileHoldsAreRefused) {
  const std::string path = tempPath("large.zr");
  struct Case {
    const char *table;
    int records;  // in all, the built-in ones included
    bool written;
  };
  const Case cases[] = {{"layer", 32768, true}, {"layer", 32769, false}, {"attribute", 32769, false}};
  for (const Case &c : cases) {
    const bool layersTable = std::string(c.table) == "layer";
    for (int i = layersTable ? layerTableCount(layers) : attrTableCount(attrs); i < c.records; ++i) {
      const std::string name = "extra " + std::to_string(i);
      ASSERT_NE(layersTable ? static_cast<void *>(layerTableAdd(layers, name.c_str()))
                            : static_cast<void *>(attrTableAdd(attrs, name.c_str())),
                nullptr);
    }
    writeFile(path, "an earlier solution");
    solSetWriteName(path.c_str());
    messageClearError();
    EXPECT_EQ(solWriteNamedFile(&tables, nullptr, 0, 0), c.written ? 1 : 0) << c.table << " " << c.records;
    if (c.written) {
      EXPECT_NE(readFile(path), "an earlier solution") << c.table << " " << c.records;
      continue;
    }
    const std::string told = messageGetLastError();
    EXPECT_EQ(told.rfind(messageFormat("qvmsg", 12836, c.table, c.records, 32768), 0), 0u) << told;
    EXPECT_EQ(readFile(path), "an earlier solution") << c.table;
    const std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(filesStartingWith(path.substr(0, path.rfind('/')), name).size(), 1u) << c.table;
  }
  std::remove(path.c_str());
}

TEST_F(SolFileWrite, StandardOutputIsWrittenInPlace) {
  const std::string path = tempPath("stdout.zr");
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  FILE *target = std::fopen(path.c_str(), "wb");
  ASSERT_NE(target, nullptr);
  dup2(fileno(target), STDOUT_FILENO);
  solSetWriteName(nullptr);
  const int result = solWriteNamedFile(&tables, nullptr, 0, 0);
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::fclose(target);
  EXPECT_EQ(result, 1) << messageGetLastError();
  EXPECT_EQ(readFile(path), written());
  std::remove(path.c_str());
}

// Both directions report 0.0 first and climb; the write ends at 1.0, the
// read of the surfaces at 0.9 (the preparation reports the rest).
TEST_F(SolFileWrite, ProgressClimbsOverTheVertices) {
  struct Case {
    const char *name;
    bool writing;
    float last;
  };
  const std::string bytes = written();
  for (const Case &c : {Case{"writing", true, 1.0f}, Case{"reading", false, 0.9f}}) {
    SCOPED_TRACE(c.name);
    reports.clear();
    if (c.writing) {
      FILE *f = std::tmpfile();
      ASSERT_EQ(solWriteStream(f, &tables, record, 4, 0), 1);
      std::fclose(f);
    } else {
      ASSERT_EQ(read(bytes, 4, record), 1);
    }
    ASSERT_GE(reports.size(), 2u);
    EXPECT_LE(reports.size(), 4u + 2u);
    EXPECT_EQ(reports.front(), 0.0f);
    EXPECT_FLOAT_EQ(reports.back(), c.last);
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i], reports[i - 1]);
  }
}

TEST_F(SolFileWrite, VisibleLayersSwitchLeavesHiddenSurfacesOut) {
  layer *shown = makeLayer("shown", 1, 0);
  layer *hidden = makeLayer("hidden", 0, 0);
  grid({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 1, 1, grey, shown);
  grid({0, 0, 2}, {1, 0, 0}, {0, 1, 0}, 2, 1, grey, hidden);
  const vec3 at{1, 1, 3};
  const color white{1, 1, 1};
  ASSERT_NE(solCreatePointLight(0, &at, &white, &white, nullptr, nullptr, hidden), nullptr);
  ASSERT_NE(solCreatePointLight(0, &at, &white, &white, nullptr, nullptr, shown), nullptr);
  prepareSolution();
  const std::string bytes = written(1);
  solHeader header;
  solHeaderDecode(reinterpret_cast<const unsigned char *>(bytes.data() + kHeaderAt), &header);
  EXPECT_EQ(header.surfaces, 2u);
  EXPECT_EQ(header.patches, 64u + 1u);
  EXPECT_EQ(header.corners[0], 81u + 4u);
  ASSERT_EQ(read(bytes), 1) << messageGetLastError();
  EXPECT_EQ(writtenSurfaceCount(), 2);
  EXPECT_NE(layerTableFind(layers, "shown"), nullptr);
  EXPECT_EQ(layerTableFind(layers, "hidden"), nullptr);
  solSurface *second = surfListNext(surfListNext(nullptr));
  ASSERT_NE(second->layer, nullptr);
  EXPECT_STREQ(second->layer->base.name, "shown");
  int lamps = 0;
  pendingListRewind();
  while (light *l = pendingListNext()) lamps += std::string(lightTypeName(l)) == "PointLight";
  EXPECT_EQ(lamps, 1) << "the lamp on the shown layer";
}

TEST_F(SolFileWrite, RemovedSurfacesAreNotWritten) {
  solSurface *gone = grid({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 1, 1, grey);
  surfListRemove(gone);
  const std::string bytes = written();
  EXPECT_EQ(u32At(bytes, kHeaderAt + 4), 1u);
  ASSERT_EQ(read(bytes), 1) << messageGetLastError();
  EXPECT_EQ(writtenSurfaceCount(), 1);
}

class SolFileMerge : public SolFileTest {};

// A solution with its own material, layer, lamp and light is merged into
// another: what its surfaces and lights use joins the loaded tables, the
// loaded view and settings stay.
TEST_F(SolFileMerge, AddsSurfacesLightsAndWhatTheyUse) {
  attr *red = material("red", 0.7f);
  attrSetTexture(red, textureTableFindOrAdd(textures, "brick.rgb"));
  layer *walls = makeLayer("walls", 1, 1);
  ASSERT_NE(lampTableAdd(lamps, "bulb", 1), nullptr);
  grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2, 2, red, walls);
  const vec3 at{1, 1, 3};
  const color white{1, 1, 1};
  ASSERT_NE(solCreatePointLight(0, &at, &white, &white, nullptr, nullptr, walls), nullptr);
  radSetIterationCount(5);
  receiverSetMaxElementSize(0.25f);
  prepareSolution();
  const std::string merged = written();

  freshSolution();
  attr *loadedRed = material("red", 0.2f);
  solSurface *loaded = grid({0, 0, 5}, {1, 0, 0}, {0, 1, 0}, 1, 1, loadedRed);
  radSetIterationCount(3);
  receiverSetMaxElementSize(2.0f);
  viewSetDistance(tables.view, 42.0f, 0);
  prepareSolution();
  const int lightsBefore = lightListsCountOn(0);

  Input in(merged);
  ASSERT_EQ(solMergeStream(in.stream, &tables, nullptr, 0), 1) << messageGetLastError();
  ASSERT_EQ(writtenSurfaceCount(), 2);
  EXPECT_EQ(surfListNext(nullptr), loaded);
  solSurface *added = surfListNext(loaded);
  EXPECT_EQ(added->attr, loadedRed) << "the loaded material of that name, overwritten";
  EXPECT_FLOAT_EQ(loadedRed->diffuse.r, 0.7f);
  ASSERT_NE(loadedRed->texture, nullptr);
  EXPECT_NE(textureTableFind(textures, "brick.rgb"), nullptr);
  ASSERT_NE(added->layer, nullptr);
  EXPECT_EQ(added->layer, layerTableFind(layers, "walls"));
  EXPECT_NE(lampTableFind(lamps, "bulb"), nullptr);
  EXPECT_EQ(lightListsCountOn(0), lightsBefore + 1) << "the lamp; the sun and sky are not doubled";
  EXPECT_EQ(radGetIterationCount(), 8);
  EXPECT_FLOAT_EQ(tables.view->distance, 42.0f);
  EXPECT_FLOAT_EQ(receiverGetMaxElementSize(), 2.0f);
  prepareSolution();
  EXPECT_EQ(added->patches->root->corners[0]->position.z, 0.0f);
}
