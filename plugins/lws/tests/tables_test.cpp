// The keyword tables: every keyword of every map is accepted with a value
// of its reader's form, every member row stores into its member, and a
// class's own row hides its ancestor's.
#include <functional>
#include <memory>

#include "lwsfixture.h"
#include "lwskeywords.h"
#include "lwsreaders.h"

namespace {

// A one-key motion for nine channels. The nine key values are all different, so a channel stored
// in the wrong place shows up in motionIs.
const char *const motionText = "(unnamed)\n 9\n 1\n 1 2 3 4 5 6 7 8 9\n 0 0 0 0 0\nEndBehavior 1";

struct NamedMap {
  const char *name;
  const keywordMap *map;
};

// Both table sweeps walk this list, so a map missing here has its rows neither parsed nor counted.
// A new map with dispatchMember rows also needs a target in targetFor.
const NamedMap allMaps[] = {
    {"item", &lwItemMap},         {"IK item", &lwIKItemMap},
    {"object", &lwObjectMap},     {"bone", &lwBoneMap},
    {"light", &lwLightMap},       {"camera", &lwCameraMap},
    {"scene", &lwSceneMap},       {"texture", &lwTextureMap},
    {"displacement", &lwDisplacementMap}, {"clip", &lwClipMap},
    {"envelope", &lwEnvelopeMap},
};

// A value of the form each reader reads.
struct Sample {
  // Rows are matched by function address, so every keyword sharing a reader shares its sample.
  keywordReader reader;
  const char *text;
};

// Each reader used by a table needs an entry, or the sweep stops at its first row. Texts with
// several lines run to their closing line, because the sweep also checks that nothing is left
// unread. An empty text stands for a keyword with no value.
const Sample samples[] = {
    {readInt, "7"},
    {readReal, "1.5"},
    {readTriple, "1 2 3"},
    {readColor, "255 0 51"},
    {readName, "Lamp"},
    {readValue, "0.5"},
    {readMotion, motionText},
    {readCameraMotion, motionText},
    {readVersion, "1"},
    {skipInt, "-3"},
    {skipReal, "2.5e-1"},
    {skipColor, "1 2 3"},
    {skipIntPair, "1 2"},
    {skipRealPair, "1.5 -2"},
    {skipTriple, "1 2 3"},
    {skipQuad, ".1 .2 .3 .4"},
    {skipValue, "(envelope)\n 3 1\n 1 2 3\n 0 0 0 0 0\nEndBehavior 1"},
    {skipOneValue, "(envelope)\n 1 1\n 0.5\n 0 0 0 0 0\nEndBehavior 1"},
    {skipString, "image.iff"},
    {skipOptionalString, ""},
    {skipPlugin, "Handler 1 Name\n data 1 2\nEndPlugin"},
    {readBone, "\nBoneName b\nBoneActive 1"},
    {readDisplacementMap, "Planar Image Map\nTextureAmplitude 1"},
    {readClipMap, "Cubic Image Map\nTextureValue 1"},
    {LWScene::LoadObject, "Objects\\box.lwo"},
    {LWScene::AddNullObject, "Null"},
    {LWScene::AddLight, ""},
    {LWScene::AnimationType, "1\n data\nEndPlugin"},
};

const char *sampleFor(keywordReader reader) {
  for (const Sample &s : samples)
    if (s.reader == reader) return s.text;
  return nullptr;
}

// A target of the class each map reads.
std::unique_ptr<LWItem> targetFor(const keywordMap *map) {
  if (map == &lwObjectMap || map == &lwIKItemMap) return std::make_unique<LWObject>();
  if (map == &lwBoneMap) return std::make_unique<LWBone>();
  // The item map's rows are tried on a light, which keeps its target; an object drops it.
  if (map == &lwLightMap || map == &lwItemMap) return std::make_unique<LWLight>();
  if (map == &lwCameraMap) return std::make_unique<LWCamera>();
  if (map == &lwSceneMap) return std::make_unique<TestScene>();
  // The texture, displacement, clip and envelope maps are parsed with a null target. Their rows
  // must therefore not be dispatchMember, since the sweep calls Member on the target for those.
  return nullptr;
}

// Parses "keyword value" with the map into the target; the parse result.
int parseLine(const keywordMap &map, LWItem *target, const std::string &keyword,
              const std::string &value, bool *atEnd = nullptr) {
  LWSceneFile standalone;
  // A target that is itself an LWSceneFile must be parsed from its own text, so it is opened in
  // place of the standalone file. A null target casts to null and takes the standalone one.
  auto *scene = dynamic_cast<LWSceneFile *>(target);
  LWSceneFile &file = scene ? *scene : standalone;
  file.OpenText(keyword + " " + value + "\n");
  int result = keywordMapParse(map, target, file);
  std::string rest;
  // The result alone does not show a reader that stops too early; a leftover word or line makes
  // this false.
  if (atEnd) *atEnd = !file.ScanWord(rest) && file.AtEnd();
  return result;
}

// Each row is parsed twice: once with its sample, which must succeed silently and use up the text,
// then with a bad value on a fresh target, which must raise the row's own message.
TEST(KeywordTables, EveryKeywordIsAcceptedWithItsValue) {
  RecordingHandler handler;
  for (const NamedMap &m : allMaps) {
    for (const keywordEntry *row = m.map->table; row->keyword; ++row) {
      const char *sample = sampleFor(row->reader);
      // This has to be an ASSERT: a null sample would go on to build a std::string from a null
      // pointer.
      ASSERT_NE(sample, nullptr) << m.name << " " << row->keyword;
      auto target = targetFor(m.map);
      bool atEnd = false;
      EXPECT_EQ(parseLine(*m.map, target.get(), row->keyword, sample, &atEnd), 1)
          << m.name << " " << row->keyword;
      EXPECT_TRUE(atEnd) << m.name << " " << row->keyword;
      EXPECT_TRUE(handler.all().empty()) << m.name << " " << row->keyword << ": "
                                         << (handler.all().empty() ? "" : handler.all()[0]);
      // EXPECT failures do not end the loop, so messages of a failed row are dropped here before
      // they can be blamed on the next check.
      handler.asked.clear();
      handler.told.clear();
      if (row->dispatch == dispatchMember) {
        EXPECT_NE(target->Member(row->member), nullptr) << m.name << " " << row->keyword;
      }
      // A bad value is reported with the row's message.
      if (row->reader != skipOptionalString && row->reader != LWScene::AnimationType &&
          row->reader != readBone && row->reader != LWScene::AddLight) {
        auto other = targetFor(m.map);
        // The bad value makes the parser ask a question, and this is the reply it gets.
        handler.answers = {1};
        // A reader of text could take "?" as a good value, so these get an empty one. The plugin
        // reader gets its first word with the rest missing.
        const bool text = row->reader == readName || row->reader == skipString ||
                          row->reader == LWScene::LoadObject ||
                          row->reader == LWScene::AddNullObject ||
                          row->reader == readDisplacementMap || row->reader == readClipMap;
        const char *bad = row->reader == skipPlugin ? "Handler" : text ? "" : "?";
        parseLine(*m.map, other.get(), row->keyword, bad);
        // The next check reads asked[0], so an empty list has to stop the test here.
        ASSERT_FALSE(handler.asked.empty()) << m.name << " " << row->keyword;
        EXPECT_EQ(handler.asked[0], lwsText(row->messageNumber, row->keyword))
            << m.name << " " << row->keyword;
        handler.asked.clear();
      }
    }
  }
}

struct MemberCase {
  const keywordMap *map;
  const char *keyword;
  const char *value;
  std::function<bool(LWItem &)> check;
};

template <typename T>
T &as(LWItem &item) {
  // The reference form of dynamic_cast throws std::bad_cast when a case is paired with a map of
  // another class, instead of giving a null to follow.
  return dynamic_cast<T &>(item);
}

// Compares exactly, which suits the small whole numbers used here. The expected list needs at
// least nine values, as its index is not checked.
bool motionIs(const float *motion, std::vector<float> expected) {
  for (int i = 0; i < 9; ++i)
    if (motion[i] != expected[static_cast<std::size_t>(i)]) return false;
  return true;
}

const std::vector<float> motionKey = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// One case for each dispatchMember row of the tables. Some expected values differ from the text:
// "Key Light " loses its trailing blank, and a camera given 1 to 9 keeps 1 to 6 and ends in 1 1 1.
const MemberCase memberCases[] = {
    {&lwItemMap, "ParentObject", "3", [](LWItem &i) { return i.parent == 3; }},
    {&lwItemMap, "TargetObject", "-2", [](LWItem &i) { return i.target == -2; }},
    {&lwObjectMap, "ObjectMotion", motionText,
     [](LWItem &i) { return motionIs(i.motion, motionKey); }},
    {&lwObjectMap, "PivotPoint", "1 -2 3.5",
     [](LWItem &i) {
       auto &o = as<LWObject>(i);
       return o.pivot[0] == 1 && o.pivot[1] == -2 && o.pivot[2] == 3.5f;
     }},
    {&lwObjectMap, "PolygonSize", "2.5", [](LWItem &i) { return as<LWObject>(i).polygonSize == 2.5f; }},
    {&lwObjectMap, "ShadowOptions", "5", [](LWItem &i) { return as<LWObject>(i).shadowOptions == 5; }},
    {&lwBoneMap, "BoneMotion", motionText, [](LWItem &i) { return motionIs(i.motion, motionKey); }},
    {&lwLightMap, "LightName", "Key Light ", [](LWItem &i) { return i.name == "Key Light"; }},
    {&lwLightMap, "LightMotion", motionText, [](LWItem &i) { return motionIs(i.motion, motionKey); }},
    {&lwLightMap, "LightColor", "255 0 51",
     [](LWItem &i) {
       auto &l = as<LWLight>(i);
       // The comparison is exact, so the expected values need the same factor and float rounding
       // as the stored ones; 51 comes to about 0.2.
       return l.color[0] == 255 * 0.003921569f && l.color[1] == 0 && l.color[2] == 51 * 0.003921569f;
     }},
    {&lwLightMap, "LgtIntensity", "0.75", [](LWItem &i) { return as<LWLight>(i).intensity == 0.75f; }},
    {&lwLightMap, "LightType", "2", [](LWItem &i) { return as<LWLight>(i).lightType == 2; }},
    {&lwLightMap, "Falloff", "0.125", [](LWItem &i) { return as<LWLight>(i).falloff == 0.125f; }},
    {&lwLightMap, "LightFalloff", "1", [](LWItem &i) { return as<LWLight>(i).falloffType == 1; }},
    {&lwLightMap, "LightRange", "12", [](LWItem &i) { return as<LWLight>(i).range == 12; }},
    {&lwLightMap, "ConeAngle", "30", [](LWItem &i) { return as<LWLight>(i).coneAngle == 30; }},
    {&lwLightMap, "EdgeAngle", "5", [](LWItem &i) { return as<LWLight>(i).edgeAngle == 5; }},
    {&lwLightMap, "ShadowType", "2", [](LWItem &i) { return as<LWLight>(i).shadowType == 2; }},
    {&lwLightMap, "ShadowCasting", "1", [](LWItem &i) { return as<LWLight>(i).shadowType == 1; }},
    {&lwCameraMap, "CameraMotion", motionText,
     [](LWItem &i) { return motionIs(i.motion, {1, 2, 3, 4, 5, 6, 1, 1, 1}); }},
    {&lwCameraMap, "ZoomFactor", "3.2", [](LWItem &i) { return as<LWCamera>(i).zoomFactor == 3.2f; }},
    {&lwSceneMap, "LWSC", "1", [](LWItem &i) { return as<LWScene>(i).version == 1; }},
    {&lwSceneMap, "BackdropColor", "0 255 0",
     [](LWItem &i) {
       auto &s = as<LWScene>(i);
       return s.backdropColor[0] == 0 && s.backdropColor[1] == 1.0f && s.backdropColor[2] == 0;
     }},
};

TEST(KeywordTables, EveryMemberRowSetsItsMember) {
  RecordingHandler handler;
  int memberRows = 0;
  for (const NamedMap &m : allMaps)
    for (const keywordEntry *row = m.map->table; row->keyword; ++row)
      memberRows += row->dispatch == dispatchMember;
  // A member row added to a table without a case in memberCases breaks this count.
  EXPECT_EQ(memberRows, static_cast<int>(std::size(memberCases)));

  for (const MemberCase &c : memberCases) {
    const keywordEntry *row = keywordMapFind(*c.map, c.keyword);
    ASSERT_NE(row, nullptr) << c.keyword;
    EXPECT_EQ(row->dispatch, dispatchMember) << c.keyword;
    auto target = targetFor(c.map);
    // Starting from 7 shows that "LWSC 1" really stored its 1, whatever version a new scene has.
    if (c.map == &lwSceneMap) as<LWScene>(*target).version = 7;
    EXPECT_EQ(parseLine(*c.map, target.get(), c.keyword, c.value), 1) << c.keyword;
    EXPECT_TRUE(c.check(*target)) << c.keyword;
    EXPECT_TRUE(handler.all().empty()) << c.keyword;
  }
}

TEST(KeywordTables, NearerRowHidesTheAncestors) {
  RecordingHandler handler;
  // Objects read and drop a target; lights keep theirs.
  LWObject object;
  EXPECT_EQ(parseLine(lwObjectMap, &object, "TargetObject", "2"), 1);
  // The object map's own row accepts the keyword but leaves the target at 0. The light below has
  // no such row, so the ancestor's row stores 2.
  EXPECT_EQ(object.target, 0);
  LWLight light;
  EXPECT_EQ(parseLine(lwLightMap, &light, "TargetObject", "2"), 1);
  EXPECT_EQ(light.target, 2);
  // Ancestors' keywords reach every descendant; keywords are found whatever their case.
  EXPECT_EQ(parseLine(lwObjectMap, &object, "goalstrength", "0.5"), 1);
  EXPECT_EQ(parseLine(lwObjectMap, &object, "PARENTOBJECT", "4"), 1);
  EXPECT_EQ(object.parent, 4);
  // Has to come before the unknown keyword below, which does raise a message.
  EXPECT_TRUE(handler.all().empty());
  // A sibling's keyword is unknown.
  handler.answers = {1};
  EXPECT_EQ(parseLine(lwLightMap, &light, "ShadowOptions", "1"), 1);
  // The message quotes the whole line, value included, and is asked once; the answer 1 lets the
  // parse still return 1.
  EXPECT_EQ(handler.asked, (std::vector<std::string>{lwsText(20000, "ShadowOptions 1")}));
}

TEST(KeywordTables, KeywordHashFoldsCase) {
  EXPECT_EQ(keywordHash(""), 0u);
  EXPECT_EQ(keywordHash("a"), 65u);
  // Each step multiplies the hash by 33 and adds the upper-case character code: "ab" gives 33 * 65
  // + 66 = 2211.
  EXPECT_EQ(keywordHash("ab"), 33u * 65u + 66u);
  EXPECT_EQ(keywordHash("LightName"), keywordHash("lightname"));
}

}  // namespace
