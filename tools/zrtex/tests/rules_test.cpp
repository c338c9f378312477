// zrtex's rules without a run: the command line, image formats and the
// names of the images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attrtable.h"
#include "m2t_private.h"
#include "qvmessage.h"
#include "texture.h"
#include "texturetable.h"
#include "tool.h"
#include "zrtex.h"

namespace {

// Formats the numbered message with no arguments, so it suits only expected texts that need none.
// Cases whose message names a word call messageFormat themselves.
std::string told(int number) { return messageFormat("qvmsg", number); }

// Parses the words after a program name; the pending error's text, "" when none.
std::string parse(std::vector<std::string> words, texSettings *s) {
  // The parser gets an argument list as main does, with the program's name at index 0. The words
  // are taken by value, so only this copy grows.
  words.insert(words.begin(), "zrtex");
  std::vector<char *> argv;
  // These pointers lead into the strings' own buffers, so they are collected only after the insert
  // above, which may move the strings.
  for (std::string &w : words) argv.push_back(w.data());
  // The pending error outlives a call. Clearing it here keeps an earlier failure out of this
  // result, and clearing it again below leaves nothing for the next test.
  messageClearError();
  texParseOptions(static_cast<int>(argv.size()), argv.data(), s);
  std::string error = messageGetLastError();
  messageClearError();
  return error;
}

}  // namespace

TEST(ZrtexRules, FormatsByExtension) {
  struct Case { const char *extension; int format; };
  // BMP and Tif show that case is ignored. The match is on the whole word: jpg gives 5 but jpeg
  // gives -1, as does an empty extension.
  const Case cases[] = {{"rgb", 0}, {"BMP", 1}, {"tga", 2}, {"gif", 3}, {"Tif", 4},
                        {"jpg", 5}, {"eps", 6}, {"png", 7}, {"jpeg", -1}, {"", -1}};
  for (const Case &c : cases) EXPECT_EQ(texImageFormatFromExtension(c.extension), c.format) << c.extension;
  EXPECT_EQ(texImageFormatFromExtension(nullptr), -1);
}

TEST(ZrtexRules, OptionErrors) {
  struct Case { std::vector<std::string> words; std::string error; };
  const std::vector<Case> cases = {
      {{"-aa"}, told(640)},
      {{"-aa", "11", "a.zr", "b.bmp"}, told(641)},
      {{"-aa", "2x", "a.zr", "b.bmp"}, told(641) + ": 2x is not"},
      {{"-bd", "32", "a.zr", "b.bmp"}, told(645)},
      {{"-bg", "0", "0.5"}, told(646)},
      {{"-bg", "0", "1.5", "0", "a.zr", "b.bmp"}, told(647)},
      {{"-contr", "101", "a.zr", "b.bmp"}, told(651)},
      {{"-fill", "1", "1", "-1", "a.zr", "b.bmp"}, told(655)},
      {{"-frame", "0", "0", "0", "1"}, told(670)},
      {{"-method", "bake", "a.zr", "b.bmp"}, told(658)},
      {{"-pix", "0", "a.zr", "b.bmp"}, told(661)},
      {{"-proj", "orth", "a.zr", "b.bmp"}, told(669)},
      {{"-rb", "-1", "a.zr", "b.bmp"}, told(663)},
      {{"-x", "0", "a.zr", "b.bmp"}, told(665)},
      {{"-y"}, told(666)},
      {{"-q", "a.zr", "b.bmp"}, messageFormat("qvmsg", 36, "-q")},
      // Too few or too many file names: messages 37 and 76, naming the word and why.
      {{"-v"}, messageFormat("qvmsg", 37, "-v")},
      {{"a.zr"}, messageFormat("qvmsg", 37, "a.zr")},
      {{"a.zr", "b.bmp", "c"}, messageFormat("qvmsg", 76, "c", "b.bmp")},
      {{"a.zr", "b.bmp", "-x", "4"}, messageFormat("qvmsg", 76, "-x", "b.bmp")},
      {{"a.zr", "b.gif"}, told(636)},
      {{"a.zr", "b.txt"}, told(636)},
      {{"-x", "64", "a.zr", "maps\\b.png"}, ""},
  };
  for (const Case &c : cases) {
    texSettings s;
    std::string joined;
    for (const std::string &w : c.words) joined += w + " ";
    // A refused value's text follows the option's with why the word was refused.
    const std::string error = parse(c.words, &s);
    // Only the start is compared, as long as the expected text. An empty expectation therefore
    // matches whatever came back, and the check below is the one that catches an error where none
    // was due.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << joined;
    EXPECT_EQ(error.empty(), c.error.empty()) << joined;
  }
}

TEST(ZrtexRules, SettingsFromOptions) {
  texSettings s;
  // The nine numbers after -frame fill v0, v1 and v2 in turn, x, y, z each: 0 0 0, then 2 0 0,
  // then 0 3 0.
  ASSERT_EQ(parse({"-contr", "40", "-proj", "cylindrical", "-frame", "0", "0", "0", "2", "0", "0", "0",
                   "3", "0", "-method", "project", "-newnames", "-useUV", "-pix", "250.5", "a.zr",
                   "t.png"},
                  &s),
            "");
  EXPECT_EQ(s.contrast, 40.0f);  // doubled when it reaches the display
  EXPECT_EQ(s.projection.flags & TEXORIENT_KIND_MASK, TEXORIENT_CYLINDRICAL);
  EXPECT_EQ(s.projection.v1.x, 2.0f);
  EXPECT_EQ(s.projection.v2.y, 3.0f);
  EXPECT_EQ(s.projection.v0.z, 0.0f);
  EXPECT_EQ(s.method, TEX_METHOD_PROJECT);
  // -newnames and -useUV each switch a setting off, hence the two false values.
  EXPECT_FALSE(s.sourceNames);
  EXPECT_FALSE(s.ignoreOwnCoordinates);
  EXPECT_FLOAT_EQ(s.texelsPerUnit, 250.5f);
  EXPECT_EQ(s.format, 7);
  // The kind and the frame combine in either order.
  struct Case { const char *word; uint16_t kind; };
  const Case kinds[] = {{"cyl", TEXORIENT_CYLINDRICAL}, {"sph", TEXORIENT_SPHERICAL},
                        {"spherical", TEXORIENT_SPHERICAL}, {"uvs", TEXORIENT_PER_VERTEX},
                        {"orthographic", TEXORIENT_PLANAR}};
  for (const Case &c : kinds) {
    texSettings k;
    // Here -frame comes before -proj, the reverse of the parse above, so setting the kind must
    // leave the vectors alone.
    ASSERT_EQ(parse({"-frame", "1", "2", "3", "4", "5", "6", "7", "8", "9", "-proj", c.word, "a.zr", "t.bmp"}, &k), "")
        << c.word;
    EXPECT_EQ(k.projection.flags & TEXORIENT_KIND_MASK, c.kind) << c.word;
    // v2 is kept as typed, not as an offset from v0, which would give 9 - 3 = 6.
    EXPECT_EQ(k.projection.v2.z, 9.0f) << c.word;
  }
}

// Template names count up in the template's folder; names after a source
// texture go to the template's folder or -dir, never beside the source.
TEST(ZrtexRules, ImageNames) {
  textureTable table;
  textureTableInit(&table);
  texture *wood = textureNew("F/wood.jpg", &table, 0, 0);
  ASSERT_NE(wood, nullptr);
  attr textured{}, plain{};
  textured.texture = wood;
  solSurface a{}, b{};
  a.attr = &textured;
  b.attr = &plain;
  solSurface *woodSurfaces[] = {&a}, *plainSurfaces[] = {&b};

  struct Case {
    const char *name;
    std::string nameTemplate, folder;
    bool sourceNames;
    solSurface **surfaces;
    int count;
    std::vector<std::string> paths;
    int format;
  };
  // Format follows the name that is used: wood.jpg gives 5 under a .png template, while new names
  // give 7. The last case also shows that the folder setting does not move template names, which
  // stay in maps.
  const Case cases[] = {
      {"bare template", "Mt.bmp", "", true, plainSurfaces, 1, {"./Mt000.bmp", "./Mt001.bmp"}, 1},
      {"backslash folder", "maps\\Mt.bmp", "", true, nullptr, 0, {"maps/Mt000.bmp", "maps/Mt001.bmp"}, 1},
      {"source texture", "maps/Mt.png", "", true, woodSurfaces, 1, {"maps/wood.jpg", "maps/wood001.jpg"}, 5},
      {"source texture to -dir", "maps/Mt.png", "out", true, woodSurfaces, 1, {"out/wood.jpg", "out/wood001.jpg"}, 5},
      {"new names", "maps/Mt.png", "out", false, woodSurfaces, 1, {"maps/Mt000.png", "maps/Mt001.png"}, 7},
  };
  for (const Case &c : cases) {
    texSettings s;
    s.nameTemplate = c.nameTemplate;
    // Takes the last three characters as the extension, so a template here must end in a
    // three-letter one: Mt.bmp gives bmp, format 1.
    s.format = texImageFormatFromExtension(c.nameTemplate.substr(c.nameTemplate.size() - 3).c_str());
    s.folder = c.folder;
    s.sourceNames = c.sourceNames;
    // The same settings serve all the paths of a case, because the count carries on from call to
    // call: wood.jpg first, then wood001.jpg. Fresh settings for the next case start it again.
    for (const std::string &expected : c.paths) {
      texImageName name = texNameImage(&s, c.count, c.surfaces);
      EXPECT_EQ(name.path, expected) << c.name;
      EXPECT_EQ(name.format, c.format) << c.name;
    }
  }
  // The attribute still points at the texture made with this table, so the table is freed after
  // the last name is asked for.
  textureTableFree(&table);
}

// Failed images are listed by name up to five; later ones add one line.
TEST(ZrtexRules, FailedImagesAreListedUpToFive) {
  m2tImage *image = m2tImageCreate(2, 2, 0);
  ASSERT_NE(image, nullptr);
  texSettings s;
  s.nameTemplate = "/nonexistent-folder-of-zrtex/Mt.bmp";
  m2tSettings bake;
  m2tInitSettings(&bake);
  // texWriteImage reaches the settings through this pointer and updates their counts and failed
  // names, so they must outlive the calls.
  bake.outputData = &s;
  for (int i = 0; i < 7; ++i) EXPECT_EQ(texWriteImage(image, 0, nullptr, &bake), 0);
  m2tImageFree(image);
  EXPECT_EQ(s.failures, 7);
  EXPECT_EQ(s.successes, 0);
  std::string expected;
  // The names run from Mt000 to Mt004, so a failed image still uses up its number.
  for (int i = 0; i < 5; ++i) expected += "  /nonexistent-folder-of-zrtex/Mt00" + std::to_string(i) + ".bmp\n";
  expected += told(639);
  // The whole text is compared, so a second closing line for the seventh failure would not pass.
  EXPECT_EQ(s.failedNames, expected);
}
