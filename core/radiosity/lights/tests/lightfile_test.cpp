// The binary form of a light and the light section: byte layouts built here
// by hand for every version, round trips, names, layers and failures.
#include <cstring>
#include <string>
#include <vector>

#include "attrtable.h"
#include "light_fixtures.h"
#include "qvmessage.h"

namespace {

// The stand-in kind's record: power, position (version 8 on), flags, on.
std::string recordBytes(float power, vec3 position, uint16_t flags, bool withPosition) {
  std::string r = f32(power) + f32(power) + f32(power);
  // Versions before 8 store no position, so the same fields come out shorter for them. The 1 at
  // the end is the on switch.
  if (withPosition) r += f32(position.x) + f32(position.y) + f32(position.z);
  return r + be16(flags) + be16(1);
}

// Writes with the newest form and returns the bytes; 0 results fail the test.
std::string writtenLight(light *l, int filter = 0, layerTable *filtered = nullptr) {
  FILE *f = std::tmpfile();
  EXPECT_EQ(lightWrite(f, l, filter, filtered), 1);
  std::string bytes = contentsOf(f);
  std::fclose(f);
  return bytes;
}

std::string writtenSection() {
  FILE *f = std::tmpfile();
  EXPECT_EQ(lightListsWrite(f, 0, nullptr), 1);
  std::string bytes = contentsOf(f);
  std::fclose(f);
  return bytes;
}

// Reads one light of a version and how many bytes it took.
light *readLight(const std::string &bytes, int version, long *used = nullptr, int merge = 0,
                 layerTable *merged = nullptr) {
  // The version is global state of the file code, so it is set back to the newest before
  // returning; otherwise later reads would parse the old layout.
  lightFileSetVersion(version);
  FILE *f = streamOf(bytes);
  light *l = lightRead(f, merge, merged);
  if (used) *used = std::ftell(f);
  std::fclose(f);
  lightFileSetVersion(LIGHT_FILE_VERSION);
  return l;
}

int readSection(const std::string &bytes) {
  FILE *f = streamOf(bytes);
  int ok = lightListsRead(f, 0, nullptr);
  std::fclose(f);
  return ok;
}

std::vector<light *> listed(void (*rewind)(), light *(*next)()) {
  std::vector<light *> lights;
  rewind();
  while (light *l = next()) lights.push_back(l);
  return lights;
}

// Gives the file code a layer table and an attribute table for each test. Lights point into the
// layer table, so the tables are set up after the base fixture and freed after it.
class LightFileTest : public LightTest {
 protected:
  void SetUp() override {
    LightTest::SetUp();
    layerTableInit(&layers_);
    walls_ = layerTableAdd(&layers_, "Walls");
    roof_ = layerTableAdd(&layers_, "Roof");
    attrTableInit(&attrs_, "Attributes");
    lightFileSetTables(&layers_, &attrs_, nullptr);
  }
  void TearDown() override {
    LightTest::TearDown();
    // The file code keeps pointers to the tables, so they are cleared before the tables are freed.
    lightFileSetTables(nullptr, nullptr, nullptr);
    attrTableFree(&attrs_);
    layerTableFree(&layers_);
  }
  layerTable layers_;
  attrTable attrs_;
  layer *walls_;  // sorted index 2: "0", "Roof", "Walls"
  layer *roof_;
};

}  // namespace

TEST_F(LightFileTest, NewestFormLayout) {
  light *l = newTestLight(2.0f, {1, 2, 3});
  lightSetName(l, "Lamp");
  lightSetName2(l, "Kitchen");
  l->layer = walls_;
  l->flags |= LIGHT_RAYTRACED;
  std::string expected = std::string("Lamp\nKitchen\n") + be16(2) + "rt" +
                         recordBytes(2.0f, {1, 2, 3}, LIGHT_SAVED | LIGHT_RAYTRACED, true);
  EXPECT_EQ(writtenLight(l), expected);

  lightSetName(l, nullptr);
  lightSetName2(l, nullptr);
  l->layer = nullptr;
  // A missing name is written as the marker line &*^$ and a missing layer as index -1, so the
  // order of the fields stays the same.
  expected = std::string("&*^$\n&*^$\n") + be16(-1) + "rt" +
             recordBytes(2.0f, {1, 2, 3}, LIGHT_SAVED | LIGHT_RAYTRACED, true);
  EXPECT_EQ(writtenLight(l), expected);
}

TEST_F(LightFileTest, StateLetters) {
  // LIGHT_SHOT decides first: a light that is both shot and deleted gets d, and n is used only for
  // a deleted light that has not shot.
  struct Case {
    uint16_t flags;
    char letter;
  } cases[] = {
      {LIGHT_SHOT | LIGHT_DELETED, 'd'},
      {LIGHT_SHOT, 'd'},
      {LIGHT_DELETED, 'n'},
      {0, 'r'},
  };
  for (const Case &c : cases) {
    light *l = newTestLight(1.0f);
    l->flags |= c.flags;
    std::string bytes = writtenLight(l);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(bytes[12], c.letter) << c.flags;  // after "&*^$\n&*^$\n" and the index
    lightFree(l);
  }
}

// One light as every version stores it, read and written again in the newest form.
TEST_F(LightFileTest, EveryVersionReadsAndIsRewrittenNewest) {
  const uint16_t stored = LIGHT_SAVED | LIGHT_RAYTRACED | LIGHT_DELETED;
  const std::string names = "Lamp\nKitchen\n";
  // The layout grows by version: 1 has no names, 2 to 6 put them after the record as name2|name, 7
  // puts them first on two lines, 8 adds the position and 10 adds the layer index.
  for (int version = 1; version <= LIGHT_FILE_VERSION; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    const bool withPosition = version >= 8;
    std::string bytes;
    if (version >= 7) bytes += names;
    if (version >= 10) bytes += be16(1);  // "Roof"
    bytes += "nt" + recordBytes(4.0f, {7, 8, 9}, stored, withPosition);
    if (version >= 2 && version <= 6) bytes += "Kitchen|Lamp\n";

    long used = 0;
    // The extra text catches a reader that runs past the light, since used must equal the size
    // without it.
    light *l = readLight(bytes + "trailing", version, &used);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(used, static_cast<long>(bytes.size()));
    const bool named = version >= 2;
    EXPECT_STREQ(l->name, named ? "Lamp" : nullptr);
    EXPECT_STREQ(l->name2, named ? "Kitchen" : nullptr);
    EXPECT_EQ(l->layer, version >= 10 ? roof_ : nullptr);
    EXPECT_EQ(l->flags, stored);
    EXPECT_EQ(recordOf(l)->power.g, 4.0f);

    // What an old version lacks is written with its default. A version 5 light, for example, keeps
    // both names but gets position 0, 0, 0 and layer index -1.
    vec3 position = withPosition ? vec3{7, 8, 9} : vec3{0, 0, 0};
    std::string newest = (named ? names : std::string("&*^$\n&*^$\n")) +
                         be16(version >= 10 ? 1 : -1) + "nt" +
                         recordBytes(4.0f, position, stored, true);
    EXPECT_EQ(writtenLight(l), newest);
    lightFree(l);
  }
}

TEST_F(LightFileTest, OldNamesLine) {
  // The part before the bar is name2 and the part after it is name. A line without a bar is name2
  // alone, and an empty or single-space part gives a null name.
  struct Case {
    const char *line;
    const char *name, *name2;
  } cases[] = {
      {" |Lamp\n", "Lamp", nullptr},
      {"Kitchen|\n", nullptr, "Kitchen"},
      {"Kitchen\n", nullptr, "Kitchen"},
      {"\r\n", nullptr, nullptr},
  };
  for (const Case &c : cases) {
    std::string bytes = "rt" + recordBytes(1.0f, {}, LIGHT_SAVED, false) + c.line;
    light *l = readLight(bytes, 4);
    ASSERT_NE(l, nullptr) << c.line;
    EXPECT_STREQ(l->name, c.name) << c.line;
    EXPECT_STREQ(l->name2, c.name2) << c.line;
    lightFree(l);
  }
}

TEST_F(LightFileTest, NaturalLightsOfOldVersionsHaveNoNamesLine) {
  // If the reader expected a names line after the sun, it would swallow the start of the lamp. The
  // stored flags are 0, so LIGHT_SAVED and LIGHT_SUN must come from the kind.
  std::string sun = "ru" + recordBytes(9.0f, {}, 0, false);
  std::string lamp = "rt" + recordBytes(1.0f, {}, 0, false) + " |Lamp\n";
  lightFileSetVersion(3);
  int ok = readSection(sun + lamp + ".");
  // Restored before the assertion, because a failing ASSERT leaves the test at once and would keep
  // version 3 set for the next one.
  lightFileSetVersion(LIGHT_FILE_VERSION);
  ASSERT_EQ(ok, 1);
  std::vector<light *> pending = listed(pendingListRewind, pendingListNext);
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0]->flags, LIGHT_SAVED | LIGHT_SUN);
  EXPECT_EQ(pending[0]->name, nullptr);
  EXPECT_STREQ(pending[1]->name, "Lamp");
}

TEST_F(LightFileTest, OldLetterReadsIntoItsKind) {
  // The record behind q holds only three floats, with no position, flags or switch, so the reader
  // needs a layout of its own for this letter. Writing the light again gives the letter t at
  // offset 13: ten bytes of markers, two of index, one of state.
  std::string bytes = std::string("&*^$\n&*^$\n") + be16(-1) + "rq" + f32(3) + f32(3) + f32(3);
  long used = 0;
  light *l = readLight(bytes, 10, &used);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(used, static_cast<long>(bytes.size()));
  EXPECT_STREQ(lightTypeName(l), "TestLight");
  EXPECT_EQ(recordOf(l)->power.b, 3.0f);
  EXPECT_EQ(writtenLight(l)[13], 't');
}

// Names of any length up to the limit, multibyte ones included, come back
// whole; a 127-byte name used to leave its line end for the next name.
TEST_F(LightFileTest, NamesUpToTheLimitSurvive) {
  std::string multibyte;
  while (multibyte.size() + 2 <= LIGHT_MAX_NAME) multibyte += "\xc3\xa9";
  multibyte.resize(LIGHT_MAX_NAME, 'x');
  const std::string names[] = {"", "L", std::string(LIGHT_MAX_NAME, 'n'), multibyte,
                               "odd | names % and \t tabs"};
  for (const std::string &name : names) {
    light *l = newTestLight(1.0f);
    lightSetName(l, name.c_str());
    lightSetName2(l, name.c_str());
    light *back = readLight(writtenLight(l), LIGHT_FILE_VERSION);
    ASSERT_NE(back, nullptr) << name;
    // An empty name comes back as an empty string and not as null, which the marker line keeps
    // apart.
    EXPECT_EQ(std::string(back->name), name);
    EXPECT_EQ(std::string(back->name2), name);
    lightFree(back);
    lightFree(l);
  }
}

TEST_F(LightFileTest, NamesTheReaderCannotTakeAreRefused) {
  // A line break would end the name early, a name over the limit would be cut, and the marker
  // itself would read back as no name.
  const std::string names[] = {"two\nlines", "ends in\r", std::string(LIGHT_MAX_NAME + 1, 'n'),
                               "&*^$"};
  for (const std::string &name : names) {
    for (int second = 0; second < 2; ++second) {
      light *l = newTestLight(1.0f);
      (second ? lightSetName2 : lightSetName)(l, name.c_str());
      FILE *f = std::tmpfile();
      messageClearError();
      EXPECT_EQ(lightWrite(f, l, 0, nullptr), 0) << name;
      // Nothing may reach the stream before both names are checked, or a refused second name would
      // leave half a light behind.
      EXPECT_EQ(contentsOf(f), "") << name;
      EXPECT_NE(std::strstr(messageGetLastError(), "cannot be written"), nullptr) << name;
      std::fclose(f);
      lightFree(l);
    }
  }
}

TEST_F(LightFileTest, LongerNamesFromFilesAreCut) {
  // The rest of the long line has to be skipped; otherwise it would be read as name2 in place of
  // "short".
  std::string bytes = std::string(200, 'n') + "\n" + "short\n" + be16(-1) + "rt" +
                      recordBytes(1.0f, {}, 0, true);
  light *l = readLight(bytes, LIGHT_FILE_VERSION);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(std::string(l->name), std::string(LIGHT_MAX_NAME, 'n'));
  EXPECT_STREQ(l->name2, "short");
  lightFree(l);
}

TEST_F(LightFileTest, LayerFilterWritesIndicesOfTheFilteredTable) {
  layerTable filtered;
  layerTableInit(&filtered);
  layerTableAdd(&filtered, "Walls");  // "0", "Walls"
  // Adding Hidden moves Walls from index 2 to 3 in the full table, while its index in the filtered
  // table is 1, so the two tables cannot be confused.
  layer *hidden = layerTableAdd(&layers_, "Hidden");
  hidden->flags = 0;
  struct Case {
    const char *name;
    layer *lay;
    int filter;
    int index;  // -2: not written
  } cases[] = {
      {"unfiltered", walls_, 0, 3},  // "0", "Hidden", "Roof", "Walls"
      {"filtered", walls_, 1, 1},
      {"not in the filtered table", roof_, 1, -1},
      {"hidden layer", hidden, 1, -2},
      {"hidden layer unfiltered", hidden, 0, 1},
      {"no layer", nullptr, 1, -1},
  };
  for (const Case &c : cases) {
    light *l = newTestLight(1.0f);
    l->layer = c.lay;
    std::string bytes = writtenLight(l, c.filter, &filtered);
    // A light on a hidden layer is skipped, which still counts as a successful write, whereas one
    // whose layer is only missing from the filtered table is written with -1.
    if (c.index == -2) {
      EXPECT_EQ(bytes, "") << c.name;
    } else {
      ASSERT_GT(bytes.size(), 12u) << c.name;
      EXPECT_EQ(bytes.substr(10, 2), be16(c.index)) << c.name;
    }
    lightFree(l);
  }
  layerTableFree(&filtered);
}

TEST_F(LightFileTest, MergeCopiesTheLayerByName) {
  layerTable merged;
  layerTableInit(&merged);
  layer *glass = layerTableAdd(&merged, "Glass");  // "0", "Glass"
  glass->flags = LAYER_VISIBLE;
  std::string bytes = std::string("&*^$\n&*^$\n") + be16(1) + "rt" + recordBytes(1, {}, 0, true);
  // With merge on, index 1 is looked up in the merged table, giving Glass. The light must then
  // point to a layer of that name in layers_, added there by the read, because the merged table is
  // freed separately.
  light *l = readLight(bytes, LIGHT_FILE_VERSION, nullptr, 1, &merged);
  ASSERT_NE(l, nullptr);
  layer *copied = layerTableFind(&layers_, "Glass");
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(l->layer, copied);
  EXPECT_EQ(copied->flags & 0x0303, LAYER_VISIBLE);
  lightFree(l);
  layerTableFree(&merged);
}

TEST_F(LightFileTest, WindowLightsLeaveTheirShotStateOnTheSurface) {
  solSurface shotWindow{}, pendingWindow{};
  pendingWindow.flags = SURF_WINDOW | SURF_WINDOW3;
  // No bytes are written for a window light. The write sets SURF_WINDOW3 on the surface of a shot
  // light and clears it for a pending one, leaving SURF_WINDOW as it was.
  for (solSurface *s : {&shotWindow, &pendingWindow}) {
    light *w = newTestLight(1.0f, {}, &testkind::windowClass);
    recordOf(w)->window = s;
    if (s == &shotWindow) w->flags |= LIGHT_SHOT;
    EXPECT_EQ(writtenLight(w), "");
    lightFree(w);
  }
  EXPECT_EQ(shotWindow.flags, SURF_WINDOW3);
  EXPECT_EQ(pendingWindow.flags, SURF_WINDOW);
}

TEST_F(LightFileTest, KindWithoutLetterFailsTheWrite) {
  // Static, because the light made from this class is not freed in the test body and has to find
  // its class until the fixture tears down.
  static lightClass patchClass = testkind::makeClass([] { return "ShootingPatch"; }, false);
  light *l = newTestLight(1.0f, {}, &patchClass);
  FILE *f = std::tmpfile();
  messageClearError();
  EXPECT_EQ(lightWrite(f, l, 0, nullptr), 0);
  EXPECT_EQ(contentsOf(f), "");
  EXPECT_TRUE(messageHasError());
  std::fclose(f);
  // A kind that is not saved is skipped without failing.
  recordOf(l)->saved = 0;
  f = std::tmpfile();
  EXPECT_EQ(lightWrite(f, l, 0, nullptr), 1);
  EXPECT_EQ(contentsOf(f), "");
  std::fclose(f);
}

TEST_F(LightFileTest, DamagedLightsFailTheRead) {
  // The record starts at byte 10: six for the name lines, two for the index, two for the state and
  // kind letters. That is why substr(10) gives it alone.
  const std::string good = std::string("Lamp\n\n") + be16(-1) + "rt" + recordBytes(1, {}, 0, true);
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"unknown kind letter", std::string("Lamp\n\n") + be16(-1) + "rz" + good.substr(10)},
      {"ends after the first name", "Lamp\n"},
      {"ends in the layer index", std::string("Lamp\n\n") + "\x01"},
      {"ends before the kind letter", std::string("Lamp\n\n") + be16(-1) + "r"},
      {"record cut short", good.substr(0, good.size() - 3)},
      {"unbuilt kind", std::string("Lamp\n\n") + be16(-1) + "rp" + good.substr(10)},
  };
  for (const Case &c : cases) {
    messageClearError();
    EXPECT_EQ(readLight(c.bytes, LIGHT_FILE_VERSION), nullptr) << c.name;
    EXPECT_TRUE(messageHasError()) << c.name;
  }
  // Versions 2 to 6 need the names line.
  EXPECT_EQ(readLight("rt" + recordBytes(1, {}, 0, false), 5), nullptr);
}

TEST_F(LightFileTest, SectionWrittenReadAndWrittenAgainIsIdentical) {
  light *lamp = newTestLight(2.0f, {1, 2, 3});
  lightSetName(lamp, "Lamp");
  lightSetName2(lamp, "Kitchen");
  lamp->layer = walls_;
  lamp->flags |= LIGHT_RAYTRACED | LIGHT_NO_SHADOWS;
  light *deleted = newTestLight(1.5f);
  deleted->flags |= LIGHT_DELETED;
  light *sky = newTestLight(0.5f, {}, &testkind::skyClass);
  light *unsaved = newTestLight(8.0f);
  recordOf(unsaved)->saved = 0;
  light *spot = newTestLight(3.0f, {4, 5, 6});
  lightSetName(spot, "Spot");
  spot->layer = roof_;
  light *sun = newTestLight(6.0f, {}, &testkind::sunClass);
  solSurface surface{};
  light *window = newTestLight(1.0f, {}, &testkind::windowClass);
  recordOf(window)->window = &surface;
  // The unsaved light and the window leave no bytes in the section, so four pending lights become
  // three and three shot ones become two.
  for (light *l : {lamp, deleted, sky, unsaved}) pendingListAdd(l);
  for (light *l : {spot, sun, window}) shotListAdd(l);

  const std::string first = writtenSection();
  EXPECT_EQ(first.back(), '.');
  EXPECT_EQ(surface.flags, SURF_WINDOW3);

  lightListsReset();
  ASSERT_EQ(readSection(first), 1);
  std::vector<light *> pending = listed(pendingListRewind, pendingListNext);
  std::vector<light *> shot = listed(shotListRewind, shotListNext);
  ASSERT_EQ(pending.size(), 3u);
  ASSERT_EQ(shot.size(), 2u);
  EXPECT_STREQ(pending[0]->name, "Lamp");
  EXPECT_STREQ(pending[0]->name2, "Kitchen");
  EXPECT_EQ(pending[0]->layer, walls_);
  EXPECT_EQ(pending[0]->flags, LIGHT_SAVED | LIGHT_RAYTRACED | LIGHT_NO_SHADOWS);
  EXPECT_EQ(pending[1]->flags, LIGHT_SAVED | LIGHT_DELETED);
  EXPECT_EQ(pending[1]->name, nullptr);
  EXPECT_EQ(pending[1]->layer, nullptr);
  EXPECT_STREQ(lightTypeName(pending[2]), "SkyLight");
  EXPECT_EQ(recordOf(shot[0])->position.z, 6.0f);
  EXPECT_EQ(shot[0]->layer, roof_);
  EXPECT_EQ(shot[1]->flags, LIGHT_SAVED | LIGHT_SUN | LIGHT_SHOT);

  EXPECT_EQ(writtenSection(), first);
}

TEST_F(LightFileTest, SectionEdges) {
  // The dot ends the section, and line breaks before it are skipped. Without a dot the read fails,
  // even when there are no lights.
  EXPECT_EQ(readSection("."), 1);
  EXPECT_EQ(readSection("\r\n\n."), 1);
  EXPECT_EQ(listed(pendingListRewind, pendingListNext).size(), 0u);
  EXPECT_EQ(readSection(""), 0);

  // A second sun and a second sky are dropped; a bad light stops the section
  // and the lights before it stay listed.
  auto lightBytes = [](const char *kind) {
    return std::string("&*^$\n&*^$\n") + be16(-1) + "r" + kind + recordBytes(1, {}, 0, true);
  };
  ASSERT_EQ(readSection(lightBytes("u") + "\r\n" + lightBytes("k") + lightBytes("u") +
                        lightBytes("k") + "."),
            1);
  EXPECT_EQ(listed(pendingListRewind, pendingListNext).size(), 2u);
  // The lists are not emptied between reads: the sun and sky from before stay, the first t is
  // added, z stops the read and the last t is never reached, which makes three.
  EXPECT_EQ(readSection(lightBytes("t") + lightBytes("z") + lightBytes("t") + "."), 0);
  EXPECT_EQ(listed(pendingListRewind, pendingListNext).size(), 3u);
}
