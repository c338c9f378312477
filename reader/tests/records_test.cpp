// The record sections one by one: defaults, view, textures, materials,
// layers, lights and their distributions, and the adapters for version-100
// receivers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "standard.h"
#include "zrrd.h"

using fixture::Bytes;
using testhost::Host;

namespace {

// Each test adjusts a standard solution, has the fixture turn it into file bytes, reads that file
// through a Host and checks the calls its receivers logged. Most expectations compare log text,
// which pins values and often call order too; rounded values go through expectNear. Tests that
// need unusual bytes build or patch them first and then call fixture::readInto themselves.
// Environment variables and the scratch folder outlive a single test, so whatever a test sets or
// creates there is cleared again. A Host keeps its whole log, so separate reads use separate
// Hosts.
constexpr float kPi = 3.14159265f;

// Gives 1 for a completed read and 0 for a failed one. The bytes go out just as the fixture builds
// them, so a test that patches or cuts them has to call readInto directly.
int read(Host &host, const fixture::Solution &s) { return fixture::readInto(host, fixture::build(s), "rec.zr"); }

// The "Set" in the prefix keeps Begin and Commit out of the list, so only the values passed on are
// compared, in the order they were sent.
std::vector<std::string> defaultsCalls(const Host &host) { return host.log.with("defaults.Set"); }

std::vector<float> viewNumbers(const Host &host, const char *setter) {
  return host.log.numbers(std::string("view.") + setter);
}

// The ASSERT leaves only this helper, not the calling test, but it keeps the loop from reading
// past the end of want. The tolerance is relative above 1 and absolute below: 100 may be off by
// 0.001, while 0.1 may be off by 0.00001.
void expectNear(const std::vector<float> &got, const std::vector<float> &want, const char *what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  // The log holds six significant digits.
  for (size_t i = 0; i < got.size(); i++)
    EXPECT_NEAR(got[i], want[i], 1e-5 * std::max(1.0f, std::fabs(want[i]))) << what << " " << i;
}

TEST(Defaults, Format2GetsTheBuiltInValues) {
  Host host;
  ASSERT_EQ(read(host, fixture::standardSolution(2)), 1);
  for (const char *e : {"solution.SetBrightness 50", "solution.SetContrast 50", "solution.SetAmbient 1",
                        "solution.SetLengthUnit 0", "solution.SetAmericanUnits 0"})
    EXPECT_TRUE(host.log.has(e)) << e;
  // The whole list is compared, so an added, missing or moved setter call fails the test, not just
  // a changed value.
  std::vector<std::string> expected = {
      "defaults.SetMinElementSize 0.2",     "defaults.SetMaxElementSize 2",
      "defaults.SetContrastThreshold 0.75", "defaults.SetLinearMinElementSize 0.2",
      "defaults.SetSourceSubdivisionThreshold 0.5", "defaults.SetPatchMinElementSize 0.2",
      "defaults.SetPatchThreshold 0.5",     "defaults.SetEmitterGridSize 2",
      "defaults.SetGeometryTolerance 0.0005", "defaults.SetRayOffset 0.005",
      "defaults.SetPreparationMinArea 0.01", "defaults.SetFog 0 0 0 0 1 1 1",
      "defaults.SetBackground 0 0 0",       "defaults.SetTexturePath \"\"",
      "defaults.SetDaylightCode1 0x4",      "defaults.SetDaylightCode2 0xb"};
  EXPECT_EQ(defaultsCalls(host), expected);
}

// SetFog takes the function first, the density fourth and the colour last, so the 0.5 put into
// fogColour[1] shows up as the sixth number. A lightingUnit of 7 arrives as SetAmericanUnits 1:
// the receiver gets a flag, not the stored number.
TEST(Defaults, NewestRecordIsPassedOn) {
  fixture::Solution s = fixture::standardSolution(11);
  s.defaults.fogFunction = 2;
  s.defaults.fogDensity = 0.25f;
  s.defaults.fogColour[1] = 0.5f;
  s.defaults.lightingUnit = 7;
  Host host;
  ASSERT_EQ(read(host, s), 1);
  EXPECT_TRUE(host.log.has("solution.SetAmericanUnits 1"));
  EXPECT_TRUE(host.log.has("solution.SetContrast 100"));
  EXPECT_TRUE(host.log.has("defaults.SetFog 2 0 1 0.25 1 0.5 1"));
  EXPECT_TRUE(host.log.has("defaults.SetBackground 0.25 0.5 0.75"));
  EXPECT_TRUE(host.log.has("defaults.SetTexturePath \"/textures\""));
  // The solution receiver is committed in the defaults section, before the defaults receiver starts.
  const auto &e = host.log.events;
  // If the commit were never logged, find would return the end, which is not less than any
  // position, so the comparison would fail then too.
  auto commit = std::find(e.begin(), e.end(), "solution.Commit");
  auto begin = std::find(e.begin(), e.end(), "defaults.Begin");
  EXPECT_LT(commit, begin);
}

// Stored units 1, 2, 12, 4 and 5 become codes 1, 2, 3, 5 and 4; note that 4 and 5 change places.
// The other units tried, among them -1 and 13, become 0, and the read still succeeds.
TEST(Defaults, LengthUnitCodes) {
  struct Case {
    int unit, code;
  } cases[] = {{3, 0}, {12, 3}, {11, 0}, {1, 1}, {2, 2}, {4, 5}, {5, 4}, {0, 0}, {13, 0}, {-1, 0}};
  for (const Case &c : cases) {
    fixture::Solution s = fixture::standardSolution(11);
    s.defaults.lengthUnit = c.unit;
    // A new Host for each case, because has() searches the whole log and a call from an earlier
    // case could satisfy a later one.
    Host host;
    ASSERT_EQ(read(host, s), 1);
    EXPECT_TRUE(host.log.has("solution.SetLengthUnit " + std::to_string(c.code))) << c.unit;
  }
}

// A missing path reaches the receiver as null. That differs from format 2, where the built-in
// value is an empty string.
TEST(Defaults, PathSlots) {
  fixture::Solution s = fixture::standardSolution(11);
  s.defaults.hasTexturePaths = false;  // 65535 in the 16-bit form
  Host host;
  ASSERT_EQ(read(host, s), 1);
  EXPECT_TRUE(host.log.has("defaults.SetTexturePath null"));

  // With KIV_DEFAULTS9_BS the slots are whole 32-bit words.
  fixture::Solution wide = fixture::standardSolution(11);
  wide.defaults.wideSlots = true;
  setenv("KIV_DEFAULTS9_BS", "1", 1);
  Host wideHost;
  // EXPECT and not ASSERT: a failed ASSERT would return before unsetenv and leave the variable set
  // for the tests that follow.
  EXPECT_EQ(read(wideHost, wide), 1);
  unsetenv("KIV_DEFAULTS9_BS");
  EXPECT_TRUE(wideHost.log.has("defaults.SetTexturePath \"/textures\""));
}

// Values the old records do not supply in today's form must still reach the receiver. With
// minElement at 0.3 the expected patch size is 0.15, half of it, and the expected preparation area
// is 0.09, its square. The texture path comes from KIV_TEXTURE_PATH, so the variable has to be set
// before the reads.
TEST(Defaults, OlderRecordsAreUpgraded) {
  setenv("KIV_TEXTURE_PATH", "/env/textures", 1);
  // A version-7 record in a format-8 file, and the version-3 record of format 5.
  for (int format : {8, 5}) {
    fixture::Solution s = fixture::standardSolution(format);
    s.defaults.recordVersion = format == 8 ? 7 : 3;
    s.defaults.minElement = 0.3f;
    Host host;
    ASSERT_EQ(read(host, s), 1) << format;
    // The old background runs from 0 to 255 and is passed on as a fraction: 64 / 255 is about
    // 0.251, not the 0.25 of the newest record.
    expectNear(host.log.numbers("defaults.SetBackground"), {64 / 255.0f, 128 / 255.0f, 192 / 255.0f}, "background");
    expectNear(host.log.numbers("defaults.SetLinearMinElementSize"), {0.1f}, "source size");
    EXPECT_TRUE(host.log.has("defaults.SetSourceSubdivisionThreshold -1"));
    expectNear(host.log.numbers("defaults.SetPatchMinElementSize"), {0.15f}, "patch size");
    expectNear(host.log.numbers("defaults.SetPreparationMinArea"), {0.09f}, "area");
    EXPECT_TRUE(host.log.has("defaults.SetEmitterGridSize 2"));
    EXPECT_TRUE(host.log.has("defaults.SetTexturePath \"/env/textures\""));
    EXPECT_TRUE(host.log.has("solution.SetAmbient 100"));
  }
  unsetenv("KIV_TEXTURE_PATH");
}

// With the natural light off, the codes are 0x4 and 0xb, the same pair format 2 gets, even though
// exterior and sunFlags are set. The second and third rows differ only in exterior, and both codes
// change with it.
TEST(Defaults, DaylightCodes) {
  struct Case {
    int on, exterior, sunFlags;
    int code1, code2;
  } cases[] = {
      {0, 1, 0x200, 4, 11},
      {1, 1, 0x200, 3, 0x34},
      {1, 0, 0x200, 5, 0x32},
      {1, 1, 0x800, 0x23, 0x14},
      {1, 0, 0x100, 0x35, 2},
  };
  for (const Case &c : cases) {
    fixture::Solution s = fixture::standardSolution(11);
    s.natural.on = c.on;
    s.natural.exterior = c.exterior;
    s.natural.sunFlags = c.sunFlags;
    Host host;
    ASSERT_EQ(read(host, s), 1);
    char code1[32], code2[32];
    // The # in the format writes the 0x prefix that the log text carries.
    snprintf(code1, sizeof code1, "defaults.SetDaylightCode1 %#x", c.code1);
    snprintf(code2, sizeof code2, "defaults.SetDaylightCode2 %#x", c.code2);
    EXPECT_TRUE(host.log.has(code1)) << c.on << c.exterior << c.sunFlags;
    EXPECT_TRUE(host.log.has(code2)) << c.on << c.exterior << c.sunFlags;
  }
}

// A record that ends early must fail the read without passing on any of the values already read.
TEST(Defaults, ShortRecordFailsThePass) {
  fixture::Solution s = fixture::standardSolution(11);
  Bytes bytes = fixture::build(s);
  Bytes head;
  // The headers are written a second time only to learn their length, so that the cut can be
  // placed 100 bytes behind them.
  fixture::textHeader(head);
  fixture::binaryHeader(head, fixture::HeaderData{});
  bytes.data.resize(head.size() + 100);
  Host host;
  // Everything is switched off and then only the defaults back on, so the failure has to come from
  // that section and not from a later one.
  host.wantAll(0);
  host.defaults->wanted = 1;
  EXPECT_EQ(fixture::readInto(host, bytes, "short.zr"), 0);
  EXPECT_TRUE(host.log.with("defaults.Set").empty());
}

// The eye stands 10 units south of the centre (1, 0, 0), at (1, -10, 0). The direction is centre
// minus eye, (0, 10, 0), and is not scaled to unit length. The field of view is twice atan2(1, 1),
// a right angle.
TEST(View, PerspectiveLookingNorth) {
  fixture::Solution s = fixture::standardSolution(11);
  s.view.inclination = 90;
  s.view.distance = 10;
  s.view.centre[0] = 1;
  Host host;
  ASSERT_EQ(read(host, s), 1);
  expectNear(viewNumbers(host, "SetEye"), {1, -10, 0}, "eye");
  expectNear(viewNumbers(host, "SetDirection"), {0, 10, 0}, "direction");
  expectNear(viewNumbers(host, "SetUp"), {0, 0, 1}, "up");
  expectNear(viewNumbers(host, "SetAspect"), {2}, "aspect");
  expectNear(viewNumbers(host, "SetFieldOfView"), {2 * std::atan2(1.0f, 1.0f)}, "field of view");
  EXPECT_TRUE(host.log.has("view.SetParallel 0"));
  EXPECT_TRUE(host.log.has("view.SetFar 100"));
}

// A window without width or height must give an angle and an aspect of 0; dividing one zero by the
// other would send NaN to the host.
TEST(View, ParallelAndFlatWindow) {
  fixture::Solution s = fixture::standardSolution(11);
  s.view.kind = 1;
  s.view.window[2] = s.view.window[3] = 0;
  Host host;
  ASSERT_EQ(read(host, s), 1);
  expectNear(viewNumbers(host, "SetFieldOfView"), {0}, "field of view");
  expectNear(viewNumbers(host, "SetAspect"), {0}, "aspect");
  expectNear(viewNumbers(host, "SetEye"), {0, 0, 1}, "eye");
  EXPECT_TRUE(host.log.has("view.SetParallel 1"));
}

// A version-1 table stores larger filter numbers that have to be translated. 9729 becomes 4 as the
// minification filter but 7 as the magnification filter, so each side needs its own mapping.
// Numbers not known to it, here 1 and 2, fall back to 0 and 6.
TEST(Textures, FilterCodesOfVersion1) {
  fixture::Solution s = fixture::standardSolution(11);
  s.textures = {{"a", 9729, 9729}, {"b", 9987, 9728}, {"c", 1, 2}};
  Bytes bytes;
  // Rebuild with a version-1 texture table by replacing the standard one.
  Bytes table3, table1;
  fixture::textureTable(table3, 3, s.textures);
  fixture::textureTable(table1, 1, s.textures);
  Bytes whole = fixture::build(s);
  auto at = std::search(whole.data.begin(), whole.data.end(), table3.data.begin(), table3.data.end());
  // The search works only while table3 matches the bytes build() writes exactly. If the standard
  // table changes its version or layout, the test stops here instead of patching the wrong place.
  ASSERT_NE(at, whole.data.end());
  // erase makes the old iterator invalid and returns the place where the table stood, which is
  // where the version-1 table has to go.
  at = whole.data.erase(at, at + long(table3.size()));
  whole.data.insert(at, table1.data.begin(), table1.data.end());
  Host host;
  ASSERT_EQ(fixture::readInto(host, whole, "tex1.zr"), 1);
  EXPECT_EQ(host.log.with("texture.SetFilters"),
            (std::vector<std::string>{"texture.SetFilters 4 7", "texture.SetFilters 5 6", "texture.SetFilters 0 6"}));
}

// A host is promised minification codes 0 to 5 and magnification codes 6
// and 7; an index the table leaves unset (-1, as the sample's textures) or
// out of range reaches it as the filter the system draws with: nearest.
TEST(Textures, FiltersReachTheHostWithinTheirCodes) {
  // The last two fields are indexes: the first is passed on as it is, the second with 6 added, so
  // 4 and 1 give "4 7". Each is checked on its own: "f" loses its bad first index but keeps 7 from
  // its good second one. The range check must come before the addition, since 2147483647 plus 6
  // does not fit an int.
  fixture::Solution s = fixture::standardSolution(11);
  s.textures = {{"a", 0, 0, 4, 1},  {"b", 0, 0, -1, -1}, {"c", 0, 0, 0, 2147483647},
                {"d", 0, 0, 6, 0},  {"e", 0, 0, 5, 0},   {"f", 0, 0, -2147483647, 1}};
  Host host;
  ASSERT_EQ(read(host, s), 1);
  EXPECT_EQ(host.log.with("texture.SetFilters"),
            (std::vector<std::string>{"texture.SetFilters 4 7", "texture.SetFilters 0 6", "texture.SetFilters 0 6",
                                      "texture.SetFilters 0 6", "texture.SetFilters 5 6", "texture.SetFilters 0 7"}));
}

TEST(Textures, FilesAreSearchedOnThePathThenBesideTheSolution) {
  std::string base = fixture::scratchFolder() + "/tex";
  std::string first = base + "_a", second = base + "_b";
  mkdir(first.c_str(), 0755);
  mkdir(second.c_str(), 0755);
  // An empty file is enough, as the test is about which name is found and not about the picture in
  // it.
  fclose(fopen((second + "/wood.rgb").c_str(), "w"));
  fixture::Solution s = fixture::standardSolution(11);
  // The doubled semicolon leaves an empty entry in the path, and the search must go on past it to
  // the second folder. "none.rgb" is found nowhere and keeps its stored name; the absolute name is
  // not joined to any folder.
  s.defaults.texturePaths = first + ";;" + second;
  s.textures = {{"wood.rgb"}, {"none.rgb"}, {"/abs/wood.rgb"}};
  Host host;
  ASSERT_EQ(read(host, s), 1);
  EXPECT_EQ(host.log.with("texture.SetFile"),
            (std::vector<std::string>{"texture.SetFile \"" + second + "/wood.rgb\"", "texture.SetFile \"none.rgb\"",
                                      "texture.SetFile \"/abs/wood.rgb\""}));
  std::remove((second + "/wood.rgb").c_str());
  rmdir(first.c_str());
  rmdir(second.c_str());

  // Beside the solution file: readInto writes it to the test's folder.
  std::string beside = fixture::scratchFolder() + "/beside.rgb";
  fclose(fopen(beside.c_str(), "w"));
  fixture::Solution t = fixture::standardSolution(11);
  // Without a path the solution's own folder is the place left to look.
  t.defaults.hasTexturePaths = false;
  t.textures = {{"beside.rgb"}};
  Host besideHost;
  ASSERT_EQ(read(besideHost, t), 1);
  EXPECT_TRUE(besideHost.log.has("texture.SetFile \"" + beside + "\"")) << besideHost.log.with("texture.SetFile")[0];
  std::remove(beside.c_str());
}

// A folder stored as seen from the solution is taken from the solution's
// folder, and before the whole names: a copied project takes its own files.
TEST(Textures, FoldersSeenFromTheSolutionComeFirst) {
  const std::string own = fixture::scratchFolder() + "/maps", original = fixture::scratchFolder() + "/original";
  mkdir(own.c_str(), 0755);
  mkdir(original.c_str(), 0755);
  for (const std::string &folder : {own, original}) fclose(fopen((folder + "/wood.rgb").c_str(), "w"));
  fixture::Solution s = fixture::standardSolution(11);
  // Both folders hold wood.rgb and the whole name is listed first, so plain list order would pick
  // the original folder. Only the rule that relative folders come first leads to "maps".
  s.defaults.texturePaths = original + ";maps";
  s.textures = {{"wood.rgb"}};
  Host host;
  ASSERT_EQ(read(host, s), 1);
  EXPECT_EQ(host.log.with("texture.SetFile"), (std::vector<std::string>{"texture.SetFile \"" + own + "/wood.rgb\""}));
  for (const std::string &folder : {own, original}) {
    std::remove((folder + "/wood.rgb").c_str());
    rmdir(folder.c_str());
  }
}

// A surface's material number counts in the sorted table, not in file order. Capitals sort before
// small letters, giving C, a, b, so 0 means "C" and 2 means "b"; in file order the two would be
// swapped.
TEST(Materials, SortedByNameForTheSurfaces) {
  fixture::Solution s = fixture::standardSolution(11);
  s.materials = {{"b"}, {"a"}, {"C"}};
  s.surfaces[0].material = 0;
  s.surfaces[1].material = 2;
  Host host;
  ASSERT_EQ(read(host, s), 1);
  EXPECT_EQ(host.surfaces[0].material, "C");
  EXPECT_EQ(host.surfaces[1].material, "b");
  // Handed on in file order.
  EXPECT_EQ(host.log.with("material.SetName"),
            (std::vector<std::string>{"material.SetName \"b\"", "material.SetName \"a\"", "material.SetName \"C\""}));
}

// The full list fixes the order of the calls between Begin and Commit. Setters with nothing to
// tell are still called, such as SetTexture with null.
TEST(Materials, CallOrderAndValues) {
  fixture::Solution s = fixture::standardSolution(11);
  fixture::MaterialData m{"glass"};
  m.flags = 0x10 | 0x400 | 0x1000;  // glowing; code bits
  m.glow = 3;
  m.texture = 0;                    // flag 0x40 clear: no texture
  s.materials = {m};
  // Only one material is left, so both surfaces must point at entry 0 to stay within the table.
  s.surfaces[0].material = s.surfaces[1].material = 0;
  Host host;
  ASSERT_EQ(read(host, s), 1);
  std::vector<std::string> expected = {
      "material.Begin",           "material.SetName \"glass\"", "material.SetDiffuse 0.5 0.5 0.5",
      "material.SetGlowColour 0 0 0", "material.SetGlow 3",      "material.SetKdr -1",
      "material.SetKsr 0.1",      "material.SetKdt -1",         "material.SetKst 0.2",
      "material.SetRefractionIndex 1.5", "material.SetTextureScale 2", "material.SetReflectanceScale 0.9",
      "material.SetColourBleed 0.8", "material.SetTexture null",  "material.SetMaterialCode 14",
      "material.Commit"};
  EXPECT_EQ(host.log.with("material."), expected);
}

// Fields joined the table step by step: the texture in version 2, its scale in 6 and the colour
// bleed in 8. Older tables must yield neutral values, null, 1 and 1, while the name, glow,
// material code and refraction index come out the same from all eight.
TEST(Materials, EveryTableVersion) {
  for (int table = 1; table <= 8; table++) {
    fixture::Solution s = fixture::standardSolution(11);
    s.tableVersion = table;
    s.materials[0].flags = 0x10 | 0x800;
    s.materials[0].glow = 2;
    Host host;
    ASSERT_EQ(read(host, s), 1) << table;
    EXPECT_TRUE(host.log.has("material.SetName \"wall\"")) << table;
    EXPECT_TRUE(host.log.has("material.SetGlow 2")) << table;
    EXPECT_TRUE(host.log.has("material.SetMaterialCode 1")) << table;
    EXPECT_TRUE(host.log.has("material.SetRefractionIndex 1.5")) << table;
    EXPECT_TRUE(host.log.has(table >= 2 ? "material.SetTexture \"wood.rgb\"" : "material.SetTexture null")) << table;
    EXPECT_TRUE(host.log.has(table >= 6 ? "material.SetTextureScale 2" : "material.SetTextureScale 1")) << table;
    EXPECT_TRUE(host.log.has(table >= 8 ? "material.SetColourBleed 0.8" : "material.SetColourBleed 1")) << table;
  }
}

// The receiver is begun even with nothing to send, but no Commit follows. The surfaces still carry
// material numbers, which now point at nothing and are reported as a null name.
TEST(Materials, EmptyTableStillBegins) {
  fixture::Solution s = fixture::standardSolution(11);
  s.materials.clear();
  Host host;
  ASSERT_EQ(read(host, s), 1);
  EXPECT_EQ(host.log.with("material."), std::vector<std::string>{"material.Begin"});
  EXPECT_EQ(host.surfaces[0].material, "(null)");
}

// A receiver that answers Commit with 0 stops the read. The references taken until then must be
// given back on this way out as well.
TEST(Materials, RefusedCommitFailsTheRead) {
  Host host;
  host.wantAll(0);
  *host.materialWanted = 1;
  // The Host holds the receiver by its interface, which has no commitResult, so the cast goes back
  // to the recording class.
  static_cast<testhost::Receiver<QvMaterialReceiver> *>(host.material)->commitResult = 0;
  EXPECT_EQ(read(host, fixture::standardSolution(11)), 0);
  EXPECT_TRUE(host.referencesBalanced());
}

// The second version number belongs to the material receiver. Its adapter has to drop the two
// calls an old receiver does not know, yet still pass on both materials and release what it holds.
TEST(Materials, Version100ReceiverLacksTwoSetters) {
  Host host(110, 100, 110);
  ASSERT_EQ(read(host, fixture::standardSolution(11)), 1);
  EXPECT_TRUE(host.log.with("material.SetReflectanceScale").empty());
  EXPECT_TRUE(host.log.with("material.SetColourBleed").empty());
  EXPECT_EQ(host.log.with("material.SetName").size(), 2u);
  EXPECT_TRUE(host.referencesBalanced());
}

// Bit 0x2000 or bit 0x100 alone is enough to flag a layer; 0x200, which lies between them, is not.
TEST(Layers, FlaggedByEitherBit) {
  fixture::Solution s = fixture::standardSolution(11);
  s.layers = {{"a", 0x2000}, {"b", 0x100}, {"c", 0x200}};
  Host host;
  ASSERT_EQ(read(host, s), 1);
  EXPECT_EQ(host.log.with("layer.SetFlagged"),
            (std::vector<std::string>{"layer.SetFlagged 1", "layer.SetFlagged 1", "layer.SetFlagged 0"}));
  EXPECT_EQ(host.log.with("layer.SetMaterialName").front(), "layer.SetMaterialName \".Default Attr\"");
}

// A solution whose light section is `lights`.
fixture::Solution withLights(const Bytes &lights) {
  fixture::Solution s = fixture::standardSolution(11);
  // The bytes are used as they are, so the caller must write the closing "." that ends the light
  // section.
  s.lights = lights;
  return s;
}

// Writes a point light of format 11 with no distribution of its own, so that tests can supply good
// or broken ones. The distribution comes last in the record. The name "&*^$" marks an absent name
// and reaches the host as null.
void pointRecord(Bytes &b, const Bytes &distribution) {
  fixture::lightHead(b, 11, "&*^$", "Point", 1, 'd', 'p');
  b.f32x3(0, 0, 3).f32x3(1, 1, 1).f32x3(1, 0.5f, 0.25f).u32(0).u16(0x4 | 0x200).zeros(6);
  for (double m : {1, 0, 0, 0, 1, 0, 0, 0, 1}) b.f64(m);
  b.append(distribution);
}

// Four corners are written whatever count says, so the record keeps its length and a count of 3
// simply leaves the last corner unused.
void areaRecord(Bytes &b, int count) {
  fixture::lightHead(b, 11, "panel", "Panel", 0, 'd', 'a');
  b.u16(count).u16(0).f32x3(0, 0, 0).f32x3(2, 0, 0).f32x3(2, 2, 0).f32x3(0, 2, 0);
  b.f32x3(1, 1, 1).f32x3(1, 1, 1).u16(0).u16(0);
  for (double m : {1, 0, 0, 0, 1, 0, 0, 0, 1}) b.f64(m);
  fixture::isotropicDistribution(b, 100);
}

// Both records are in the file and must be read past to reach the ".", but with the natural light
// off neither may produce a call, not even Begin. The count told to the solution receiver has to
// agree with that.
TEST(Lights, NaturalLightOffSendsNothingAndCountsNothing) {
  fixture::Solution s = fixture::standardSolution(11);
  s.natural.on = 0;
  Bytes lights;
  fixture::lightHead(lights, 11, "sun", "&*^$", 0, 'd', 'u');
  lights.zeros(8);
  fixture::lightHead(lights, 11, "sky", "&*^$", -1, 'd', 'k');
  lights.zeros(2).text(".");
  s.lights = lights;
  Host host;
  ASSERT_EQ(read(host, s), 1);
  EXPECT_TRUE(host.log.with("light.").empty()) << ::testing::PrintToString(host.log.with("light."));
  EXPECT_TRUE(host.log.has("solution.SetLightCount 0"));
}

TEST(Lights, SunAndSkyFromTheNaturalLight) {
  Host host;
  ASSERT_EQ(read(host, fixture::standardSolution(11)), 1);
  auto light = host.log.with("light.");
  auto sun = std::find(light.begin(), light.end(), "light.SetLabel \"Sunlight\"");
  ASSERT_NE(sun, light.end());
  // sun is an iterator at the SetLabel call, so sun[n] is the nth call after it. A setter added in
  // between shifts these indexes, and those of the sky below.
  EXPECT_EQ(sun[1], "light.SetLightName \"sun\"");
  EXPECT_EQ(sun[2], "light.SetDistributionKind 4");
  EXPECT_EQ(sun[3], "light.SetColour 1 0.95 0.9");
  EXPECT_EQ(sun[9], "light.SetLightFlags 0x23");
  // The morning sun of the defaults stands high in the east: the frame's
  // third column points away from it.
  testhost::Log sunFrame;
  // numbers() works on a log, so the one event is put into a log of its own; asking the host's log
  // could return the frame of another light.
  sunFrame.add(sun[8]);
  std::vector<float> frame = sunFrame.numbers("light.SetFrame");
  // The nine numbers run row by row, so 2, 5 and 8 form the third column. A negative first part
  // points west, away from an eastern sun, and a last part below -0.7 means the light falls
  // steeply, from more than about 44 degrees above the horizon.
  EXPECT_LT(frame[2], 0);
  EXPECT_LT(frame[8], -0.7f);
  auto sky = std::find(light.begin(), light.end(), "light.SetLabel \"Skylight\"");
  ASSERT_NE(sky, light.end());
  EXPECT_EQ(sky[3], "light.SetColour 0.95 0.95 1");
  EXPECT_EQ(sky[8], "light.SetFrame 1 0 0 0 1 0 0 0 1");
  EXPECT_EQ(sky[9], "light.SetLightFlags 0xa");
}

TEST(Lights, PointLightWithGoniometricDistribution) {
  fixture::GonioData g;
  g.vertical = {0, 0.5, 1.0};
  g.horizontal = {0};
  // The beam angle is where the value drops to half the peak, here the last vertical angle, 1.0.
  // No value reaches zero, and the field angle is given as 0.
  g.values = {1, 1, 0.5f};  // half the peak at the last angle
  // With identity at 0 the distribution brings its own frame. The record's matrix is the identity,
  // so the turn must arrive in SetFrame unchanged.
  g.identity = 0;
  const float turn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  std::copy(turn, turn + 9, g.frame);
  Bytes dist, lights;
  fixture::goniometricDistribution(dist, g);
  pointRecord(lights, dist);
  lights.text(".");
  Host host;
  ASSERT_EQ(read(host, withLights(lights)), 1);
  std::vector<std::string> expected = {
      "light.Begin",
      "light.SetLayer \"walls\"",
      "light.SetLabel \"Point\"",
      "light.SetLightName null",
      "light.SetColour 1 0.5 0.25",
      "light.SetPosition 0 0 3",
      "light.SetFrame 0 1 0 -1 0 0 0 0 1",
      "light.SetLightFlags 0x8",
      "light.SetDistributionFile \"lamp.ies\"",
      "light.SetIntensity 2",
      "light.SetDistributionKind 3",
      "light.SetBeamAngle 1",
      "light.SetFieldAngle 0",
      "light.Commit"};
  EXPECT_EQ(host.log.with("light."), expected);
}

// Each kind has its own way from stored flux to intensity. The isotropic light spreads 4 pi over
// the full sphere and gets 1; the diffuse one divides pi by pi and also gets 1, with its beam at
// 60 degrees, where the cosine is one half.
TEST(Lights, DistributionKinds) {
  struct Case {
    const char *name;
    Bytes distribution;
    float intensity, beam, field;
    int kind;
  };
  Bytes iso, spot, diffuse, gonio3;
  fixture::isotropicDistribution(iso, 4 * kPi);
  fixture::spotDistribution(spot, 100, 1.0f, 0.5f);
  diffuse.u16(4900).u16(1).u16(1).u16(0).f32(kPi);  // version 1: 12-byte head
  fixture::GonioData g;
  g.recordVersion = 3;
  g.vertical = {0, 1};
  g.horizontal = {0, 1};
  // The values fall from 2 to 0 between the vertical angles 0 and 1, so half the peak lies midway,
  // at 0.5, and zero is reached at 1, the field angle.
  g.values = {2, 0, 2, 0};
  fixture::goniometricDistribution(gonio3, g);
  // Spot: a beam cosine of 1 uses 0.99999845 for the exponent.
  const float n = std::log(0.5f) / std::log(0.99999845f), solid = 2 * kPi / (n + 1) * (1 - std::pow(0.5f, n + 1));
  // For the spot, a beam cosine of 1 would make the logarithm 0 and the division fail, hence the
  // value just below 1. The exponent n is then about 447,000, the solid angle about 0.000014, and
  // a flux of 100 gives an intensity near 7.1 million.
  std::vector<Case> cases = {
      {"isotropic", iso, 1.0f, kPi, kPi, 0},
      {"spot", spot, 100 / solid, 0, std::acos(0.5f), 2},
      {"diffuse v1", diffuse, 1.0f, 1.0471976f, kPi / 2, 1},
      {"goniometric v3", gonio3, -1.0f, 0.5f, 1, 3},
  };
  for (const Case &c : cases) {
    Bytes lights;
    pointRecord(lights, c.distribution);
    lights.text(".");
    Host host;
    ASSERT_EQ(read(host, withLights(lights)), 1) << c.name;
    expectNear(host.log.numbers("light.SetIntensity"), {c.intensity}, c.name);
    expectNear(host.log.numbers("light.SetBeamAngle"), {c.beam}, c.name);
    expectNear(host.log.numbers("light.SetFieldAngle"), {c.field}, c.name);
    EXPECT_TRUE(host.log.has("light.SetDistributionKind " + std::to_string(c.kind))) << c.name;
  }
}

// No closing "." is needed, as the read has to stop inside the distribution. The last report must
// name the exact cause, so a later, more general message may not follow it.
TEST(Lights, BadDistributionsAreReported) {
  struct Case {
    const char *name;
    Bytes distribution;
    int code;
    std::string text;
  };
  Bytes magic, kind, huge;
  // Valid distributions in these tests open with 4900, so 4901 must be refused by that first
  // number alone. The next one opens correctly and fails on its kind, 7.
  magic.u16(4901).u16(5).u16(0).u16(0).f32(1).u32(0);
  kind.u16(4900).u16(5).u16(7).u16(0).f32(1).u32(0);
  // 65535 x 65535 values announced, a few bytes present.
  huge.u16(4900).u16(4).u16(3).u16(0).f32(1).u32(0).u16(0).u16(65535).u16(65535).u16(1).f32(1).zeros(16);
  std::vector<Case> cases = {
      {"magic", magic, -7, "Wrong file type."},
      {"kind", kind, -9, "Invalid distribution type."},
      {"huge table", huge, -2, "Unexpected end of file."},
  };
  for (const Case &c : cases) {
    Bytes lights;
    pointRecord(lights, c.distribution);
    Host host;
    EXPECT_EQ(read(host, withLights(lights)), 0) << c.name;
    EXPECT_EQ(host.reports.items.back(), std::make_pair(c.code, c.text)) << c.name;
  }
}

// The marker stands for null in the label as well as in the name. A line break separates two light
// records, and "." ends the last one.
TEST(Lights, GLSpotAndNameMarker) {
  Bytes lights;
  fixture::lightHead(lights, 11, "&*^$", "&*^$", 0, 'r', 'g');
  // The cut-off is stored in radians.
  lights.u16(0).u16(0).f32x3(1, 2, 3).f32x3(0, 0, 5).f32x3(0, 0, -1).f32(0).f32(30 * kPi / 180).zeros(12);
  lights.text("\n");
  fixture::lightHead(lights, 11, "gl", "GL", 0, 'r', 'g');
  lights.u16(0x8).u16(0).f32x3(1, 1, 1).f32x3(0, 0, 5).f32x3(0, 0, -1).f32(1).f32(kPi / 2).zeros(12);
  lights.text(".");
  Host host;
  ASSERT_EQ(read(host, withLights(lights)), 1);
  EXPECT_EQ(host.log.with("light.SetLightName"),
            (std::vector<std::string>{"light.SetLightName null", "light.SetLightName \"gl\""}));
  EXPECT_EQ(host.log.with("light.SetLabel").front(), "light.SetLabel null");
  auto beams = host.log.with("light.SetBeamAngle");
  // numbers() reads the first matching event, so these two checks concern the first light, whose
  // exponent is 0: beam and field both equal the cut-off. The second light is checked through
  // index 1.
  expectNear(host.log.numbers("light.SetBeamAngle"), {30 * kPi / 180}, "beam");
  expectNear(host.log.numbers("light.SetFieldAngle"), {30 * kPi / 180}, "field");
  // Exponent 1: the beam is where the cosine falls to one half.
  EXPECT_EQ(beams[1], "light.SetBeamAngle 1.0472");
  EXPECT_EQ(host.log.with("light.SetFieldAngle")[1], "light.SetFieldAngle 1.5708");
  EXPECT_TRUE(host.log.has("light.SetIntensity 0"));
  EXPECT_TRUE(host.log.has("light.SetLightFlags 0x6"));
}

// A directional GL light keeps its direction of travel where the position
// goes: it is told as a directional light, not as a spot at that point.
TEST(Lights, DirectionalGL) {
  Bytes lights;
  fixture::lightHead(lights, 11, "sunny", "&*^$", 0, 'r', 'g');
  // The second 16-bit number, 1 here and 0 for the spots above, marks the light as directional.
  // The triple in the position slot is then a direction, and the host gets the origin as position.
  lights.u16(0).u16(1).f32x3(1, 1, 1).f32x3(0, 0, -1).f32x3(0, 0, -1).f32(0).f32(kPi).zeros(12);
  lights.text(".");
  Host host;
  ASSERT_EQ(read(host, withLights(lights)), 1);
  EXPECT_TRUE(host.log.has("light.SetPosition 0 0 0"));
  EXPECT_TRUE(host.log.has("light.SetDistributionKind 2"));
  expectNear(host.log.numbers("light.SetBeamAngle"), {kPi}, "beam");
  const std::vector<float> frame = host.log.numbers("light.SetFrame");
  ASSERT_EQ(frame.size(), 9u);
  expectNear({frame[2], frame[5], frame[8]}, {0, 0, -1}, "travel");
}

// A count of 4 gives a quad, 3 a triangle of the first three corners, and 5 neither of them,
// though the frame is still sent for all three lights.
TEST(Lights, AreaOutlines) {
  Bytes lights;
  areaRecord(lights, 4);
  areaRecord(lights, 3);
  areaRecord(lights, 5);
  lights.text(".");
  Host host;
  ASSERT_EQ(read(host, withLights(lights)), 1);
  EXPECT_EQ(host.log.with("light.SetQuad"), std::vector<std::string>{"light.SetQuad 0 0 0 2 0 0 2 2 0 0 2 0"});
  EXPECT_EQ(host.log.with("light.SetTriangle"), std::vector<std::string>{"light.SetTriangle 0 0 0 2 0 0 2 2 0"});
  EXPECT_EQ(host.log.with("light.SetFrame").size(), 3u);

  // A version-100 receiver gets the mean point instead, and older kinds.
  Host old(100);
  ASSERT_EQ(read(old, withLights(lights)), 1);
  // The quad's corners average to (1, 1, 0); the triangle's sum to (4, 2, 0), and a third of that
  // is (1.33333, 0.666667, 0). The light with five corners has no outline and so gets no position.
  EXPECT_EQ(old.log.with("light.SetPosition"),
            (std::vector<std::string>{"light.SetPosition 1 1 0", "light.SetPosition 1.33333 0.666667 0"}));
  EXPECT_TRUE(old.referencesBalanced());
}

// Records of format 7 have no separate distribution block; the light carries its own number. For
// the directional light and the spot that number is the intensity, 5 and 7, while the area light
// stores a flux that must be converted.
TEST(Lights, Version100KindsAndOlderRecords) {
  // Format 7: a directional light, an old spot and an area light with its flux.
  Bytes lights;
  fixture::lightHead(lights, 7, "dir", "Dir", 0, 'd', 'd');
  lights.f32x3(0, 0, -1).f32x3(1, 1, 1).f32x3(1, 1, 1).f32(5).u32(0).u16(0).u16(0);
  fixture::lightHead(lights, 7, "spot", "Spot", 0, 'd', 's');
  lights.f32x3(0, 0, 2).f32x3(0, 0, 0).f32(0.5f).f32(0.8f).f32x3(1, 1, 1).f32x3(1, 1, 1).f32(7).u32(0).u16(0).u16(0);
  fixture::lightHead(lights, 7, "area", "Area", 0, 'd', 'a');
  lights.u16(4).u16(0).f32x3(0, 0, 0).f32x3(1, 0, 0).f32x3(1, 1, 0).f32x3(0, 1, 0);
  lights.f32x3(1, 1, 1).f32x3(1, 1, 1).f32(kPi).u16(0).u16(0);
  lights.text(".");
  fixture::Solution s = fixture::standardSolution(7);
  s.lights = lights;
  Host host(100);
  ASSERT_EQ(read(host, s), 1);
  // Directional 2 -> 1, spot 2 -> 1, diffuse 1 -> 1.
  EXPECT_EQ(host.log.with("light.SetDistributionKind"),
            (std::vector<std::string>{"light.SetDistributionKind 1", "light.SetDistributionKind 1",
                                      "light.SetDistributionKind 1"}));
  EXPECT_TRUE(host.log.has("light.SetIntensity 5"));
  EXPECT_TRUE(host.log.has("light.SetIntensity 7"));
  EXPECT_TRUE(host.log.has("light.SetIntensity 1"));  // flux pi, diffuse
  // The outline's frame: the normal of a counter-clockwise square is +z.
  auto frames = host.log.with("light.SetFrame");
  ASSERT_EQ(frames.size(), 3u);
  testhost::Log areaFrame;
  areaFrame.add(frames[2]);
  // The third column, (0, 0, 1), is the normal: the edges run along +x and then +y, and their
  // cross product is +z.
  expectNear(areaFrame.numbers("light.SetFrame"), {0, 1, 0, -1, 0, 0, 0, 0, 1}, "area frame");
}

// The kind letter is judged together with the format: 's' is read in format 7 but refused in
// format 8.
TEST(Lights, RecordsTheReaderRefuses) {
  struct Case {
    const char *name;
    int version;
    char kind;
  } cases[] = {{"spot in format 8", 8, 's'}, {"unknown kind", 11, 'x'}};
  for (const Case &c : cases) {
    Bytes lights;
    fixture::lightHead(lights, c.version, "a", "b", 0, 'd', c.kind);
    // The zeros give the reader plenty to read, so the refusal comes from the kind and not from
    // running out of bytes.
    lights.zeros(200).text(".");
    fixture::Solution s = fixture::standardSolution(c.version);
    s.lights = lights;
    Host host;
    EXPECT_EQ(read(host, s), 0) << c.name;
  }
  // The end of the file before ".".
  Bytes open;
  fixture::lightHead(open, 11, "a", "b", 0, 'd', 'u');
  open.zeros(8);
  fixture::Solution s = fixture::standardSolution(11);
  s.lights = open;
  // Without surfaces less data follows the light section, so the reader meets the end of the file
  // while still looking for the next light or the ".".
  s.surfaces.clear();
  Host host;
  EXPECT_EQ(read(host, s), 0);
}

}  // namespace
