// The preparation file: round trips through files and the standard
// streams, the header check, syntax errors with their lines, progress, the
// search lists, degenerate views and failed writes.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "blockcontents.h"
#include "entity_ring.h"
#include "feedback.h"
#include "prep_fixtures.h"
#include "prepfile.h"
#include "qvmessage.h"
#include "qvtestmessages.h"
#include "solapi.h"
#include "texorientstore.h"
#include "viewfile.h"

namespace {

// Keeps what is told and answers every question with Stop.
class Recorder : public QvFeedbackHandler {
 public:
  // Keeps the messages in the order they arrive, with category and finished text, so a test can
  // check how many were told as well as what they said.
  void TellUser(Category c, const QvMessage &m) override {
    SetStatus(c);
    told.push_back({c, m.Text()});
  }
  // A question is stored beside the messages, as Fatal and with "asked: " in front. A read that
  // asks something unexpected therefore fails the tests that want `told` empty or of size one,
  // instead of passing unseen.
  Response PromptUser(PromptType, const QvMessage &m) override {
    told.push_back({Fatal, "asked: " + m.Text()});
    return Stop;
  }
  struct Told {
    Category category;
    std::string text;
  };
  // Grows for the whole life of the recorder, so a test that reads several files clears it before
  // each read whose messages it counts.
  std::vector<Told> told;
};

// Googletest builds a new fixture object for each test, so the recorder and the directory start
// fresh. The default feedback handler, the last error and the daylight outlive the fixture, which
// is why SetUp and TearDown deal with them explicitly.
class PrepTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The old handler has to be fetched before SetDefault replaces it; its address is what
    // TearDown puts back.
    previous_ = &QvFeedbackHandler::GetDefault();
    QvFeedbackHandler::SetDefault(recorder_);
    // The last error may still hold a message from an earlier test in the same process, which
    // lastErrorIs would then take for one of this test.
    messageClearError();
    // The daylight a program starts with: the process's zeroed state has
    // day 0, which the reader would tell.
    natLightReset();
    directory_ = scratchDirectory();
  }
  // The recorder is a member of the fixture and dies with it, so the previous handler must be back
  // in place before that, or the default would refer to a destroyed object.
  void TearDown() override {
    QvFeedbackHandler::SetDefault(*previous_);
    ModelTest::TearDown();
  }
  std::string path(const char *name) const { return directory_ + "/" + name; }

  // Writes the model to a file and returns the file's text.
  std::string writtenText(model *m, const std::string &file) {
    // A function that returns a value cannot use the ASSERT macros, so a failed write is noted
    // here and the text is still returned; fileText gives an empty string for a file that cannot
    // be opened.
    EXPECT_EQ(modelWriteAscii(file.c_str(), m, nullptr, 0), 1) << messageGetLastError();
    return fileText(file);
  }

  // Reads a text as a preparation file into `into` (a model set up by modelInit).
  int readText(const std::string &text, model *into) {
    // The name is fixed: tests that check a message from readText expect path("read.zm") in it,
    // and each call overwrites the text of the call before.
    std::string file = path("read.zm");
    writeText(file, text);
    return modelReadAscii(file.c_str(), into, 0, nullptr, 0);
  }

  Recorder recorder_;
  QvFeedbackHandler *previous_ = nullptr;
  std::string directory_;
};

// The last error is the message's text, with the system's reason after it when there was one.
::testing::AssertionResult lastErrorIs(const std::string &expected) {
  // With "X" expected, both "X" and "X: No such file or directory" pass, while "Xyz" does not.
  // Searching backwards from position 0 makes rfind a test of the beginning alone.
  std::string text = messageGetLastError();
  if (text == expected || text.rfind(expected + ": ", 0) == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "last error \"" << text << "\", expected \"" << expected
                                       << "\"";
}

int lineOf(const std::string &text, std::size_t at) {
  int line = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

// Gives the top-level entities in ring order as comparable strings, without stepping into the
// blocks that instances place. An instance is named by its block, a polygon by its material, or by
// "BYLAYER" when it has none of its own.
std::vector<std::string> entityWalk(model *m) {
  std::vector<std::string> names;
  for (entity *e : entityRingOf(m->entities)) {
    if (e->flags & ENTITY_INSTANCE)
      names.push_back(std::string("instance of ") + e->geometry.instance->block->base.name);
    else
      names.push_back(std::string("polygon of ") + (e->attr ? e->attr->base.name : "BYLAYER"));
  }
  return names;
}

TEST_F(PrepTest, WrittenReadAndWrittenAgainIsByteIdentical) {
  buildFullModel(&model_, directory_);
  // Both writes must go to this one path, because the name is part of the text in the "Model
  // File:" line; a second name would make the bytes differ for a model that was read correctly.
  std::string file = path("scene.zm");
  std::string first = writtenText(&model_, file);
  ASSERT_NE(first.find("Helvantrix Prep (V6)"), std::string::npos);

  ScopedModel back;
  ASSERT_EQ(modelReadAscii(file.c_str(), &back.m, 0, nullptr, 0), 1) << parseErrorText();
  EXPECT_EQ(writtenText(&back.m, file), first);

  // Equal bytes cannot show a loss that the writer hides, so counts, entity order and single
  // records are compared in the models themselves.
  EXPECT_EQ(modelAttrCount(&back.m), modelAttrCount(&model_));
  EXPECT_EQ(modelLayerCount(&back.m), modelLayerCount(&model_));
  EXPECT_EQ(modelLampCount(&back.m), modelLampCount(&model_));
  EXPECT_EQ(modelBlockCount(&back.m), modelBlockCount(&model_));
  // "brick" and "oak": no material uses "oak", so this also checks that an unreferenced texture
  // survives the trip.
  EXPECT_EQ(textureTableCount(&back.m.textures), 2);
  EXPECT_EQ(back.m.polygonCount, model_.polygonCount);
  EXPECT_EQ(back.m.instanceCount, model_.instanceCount);
  EXPECT_EQ(entityWalk(&back.m), entityWalk(&model_));

  // The room still reaches the chairs through the table set.
  entity *set = modelFindBlock(&back.m, "Room")->entities;
  ASSERT_TRUE(set->flags & ENTITY_INSTANCE);
  EXPECT_STREQ(set->geometry.instance->block->base.name, "Table set");
  // The two chairs placed in "Table set" make the count 2. Placing the set in the room and the
  // room in the model adds nothing to it, since references are counted per instance record and not
  // per chair seen.
  EXPECT_EQ(modelFindBlock(&back.m, "Chair")->referenceCount, 2);
  EXPECT_EQ(lidGetKind(&modelFindLamp(&back.m, "Fixture")->distribution), LID_GONIOMETRIC);
  EXPECT_EQ(modelFindLamp(&back.m, "Tube")->kind, LAMP_LINEAR);
  EXPECT_EQ(modelFindLamp(&back.m, "Panel")->kind, LAMP_AREA);
  EXPECT_EQ(modelFindLamp(&back.m, "Sun lamp")->kind, LAMP_DIRECTIONAL);

  // The wall went in first: it ends the walk from the newest entity.
  polygon *wall = back.m.entities->prev->geometry.polygon;
  ASSERT_TRUE(wall->flags & POLYGON_TEXTURE_MAPPED);
  // Orientations are looked up by the polygon's address, so each model's table has to be asked
  // with that model's own wall.
  textureOrientation *o = texOrientHashFind(&back.m.orientations, wall);
  ASSERT_NE(o, nullptr);
  textureOrientation *before = texOrientHashFind(&model_.orientations, model_.entities->prev->geometry.polygon);
  // Compared without a tolerance: the text has to carry enough digits to give back the same
  // floats.
  auto same = [](const vec3 &a, const vec3 &b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  EXPECT_TRUE(same(o->v0, before->v0) && same(o->v1, before->v1) && same(o->v2, before->v2));
  // After a read, layer "0" is the current one and the path material is that layer's, whatever
  // layers the file added.
  EXPECT_EQ(back.m.currentLayer, modelFindLayer(&back.m, "0"));
  EXPECT_EQ(back.m.pathAttr, back.m.currentLayer->attr);
  EXPECT_TRUE(natLightIsOn());
}

// Enough polygons, with normals, texture coordinates and names of every
// length, that the stream's buffer ends inside every kind of word and
// number somewhere; the file reads back to itself.
TEST_F(PrepTest, LargeFileReadsBackToItself) {
  ScopedModel big;
  std::vector<attr *> attrs;
  std::vector<layer *> layers;
  for (int i = 0; i < 7; ++i) {
    // Materials are "a0" up to 31 letters and a digit, 32 characters in all; layer names run from
    // 7 to 25 characters and contain a blank, so they must be read to the end of the line and not
    // to the next blank.
    attrs.push_back(modelAddAttr(&big.m, (std::string(i * 5 + 1, 'a') + std::to_string(i)).c_str()));
    layers.push_back(modelAddLayer(&big.m, (std::string(i * 3 + 1, 'l') + " layer").c_str()));
  }
  for (int i = 0; i < 1500; ++i) {
    // The remainder sets the two flags after the corner count: 0 sets neither, 1 the first, 2 the
    // second. Corner count, material and layer run on other periods, so the combinations keep
    // changing; i = 5, for example, is a quadrilateral with the second flag, the sixth material
    // and the first layer.
    const int parts = i % 3;
    entity *e = modelAddPolygon(&big.m, nullptr, 3 + i % 2, parts & 1, parts & 2, 0.5f + float(i % 9),
                                i % 4 ? attrs[i % 7] : nullptr, layers[i % 5]);
    ASSERT_NE(e, nullptr);
    // The three formulas spread the magnitudes: x climbs to about 555, y falls to about -2247 and
    // z drops from 1000000 to about 667. Numbers of many different lengths are what moves the
    // buffer's end from word to word.
    const float x = 0.37f * float(i), y = -1e-3f * float(i * i), z = 1e6f / float(i + 1);
    // The corners lie at one z and run counterclockwise seen from above, so {0, 0, 1} is the true
    // normal. A triangle takes the first three of them.
    const vec3 v[4] = {{x, y, z}, {x + 1.5f, y, z}, {x + 1.5f, y + 2.25f, z}, {x, y + 2.25f, z}};
    const vec3 n{0, 0, 1};
    // One third has no exact decimal or binary form, so it comes back unchanged only if enough
    // digits are written.
    const float uvw[3] = {0.125f * float(i % 8), 1.0f / 3.0f, 0};
    for (int k = 0; k < 3 + i % 2; ++k) modelSetPolygonVertex(e, k, &v[k], &n, uvw);
    ASSERT_EQ(modelFinishPolygon(e, 0, 0), 1);
  }
  const std::string file = path("big.zm");
  const std::string first = writtenText(&big.m, file);
  // Guards the purpose of the test: a much shorter file would cross few buffer ends and prove
  // little.
  ASSERT_GT(first.size(), 100000u);
  ScopedModel back;
  ASSERT_EQ(modelReadAscii(file.c_str(), &back.m, 0, nullptr, 0), 1) << parseErrorText();
  EXPECT_EQ(back.m.polygonCount, big.m.polygonCount);
  // The comparison stands inside EXPECT_TRUE because EXPECT_EQ would print both texts, each over
  // 100000 bytes, on a mismatch.
  EXPECT_TRUE(writtenText(&back.m, file) == first);
}

TEST_F(PrepTest, StandardStreamsCarryTheSameFile) {
  buildFullModel(&model_, directory_);
  // The pipe has to be in place before the write. If the ASSERT below returns early, the
  // destructor still restores the standard output, so later test output is not swallowed.
  StandardPipe out(1);
  ASSERT_EQ(modelWriteAscii(nullptr, &model_, nullptr, 0), 1) << messageGetLastError();
  std::string first = out.finish();
  // For a standard name the writer leaves the model's file name blank. That is why the texts
  // written under null, "" and "\n" can be compared byte for byte further down.
  ASSERT_NE(first.find("Model File: \n"), std::string::npos);

  // The cast gives the list's first element the type of the others; a bare nullptr would leave the
  // loop without one deduced type.
  for (const char *name : {static_cast<const char *>(nullptr), "", "\n"}) {
    SCOPED_TRACE(name ? (*name ? "newline" : "empty") : "null");
    ScopedModel back;
    // The input is fed from a thread, so a text longer than the pipe's capacity cannot block the
    // test before the reader starts.
    StandardPipe in(0, first);
    ASSERT_EQ(modelReadAscii(name, &back.m, 0, nullptr, 0), 1) << parseErrorText();
    in.finish();
    EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1) << "the standard input was closed";
    StandardPipe again(1);
    ASSERT_EQ(modelWriteAscii(name, &back.m, nullptr, 0), 1) << messageGetLastError();
    EXPECT_EQ(again.finish(), first);
    EXPECT_EQ(entityWalk(&back.m), entityWalk(&model_));
  }
}

TEST_F(PrepTest, HeaderCheck) {
  struct Case {
    const char *name;
    std::string text;
    int message;
  };
  // A valid "Model File:" line and a defaults section, so that in the cases that append it the
  // header line alone is to blame for the refusal.
  const std::string rest = "\nModel File: x.zm\n\n#Helvantrix KIV Defaults (Version 10)\n#EOF\n";
  const Case cases[] = {
      {"version 0", "\nHelvantrix Prep (V0)\n" + rest, 6471},
      {"text after the header", "Helvantrix Prep (V6) x\n" + rest, 6471},
      {"text after a header longer than its line",
       "Helvantrix Prep (V6)" + std::string(300, ' ') + "x\n" + rest, 6471},
      {"another kind of file", "Helvantrix Block Table (V5)\n" + rest, 6471},
      {"no Model File line", "\nHelvantrix Prep (V6)\n\nModel Name: x.zm\n", 6471},
      {"ends after the header", "\nHelvantrix Prep (V6)\n", 6471},
      {"empty", "", 6471},
      {"only blanks", "\n\n  \n", 6471},
  };
  for (const Case &c : cases) {
    messageClearError();
    // The attribute must be there before each read. A read that gets past the header empties the
    // model, so finding "Kept" afterwards shows that the refusal came first.
    ASSERT_NE(modelAddAttr(&model_, "Kept"), nullptr);
    EXPECT_EQ(readText(c.text, &model_), 0) << c.name;
    EXPECT_TRUE(lastErrorIs(messageFormat("qvmsg", c.message, path("read.zm").c_str()))) << c.name;
    EXPECT_NE(modelFindAttr(&model_, "Kept"), nullptr) << c.name << ": the model was touched";
  }
  // A newer version than the reader knows is told as such.
  messageClearError();
  // The message names the version found, 7, and the newest one the reader knows, 6. Its number
  // differs from the 6471 of the cases above, so a newer file is not mistaken for something that
  // is no preparation file.
  EXPECT_EQ(readText("\nHelvantrix Prep (V7)\n" + rest, &model_), 0);
  EXPECT_TRUE(lastErrorIs(messageFormat("qvmsg", 29923, path("read.zm").c_str(), 7, 6)));
  messageClearError();
  std::string missing = path("missing.zm");
  EXPECT_EQ(modelReadAscii(missing.c_str(), &model_, 0, nullptr, 0), 0);
  EXPECT_TRUE(lastErrorIs(messageFormat("qvmsg", 6434, missing.c_str())));
}

// Blanks after a header line (the file's, the view's and every table's)
// do not count, as after every other line: the model reads back the same.
TEST_F(PrepTest, HeaderLinesReadWithBlanksAfterThem) {
  buildFullModel(&model_, directory_);
  // Written under the name that readText uses, since the final comparison writes to read.zm again
  // and the name is part of the text.
  const std::string good = writtenText(&model_, path("read.zm"));
  std::string blanked;
  int headers = 0;
  std::istringstream lines(good);
  for (std::string line; std::getline(lines, line);) {
    blanked += line;
    // An empty line fails the first test, so back() is never called on an empty string. The
    // defaults header begins with "#" and is left alone.
    if (line.rfind("Helvantrix ", 0) == 0 && line.back() == ')') {
      // The headers take turns: even ones get a blank and a carriage return, as in files with CR
      // LF line ends, odd ones a blank and a tab.
      blanked += headers % 2 ? " \t" : " \r";
      ++headers;
    }
    blanked += "\n";
  }
  // The file, the view, and the texture, attribute, layer, source and block tables.
  EXPECT_GE(headers, 7);
  ScopedModel back;
  ASSERT_EQ(readText(blanked, &back.m), 1) << parseErrorText() << " at line " << parseErrorLine();
  EXPECT_EQ(writtenText(&back.m, path("read.zm")), good);
}

// A header of a newer version than the reader knows names itself, at its
// own line, and says so, where it once read as a file or table without
// a header.
TEST_F(PrepTest, NewerTableVersionsAreToldAsNewer) {
  buildFullModel(&model_, directory_);
  const std::string good = writtenText(&model_, path("good.zm"));
  const char *const headers[] = {
      "Helvantrix View (V1)",           "Helvantrix Texture Table (V3)", "Helvantrix Attribute Table (V8)",
      "Helvantrix Layer Table (V1)",    "Helvantrix Source Table (V5)",  "Helvantrix Block Table (V5)",
  };
  for (const char *header : headers) {
    // The line ends on both sides make this match a whole line. `at` is therefore the line end
    // before the header, and the header itself starts at `at + 1`.
    const std::size_t at = good.find(std::string("\n") + header + "\n");
    ASSERT_NE(at, std::string::npos) << header;
    std::string newer = header;
    // The digit stands just before the closing parenthesis: "(V3)" gives 3 + 1 = 4 and becomes
    // "(V4)". This works for one-digit versions up to 8; from 9 on, the replacement would no
    // longer be a digit.
    const int version = newer[newer.size() - 2] - '0' + 1;
    newer[newer.size() - 2] = char('0' + version);
    const std::string bad = good.substr(0, at + 1) + newer + good.substr(at + 1 + std::strlen(header));
    ScopedModel back;
    EXPECT_EQ(readText(bad, &back.m), 0) << header;
    // The message takes the header as it stands in the file, the version it names and the newest
    // one known, which is one less because the header was raised by exactly one.
    EXPECT_EQ(std::string(parseErrorText()), messageFormat("qvmsg", 29922, newer.c_str(), version, version - 1))
        << header;
    EXPECT_EQ(parseErrorLine(), lineOf(bad, at + 1)) << header;
  }
}

TEST_F(PrepTest, ModelFileNamesOfAnyLengthReadBack) {
  std::string deep = directory_;
  for (int i = 0; i < 3; ++i) {
    // Each level adds a slash and 120 letters, 363 characters in all. A single component stays
    // below the usual limit of 255, so the length is in the whole path. The directories are made
    // one by one, because mkdir does not create missing parents.
    deep.append("/").append(120, char('a' + i));
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  std::string file = deep + "/scene.zm";
  modelAddAttr(&model_, "Plaster");
  std::string text = writtenText(&model_, file);
  EXPECT_NE(text.find("Model File: " + file + "\n"), std::string::npos);
  ScopedModel back;
  EXPECT_EQ(modelReadAscii(file.c_str(), &back.m, 0, nullptr, 0), 1) << parseErrorText();
  EXPECT_NE(modelFindAttr(&back.m, "Plaster"), nullptr);
}

// Names as long as a table keeps them come back whole; a longer name in a
// file is refused with a message where it stands, never cut or split.
TEST_F(PrepTest, NamesLongerThanTheirFieldsAreRefused) {
  // 127 characters and the terminating zero fill a field of 128.
  const std::string attrName(127, 'a'), layerName(127, 'l'), lampName(127, 'p'),
      blockName(127, 'b');
  attr *a = modelAddAttr(&model_, attrName.c_str());
  layer *l = modelAddLayer(&model_, layerName.c_str());
  l->attr = a;
  lamp *bulb = modelAddLamp(&model_, lampName.c_str(), LAMP_POINT);
  block *b = modelAddBlock(&model_, blockName.c_str());
  vec3 origin = {0, 0, 0};
  // The block needs a socket and a lamp, and its instance a lamp as well, so that the entity part
  // of the file gets the "Lamp:" line that the last case breaks.
  b->socket = lampSocketPoint(&model_, &origin, nullptr);
  blockSetLamp(&model_, b, bulb, b);
  entity *e = modelAddPolygon(&model_, nullptr, 3, 0, 0, 1.0f, a, l);
  vec3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) modelSetPolygonVertex(e, i, &corners[i], nullptr, nullptr);
  ASSERT_EQ(modelFinishPolygon(e, 0, 0), 1);
  entity *placed = modelAddInstance(&model_, nullptr, b, nullptr, nullptr, nullptr, l);
  ASSERT_NE(instanceSetLamp(&model_, placed->geometry.instance, bulb, b), nullptr);

  const std::string good = writtenText(&model_, path("names.zm"));
  {
    ScopedModel back;
    ASSERT_EQ(readText(good, &back.m), 1) << parseErrorText();
    // readText stores the text as read.zm, but the text names names.zm as its model file, so the
    // second write has to use that name to match.
    EXPECT_EQ(writtenText(&back.m, path("names.zm")), good);
  }
  struct Case {
    const char *name;
    const char *after;  // the site is the first one after this text
    std::string site;
    int longest;
  };
  // The attribute table accepts a longer line than the other places, 512 against 128. The number
  // is part of the message, so each case checks which limit was applied.
  const Case cases[] = {
      {"attribute table", "", "Attr: " + attrName, 512},
      {"layer table", "", "Layer: " + layerName, 128},
      {"lamp table", "", "Source: " + lampName, 128},
      {"block table", "", "Block: " + blockName, 128},
      {"entity layer", "\nEntity:", "Layer: " + layerName, 128},
      {"entity attribute", "\nEntity:", "Attr: " + attrName, 128},
      {"instance block", "\nEntity:", "Block: " + blockName, 128},
      {"lamp instance", "\nEntity:", "Lamp: " + lampName, 128},
  };
  for (const Case &c : cases) {
    // An empty `after` is found at 0 and searches the whole text. "\nEntity:" skips the tables,
    // where the same label and name come first; without it the entity cases would break the table
    // entry instead.
    std::size_t at = good.find(c.site, good.find(c.after));
    ASSERT_NE(at, std::string::npos) << c.name;
    std::string bad = good;
    // Repeating the last letter 600 times makes a name of 727 characters, beyond both 128 and 512.
    // No line end is added, so `at` and the line numbers hold for both texts.
    bad.insert(at + c.site.size(), 600, c.site.back());
    ScopedModel back;
    EXPECT_EQ(readText(bad, &back.m), 0) << c.name;
    EXPECT_EQ(std::string(parseErrorText()), std::string(messageFormat("qvmsg", 6537, c.longest)))
        << c.name;
    EXPECT_EQ(parseErrorLine(), lineOf(bad, at)) << c.name;
  }
}

// A NaN or infinite coordinate was once read, meshed and solved into a
// solution of no numbers; hexadecimal, which no other number of the files
// takes, was read too. Each is refused at its line.
TEST_F(PrepTest, PolygonNumbersAreFiniteDecimals) {
  buildFullModel(&model_, directory_);
  const std::string good = writtenText(&model_, path("good.zm"));
  const std::string pointLine = messageFormat("qvmsg", 28605, "Pnt1:");
  struct Case {
    const char *find, *replace;
    std::string detail;
  };
  // The bad word goes in front of the real numbers, so the line still holds enough valid ones and
  // the refusal has to come from the word itself. 1e39 is a plain decimal, but exceeds the largest
  // single precision value, about 3.4e38, and would turn infinite.
  const Case cases[] = {
      {"Pnt1: ", "Pnt1: nan ", pointLine},
      {"Pnt1: ", "Pnt1: -inf ", pointLine},
      {"Pnt1: ", "Pnt1: 1e39 ", pointLine},
      {"Pnt1: ", "Pnt1: 0x1 ", pointLine},
      {"Pnt3: ", "Pnt3: 0 infinity ", messageFormat("qvmsg", 28605, "Pnt3:")},
      {"Sub Factor: ", "Sub Factor: 0x1 ", qvMessageText("qvmsg", 6480)},
      {"Plane EQ: ", "Plane EQ: NAN ", qvMessageText("qvmsg", 6493)},
  };
  for (const Case &c : cases) {
    // Starts at the first top-level entity, so the polygons inside the block table are not the
    // ones altered.
    const std::size_t at = good.find(c.find, good.find("\nEntity:"));
    ASSERT_NE(at, std::string::npos) << c.replace;
    const std::string bad = good.substr(0, at) + c.replace + good.substr(at + std::strlen(c.find));
    ScopedModel back;
    EXPECT_EQ(readText(bad, &back.m), 0) << c.replace;
    EXPECT_EQ(std::string(parseErrorText()), c.detail) << c.replace;
    EXPECT_EQ(parseErrorLine(), lineOf(bad, at + 1)) << c.replace;
  }
}

// Each case breaks one place of a written file; the error is left pending,
// with the line of that place, for the caller to tell on one line.
TEST_F(PrepTest, SyntaxErrorsAreToldWithTheirLine) {
  buildFullModel(&model_, directory_);
  const std::string good = writtenText(&model_, path("good.zm"));
  struct Case {
    const char *name;
    const char *find;     // text to replace: its first occurrence after the start of `after`
    const char *after;
    const char *replace;
    int message;
  };
  const Case cases[] = {
      {"min extents", "MinExtents: ", "", "MinExtents: 1 2 x ", 6472},
      {"max extents", "MaxExtents: ", "", "MaxExtents: oops ", 6473},
      {"entity flags", "\tFlags: 0x", "\nEntity:", "\tFlags: zz", 6435},
      {"polygon plane", "Plane EQ: ", "\nEntity:", "Plane EQ: 1 x", 6493},
      {"geometry keyword", "\tPolygon:", "\nEntity:", "\tPolyline:", 6442},
      {"word after the entities", "\nEntity:", "\nEntity:", "\nEntities:", 6535},
  };
  for (const Case &c : cases) {
    std::size_t from = good.find(c.after);
    ASSERT_NE(from, std::string::npos) << c.name;
    // With a non-empty `after` the search starts one character past its start. The last case looks
    // for "\nEntity:" after "\nEntity:" and so reaches the second entity: one entity has been read
    // when the unknown word turns up.
    std::size_t at = good.find(c.find, from + (*c.after ? 1 : 0));
    ASSERT_NE(at, std::string::npos) << c.name;
    std::string bad = good.substr(0, at) + c.replace + good.substr(at + std::strlen(c.find));
    ScopedModel back;
    recorder_.told.clear();
    EXPECT_EQ(readText(bad, &back.m), 0) << c.name;
    // In the last case `at` is the line end before the replaced word, so `at + 1` gives the word's
    // own line. In the others it is one character into the replaced text and changes nothing.
    EXPECT_EQ(parseErrorLine(), lineOf(bad, at + 1)) << c.name;
    // Two of the messages quote the offending word as it was read and need it filled in; the rest
    // are fixed texts.
    std::string detail = c.message == 6442 ? messageFormat("qvmsg", c.message, "Polyline:")
                         : c.message == 6535 ? messageFormat("qvmsg", c.message, "Entities:")
                                             : qvMessageText("qvmsg", c.message);
    EXPECT_EQ(std::string(parseErrorText()), detail) << c.name;
    // The reader leaves the error pending and tells nothing itself. A message here would have the
    // user see the same error twice once the caller reports it.
    EXPECT_TRUE(recorder_.told.empty()) << c.name;
    EXPECT_EQ(std::string(messageGetLastError()),
              path("read.zm") + ", line " + std::to_string(lineOf(bad, at + 1)) + ": " + detail)
        << c.name;
  }
}

TEST_F(PrepTest, OnlyTheEndOfTheFileMayFollowTheEntities) {
  modelAddPolygon(&model_, nullptr, 3, 0, 0, 1.0f, nullptr, nullptr);
  vec3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) modelSetPolygonVertex(model_.entities, i, &corners[i], nullptr, nullptr);
  ASSERT_EQ(modelFinishPolygon(model_.entities, 0, 0), 1);
  const std::string good = writtenText(&model_, path("good.zm"));
  struct Case {
    const char *name;
    std::string tail;
    int result;
  };
  // The tail is appended to a complete file. Blanks and empty lines may follow; a word may not,
  // even when the file ends right after it without a line end.
  const Case cases[] = {
      {"nothing", "", 1},
      {"blank lines", "\n\n \t\n", 1},
      {"a word", "End\n", 0},
      {"a word without a line end", "End", 0},
      {"a keyword run together", "Entity:Entity:\n", 0},
  };
  for (const Case &c : cases) {
    ScopedModel back;
    EXPECT_EQ(readText(good + c.tail, &back.m), c.result) << c.name;
    // Holds for the refused files too: the polygon is already in the model when the tail is looked
    // at, and the failure does not take it out again.
    EXPECT_EQ(back.m.polygonCount, 1) << c.name;
  }
}

// A polygon has three corners with the triangle flag and four without;
// one corner too many or too few is told as such, at its line.
TEST_F(PrepTest, ACornerCountTheFlagsDoNotAllowIsToldAsOne) {
  modelAddPolygon(&model_, nullptr, 3, 0, 0, 1.0f, nullptr, nullptr);
  vec3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) modelSetPolygonVertex(model_.entities, i, &corners[i], nullptr, nullptr);
  ASSERT_EQ(modelFinishPolygon(model_.entities, 0, 0), 1);
  const std::string triangle = writtenText(&model_, path("triangle.zm"));
  // The triangle bit is 0x4, so 0x6 without it is 0x2. The line searched for is 13 characters long
  // (two tabs, "Flags:", a blank, "0x6" and the line end), which is where `flags + 13` below
  // continues the text.
  const std::size_t flags = triangle.find("\t\tFlags: 0x6\n");
  const std::size_t plane = triangle.find("\t\tPlane EQ:");
  ASSERT_NE(flags, std::string::npos);
  ASSERT_NE(plane, std::string::npos);
  // Corners stand before the plane, so a new one goes directly in front of it. The flags line
  // comes earlier and keeps its offset, which lets the quadrilateral be cut together from the
  // changed text.
  auto insertCorner = [&](const std::string &text, const char *line) {
    const std::size_t at = text.find("\t\tPlane EQ:");
    return text.substr(0, at) + line + text.substr(at);
  };
  // The triangle's flags without the triangle bit: a quadrilateral.
  const std::string quadrilateral = triangle.substr(0, flags) + "\t\tFlags: 0x2\n" +
                                    insertCorner(triangle, "\t\tPnt4: -1 1 0\n").substr(flags + 13);
  struct Case {
    const char *name;
    std::string text;
    int message;     // 0: read
    const char *at;  // the line the message names
  };
  // The added corners have z = 0 like the triangle, and -1 1 0 completes a parallelogram, so the
  // geometry gives no other reason for a refusal. With too few corners the error shows up at the
  // plane, where a fourth was still due; with too many, at the surplus corner.
  const Case cases[] = {
      {"a triangle", triangle, 0, ""},
      {"a quadrilateral", quadrilateral, 0, ""},
      {"a triangle without the triangle flag",
       triangle.substr(0, flags) + "\t\tFlags: 0x2\n" + triangle.substr(flags + 13), 6490, "Plane EQ:"},
      {"a fourth corner under the triangle flag", insertCorner(triangle, "\t\tPnt4: -1 1 0\n"), 29920,
       "Pnt4:"},
      {"a fifth corner", insertCorner(quadrilateral, "\t\tPnt5: -1 0.5 0\n"), 29921, "Pnt5:"},
  };
  for (const Case &c : cases) {
    ScopedModel back;
    ASSERT_EQ(readText(c.text, &back.m), c.message ? 0 : 1) << c.name << ": " << parseErrorText();
    if (!c.message) continue;
    EXPECT_EQ(std::string(parseErrorText()), qvMessageText("qvmsg", c.message)) << c.name;
    // Told at the line where the plane should stand.
    EXPECT_EQ(parseErrorLine(), lineOf(c.text, c.text.find(c.at))) << c.name;
  }
}

// The kind bits of an entity's flags line do not decide how its geometry
// is taken: the keyword that follows does.
TEST_F(PrepTest, EntityKindFollowsTheGeometryNotTheFlags) {
  buildFullModel(&model_, directory_);
  const std::string good = writtenText(&model_, path("good.zm"));
  struct Case {
    const char *name;
    const char *entity;  // the top-level entity whose flags line is changed
    const char *flags;
    uint16_t kind;
  };
  // The first flags get the instance bit 0x1 beside the polygon bit 0x4, the second swap 0x1 for
  // 0x4 and keep 0x10, the third have neither bit. All must read, as the geometry keyword is still
  // the right one.
  const Case cases[] = {
      {"polygon flagged as an instance", "\nEntity:\n\tFlags: 0x4\n", "0x5", ENTITY_POLYGON},
      {"instance flagged as a polygon", "\nEntity:\n\tFlags: 0x11\n", "0x14", ENTITY_INSTANCE},
      {"neither kind", "\nEntity:\n\tFlags: 0x4\n", "0x0", ENTITY_POLYGON},
  };
  for (const Case &c : cases) {
    std::string text = good;
    std::size_t at = text.find(c.entity);
    ASSERT_NE(at, std::string::npos) << c.name;
    // The first "0x" after the entity's start is its flags value; it is replaced up to, but not
    // including, the line end.
    std::size_t flags = text.find("0x", at);
    text.replace(flags, text.find('\n', flags) - flags, c.flags);
    ScopedModel back;
    ASSERT_EQ(readText(text, &back.m), 1) << c.name << ": " << parseErrorText();
    for (entity *e : entityRingOf(back.m.entities)) {
      // Exactly one of the two bits may be left. A reader that merely added the right bit would
      // leave 0x5 in the first case and fail here.
      uint16_t kind = e->flags & (ENTITY_INSTANCE | ENTITY_POLYGON);
      EXPECT_TRUE(kind == ENTITY_INSTANCE || kind == ENTITY_POLYGON) << c.name;
    }
    EXPECT_EQ(back.m.polygonCount, model_.polygonCount) << c.name;
    EXPECT_EQ(back.m.instanceCount, model_.instanceCount) << c.name;
  }
}

TEST_F(PrepTest, ReadFromAPipeCountsLinesFromTheStart) {
  modelAddLayer(&model_, "Walls");
  std::string text = writtenText(&model_, path("good.zm"));
  std::size_t at = text.find("MaxExtents: ");
  // The lone "-" is no number, so the read stops at this line. A pipe cannot be rewound to count
  // lines afterwards, so the count has to be kept while reading.
  text.replace(at, std::strlen("MaxExtents: "), "MaxExtents: - ");
  ScopedModel back;
  StandardPipe in(0, text);
  EXPECT_EQ(modelReadAscii(nullptr, &back.m, 0, nullptr, 0), 0);
  // The reader stopped early and may leave text in the pipe. finish() closes the reading end, so a
  // writer still blocked gets an error and its thread can be joined.
  in.finish();
  EXPECT_EQ(parseErrorLine(), lineOf(text, at));
  EXPECT_EQ(std::string(parseErrorText()), std::string(messageFormat("qvmsg", 6473)));
}

// recordProgress receives nothing but the fraction, so its values go to this shared vector; each
// measured run must clear it first.
std::vector<float> progressSeen;
void recordProgress(float fraction) { progressSeen.push_back(fraction); }

TEST_F(PrepTest, ReadProgressStopsShortOfTheEnd) {
  buildFullModel(&model_, directory_);
  std::string file = path("scene.zm");
  writtenText(&model_, file);
  for (int updates : {0, 1, 4, 50}) {
    progressSeen.clear();
    ScopedModel back;
    ASSERT_EQ(modelReadAscii(file.c_str(), &back.m, 0, recordProgress, updates), 1);
    ASSERT_FALSE(progressSeen.empty()) << updates;
    EXPECT_EQ(progressSeen.front(), 0.0f) << updates;
    for (std::size_t i = 1; i < progressSeen.size(); ++i) {
      // The reader never reports completion itself: after the opening 0, values rise strictly and
      // stay at or below 0.985.
      EXPECT_LE(progressSeen[i], 0.985f) << updates;
      EXPECT_GT(progressSeen[i], progressSeen[i - 1]) << updates;
    }
    // The bound leaves room for two reports beyond the number asked for: 3 for 0 or 1 updates, 6
    // for 4 and 52 for 50.
    EXPECT_LE(progressSeen.size(), std::size_t(std::max(updates, 1) + 2)) << updates;
  }
  // The vector still holds the last pass of the loop, the one with 50 updates.
  EXPECT_GT(progressSeen.size(), 3u) << "50 updates over the file report more than once";
}

TEST_F(PrepTest, WriteProgressFollowsTheEstimate) {
  struct Case {
    const char *name;
    bool polygons;
    float last;  // polygons tick less than the estimate counts for them
  };
  // A positive `last` is the exact final fraction; a negative one asks only for less than 1.
  // Without polygons the ticks add up to the estimate: 100 for the view, 164 for each attribute,
  // 36 for each layer, 136 for each lamp and 56 for each block.
  const Case cases[] = {{"tables only", false, 1.0f}, {"with polygons", true, -1.0f}};
  for (const Case &c : cases) {
    ScopedModel m;
    if (c.polygons) {
      buildFullModel(&m.m, directory_);
    } else {
      modelAddAttr(&m.m, "Plaster");
      modelAddLayer(&m.m, "Walls");
      modelAddLamp(&m.m, "Bulb", LAMP_POINT);
      // The block has no contents, so it ticks no more than its own share of the estimate.
      modelAddBlock(&m.m, "Empty");
    }
    progressSeen.clear();
    ASSERT_EQ(modelWriteAscii(path("progress.zm").c_str(), &m.m, recordProgress, 20), 1);
    ASSERT_GE(progressSeen.size(), 2u) << c.name;
    EXPECT_EQ(progressSeen.front(), 0.0f) << c.name;
    for (float f : progressSeen) EXPECT_LE(f, 1.0f) << c.name;
    if (c.last > 0) {
      EXPECT_EQ(progressSeen.back(), c.last) << c.name;
    } else {
      EXPECT_LT(progressSeen.back(), 1.0f) << c.name;
    }
  }
}

// The text returned by pathListToString belongs to the caller and is released with free; a null
// result becomes an empty string, so lists can be compared as strings.
std::string listText(const pathList *list) {
  char *text = pathListToString(list);
  std::string result = text ? text : "";
  std::free(text);
  return result;
}

TEST_F(PrepTest, TheModelsSearchListsTravelInTheFileNotInTheSolution) {
  pathList *solutionLids = pathListCreate("/opt/solution/ies");
  solSetLidPathList(solutionLids);
  pathListDestroy(solutionLids);
  pathList *modelLids = pathListCreate(directory_.c_str());
  modelSetLidPaths(&model_, modelLids);
  pathListDestroy(modelLids);
  // Taken after the solution has a list of its own, different from the model's. The writer puts
  // the model's list into the solution for the defaults section, and this is what shows whether it
  // was taken out again.
  const std::string before = listText(solGetLidPathList());
  const std::string textures = listText(solGetTexturePathList());

  std::string text = writtenText(&model_, path("paths.zm"));
  EXPECT_NE(text.find("lidPathList:\t" + directory_ + "\n"), std::string::npos);
  EXPECT_EQ(listText(solGetLidPathList()), before);

  ScopedModel back;
  ASSERT_EQ(modelReadAscii(path("paths.zm").c_str(), &back.m, 0, nullptr, 0), 1);
  // The reader has the opposite duty: the list found in the file goes to the model, while both
  // lists of the solution stay as they were.
  EXPECT_EQ(listText(back.m.lidPaths), directory_);
  EXPECT_EQ(listText(solGetLidPathList()), before);
  EXPECT_EQ(listText(solGetTexturePathList()), textures);
}

// A view's degenerate aspect or window is replaced with a warning; a view
// file on its own keeps refusing it.
TEST_F(PrepTest, DegenerateViewsAreRepairedWithAWarning) {
  struct Case {
    const char *name;
    uint16_t projection;
    const char *from;        // the lines from this label to the end of the `to` line are replaced
    const char *to;
    const char *replacement;
    float aspect;            // aspect after reading
  };
  // As long as either the aspect or the window is sound, the view's aspect of 2 comes back; with
  // both degenerate it falls to 1. The two projections make sure the repair does not depend on one
  // of them.
  const Case cases[] = {
      {"zero aspect", 0, "aspect zoom size:", "aspect zoom size:", "aspect zoom size: 0 1.7 10",
       2.0f},
      {"negative aspect", 0, "aspect zoom size:", "aspect zoom size:",
       "aspect zoom size: -1.5 1.7 10", 2.0f},
      {"infinite aspect", 4, "aspect zoom size:", "aspect zoom size:",
       "aspect zoom size: inf 1 10", 2.0f},
      {"window without width", 0, "window:", "window:", "window: 1 1 -1 1", 2.0f},
      {"window without height", 4, "window:", "window:", "window: -1 1 nan 2", 2.0f},
      {"both", 0, "aspect zoom size:", "window:",
       "aspect zoom size: 0 1.7 10\ncenter: 0, 0, 0\na i t: 0, 90, 0\nwindow: 0 0 0 0", 1.0f},
  };
  for (const Case &c : cases) {
    ScopedModel m;
    viewInit(&m.m.view, c.projection, 10.0f);
    // An aspect other than 1 is needed to tell a recovered value from the fallback of 1.
    viewSetAspect(&m.m.view, 2.0f, 0);
    std::string text = writtenText(&m.m, path("view.zm"));
    std::size_t at = text.find(c.from);
    // Ends before the line end of the `to` line, which stays in the text. When `from` and `to` are
    // the same label, one line is replaced; in the last case, everything from the aspect to the
    // window.
    std::size_t end = text.find('\n', text.find(c.to, at));
    text.replace(at, end - at, c.replacement);

    std::size_t viewStart = text.find("Helvantrix View (V1)");
    FILE *alone = streamOf(text.substr(viewStart));
    view scratch;
    viewInit(&scratch, 0, 1.0f);
    // The same broken text, read as a view file from its own header on, must be refused; the
    // repair belongs to reading a preparation file.
    EXPECT_EQ(viewReadAscii(alone, &scratch), 0) << c.name;
    std::fclose(alone);

    recorder_.told.clear();
    ScopedModel back;
    ASSERT_EQ(readText(text, &back.m), 1) << c.name << ": " << parseErrorText();
    const view &v = back.m.view;
    EXPECT_FLOAT_EQ(v.aspect, c.aspect) << c.name;
    // A comparison with NaN is false, so these two lines also catch a window that kept the "nan"
    // of its line.
    EXPECT_LT(v.window[VIEW_XMIN], v.window[VIEW_XMAX]) << c.name;
    EXPECT_LT(v.window[VIEW_YMIN], v.window[VIEW_YMAX]) << c.name;
    ASSERT_EQ(recorder_.told.size(), 1u) << c.name;
    EXPECT_EQ(recorder_.told[0].category, QvFeedbackHandler::Warning) << c.name;
    // One warning covers the whole view, with the aspect that is used and the line of the first
    // replaced value. `at` still fits, since nothing before it changed.
    std::string expected = messageFormat("qvmsg", 6536, double(c.aspect), lineOf(text, at));
    EXPECT_EQ(recorder_.told[0].text, expected) << c.name;
  }
}

// Writes fail once the file would exceed the size limit of the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error, which is
    // the case to be tested.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard one stays as it was, so the destructor may raise
    // the soft limit again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_;
};

TEST_F(PrepTest, AFailedWriteLeavesTheOldFile) {
  std::string file = path("scene.zm");
  ScopedModel small;
  const std::string old = writtenText(&small.m, file);
  buildFullModel(&model_, directory_);
  {
    // Leaves room for the old file and 64 bytes more, far less than the full model needs, so the
    // write breaks off partway. The inner scope lifts the limit before anything else is written.
    FileSizeLimit limit(old.size() + 64);
    messageClearError();
    EXPECT_EQ(modelWriteAscii(file.c_str(), &model_, nullptr, 0), 0);
  }
  EXPECT_TRUE(lastErrorIs(messageFormat("qvmsg", 6406, file.c_str())));
  // The new text must not have touched the file under its final name before it was complete.
  EXPECT_EQ(fileText(file), old);
  std::vector<std::string> left;
  if (DIR *d = opendir(directory_.c_str())) {
    // Names that begin with a dot and have more than two characters, which leaves out "." and
    // "..".
    while (dirent *entry = readdir(d))
      if (entry->d_name[0] == '.' && std::strlen(entry->d_name) > 2) left.push_back(entry->d_name);
    closedir(d);
  }
  // The text after << is evaluated only when the check fails, and then `left` has a first element.
  EXPECT_TRUE(left.empty()) << "temporary file left: " << left[0];

  messageClearError();
  // /dev/full opens normally and fails the writes for lack of space, so the error comes from
  // checking the stream. The missing directory below already fails on opening, hence its other
  // message.
  EXPECT_EQ(modelWriteAscii("/dev/full", &model_, nullptr, 0), 0);
  EXPECT_TRUE(lastErrorIs(messageFormat("qvmsg", 6406, "/dev/full")));
  std::string nowhere = directory_ + "/missing/scene.zm";
  EXPECT_EQ(modelWriteAscii(nowhere.c_str(), &model_, nullptr, 0), 0);
  EXPECT_TRUE(lastErrorIs(messageFormat("qvmsg", 6434, nowhere.c_str())));
}

TEST_F(PrepTest, FileVersions) {
  struct Case {
    const char *header;
    int result;
    int version;
  };
  // A version beyond 6 and a header without one still count as preparation files: the call
  // succeeds and gives -1 for the version.
  const Case cases[] = {
      {"Helvantrix Prep (V1)", 1, 1}, {"Helvantrix Prep (V3)", 1, 3},
      {"Helvantrix Prep (V6)", 1, 6}, {"Helvantrix Prep (V7)", 1, -1},
      {"Helvantrix Prep", 1, -1},
  };
  for (const Case &c : cases) {
    std::string file = path("version.zm");
    writeText(file, std::string("\n") + c.header + "\n\nModel File: v.zm\n\n");
    int version = 0;
    EXPECT_EQ(modelPrepFileVersion(file.c_str(), &version), c.result) << c.header;
    EXPECT_EQ(version, c.version) << c.header;
  }
  // A value the function would not produce: after the calls that return 0 it must still be there,
  // showing that the output is written on success alone.
  int untouched = 99;
  for (const char *name : {static_cast<const char *>(nullptr), "", "\n"})
    EXPECT_EQ(modelPrepFileVersion(name, &untouched), 0);
  EXPECT_EQ(untouched, 99);
  std::string missing = path("missing.zm");
  messageClearError();
  EXPECT_EQ(modelPrepFileVersion(missing.c_str(), &untouched), 0);
  EXPECT_TRUE(lastErrorIs(messageFormat("qvmsg", 6434, missing.c_str())));
}

TEST_F(PrepTest, AttrTableAloneIsReadUpToItsEnd) {
  buildFullModel(&model_, directory_);
  std::string file = path("scene.zm");
  std::string good = writtenText(&model_, file);
  const std::string lids = listText(solGetLidPathList());

  // An attribute table starts from zeroed memory; a texture table needs textureTableInit, also
  // when it is used again after textureTableFree.
  attrTable attrs{};
  textureTable textures;
  textureTableInit(&textures);
  ASSERT_EQ(modelReadAttrTable(file.c_str(), &attrs, &textures), 1) << parseErrorText();
  EXPECT_EQ(attrTableCount(&attrs), attrTableCount(&model_.attrs));
  EXPECT_EQ(textureTableCount(&textures), 2);
  attr *wall = attrTableFind(&attrs, "Brick wall");
  ASSERT_NE(wall, nullptr);
  // The attribute points into the texture table passed with it, so the two belong together and the
  // textures must live as long as the attributes are used.
  EXPECT_EQ(wall->texture, textureTableFind(&textures, "brick"));
  EXPECT_EQ(listText(solGetLidPathList()), lids);
  attrTableFree(&attrs);
  textureTableFree(&textures);

  // Everything after the attribute table may be broken.
  std::string cut = good.substr(0, good.find("Helvantrix Layer Table")) + "garbage";
  writeText(file, cut);
  attrTable again{};
  textureTableInit(&textures);
  EXPECT_EQ(modelReadAttrTable(file.c_str(), &again, &textures), 1) << parseErrorText();
  attrTableFree(&again);
  textureTableFree(&textures);

  std::size_t at = good.find("\tAttr: Glass");
  // "Plaster" and "Brick wall" come before the broken entry and have been read by then. The zero
  // counts below show that a failure hands back empty tables and not a partly filled pair.
  writeText(file, good.substr(0, at) + "\tAttr: Glass\n\t\tFlags: no\n");
  attrTable broken{};
  textureTableInit(&textures);
  EXPECT_EQ(modelReadAttrTable(file.c_str(), &broken, &textures), 0);
  EXPECT_EQ(broken.core.count, 0);
  EXPECT_EQ(textures.named.count, 0);
}

// Files whose block table has no header call their default material
// "Default Attr"; it takes the place of ".Default Attr" and keeps its users.
TEST_F(PrepTest, OldDefaultAttrTakesThePlaceOfTheBuiltInOne) {
  attr *old = modelAddAttr(&model_, "Default Attr");
  // A colour of its own tells the file's material from the built-in one after reading, when only
  // the name ".Default Attr" is left.
  color grey = {0.3f, 0.3f, 0.3f};
  attrSetMaterial(old, &grey, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  modelAddLayer(&model_, "Walls");  // drawn with ".Default Attr"
  attr *builtIn = modelFindAttr(&model_, ".Default Attr");
  entity *e = modelAddPolygon(&model_, nullptr, 3, 0, 0, 1.0f, builtIn, nullptr);
  vec3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) modelSetPolygonVertex(e, i, &corners[i], nullptr, nullptr);
  ASSERT_EQ(modelFinishPolygon(e, 0, 0), 1);
  std::string text = writtenText(&model_, path("old.zm"));
  std::size_t header = text.find("Helvantrix Block Table (V5)\n");
  ASSERT_NE(header, std::string::npos);
  // With the header line gone and the table's contents kept, the text passes for one of the old
  // files.
  text.erase(header, std::strlen("Helvantrix Block Table (V5)\n"));

  ScopedModel back;
  ASSERT_EQ(readText(text, &back.m), 1) << parseErrorText();
  EXPECT_EQ(modelFindAttr(&back.m, "Default Attr"), nullptr);
  attr *adopted = modelFindAttr(&back.m, ".Default Attr");
  ASSERT_NE(adopted, nullptr);
  EXPECT_FLOAT_EQ(adopted->diffuse.r, 0.3f);
  // Whatever referred to the built-in material must now point to the adopted one: a layer from the
  // file, layer "0", the polygon that named it directly and the model's path material. A reference
  // left out would point to a material no longer in the table.
  EXPECT_EQ(modelFindLayer(&back.m, "Walls")->attr, adopted);
  EXPECT_EQ(modelFindLayer(&back.m, "0")->attr, adopted);
  EXPECT_EQ(back.m.entities->attr, adopted);
  EXPECT_EQ(back.m.pathAttr, adopted);
}

TEST_F(PrepTest, TheModelIsEmptiedBeforeReading) {
  modelAddAttr(&model_, "Old");
  modelAddBlock(&model_, "Old block");
  pathList *paths = pathListCreate("/old/ies");
  modelSetLidPaths(&model_, paths);
  pathListDestroy(paths);
  ScopedModel source;
  modelAddAttr(&source.m, "New");
  std::string text = writtenText(&source.m, path("new.zm"));
  ASSERT_EQ(readText(text, &model_), 1);
  EXPECT_EQ(modelFindAttr(&model_, "Old"), nullptr);
  EXPECT_EQ(modelFindBlock(&model_, "Old block"), nullptr);
  EXPECT_NE(modelFindAttr(&model_, "New"), nullptr);
  // -1 means not found: the search lists are emptied along with the tables, so old directories do
  // not mix with those of the new file.
  EXPECT_EQ(pathListFind(model_.lidPaths, "/old/ies"), -1);
}

}  // namespace

// The text with the line that starts with `label` (after `from`) replaced
// by `line`; `at` gets where it stands.
std::string withLine(std::string text, const std::string &label, const std::string &line,
                     std::size_t *at = nullptr, std::size_t from = 0) {
  // Whatever stands before the label on its line, such as tabs, is kept, so `line` has to repeat
  // the label itself. If the label is missing, the text comes back unchanged and `at` is not set.
  const std::size_t start = text.find(label, from);
  EXPECT_NE(start, std::string::npos) << label;
  if (start == std::string::npos) return text;
  text.replace(start, text.find('\n', start) - start, line);
  // Nothing before this position changes, so it is valid in the original text as well as in the
  // returned one.
  if (at) *at = start;
  return text;
}

// Daylight values outside their ranges are used as the computation always
// used them (held at the nearest bound, a meridian beyond a half turn as
// -180 degrees, a time as the same hour of another day) and told once,
// with the file, the line, the value, the range and what is used: a time
// zone typed in degrees or hours once lit a noon scene by night, unsaid.
TEST_F(PrepTest, DaylightValuesOutOfRangeAreUsedAsBeforeAndTold) {
  buildFullModel(&model_, directory_);
  const std::string file = path("sun.zm");
  const std::string text = writtenText(&model_, file);
  struct Case {
    const char *line;        // in place of the line of its label
    const char *same;        // the value within range that gives the same daylight
    const char *range, *used;
  };
  // Not every value is wrapped: a time of 25 becomes 25 - 24 = 1 and -2 becomes 22, but a
  // longitude of 400 gives -180 and not 40, and a time zone of 5 radians gives minus pi and not 5
  // - 2 pi.
  const Case cases[] = {
      {"Latitude: 95", "Latitude: 90", "-90 to 90", "90 is used"},
      {"Latitude: -91.5", "Latitude: -90", "-90 to 90", "-90 is used"},
      {"Longitude: 400", "Longitude: -180", "-180 to 180", "-180 is used"},
      {"Day: 366", "Day: 365", "1 to 365", "day 365 is used"},
      {"Day: 0", "Day: 1", "1 to 365", "day 1 is used"},
      {"Local Time: 25", "Local Time: 1", "0 to 24", "as at 1 hours"},
      {"Local Time: -2", "Local Time: 22", "0 to 24", "as at 22 hours"},
      {"Time Zone: 75", "Time Zone: -3.141592653589793", "-3.141592653589793 to 3.141592653589793",
       "-3.141592653589793 is used"},
      {"Time Zone: 5", "Time Zone: -3.141592653589793", "-3.141592653589793 to 3.141592653589793",
       "-3.141592653589793 is used"},
      {"Sky Cover: 2", "Sky Cover: 1", "0 to 1", "1 is used"},
      {"Sky Cover: -0.5", "Sky Cover: 0", "0 to 1", "0 is used"},
  };
  for (const Case &c : cases) {
    // The label up to and including its colon: "Latitude: 95" gives "Latitude:".
    const std::string label = std::string(c.line).substr(0, std::string(c.line).find(':') + 1);
    std::size_t at = 0;
    // The value within range is read first, to get the daylight the other one has to match, and it
    // must be read without a message.
    writeText(file, withLine(text, label, c.same));
    recorder_.told.clear();
    ScopedModel same;
    ASSERT_EQ(modelReadAscii(file.c_str(), &same.m, 0, nullptr, 0), 1) << c.line << ": " << parseErrorText();
    EXPECT_TRUE(recorder_.told.empty()) << c.same << ": " << recorder_.told[0].text;
    // A copy, because the next read overwrites the daylight shared by the process; a reference
    // would compare the result with itself.
    const naturalLight expected = *natLightGet();

    writeText(file, withLine(text, label, c.line, &at));
    recorder_.told.clear();
    ScopedModel back;
    ASSERT_EQ(modelReadAscii(file.c_str(), &back.m, 0, nullptr, 0), 1) << c.line << ": " << parseErrorText();
    const naturalLight &read = *natLightGet();
    EXPECT_NEAR(read.altitude, expected.altitude, 1e-5) << c.line;
    EXPECT_NEAR(read.azimuth, expected.azimuth, 1e-5) << c.line;
    // The tolerance grows with the value, and the 1 added to it keeps it above zero at night, when
    // the illuminance is 0.
    EXPECT_NEAR(read.directNormalIlluminance, expected.directNormalIlluminance,
                1e-4 * (1 + expected.directNormalIlluminance)) << c.line;
    EXPECT_EQ(read.skyClass, expected.skyClass) << c.line;
    ASSERT_EQ(recorder_.told.size(), 1u) << c.line;
    EXPECT_EQ(recorder_.told[0].category, QvFeedbackHandler::Warning) << c.line;
    const std::string &told = recorder_.told[0].text;
    // Skips the label and the blank after it, leaving the value as typed, "95" in the first case.
    const std::string typed = std::string(c.line).substr(label.size() + 1);
    for (const std::string &named : {file + ", line " + std::to_string(lineOf(text, at)) + ": ",
                                     label + " " + typed + " lies outside " + c.range, std::string(c.used)})
      EXPECT_NE(told.find(named), std::string::npos) << c.line << ": " << named << "\n" << told;
  }
  // The file as written is silent.
  recorder_.told.clear();
  writeText(file, text);
  ScopedModel back;
  ASSERT_EQ(modelReadAscii(file.c_str(), &back.m, 0, nullptr, 0), 1) << parseErrorText();
  EXPECT_TRUE(recorder_.told.empty());
}

// A material the attribute table lacks, named by entities or a layer, is
// most likely misspelt: the default material stands in as it always did,
// and each name is told once, with the file and the line of its first use.
TEST_F(PrepTest, MaterialsNotInTheTableAreToldOncePerName) {
  buildFullModel(&model_, directory_);
  const std::string file = path("names.zm");
  std::string text = writtenText(&model_, file);
  const std::size_t layers = text.find("Layer Table");
  // Searching from the layer table on takes in the entities within blocks, but leaves the
  // attribute table's own "Attr:" lines alone.
  const std::size_t entities = text.find("Entity:", layers);
  ASSERT_NE(entities, std::string::npos);
  // The entities of "Plaster" (in a block) and of "Sign" (at the top) name
  // one misspelt material; the layer "Walls" another.
  std::vector<std::size_t> uses;
  for (const char *named : {"Attr: Plaster\n", "Attr: Sign\n"})
    for (std::size_t at = text.find(named, entities); at != std::string::npos; at = text.find(named, at + 1))
      uses.push_back(at);
  ASSERT_GE(uses.size(), 2u);
  std::sort(uses.rbegin(), uses.rend());  // from the end, so that the places before stay
  for (std::size_t at : uses) text.replace(at, text.find('\n', at) - at, "Attr: Plaster Flor");
  // After the descending sort the last element is the earliest use. It was replaced last, so its
  // offset was still right then.
  const std::size_t firstUse = uses.back();
  std::size_t layerUse = 0;
  // The new name is one letter shorter, so `firstUse` now points one character into its label. It
  // stays on the same line, and only the line is compared.
  text = withLine(text, "Attr: Brick wall", "Attr: Brik wall", &layerUse, layers);
  ASSERT_LT(layerUse, entities);
  writeText(file, text);

  ScopedModel back;
  ASSERT_EQ(modelReadAscii(file.c_str(), &back.m, 0, nullptr, 0), 1) << parseErrorText();
  struct Told {
    const char *name;
    std::size_t at;
  };
  // Messages come in file order, the layer before the entities. "Plaster Flor" is used at least
  // twice and still appears once, with the line of its first use.
  const Told expected[] = {{"Brik wall", layerUse}, {"Plaster Flor", firstUse}};
  ASSERT_EQ(recorder_.told.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(recorder_.told[i].category, QvFeedbackHandler::Warning);
    EXPECT_EQ(recorder_.told[i].text,
              file + ", line " + std::to_string(lineOf(text, expected[i].at)) + ": " +
                  messageFormat("qvmsg", 6543, expected[i].name));
  }
  // Kept: the default material in the place of the name.
  EXPECT_STREQ(layerTableFind(&back.m.layers, "Walls")->attr->base.name, ".Default Attr");
  const std::vector<std::string> walked = entityWalk(&back.m);
  // The misspelt "Plaster Flor" must not be matched to "Plaster" by its beginning.
  EXPECT_EQ(std::count(walked.begin(), walked.end(), "polygon of Plaster"), 0);
}

// A luminaire's flux or intensity beyond what the solution's single
// precision can carry made every value of the picture 0: it is refused with
// the file and the lamp's line; the largest allowed still reads.
TEST_F(PrepTest, LightBeyondTheSolutionsRangeIsRefused) {
  buildFullModel(&model_, directory_);
  const std::string file = path("flux.zm");
  const std::string text = writtenText(&model_, file);
  // A lamp of one line: the refusal's line is the assignment's.
  const std::string written = "lid(isotropic) { flux = 1; }";
  ASSERT_NE(text.find(written), std::string::npos);
  struct Case {
    const char *assignment;
    const char *told;  // in the refusal; null: read
  };
  // The bounds lie far inside single precision, so 2e20 is refused although a float could hold it.
  // 1e400 is too large even for a double and is told as "inf". The last two cases sit exactly on
  // the bounds and must read.
  const Case cases[] = {
      {"flux = 3e39;", "the flux 3e+39 lm is more than a luminaire may have (at most 1e+20 lm)"},
      {"flux = 1e300;", "the flux 1e+300 lm"},
      {"flux = 1e400;", "the flux inf lm"},
      {"flux = 2e20;", "the flux 2e+20 lm"},
      {"intensity = 1e30;", "the intensity 1e+30 cd is more than a luminaire may have (at most 1e+19 cd)"},
      {"flux = 1e20;", nullptr},
      {"intensity = 1e19;", nullptr},
  };
  for (const Case &c : cases) {
    std::string changed = text;
    const std::size_t at = changed.find(written);
    changed.replace(at, written.size(), std::string("lid(isotropic) { ") + c.assignment + " }");
    writeText(file, changed);
    ScopedModel back;
    messageClearError();
    const int read = modelReadAscii(file.c_str(), &back.m, 0, nullptr, 0);
    if (!c.told) {
      EXPECT_EQ(read, 1) << c.assignment << ": " << messageGetLastError();
      continue;
    }
    EXPECT_EQ(read, 0) << c.assignment;
    const std::string error = messageGetLastError();
    EXPECT_NE(error.find(c.told), std::string::npos) << c.assignment << "\n" << error;
    // The replacement begins at `at`, so the offset found in the unchanged text gives the right
    // line in the changed one.
    EXPECT_NE(error.find(file + ", line " + std::to_string(lineOf(changed, at)) + ": "), std::string::npos)
        << error;
  }
}
