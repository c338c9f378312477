// Layers: table rules, flags in files, both file forms and the layer file.
#include <cstring>
#include <string>

#include "byteorder.h"
#include "layertable.h"
#include "modelapi.h"
#include "scene_fixtures.h"

namespace {

// Both calls return 1 when done and 0 when refused. Another layer may not take the name "0"
// either, while the free name "B" is accepted.
TEST_F(ModelTest, LayerZeroCannotBeDeletedOrRenamed) {
  layer *zero = modelFindLayer(&model_, "0");
  EXPECT_EQ(layerTableDelete(&model_.layers, zero), 0);
  EXPECT_EQ(layerRename(&model_.layers, zero, "other"), 0);
  layer *a = modelAddLayer(&model_, "A");
  EXPECT_EQ(a->flags, LAYER_VISIBLE | LAYER_ON);
  EXPECT_EQ(layerRename(&model_.layers, a, "0"), 0);
  EXPECT_EQ(layerRename(&model_.layers, a, "B"), 1);
  EXPECT_EQ(layerTableDelete(&model_.layers, a), 1);
}

// Adding a name that is already there returns the existing layer, but puts it back on the default
// attribute. To only look a layer up, use modelFindLayer.
TEST_F(ModelTest, AddLayerResetsItsAttr) {
  layer *l = modelAddLayer(&model_, "L");
  l->attr = modelAddAttr(&model_, "Other");
  EXPECT_EQ(modelAddLayer(&model_, "L"), l);
  EXPECT_STREQ(l->attr->base.name, ".Default Attr");
}

TEST_F(ModelTest, DeleteOffKeepsLayerZero) {
  layer *zero = modelFindLayer(&model_, "0");
  layer *off = modelAddLayer(&model_, "Off");
  layerSetFlags(off, 0, LAYER_ON);
  layerSetFlags(zero, 0, LAYER_ON);
  EXPECT_EQ(layerTableDeleteOff(&model_.layers), 1);
  // The layer behind off is gone by now, so the check goes by name.
  EXPECT_EQ(modelFindLayer(&model_, "Off"), nullptr);
  EXPECT_EQ(modelFindLayer(&model_, "0"), zero);
}

TEST_F(ModelTest, FlagsMatchingAWildcard) {
  modelAddLayer(&model_, "Wall1");
  modelAddLayer(&model_, "Wall2");
  modelAddLayer(&model_, "Roof");
  // Two layers match, yet the result is 1, so it reports success and not a count.
  EXPECT_EQ(layerTableSetFlagsMatching(&model_.layers, "Wall*", 0, LAYER_ON), 1);
  EXPECT_FALSE(modelFindLayer(&model_, "Wall2")->flags & LAYER_ON);
  EXPECT_TRUE(modelFindLayer(&model_, "Roof")->flags & LAYER_ON);
  // The bracket is never closed, so the pattern is malformed and the call returns 0.
  EXPECT_EQ(layerTableSetFlagsMatching(&model_.layers, "[abc", 0, LAYER_ON), 0);
}

TEST_F(ModelTest, LayerFlagsInBothFileForms) {
  layer *l = modelAddLayer(&model_, "Both");
  vec3 focus = {1, 2, 3};
  // Setting the focus point also raises the two low flag bits: "Both" is written with 0x2303, the
  // untouched layer zero with 0x2300.
  layerSetFocusPoint(l, &focus, 1);
  std::string text = written([&](FILE *f) { layerWriteAscii(f, l, "\t"); });
  EXPECT_NE(text.find("Flags: 0x2303"), std::string::npos) << text;

  std::string binary = written([&](FILE *f) { EXPECT_EQ(layerWriteTableBinary(f, &model_.layers), 1); });
  // A count of two bytes, then 144 bytes for each layer: 2 + 2 * 144 = 290. A record starts with
  // the name and holds its flags at offset 128, high byte first.
  ASSERT_EQ(binary.size(), 2u + 2 * 144);
  auto *p = reinterpret_cast<const unsigned char *>(binary.data());
  EXPECT_EQ(be::getU16(p), 2);
  // Ring order, newest first: "Both", then "0".
  EXPECT_STREQ(reinterpret_cast<const char *>(p + 2), "Both");
  EXPECT_EQ(be::getU16(p + 2 + 128), 0x2303);
  EXPECT_EQ(be::getU16(p + 2 + 144 + 128), 0x2300);

  FILE *f = streamOf(binary);
  layerTable back;
  ASSERT_EQ(layerReadTableBinary(f, &back, &model_.attrs), 1);
  std::fclose(f);
  layer *b = layerTableFind(&back, "Both");
  ASSERT_NE(b, nullptr);
  // The reader drops bit 0x2000: 0x2303 in the file becomes 0x0303 in memory.
  EXPECT_EQ(b->flags, 0x0303);
  EXPECT_FLOAT_EQ(b->focusPoint.z, 3.0f);
  EXPECT_EQ(b->attr, modelFindAttr(&model_, ".Default Attr"));
  layerTableFree(&back);
}

TEST_F(ModelTest, CurrentLayerTravelsThroughTheBinaryForm) {
  layer *l = modelAddLayer(&model_, "Current");
  layerTableSetCurrent(&model_.layers, l);
  FILE *f = std::tmpfile();
  ASSERT_EQ(layerWriteTableBinary(f, &model_.layers), 1);
  // The table tells which layer is current, not the flag: LAYER_CURRENT is clear in memory both
  // after writing and after reading.
  EXPECT_FALSE(l->flags & LAYER_CURRENT);
  // C wants a repositioning between writing and reading the same stream.
  std::rewind(f);
  layerTable back;
  ASSERT_EQ(layerReadTableBinary(f, &back, &model_.attrs), 1);
  std::fclose(f);
  ASSERT_NE(layerTableGetCurrent(&back), nullptr);
  EXPECT_STREQ(layerTableGetCurrent(&back)->base.name, "Current");
  EXPECT_FALSE(layerTableGetCurrent(&back)->flags & LAYER_CURRENT);
  layerTableFree(&back);
}

TEST_F(ModelTest, LayerTextRoundTripsByteForByte) {
  layer *l = modelAddLayer(&model_, "Glass");
  l->attr = modelAddAttr(&model_, "Clear");
  layerSetFlags(modelAddLayer(&model_, "Hidden"), 0, LAYER_VISIBLE);
  std::string first = written([&](FILE *f) { layerWriteTableAscii(f, &model_.layers, 1); });
  FILE *f = streamOf(first);
  layerTable back;
  ASSERT_EQ(layerReadTableAscii(f, &back, &model_.attrs), 1) << parseErrorText();
  std::fclose(f);
  // The reader looks attributes up by name in the table it is given, so the layer read back shares
  // the model's attribute.
  EXPECT_EQ(layerTableFind(&back, "Glass")->attr, l->attr);
  EXPECT_EQ(layerTableFind(&back, "Hidden")->flags, LAYER_ON);
  std::string second = written([&](FILE *out) { layerWriteTableAscii(out, &back, 1); });
  // Comparing whole texts covers the order too: the ring runs newest first, so a reader that put
  // each layer in front would write them back reversed.
  EXPECT_EQ(first, second);
  layerTableFree(&back);
}

TEST_F(ModelTest, LayerTextFallbacksAndDuplicates) {
  // The layer name is blank and the attribute is not in the table; the reader supplies "UNNAMED"
  // and the default attribute rather than failing.
  const char *text =
      "Helvantrix Layer Table (V1)\n\nLayer Table:\n"
      "\tLayer: \n\t\tFlags: 0x2300\n\t\tAttr: Missing\n\t\tFocus Point: 0 0 0\n"
      "\nTable End\n";
  FILE *f = streamOf(text);
  layerTable back;
  ASSERT_EQ(layerReadTableAscii(f, &back, &model_.attrs), 1) << parseErrorText();
  std::fclose(f);
  layer *unnamed = layerTableFind(&back, "UNNAMED");
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->flags, 0x0300);
  EXPECT_EQ(unnamed->attr, modelFindAttr(&model_, ".Default Attr"));
  layerTableFree(&back);

  std::string twice = std::string("Layer Table:\n") +
                      "\tLayer: X\n\t\tFlags: 0x0\n\t\tAttr: _NIL\n\t\tFocus Point: 0 0 0\n" +
                      "\tLayer: X\n\t\tFlags: 0x0\n\t\tAttr: _NIL\n\t\tFocus Point: 0 0 0\n";
  f = streamOf(twice);
  EXPECT_EQ(layerReadTableAscii(f, &back, &model_.attrs), 0);
  std::fclose(f);
  EXPECT_NE(std::string(parseErrorText()).find("X is defined twice"), std::string::npos);
  // A failed read must still leave a table that can be freed, as the caller frees it either way.
  layerTableFree(&back);
}

TEST_F(ModelTest, LayerFileToAMissingDirectoryFails) {
  EXPECT_EQ(layerWriteFile("/nonexistent-dir/layers.txt", &model_.layers), 0);
}

TEST_F(ModelTest, ModelRemoveLayerRefusesUsedLayers) {
  layer *used = modelAddLayer(&model_, "Used");
  layer *unused = modelAddLayer(&model_, "Unused");
  modelAddPolygon(&model_, nullptr, 3, 0, 0, 1.0f, nullptr, used);
  EXPECT_EQ(modelRemoveLayer(&model_, used), 0);
  // No polygon was put on layer zero, yet it is refused like a used one.
  EXPECT_EQ(modelRemoveLayer(&model_, modelFindLayer(&model_, "0")), 0);
  EXPECT_EQ(modelRemoveLayer(&model_, unused), 1);
}

}  // namespace
