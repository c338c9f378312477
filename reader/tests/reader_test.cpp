// Reading whole solutions of every format version, which sections are read,
// the version rules, reports, cancellation and damaged files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include "standard.h"
#include "stdinpipe.h"
#include "zrrd.h"

using fixture::Bytes;
using testhost::Host;

namespace {

TEST(Reader, NewestVersionIs11) { EXPECT_EQ(rdNewestVersion(), 11); }

// Every format version reads into the host with the values the file holds.
TEST(Reader, ReadsEveryFormatVersion) {
  for (int version = 1; version <= 11; version++) {
    SCOPED_TRACE("format " + std::to_string(version));
    Host host;
    ASSERT_EQ(fixture::readInto(host, fixture::build(fixture::standardSolution(version)), "all.zr"), 1);
    const auto &log = host.log;
    EXPECT_TRUE(log.has("solution.SetFormatVersion " + std::to_string(version)));
    EXPECT_TRUE(log.has("solution.SetSurfaceCount 2"));
    EXPECT_TRUE(log.has("solution.SetMaterialCount 2"));
    EXPECT_TRUE(log.has("solution.SetLayerCount 2"));
    EXPECT_TRUE(log.has("solution.SetLightCount 3"));
    EXPECT_TRUE(log.has(version >= 4 ? "solution.SetTextureCount 2" : "solution.SetTextureCount 0"));
    EXPECT_EQ(log.with("material.SetName"),
              (std::vector<std::string>{"material.SetName \"wall\"", "material.SetName \"floor\""}));
    EXPECT_TRUE(log.has("material.SetDiffuse 0.8 0.5 0.5"));
    EXPECT_TRUE(log.has(version >= 4 ? "material.SetTexture \"wood.rgb\"" : "material.SetTexture null"));
    EXPECT_EQ(log.with("layer.SetFlagged"),
              (std::vector<std::string>{"layer.SetFlagged 1", "layer.SetFlagged 0"}));
    if (version >= 3) {
      EXPECT_TRUE(log.has("light.SetLabel \"Desk\""));
      EXPECT_TRUE(log.has("light.SetLightName \"lamp\""));
      EXPECT_TRUE(log.has("light.SetPosition 1 2 3"));
      EXPECT_TRUE(log.has("light.SetColour 0.5 1 0.5"));
      EXPECT_TRUE(log.has("light.SetLightFlags 0x6"));
      EXPECT_TRUE(log.has("view.SetNear 1"));
    } else {
      EXPECT_EQ(log.numbers("light.SetFrame"), (std::vector<float>{-1, 0, 0, 0, 1, 0, 0, 0, -1}));
      EXPECT_TRUE(log.has("light.SetDistributionKind 2"));
      EXPECT_TRUE(log.has("light.SetIntensity 30"));
      EXPECT_TRUE(log.with("view.").empty());
    }
    // Natural light exists from format 6 on, on in the standard solution.
    EXPECT_EQ(log.has("light.SetLabel \"Sunlight\""), version >= 6);
    EXPECT_EQ(log.has("light.SetLabel \"Skylight\""), version >= 6);

    ASSERT_EQ(host.surfaces.size(), 2u);
    const auto &single = host.surfaces[0];
    EXPECT_EQ(single.material, "wall");
    EXPECT_EQ(single.layer, "walls");
    EXPECT_EQ(single.positions, (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(single.elements, (std::vector<int>{0, 2, 4, 6, 0}));
    const auto &split = host.surfaces[1];
    EXPECT_EQ(split.material, "floor");
    ASSERT_EQ(split.positions.size(), 27u);
    // The subdivision vertices lie at the midpoints and the centre.
    EXPECT_EQ(std::vector<float>(split.positions.begin(), split.positions.begin() + 15),
              (std::vector<float>{1, 0, 0, 2, 1, 0, 1, 2, 0, 0, 1, 0, 1, 1, 0}));
    EXPECT_EQ(split.colours[0], 1.0f);
    EXPECT_EQ(split.elements.size(), 25u);
    EXPECT_EQ(split.elements[4], 8);
    EXPECT_EQ(host.progress.back(), 1.0f);
    EXPECT_TRUE(host.referencesBalanced());
  }
}

TEST(Reader, OldVersionsWarnAndNoEmptyReportCloses) {
  Host host;
  ASSERT_EQ(fixture::readInto(host, fixture::build(fixture::standardSolution(8)), "v8.zr"), 1);
  // The pre-pass's own reports stay with its private importer; a pass
  // that succeeds says so by the result, not by an empty report.
  std::vector<std::pair<int, std::string>> expected = {{0, "Old solution file format (version 8)."}};
  EXPECT_EQ(host.reports.items, expected);
}

TEST(Reader, OnlyTheViewWantedStopsAfterTheView) {
  fixture::Solution s = fixture::standardSolution(11);
  Bytes bytes = fixture::build(s);
  // Cut the file right behind the view: nothing after it may be needed.
  Bytes head;
  fixture::textHeader(head);
  fixture::HeaderData h;
  fixture::binaryHeader(head, h);
  fixture::defaultsRecord(head, s.defaults);
  fixture::viewRecord(head, s.view);
  bytes.data.resize(head.size());
  Host host;
  host.wantAll(0);
  host.view->wanted = 1;
  ASSERT_EQ(fixture::readInto(host, bytes, "view.zr"), 1);
  EXPECT_TRUE(host.log.has("view.Commit"));
  EXPECT_TRUE(host.log.with("material.").empty());
  EXPECT_TRUE(host.log.with("solution.Set").empty());
}

TEST(Reader, NothingWantedReadsTheTextHeaderOnly) {
  Bytes bytes;
  fixture::textHeader(bytes);  // no binary header at all
  Host host;
  host.wantAll(0);
  host.endImportResult = 1;
  EXPECT_EQ(fixture::readInto(host, bytes, "none.zr"), 1);
  EXPECT_EQ(host.log.with("host.BeginImport").size(), 1u);
  EXPECT_EQ(host.log.with("host.EndImport").size(), 1u);
  EXPECT_TRUE(host.reports.items.empty());

  Host refusing;
  refusing.wantAll(0);
  refusing.endImportResult = 0;
  EXPECT_EQ(fixture::readInto(refusing, bytes, "none.zr"), 0);
}

// The failures of the headers and the version rules, with the report each gives.
TEST(Reader, HeaderFailures) {
  struct Case {
    const char *name;
    Bytes bytes;
    int code;
    std::string text;
  };
  auto withVersion = [](int version) {
    Bytes b;
    fixture::textHeader(b);
    fixture::HeaderData h;
    h.version = version;
    fixture::binaryHeader(b, h);
    return b.zeros(200);
  };
  Bytes noMagic, noBang, shortHeader;
  noMagic.line("Helvantrix Prep (V6)").line("!");
  noBang.line("Helvantrix Radiosity and more").line("free text");
  fixture::textHeader(shortHeader);
  shortHeader.zeros(60);
  std::vector<Case> cases = {
      {"empty file", Bytes(), -2, "Cannot read the solution file."},
      {"no magic", noMagic, -3, "Not a solution file."},
      {"no ! line", noBang, -2, "Cannot read the header lines of the solution file."},
      {"short header", shortHeader, -2, "Cannot read the header information of the solution file."},
      {"version 12", withVersion(12), -5, "The solution file format is newer than this software."},
      {"version 0", withVersion(0), -6, "Invalid solution file format (version 0)."},
  };
  for (const Case &c : cases) {
    Host host;
    EXPECT_EQ(fixture::readInto(host, c.bytes, "bad.zr"), 0) << c.name;
    ASSERT_FALSE(host.reports.items.empty()) << c.name;
    // The pre-pass fails and hands its last report on.
    EXPECT_EQ(host.reports.items.back(), std::make_pair(c.code, c.text)) << c.name;
    // The version tests come before the solution receiver is asked for data.
    EXPECT_TRUE(host.log.with("solution.Set").empty()) << c.name;
    EXPECT_TRUE(host.referencesBalanced()) << c.name;
  }
}

TEST(Reader, OpenFailureReportsErrno) {
  Host host;
  // A folder of a fresh temporary folder that was never made.
  char folder[] = "/tmp/qvreaderXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string missing = std::string(folder) + "/missing/none.zr";
  EXPECT_EQ(rdReadSolution(missing.c_str(), &host), 0);
  rmdir(folder);
  ASSERT_EQ(host.reports.items.size(), 1u);
  EXPECT_EQ(host.reports.items[0], std::make_pair(ENOENT, std::string("Cannot open the solution file.")));
  EXPECT_TRUE(host.referencesBalanced());
}

// An importer that gives a version-110 object for version 100 has no
// adapter and counts as absent: no report, nothing read.
class NewerImporter : public Host {
 public:
  int GetInterface(QvReaderObject **out, int) override {
    AddRef();
    *out = this;
    return 110;
  }
};

TEST(Reader, ImporterOfAnotherVersionIsAbsent) {
  NewerImporter host;
  EXPECT_EQ(fixture::readInto(host, fixture::build(fixture::standardSolution(11)), "v.zr"), 0);
  EXPECT_TRUE(host.reports.items.empty());
  EXPECT_TRUE(host.log.events.empty());
  EXPECT_TRUE(host.referencesBalanced());
}

TEST(Reader, ProgressAnswerCancels) {
  Host host;
  host.cancelAtProgress = 1;  // after the first surface
  EXPECT_EQ(fixture::readInto(host, fixture::build(fixture::standardSolution(11)), "cancel.zr"), 0);
  EXPECT_EQ(host.reports.items.back(), std::make_pair(-10, std::string("Import of the solution file failed.")));
  EXPECT_EQ(host.surfaces.size(), 1u);
  EXPECT_FALSE(host.log.has("host.EndImport") && host.log.with("host.EndImport").size() > 1);
  EXPECT_TRUE(host.referencesBalanced());
}

TEST(Reader, ProgressRunsFromZeroToOne) {
  Host host;
  ASSERT_EQ(fixture::readInto(host, fixture::build(fixture::standardSolution(11)), "p.zr"), 1);
  // 4 of the 13 vertices are in the first surface.
  EXPECT_EQ(host.progress, (std::vector<float>{0.0f, 4.0f / 13.0f, 1.0f}));
}

TEST(Reader, SurfacesWithoutVertexTotalReportCompleteProgress) {
  fixture::Solution s = fixture::standardSolution(11);
  Bytes bytes = fixture::build(s);
  // Zero the eight vertex counts of the header.
  size_t header = std::string("Helvantrix Radiosity\n!\n").size();
  for (int i = 0; i < 8; i++) bytes.putU32(header + 16 + 4 * i, 0);
  Host host;
  ASSERT_EQ(fixture::readInto(host, bytes, "novertices.zr"), 1);
  for (float f : host.progress) EXPECT_TRUE(std::isfinite(f));
  EXPECT_EQ(host.progress.back(), 1.0f);
}

// Every prefix of a whole solution fails cleanly: no crash, no overrun.
TEST(Reader, TruncatedFilesFail) {
  Bytes bytes = fixture::build(fixture::standardSolution(11));
  std::string path = fixture::writeFile(bytes, "trunc.zr");
  for (size_t size = 0; size < bytes.size(); size++) {
    ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0);
    Host host;
    EXPECT_EQ(rdReadSolution(path.c_str(), &host), 0) << size;
    EXPECT_TRUE(host.referencesBalanced()) << size;
  }
  std::remove(path.c_str());
}

// Single damaged bytes anywhere must not crash the reader either.
TEST(Reader, CorruptBytesDoNotCrash) {
  Bytes good = fixture::build(fixture::standardSolution(11));
  std::string path;
  for (size_t at = 0; at < good.size(); at += 3) {
    for (int value : {0x00, 0x7f, 0xff}) {
      Bytes bad = good;
      bad.data[at] = static_cast<unsigned char>(value);
      Host host;
      fixture::readInto(host, bad, "corrupt.zr");
      EXPECT_TRUE(host.referencesBalanced()) << at;
    }
  }
}

// The pre-pass needs to read the input twice, so a pipe is spooled first; the
// standard input stays open, so that a second solution can be read from it
// in the same process.
TEST(Reader, ReadsTheStandardInputThroughAPipe) {
  const Bytes bytes = fixture::build(fixture::standardSolution(11));
  for (int round = 1; round <= 2; round++) {
    SCOPED_TRACE("read " + std::to_string(round));
    testhost::StdinPipe input([&](int fd) {
      size_t done = 0;
      while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
      }
      close(fd);
    });
    ASSERT_TRUE(input.ok());
    Host host;
    EXPECT_EQ(rdReadSolution(nullptr, &host), 1);
    EXPECT_EQ(host.surfaces.size(), 2u);
    EXPECT_TRUE(host.referencesBalanced());
  }
}

}  // namespace
