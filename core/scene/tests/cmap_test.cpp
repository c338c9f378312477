// Material maps: the palette, entries, and reading map files.
#include <gtest/gtest.h>

#include "attrfile.h"
#include "attrtable.h"
#include "blocktable.h"
#include "lamptable.h"
#include "layertable.h"
#include "cmap.h"
#include "modelapi.h"
#include "qvmessage.h"
#include "scene_fixtures.h"

TEST(Cmap, PaletteColours) {
  struct Case {
    int index;
    float r, g, b;
  };
  // Entry 10 is entry 1 darkened, 0.9 * 0.9 = 0.81. Entry 11 keeps that red, with green and blue
  // at a twentieth of it, 0.81 * 0.05 = 0.0405.
  const Case cases[] = {{1, 0.9f, 0, 0},          {10, 0.81f, 0, 0},
                        {11, 0.81f, 0.0405f, 0.0405f}, {250, 0.135f, 0.135f, 0.135f},
                        {7, 0.7749f, 0.7992f, 0.8496f}};
  for (const Case &c : cases) {
    color out;
    ASSERT_EQ(cmapPaletteColor(c.index, &out), 1) << c.index;
    EXPECT_NEAR(out.r, c.r, 1e-5) << c.index;
    EXPECT_NEAR(out.g, c.g, 1e-5) << c.index;
    EXPECT_NEAR(out.b, c.b, 1e-5) << c.index;
  }
  // No expected colour holds a 2, so the value shows whether a refused index still wrote to the
  // output.
  color untouched = {2, 2, 2};
  EXPECT_EQ(cmapPaletteColor(256, &untouched), 0);
  EXPECT_EQ(untouched.r, 2);
}

TEST(Cmap, EntriesAndColours) {
  cmap map;
  ASSERT_EQ(cmapInitDefault(&map), 1);
  model source;
  modelInit(&source);
  attr *red = modelAddAttr(&source, "Red");
  color c = {0.5f, 0.1f, 0.1f};
  attrSetMaterial(red, &c, 0, 0, 1, 1, 1);
  block *b = modelAddBlock(&source, "LAMP");
  // The map keeps a copy in its own model, found there by name, so the source attribute stays
  // separate.
  attr *copy = cmapSetAttr(red, 3, &map);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, red);
  EXPECT_EQ(modelFindAttr(cmapGetModel(&map), "Red"), copy);
  ASSERT_NE(cmapSetBlock(&source, b, 4, &map), nullptr);
  EXPECT_EQ(cmapSetAttr(red, 256, &map), nullptr);

  color out;
  EXPECT_EQ(cmapGetColor(3, &map, &out), 1);
  EXPECT_FLOAT_EQ(out.r, 0.5f);
  // A block entry has no attribute to take a colour from, yet the call succeeds and gives a red of
  // 0.
  EXPECT_EQ(cmapGetColor(4, &map, &out), 1);
  EXPECT_FLOAT_EQ(out.r, 0.0f);
  EXPECT_EQ(cmapGetColor(-1, &map, &out), 0);
  // Index 4 holds a block, so asking for its attribute gives null.
  EXPECT_EQ(cmapGetAttr(4, &map), nullptr);
  EXPECT_NE(cmapGetBlock(4, &map), nullptr);
  EXPECT_EQ(cmapClearEntry(3, &map), 1);
  EXPECT_EQ(cmapGetAttr(3, &map), nullptr);
  cmapFree(&map);
  modelFree(&source);
}

TEST(Cmap, ReadingFiles) {
  // The embedded tables as the table writers write them, then the entries.
  model tables;
  modelInit(&tables);
  attr *steel = modelAddAttr(&tables, "Steel");
  color grey = {0.4f, 0.4f, 0.45f};
  attrSetMaterial(steel, &grey, 0, 0, 1, 1, 1);
  modelAddBlock(&tables, "POST");
  // mkstemp writes the final name into this array, so it cannot be a string literal.
  char path[] = "/tmp/cmapXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE *f = fdopen(fd, "w");
  // The size of 4 matches the entries 0 to 3 written below.
  std::fputs("\nHelvantrix Material Map (V7)\n\nColor Map: x.mm\n\nMap Size: 4\n\n", f);
  attrWriteTableAscii(f, &tables.attrs, 1);
  layerWriteTableAscii(f, &tables.layers, 1);
  lampWriteTableAscii(f, &tables.lamps, 1);
  blockWriteTableAscii(f, &tables.blocks, &tables.orientations, 1, nullptr);
  // Entries refer to an attribute or block by name, and the names are looked up in the tables
  // written above.
  std::fputs("\nEntry Table Begin\n\n0: Default: \n1: Attr: Steel\n2: Block: POST\n"
             "3: Attr: Missing\n\nTable End\n",
             f);
  std::fclose(f);
  // With the source model gone before the read, "Steel" and "POST" can reach the map through the
  // file alone.
  modelFree(&tables);

  cmap map;
  cmapInitDefault(&map);
  ASSERT_EQ(cmapReadFile(path, &map, nullptr), 1) << messageGetLastError();
  std::remove(path);
  EXPECT_EQ(map.count, 4);
  ASSERT_NE(cmapGetAttr(1, &map), nullptr);
  EXPECT_NEAR(cmapGetAttr(1, &map)->diffuse.b, 0.45f, 1e-6);
  EXPECT_NE(cmapGetBlock(2, &map), nullptr);
  // A name missing from the embedded tables leaves its entry default.
  EXPECT_EQ(cmapGetAttr(3, &map), nullptr);

  // Clears any earlier message, so that the path found below comes from this failed read.
  messageClearError();
  EXPECT_EQ(cmapReadFile("/nonexistent/map.mm", &map, nullptr), 0);
  EXPECT_NE(std::string(messageGetLastError()).find("/nonexistent/map.mm"), std::string::npos);
  cmapFree(&map);
}
