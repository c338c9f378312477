// The scene file reader: keyword scanning and lookup, multi-word keywords,
// block ends, resynchronisation after errors, envelopes, plug-in blocks,
// the error modes with their threshold, and both line ends.
#include <cmath>
#include <cstring>

#include "lwsfixture.h"
#include "lwskeywords.h"

namespace {

using Lines = std::vector<std::string>;

// The left operand is taken by value, so the lines are appended to a copy and a shared constant
// such as header or twoChannels stays as it is.
Lines operator+(Lines a, const Lines &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Lines header = {"LWSC", "1", ""};

class ReaderTest : public ::testing::Test {
 protected:
  // Puts the header in front of the given lines, so a test lists only what follows the version.
  // The default mode asks, which makes errors land in handler_.asked.
  int read(const Lines &lines, int mode = LWSceneFile::errorAsk) {
    return scene_.Read(sceneText(header + lines), mode);
  }
  RecordingHandler handler_;
  TestScene scene_;
};

TEST_F(ReaderTest, VersionLineAloneIsAnEmptyScene) {
  EXPECT_EQ(scene_.Read("LWSC\n1\n"), 1);
  EXPECT_TRUE(scene_.items.empty());
  EXPECT_TRUE(handler_.all().empty());
  EXPECT_EQ(scene_.version, 1);
  // The parse depth must be back at 0 after a read, or a later read would start as if it were
  // nested.
  EXPECT_EQ(keywordParseDepth(), 0);
}

TEST_F(ReaderTest, OtherVersionIsReportedAndKept) {
  // The version message is a question like other errors: the handler lets it go on, the read
  // returns 1 and the scene keeps the 2 it found.
  EXPECT_EQ(scene_.Read("LWSC\n2\nAddLight\nLightName Sun\n"), 1);
  EXPECT_EQ(handler_.asked, (std::vector<std::string>{lwsText(20001)}));
  EXPECT_EQ(scene_.version, 2);
  // The rest of the file is read.
  ASSERT_EQ(scene_.items.size(), 1u);
  EXPECT_EQ(scene_.item(0)->name, "Sun");
}

TEST_F(ReaderTest, UnknownLinesAreReportedOnceAndSkippedTogether) {
  // Three unknown lines in a row give one report that quotes the first. Reading resumes at
  // LightColor, where 255 becomes 1.0 and 51 / 255 becomes 0.2.
  EXPECT_EQ(read({"AddLight", "FooBar 1 2", "Baz", "  Qux (x)", "LightColor 255 0 51"}), 1);
  EXPECT_EQ(handler_.asked, (std::vector<std::string>{lwsText(20000, "FooBar 1 2")}));
  ASSERT_NE(scene_.light(0), nullptr);
  EXPECT_FLOAT_EQ(scene_.light(0)->color[0], 1.0f);
  EXPECT_FLOAT_EQ(scene_.light(0)->color[2], 0.2f);
}

TEST_F(ReaderTest, LineStartingWithParenthesisIsAnUnknownLine) {
  EXPECT_EQ(read({"AddLight", "(stray)", "LightType 2"}), 1);
  EXPECT_EQ(handler_.asked, (std::vector<std::string>{lwsText(20000, "(stray)")}));
  EXPECT_EQ(scene_.light(0)->lightType, 2);
}

TEST_F(ReaderTest, KeywordWithInnerBlanksIsFoundWordByWord) {
  // The slash and the blank are part of the keyword, so "Particle/Line" alone must not be reported
  // as unknown. ShadowOptions then shows that the value 2 was used up with its line.
  EXPECT_EQ(read({"LoadObject box.lwo", "Particle/Line Size 2", "ShadowOptions 3"}), 1);
  EXPECT_TRUE(handler_.all().empty());
  EXPECT_EQ(scene_.object(0)->shadowOptions, 3);
}

TEST_F(ReaderTest, KeywordOfAnEnclosingBlockEndsTheBlock) {
  // AddLight is no object keyword, so it ends the object block and is handled by the scene;
  // ZoomFactor does the same to the light block. Neither may be lost or reported on the way out.
  EXPECT_EQ(read({"LoadObject a.lwo", "ShadowOptions 1", "AddLight", "LightType 1",
                  "ZoomFactor 3.5", "LoadObject b.lwo", "ShadowOptions 2"}),
            1);
  EXPECT_TRUE(handler_.all().empty());
  ASSERT_EQ(scene_.items.size(), 3u);
  EXPECT_EQ(scene_.object(0)->shadowOptions, 1);
  // The index counts the whole item list, not the lights: the light stands between two objects, at
  // 1.
  EXPECT_EQ(scene_.light(1)->lightType, 1);
  EXPECT_EQ(scene_.object(2)->shadowOptions, 2);
  EXPECT_FLOAT_EQ(scene_.zoomFactor, 3.5f);
}

TEST_F(ReaderTest, BadValueIsReportedAndTheLineLeftBehind) {
  struct Case {
    const char *line;
    int message;
  };
  // Each line is put inside a light block and must give exactly one report with the listed message
  // and its keyword. A name of blanks counts as missing, and 1e60 fails because a float ends near
  // 3.4e38.
  const Case cases[] = {
      {"LightColor red green blue", 20002},  // the light table's message for colours
      {"LightType x", 20002},
      {"LgtIntensity (spline)", 20005},
      {"Falloff", 20005},
      {"LightName", 20016},
      {"LightName    ", 20016},
      {"ConeAngle 1e60", 20005},  // beyond the float range
  };
  for (const Case &c : cases) {
    // The handler gathers questions over several reads, so it is emptied for each case. The scene
    // needs no such step, as light(0) is the light of the latest read.
    handler_.asked.clear();
    EXPECT_EQ(read({"AddLight", c.line, "ShadowType 4"}), 1) << c.line;
    const char *keyword = c.line;
    // The keyword is the text up to the first blank: "LightType x" gives its first 9 characters,
    // and "Falloff", which has no blank, gives the whole line.
    std::string word(keyword, std::strcspn(keyword, " "));
    EXPECT_EQ(handler_.asked, (std::vector<std::string>{lwsText(c.message, word.c_str())}))
        << c.line;
    ASSERT_NE(scene_.light(0), nullptr) << c.line;
    // ShadowType follows the bad line directly, so the 4 shows that no more than that line was
    // skipped.
    EXPECT_EQ(scene_.light(0)->shadowType, 4) << c.line;
  }
  handler_.asked.clear();
  // The scene's own colour has two of its three channels here and is reported with 20004, where
  // the light's colour above uses 20002.
  EXPECT_EQ(read({"BackdropColor 1 2"}), 1);
  EXPECT_EQ(handler_.asked, (std::vector<std::string>{lwsText(20004, "BackdropColor")}));
}

TEST_F(ReaderTest, MotionEnvelopeKeepsTheEarliestKey) {
  // Nine channels with two keys. The values of the key at the lowest frame are kept, so the row of
  // nines must leave no trace in the motion.
  EXPECT_EQ(read(Lines{"LoadObject box.lwo"} +
                 motionLines("ObjectMotion", "1 2 3 10 20 30 1 2 3", "9 9 9 9 9 9 9 9 9")),
            1);
  EXPECT_TRUE(handler_.all().empty());
  const float key1[9] = {1, 2, 3, 10, 20, 30, 1, 2, 3};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(scene_.object(0)->motion[i], key1[i]) << i;

  // A later key at an earlier frame replaces the values.
  EXPECT_EQ(read(Lines{"LoadObject box.lwo"} +
                 motionLines("ObjectMotion", "1 2 3 10 20 30 1 2 3", "4 5 6 0 0 0 2 2 2", 10, 5)),
            1);
  // The frames are 10 and 5 here, so the second key is the earlier one and its values win: 4 in
  // channel 0 and 2 in channel 8.
  EXPECT_FLOAT_EQ(scene_.object(0)->motion[0], 4.0f);
  EXPECT_FLOAT_EQ(scene_.object(0)->motion[8], 2.0f);
}

TEST_F(ReaderTest, MotionEnvelopeWithTooFewChannels) {
  // The last argument makes the envelope declare 8 channels, one short of the nine a motion needs.
  EXPECT_EQ(read(Lines{"LoadObject box.lwo"} +
                 motionLines("ObjectMotion", "1 2 3 4 5 6 7 8", "1 2 3 4 5 6 7 8", 0, 30, 8) +
                 Lines{"ShadowOptions 6"}),
            1);
  EXPECT_EQ(handler_.asked, (std::vector<std::string>{lwsText(20012, "ObjectMotion")}));
  // The envelope's lines are passed over; the motion keeps its defaults.
  EXPECT_EQ(scene_.object(0)->shadowOptions, 6);
  // Channel 0 defaults to 0 and channel 6, the first of the three scale channels, to 1. A partly
  // stored key would show up as 1 and 7.
  EXPECT_FLOAT_EQ(scene_.object(0)->motion[0], 0.0f);
  EXPECT_FLOAT_EQ(scene_.object(0)->motion[6], 1.0f);
}

TEST_F(ReaderTest, ValueOrEnvelope) {
  // "1 2" announces one channel and two keys. The value 0.75 of the key at frame 0 is taken and
  // the 0.25 at frame 60 is dropped. The FrameOffset and EndBehavior lines belong to the envelope
  // and must be used up with it, or LightType would not be the next line read.
  EXPECT_EQ(read({"AddLight", "LgtIntensity (envelope)", "1 2", "0.75", "0 0 0 0 0", "0.25",
                  "60 0 0 0 0", "FrameOffset 0", "EndBehavior 1", "LightType 2"}),
            1);
  EXPECT_TRUE(handler_.all().empty());
  EXPECT_FLOAT_EQ(scene_.light(0)->intensity, 0.75f);
  EXPECT_EQ(scene_.light(0)->lightType, 2);

  // One channel is required where a value is read; any count where it is dropped.
  const Lines twoChannels = {"2 1", "1 2", "0 0 0 0 0", "EndBehavior 1"};
  // Two channels cannot give the single FogMinDist value, so that is reported, yet the envelope's
  // lines are still passed over and ZoomFactor is read.
  EXPECT_EQ(read(Lines{"FogMinDist (envelope)"} + twoChannels + Lines{"ZoomFactor 2"}), 1);
  EXPECT_EQ(handler_.asked, (std::vector<std::string>{lwsText(20005, "FogMinDist")}));
  EXPECT_FLOAT_EQ(scene_.zoomFactor, 2.0f);
  handler_.asked.clear();
  // The value of Metamorph is not kept, so the same two channels pass without a report.
  EXPECT_EQ(read(Lines{"LoadObject a.lwo", "Metamorph (envelope)"} + twoChannels), 1);
  EXPECT_TRUE(handler_.all().empty());
}

TEST_F(ReaderTest, PluginBlocks) {
  // The LightType 3 inside the block is the plug-in's own data. The light must take its type from
  // the line after EndPlugin, which is 2.
  EXPECT_EQ(read({"AddLight", "Plugin LightHandler 1 Glow", "  LightType 3", "EndPlugin",
                  "LightType 2"}),
            1);
  EXPECT_TRUE(handler_.all().empty());
  EXPECT_EQ(scene_.light(0)->lightType, 2);

  // Without EndPlugin: one report, and reading goes on after the Plugin
  // line at the first line with a known keyword.
  EXPECT_EQ(read({"AddLight", "Plugin LightHandler 1 Glow", "glow 1", "LightType 2", "more"}), 1);
  EXPECT_EQ(handler_.asked[0], lwsText(20017));
  EXPECT_EQ(scene_.light(0)->lightType, 2);

  handler_.asked.clear();
  // With the value 1 the line is followed by data that runs to EndPlugin and is skipped without a
  // report.
  EXPECT_EQ(read({"AnimationType 1", "anim data", "EndPlugin", "ZoomFactor 4"}), 1);
  EXPECT_TRUE(handler_.all().empty());
  EXPECT_FLOAT_EQ(scene_.zoomFactor, 4.0f);
  // With the value 0 no data follows, so the next line is an ordinary keyword. Searching for
  // EndPlugin here would swallow ZoomFactor and leave 5 unread.
  EXPECT_EQ(read({"AnimationType 0", "ZoomFactor 5"}), 1);
  EXPECT_FLOAT_EQ(scene_.zoomFactor, 5.0f);
}

TEST_F(ReaderTest, TextureBlocks) {
  // A texture's lines last until a keyword that is not one of them: ClipMap ends the first texture
  // and starts the second, and ShadowOptions ends that and goes back to the object.
  EXPECT_EQ(read({"LoadObject a.lwo", "DisplacementMap Planar Image Map", "TextureImage x.iff",
                  "TextureAmplitude 0.5", "TextureFloat3 1", "ClipMap Cubic", "TextureValue 1",
                  "ShadowOptions 7"}),
            1);
  EXPECT_TRUE(handler_.all().empty());
  EXPECT_EQ(scene_.object(0)->shadowOptions, 7);

  // Without its kind: reported, and the texture lines are passed over.
  EXPECT_EQ(read({"LoadObject a.lwo", "DisplacementMap", "TextureImage x.iff",
                  "TextureAmplitude 0.5", "ShadowOptions 8"}),
            1);
  // One report covers the whole texture: the TextureImage and TextureAmplitude lines after it must
  // not be reported as unknown.
  EXPECT_EQ(handler_.asked, (std::vector<std::string>{lwsText(20014)}));
  EXPECT_EQ(scene_.object(0)->shadowOptions, 8);
}

TEST_F(ReaderTest, BoneIsReadAndDropped) {
  // The bone block sits inside the object block. After BoneRestLength the object's keywords go on,
  // and AddLight ends the object.
  EXPECT_EQ(read(Lines{"LoadObject a.lwo", "AddBone", "BoneName b1", "BoneActive 1"} +
                 motionLines("BoneMotion", "1 1 1 0 0 0 1 1 1", "2 2 2 0 0 0 1 1 1") +
                 Lines{"BoneRestLength 2.5", "ShadowOptions 2", "AddLight"}),
            1);
  EXPECT_TRUE(handler_.all().empty());
  // Two items are the object and the light, so the bone adds none. The object's motion stays at 0
  // although the bone's first key starts with 1, which shows that BoneMotion did not write to the
  // object.
  ASSERT_EQ(scene_.items.size(), 2u);
  EXPECT_EQ(scene_.object(0)->shadowOptions, 2);
  EXPECT_FLOAT_EQ(scene_.object(0)->motion[0], 0.0f);
}

TEST_F(ReaderTest, TargetsByBlock) {
  // The same keyword means different things by block: on the object it is read without being
  // stored, on the light it is stored and the later line replaces the 1 with 2.
  EXPECT_EQ(read({"LoadObject a.lwo", "TargetObject 2", "AddLight", "TargetObject 1",
                  "TargetObject 2"}),
            1);
  EXPECT_EQ(scene_.object(0)->target, 0);
  EXPECT_EQ(scene_.light(1)->target, 2);
  // Outside of a block the lines belong to the scene itself. Numbers count from 1, so 1 is
  // item(0). They stand before the object is loaded, so the pointers can be set only after the
  // items have been read.
  EXPECT_EQ(read({"TargetObject 1", "ParentObject 1", "LoadObject a.lwo"}), 1);
  EXPECT_EQ(scene_.target, 1);
  EXPECT_EQ(scene_.targetItem, scene_.item(0));
  EXPECT_EQ(scene_.parentItem, scene_.item(0));
}

TEST_F(ReaderTest, LaterShadowLineWins) {
  // Both keywords write the same field, so the order of the lines decides: first 2 over 1, then 1
  // over 2.
  EXPECT_EQ(read({"AddLight", "ShadowCasting 1", "ShadowType 2"}), 1);
  EXPECT_EQ(scene_.light(0)->shadowType, 2);
  EXPECT_EQ(read({"AddLight", "ShadowType 2", "ShadowCasting 1"}), 1);
  EXPECT_EQ(scene_.light(0)->shadowType, 1);
}

TEST_F(ReaderTest, ErrorModes) {
  // Two bad values and then a good one: the good one is reached only if reading goes on after both
  // errors.
  const Lines twoErrors = {"AddLight", "LightType x", "LightFalloff y", "ShadowType 3"};
  struct Case {
    const char *name;
    int mode;
    std::deque<int> answers;
    int result;
    std::size_t asked;
    std::vector<int> toldCategories;
    int threshold;
  };
  // Answer 1 goes on and asks again at the next error, so two questions are counted. Answer 2 goes
  // on and raises the threshold from 4 to 6, so the second error is no longer asked. Answer 0
  // stops and tells one message of category 7, while an answer outside 0 to 2 stops without
  // telling anything.
  const Case cases[] = {
      {"stop mode tells the first error and stops", LWSceneFile::errorStop, {}, 0, 0, {6}, 4},
      {"ignore mode shows nothing", LWSceneFile::errorIgnore, {}, 1, 0, {}, 4},
      {"ask, go on", LWSceneFile::errorAsk, {1, 1}, 1, 2, {}, 4},
      {"ask, go on without asking again", LWSceneFile::errorAsk, {2}, 1, 1, {}, 6},
      {"ask, stop", LWSceneFile::errorAsk, {0}, 0, 1, {7}, 4},
      {"ask, unknown answer stops", LWSceneFile::errorAsk, {5}, 0, 1, {}, 4},
  };
  for (const Case &c : cases) {
    // Handler and scene are made anew for each case, because a threshold raised by answer 2 stays
    // with its scene and would silence the cases after it.
    RecordingHandler handler;
    handler.answers = c.answers;
    TestScene scene;
    EXPECT_EQ(scene.Read(sceneText(header + twoErrors), c.mode), c.result) << c.name;
    EXPECT_EQ(handler.asked.size(), c.asked) << c.name;
    std::vector<int> categories;
    for (const auto &t : handler.told) categories.push_back(t.category);
    EXPECT_EQ(categories, c.toldCategories) << c.name;
    EXPECT_EQ(scene.threshold, c.threshold) << c.name;
    // A stopped read leaves its nested blocks early, and the depth must still return to 0.
    EXPECT_EQ(keywordParseDepth(), 0) << c.name;
    // The light is looked at only after a full read, since a block that was stopped leaves no
    // light in the list.
    if (c.result == 1) {
      EXPECT_EQ(scene.light(0)->shadowType, 3) << c.name;
    }
  }
}

TEST_F(ReaderTest, RaisedThresholdStaysForLaterReads) {
  // One answer is queued for two reads. The 2 raises the threshold during the first, and the scene
  // keeps it, so the second error is not asked and the count stays at 1. Reset brings back 4.
  handler_.answers = {2};
  EXPECT_EQ(read({"AddLight", "LightType x"}), 1);
  EXPECT_EQ(read({"AddLight", "LightType y"}), 1);
  EXPECT_EQ(handler_.asked.size(), 1u);
  scene_.Reset();
  EXPECT_EQ(scene_.threshold, 4);
}

TEST_F(ReaderTest, OpenFailureIsToldInEveryMode) {
  // The mode comes from the scene's options here, as ReadScene takes only the path. The failure is
  // told and not asked, as there is nothing to go on with, and even the mode that hides other
  // errors shows it.
  for (int mode : {0, 1, 2}) {
    RecordingHandler handler;
    TestScene scene;
    scene.m_options.errorMode = mode;
    EXPECT_EQ(scene.ReadScene("/nonexistent/scene.lws"), 0) << mode;
    ASSERT_EQ(handler.told.size(), 1u) << mode;
    EXPECT_EQ(handler.told[0].category, 7) << mode;
    EXPECT_EQ(handler.told[0].text, lwsText(20018, "/nonexistent/scene.lws")) << mode;
    EXPECT_TRUE(handler.asked.empty()) << mode;
  }
}

TEST_F(ReaderTest, ReportedTextIsNotFormattedAgain) {
  // The line holds marks that message formatting would act on. A second pass over the finished
  // text would replace %1 or shorten %% to one sign, so both must come through unchanged.
  EXPECT_EQ(read({"AddLight", "Weird %1 %% line"}), 1);
  ASSERT_EQ(handler_.asked.size(), 1u);
  EXPECT_NE(handler_.asked[0].find("Weird %1 %% line"), std::string::npos) << handler_.asked[0];
}

TEST_F(ReaderTest, LinesOfAnyLength) {
  // The lengths are chosen to exceed a fixed line buffer of usual size. The two blanks after the
  // light's name are dropped, while the 5000 characters before them are all kept.
  const std::string longName(5000, 'n');
  const std::string longPath = "Objects\\" + std::string(3000, 'p') + ".lwo";
  EXPECT_EQ(read({"AddLight", "LightName " + longName + "  ", "LoadObject " + longPath}), 1);
  EXPECT_TRUE(handler_.all().empty());
  EXPECT_EQ(scene_.item(0)->name, longName);
  EXPECT_EQ(scene_.object(1)->fileName, longPath);
  // The item's name is the file name without folder and extension, so only the 3000 letters
  // remain, while fileName keeps the path as written.
  EXPECT_EQ(scene_.item(1)->name, std::string(3000, 'p'));
}

TEST_F(ReaderTest, EndMarkEndsTheFile) {
  // The byte 0x1a at the start of a line ends the scene: the rest of that line is not reported as
  // unknown, and the LightType 3 below it does not replace the 2.
  EXPECT_EQ(scene_.Read("LWSC\n1\nAddLight\nLightType 2\n\x1a garbage\nLightType 3\n"), 1);
  EXPECT_TRUE(handler_.all().empty());
  EXPECT_EQ(scene_.light(0)->lightType, 2);
}

// A scene with every kind of block, written with either line end.
const Lines handWritten = {
    "LWSC",
    "1",
    "",
    "FirstFrame 1",
    "LastFrame 60",
    "FramesPerSecond 30.000000",
    "",
    "LoadObject Objects\\Table.lwo",
    "ObjectMotion (unnamed)",
    "  9",
    "  1",
    "  0.5 0 -2 90 0 0 1 1 1",
    "  0 0 0.0 0.0 0.0",
    "EndBehavior 1",
    "PivotPoint 0 0.5 0",
    "PolygonSize 2",
    "Plugin DisplacementHandler 1 Noisy",
    "  seed 12",
    "EndPlugin",
    "ShadowOptions 7",
    "",
    "AddNullObject Target",
    "ParentObject 1",
    "",
    "AmbientColor 255 255 255",
    "AmbIntensity 0.250000",
    "",
    "AddLight",
    "LightName Spot Light",
    "ShowLight 0 5",
    "LightMotion (unnamed)",
    "  9",
    "  1",
    "  1 2 3 0 45 0 1 1 1",
    "  0 0 0.0 0.0 0.0",
    "EndBehavior 1",
    "TargetObject 2",
    "LightColor 255 128 0",
    "LgtIntensity 0.8",
    "LightType 2",
    "Falloff 0.1",
    "ConeAngle 30",
    "EdgeAngle 5",
    "ShadowType 1",
    "",
    "ShowCamera 1 2",
    "CameraMotion (unnamed)",
    "  9",
    "  1",
    "  0 1.5 -5 0 10 0 3 3 3",
    "  0 0 0.0 0.0 0.0",
    "EndBehavior 1",
    "ZoomFactor 3.2",
    "Resolution 1",
    "SolidBackdrop 1",
    "BackdropColor 0 0 255",
    "FogType 0",
    "ViewAimpoint 0 0 0",
    "SaveRGBImagesPrefix",
};

TEST_F(ReaderTest, LineFeedAndCarriageReturnReadTheSame) {
  // The same lines are read with each line end. The results are first checked against the text and
  // then against each other, so a carriage return left on a name or a value shows up.
  TestScene lf, crlf;
  ASSERT_EQ(lf.Read(sceneText(handWritten, "\n")), 1);
  ASSERT_EQ(crlf.Read(sceneText(handWritten, "\r\n")), 1);
  EXPECT_TRUE(handler_.all().empty());
  for (TestScene *s : {&lf, &crlf}) {
    ASSERT_EQ(s->items.size(), 3u);
    EXPECT_EQ(s->object(0)->fileName, "Objects\\Table.lwo");
    EXPECT_EQ(s->item(0)->name, "Table");
    EXPECT_EQ(s->item(1)->Kind(), LWItem::kindNullObject);
    // The null object says ParentObject 1, which is the first item in the list. The light's
    // TargetObject 2 leads to the null object in the same way.
    EXPECT_EQ(s->item(1)->parentItem, s->item(0));
    EXPECT_EQ(s->item(2)->name, "Spot Light");
    EXPECT_EQ(s->item(2)->targetItem, s->item(1));
    EXPECT_FLOAT_EQ(s->backdropColor[2], 1.0f);
    // The scene object carries the camera's motion itself: 1.5 is the second channel of the
    // CameraMotion key. The scales of 3 in that key are not taken over, which the next line
    // checks.
    EXPECT_FLOAT_EQ(s->motion[1], 1.5f);
    EXPECT_FLOAT_EQ(s->motion[6], 1.0f);  // the camera keeps its scale
  }
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lf.item(i)->name, crlf.item(i)->name);
    for (int c = 0; c < 9; ++c) EXPECT_FLOAT_EQ(lf.item(i)->motion[c], crlf.item(i)->motion[c]);
  }
  EXPECT_EQ(lf.object(0)->shadowOptions, crlf.object(0)->shadowOptions);
  EXPECT_FLOAT_EQ(lf.object(0)->polygonSize, crlf.object(0)->polygonSize);
  EXPECT_FLOAT_EQ(lf.object(0)->pivot[1], crlf.object(0)->pivot[1]);
  EXPECT_TRUE(lf.light(2)->IsSame(*crlf.light(2)));
  EXPECT_EQ(lf.light(2)->coneAngle, crlf.light(2)->coneAngle);
  EXPECT_FLOAT_EQ(lf.zoomFactor, crlf.zoomFactor);
  EXPECT_FLOAT_EQ(lf.zoomFactor, 3.2f);
}

TEST_F(ReaderTest, FileIsReadFromDisk) {
  TempDir dir;
  // The carriage returns must reach the disk as given, so this also covers ReadScene opening such
  // a file by its path.
  std::string path = dir.write("scene.lws", sceneText(handWritten, "\r\n"));
  TestScene scene;
  EXPECT_EQ(scene.ReadScene(path.c_str()), 1);
  EXPECT_EQ(scene.items.size(), 3u);
  EXPECT_TRUE(handler_.all().empty());
}

}  // namespace
