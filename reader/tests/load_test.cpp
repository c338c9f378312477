// libzrrd as other applications load it: opened with dlopen, its two entry
// points found by name, a solution the engine wrote read through a host of
// this program's own; and what the library needs and offers, as readelf and
// nm see it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdarg>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qvreader.h"
#include "solfile_fixtures.h"

namespace {

using ReadSolution = int (*)(const char *, QvReaderObject *);
using NewestVersion = int (*)();

// Reference counting of objects the test owns.
template <class Interface>
class Owned : public Interface {
 public:
  explicit Owned(int version) : version_(version) {}
  int AddRef() override { return ++refs; }
  int Release() override { return --refs; }
  int Version() override { return version_; }
  // The answer is this object's own version, which may be lower than the one wanted: asked for
  // 110, a version-100 object hands itself out and returns 100, while a version-110 object asked
  // for 100 gives null and 0. A successful call adds a reference that the caller has to release.
  int GetInterface(QvReaderObject **out, int wanted) override {
    if (wanted < version_) {
      *out = nullptr;
      return 0;
    }
    AddRef();
    *out = this;
    return version_;
  }
  // Starts at 1 for the test's own reference. Release never deletes, so these objects can live on
  // the stack or as members, and the count can still be read after the import.
  int refs = 1;

 private:
  int version_;
};

// Stands for every receiver the host does not implement: it offers no
// interface, so the reader takes the kind as not wanted.
class Absent : public Owned<QvReaderObject> {
 public:
  Absent() : Owned(100) {}
  // Refuses whatever version is wanted and adds no reference, so the count stays at 1.
  int GetInterface(QvReaderObject **out, int) override {
    *out = nullptr;
    return 0;
  }
};

class Counts : public Owned<QvSolutionReceiver> {
 public:
  Counts() : Owned(100) {}
  int IsWanted() override { return 1; }
  void Begin() override {}
  int Commit() override { return 1; }
  void SetIsSolution(int) override {}
  void SetNodeCount(int) override {}
  void SetSurfaceCount(int count) override { surfaces = count; }
  void SetPatchCount(int count) override { patches = count; }
  void SetLightCount(int) override {}
  void SetMaterialCount(int count) override { materials = count; }
  void SetTextureCount(int) override {}
  void SetLayerCount(int) override {}
  void SetFormatVersion(int v) override { version = v; }
  void SetBrightness(float) override {}
  void SetContrast(float) override {}
  void SetAmbient(float) override {}
  void SetLengthUnit(int) override {}
  void SetAmericanUnits(int) override {}
  // -1 marks a setter that was never called, which a count of 0 would not show.
  int surfaces = -1, patches = -1, materials = -1, version = -1;
};

class Surfaces : public Owned<QvSurfaceReceiver> {
 public:
  Surfaces() : Owned(110) {}
  int IsWanted() override { return 1; }
  void Begin() override {}
  int Commit() override { return 1; }
  void SetSurfaceIndex(int) override {}
  // A null name is stored as an empty string, because a std::string must not be built from a null
  // pointer.
  void SetMaterial(const char *name) override { materials.push_back(name ? name : ""); }
  void SetLayer(const char *) override {}
  void SetPlane(const float *, float) override {}
  void SetTextureProjection(const QvTextureProjection *) override {}
  void SetSurfaceFlags(int) override {}
  void SetVertices(int count, const float *, const float *, const float *, const float *) override {
    vertices.push_back(count);
  }
  void SetElements(int count, const int *) override { elements.push_back(count); }
  std::vector<std::string> materials;
  // One entry per call, in the order the surfaces arrive, so the test can compare sizes surface by
  // surface.
  std::vector<int> vertices, elements;
};

class Importer : public Owned<QvReaderHost> {
 public:
  Importer() : Owned(100) {}
  int BeginImport() override { return 1; }
  int EndImport() override { return 1; }
  int Report(int code, const char *format, ...) override {
    va_list args;
    va_start(args, format);
    ReportV(code, format, args);
    va_end(args);
    return 1;
  }
  // Report ends up here too, so errors are counted in one place. Code 0 is a message that does not
  // count as an error.
  int ReportV(int code, const char *, va_list) override {
    if (code != 0) ++errors;
    return 1;
  }
  int Progress(float fraction) override {
    last = fraction;
    // 0 lets the import go on.
    return 0;
  }
  // The getters hand out plain addresses of members without adding a reference; the host must
  // therefore outlive the read.
  QvReaderObject *SolutionReceiver() override { return &counts; }
  QvReaderObject *DefaultsReceiver() override { return &absent; }
  QvReaderObject *ViewReceiver() override { return &absent; }
  QvReaderObject *TextureReceiver() override { return &absent; }
  QvReaderObject *LayerReceiver() override { return &absent; }
  QvReaderObject *LightReceiver() override { return &absent; }
  QvReaderObject *MaterialReceiver() override { return &absent; }
  QvReaderObject *SurfaceReceiver() override { return &surfaces; }

  Counts counts;
  Surfaces surfaces;
  Absent absent;
  int errors = 0;
  float last = -1;
};

// The output of a command.
std::string run(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // A final newline adds no empty entry: "a\nb\n" gives two lines.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class LoadedReader : public solfix::SolFileTest {
 protected:
  void SetUp() override {
    SolFileTest::SetUp();
    // RTLD_NOW resolves the functions the library needs at once, so a missing one fails here and
    // not in the middle of a read. RTLD_LOCAL keeps its symbols out of the global scope, so they
    // are reached through dlsym on this handle.
    library_ = dlopen(ZRRD_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp failed, and then the handle is null.
    if (library_) dlclose(library_);
    SolFileTest::TearDown();
  }
  void *library_ = nullptr;
};

TEST_F(LoadedReader, ReadsAnEngineSolutionThroughItsOwnHost) {
  auto read = reinterpret_cast<ReadSolution>(dlsym(library_, "rdReadSolution"));
  auto newest = reinterpret_cast<NewestVersion>(dlsym(library_, "rdNewestVersion"));
  ASSERT_NE(read, nullptr);
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(newest(), SOL_FILE_VERSION);

  attr *brick = material("brick", 0.3f);
  grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, 2, grey);
  grid({0, 0, 2}, {1, 0, 0}, {0, -1, 0}, 2, 2, brick);
  // A fatal failure inside a helper only returns from that helper; this wrapper makes it end the
  // test as well.
  ASSERT_NO_FATAL_FAILURE(prepareSolution());
  const std::string path = solfix::tempPath("loaded.zr");
  ASSERT_EQ(solWriteFile(path.c_str(), nullptr, 0, 0), 1) << messageGetLastError();

  Importer host;
  // A non-fatal check, so that the file is removed even when the read fails.
  EXPECT_EQ(read(path.c_str(), &host), 1);
  std::remove(path.c_str());
  EXPECT_EQ(host.errors, 0);
  EXPECT_EQ(host.counts.version, SOL_FILE_VERSION);
  EXPECT_EQ(host.counts.surfaces, 2);
  // The grids give 3 * 2 + 2 * 2 = 10 patches.
  EXPECT_EQ(host.counts.patches, 10);
  EXPECT_EQ(host.counts.materials, attrTableCount(attrs));
  EXPECT_EQ(host.surfaces.materials, (std::vector<std::string>{"grey", "brick"}));
  // A grid of 3 by 2 cells has 4 * 3 = 12 vertices, one of 2 by 2 has 3 * 3 = 9.
  EXPECT_EQ(host.surfaces.vertices, (std::vector<int>{12, 9}));
  EXPECT_EQ(host.surfaces.elements, (std::vector<int>{6, 4}));
  EXPECT_EQ(host.last, 1.0f);
  // Back at 1 means that each reference taken during the read was released exactly once.
  for (int refs : {host.refs, host.counts.refs, host.surfaces.refs, host.absent.refs}) EXPECT_EQ(refs, 1);
}

// The library needs the C and C++ runtimes only (and the sanitizers' in a
// sanitized build), and offers no function besides its two entry points.
TEST(ReaderLibrary, NeedsOnlyTheRuntimesAndExportsTwoFunctions) {
  const std::set<std::string> runtimes = {"libc.so.6",     "libm.so.6",     "libstdc++.so.6", "libgcc_s.so.1",
                                          "libasan.so.8",  "libubsan.so.1", "ld-linux-x86-64.so.2"};
  int needed = 0;
  for (const std::string &line : lines(run(std::string("readelf -d ") + ZRRD_LIBRARY))) {
    const size_t open = line.find("(NEEDED)");
    if (open == std::string::npos) continue;
    // From "(NEEDED) Shared library: [libm.so.6]" this takes the text between the brackets,
    // "libm.so.6".
    const size_t from = line.find('[') + 1, to = line.find(']');
    const std::string name = line.substr(from, to - from);
    EXPECT_TRUE(runtimes.count(name)) << name;
    ++needed;
  }
  // Without this check the loop would pass without testing anything if readelf were missing or
  // failed.
  EXPECT_GT(needed, 0) << "readelf -d listed nothing";

  std::set<std::string> functions;
  for (const std::string &line : lines(run(std::string("nm -D --defined-only ") + ZRRD_LIBRARY))) {
    std::istringstream fields(line);
    std::string address, type, name;
    // Lines with fewer than three fields, such as blank ones, are skipped.
    if (!(fields >> address >> type >> name)) continue;
    // Code symbols, weak symbols and indirect functions count; exported data of other types is
    // ignored.
    if (type == "T" || type == "t" || type == "W" || type == "w" || type == "i") functions.insert(name);
  }
  // Compares the whole set, so an extra export fails just as a missing one does, and so does empty
  // output from nm.
  EXPECT_EQ(functions, (std::set<std::string>{"rdNewestVersion", "rdReadSolution"}));
}

}  // namespace
