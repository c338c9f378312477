// The VRML text of nodes and fields, byte for byte: indentation, value
// alignment, wrapping, number formats and locale, escapes, and the
// reference counts of the node tree.
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "geommat.h"
#include "vrmlnodes.h"

namespace {

// The text a node prints after the header line.
std::string print(const QvVrmlNode &node, int compact, const char *browser = nullptr) {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&buffer, &size);
  QvVrmlOutput out;
  out.begin(stream, compact, browser);
  node.write(out);
  out.end();
  // The stream writes to buffer and size only on a flush or close, so the text may be read only
  // after this fclose. The string copies it before the malloc'd buffer is freed.
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  const std::string header = "#VRML V1.0 ascii\n";
  // The function returns a string, so a gtest ASSERT, which needs a void function, cannot stand
  // here. With a wrong header the comparison fails and the text is still cut after 17 characters;
  // a text shorter than that makes substr throw.
  EXPECT_EQ(text.substr(0, header.size()), header);
  return text.substr(header.size());
}

// Each case owns its node through the unique_ptr, which makes it movable but not copyable. That is
// why the table is built with push_back: an initializer list would have to copy.
struct LayoutCase {
  const char *name;
  std::unique_ptr<QvVrmlNode> node;
  int compact;
  std::string expected;
};

// T has to be named at the call, since it cannot be deduced from a lambda. Once it is named, a
// lambda without captures converts to the function pointer.
template <typename T>
std::unique_ptr<QvVrmlNode> made(void (*fill)(T &)) {
  auto node = std::make_unique<T>();
  fill(*node);
  return node;
}

TEST(VrmlOutput, TextLayoutByteForByte) {
  std::vector<LayoutCase> cases;
  cases.push_back({"compact points", made<QvVrmlCoordinate3>([](QvVrmlCoordinate3 &n) {
                     n.point = {{1, 2, 3}, {4, 5, 6}};
                   }),
                   1, "Coordinate3 {\npoint [ 1 2 3, 4 5 6 ]\n}\n"});
  // An empty list of vectors is written as one zero vector with two spaces before the bracket,
  // while a list that really holds a zero vector has one space there, as in the colours case
  // below.
  cases.push_back({"empty vectors", made<QvVrmlCoordinate3>([](QvVrmlCoordinate3 &n) { n.point.clear(); }), 1,
                   "Coordinate3 {\npoint [ 0 0 0  ]\n}\n"});
  // Only the list the test changes is expected: textureCoordIndex, left at its default, does not
  // appear in the text.
  cases.push_back({"empty longs", made<QvVrmlIndexedFaceSet>([](QvVrmlIndexedFaceSet &n) { n.coordIndex.clear(); }),
                   1, "IndexedFaceSet {\ncoordIndex [ 0 ]\n}\n"});
  cases.push_back({"index lists other than -1",
                   made<QvVrmlIndexedFaceSet>([](QvVrmlIndexedFaceSet &n) {
                     n.coordIndex = {0, 1, 2, -1};
                     n.textureCoordIndex = {0, 1, 2, -1};
                   }),
                   1, "IndexedFaceSet {\ncoordIndex [ 0, 1, 2, -1 ]\ntextureCoordIndex [ 0, 1, 2, -1 ]\n}\n"});
  cases.push_back({"named separator", made<QvVrmlSeparator>([](QvVrmlSeparator &n) {
                     n.setName("top");
                     n.renderCulling = QV_CULLING_ON;
                   }),
                   0, "Separator {\t# top\n    renderCulling\tON\n}\t# end top\n"});
  cases.push_back({"names are no comments in compact text", made<QvVrmlSeparator>([](QvVrmlSeparator &n) {
                     n.setName("top");
                     n.renderCulling = QV_CULLING_OFF;
                   }),
                   1, "Separator {\nrenderCulling OFF\n}\n"});
  // The first level is indented by four spaces and the second by a tab, which stands for eight
  // columns. A quote and a backslash inside the string each get a backslash in front. The
  // separator takes over the Info node, so nothing here deletes it.
  cases.push_back({"nested string with escapes", made<QvVrmlSeparator>([](QvVrmlSeparator &n) {
                     auto *info = new QvVrmlInfo;
                     info->string = "a\"b\\c";
                     n.append(info);
                   }),
                   0, "Separator {\n    Info {\n\tstring\t\t\"a\\\"b\\\\c\"\n    }\n}\n"});
  // With tabs of eight columns the values start at column 18; 15 ends at column 70 and 16 at 74,
  // so the break comes after 16 and its comma. The next line starts with two tabs and three
  // spaces.
  cases.push_back({"wrap past column 72", made<QvVrmlIndexedFaceSet>([](QvVrmlIndexedFaceSet &n) {
                     n.coordIndex.clear();
                     for (int i = 0; i <= 20; ++i) n.coordIndex.push_back(i);
                   }),
                   0,
                   "IndexedFaceSet {\n    coordIndex\t[ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,\n"
                   "\t\t   17, 18, 19, 20 ]\n}\n"});
  // Compact text uses as many digits as the float needs: 1234567 takes seven, where the indented
  // text of the six-digit case below rounds it to 1.23457e+06.
  cases.push_back({"lengths read back as the same float", made<QvVrmlScale>([](QvVrmlScale &n) {
                     n.scaleFactor = {1.23456f, 1234567.0f, -0.000123456f};
                   }),
                   1, "Scale {\nscaleFactor 1.23456 1234567 -0.000123456\n}\n"});
  // Neither 123.45 nor 0.1 is exact as a float; the text must be the short decimal that reads back
  // as the same float, not 123.449997.
  cases.push_back({"points of a large model", made<QvVrmlCoordinate3>([](QvVrmlCoordinate3 &n) {
                     n.point = {{3.125f, 20.75f, 123.45f}, {0.1f, 0, -4}};
                   }),
                   1, "Coordinate3 {\npoint [ 3.125 20.75 123.45, 0.1 0 -4 ]\n}\n"});
  cases.push_back({"colours keep three significant digits", made<QvVrmlMaterial>([](QvVrmlMaterial &n) {
                     n.ambientColor = {{0.123456f, 0.5f, 1}};
                     n.diffuseColor = {{0.654321f, 0, 0}};
                     n.specularColor = {{0, 0, 0}};
                     n.emissiveColor = {{0, 0, 0}};
                     n.shininess = {0.2f};
                   }),
                   1,
                   "Material {\nambientColor [ 0.123 0.5 1 ]\ndiffuseColor [ 0.654 0 0 ]\n"
                   "specularColor [ 0 0 0 ]\nemissiveColor [ 0 0 0 ]\nshininess [ 0.2 ]\n}\n"});
  cases.push_back({"six significant digits", made<QvVrmlScale>([](QvVrmlScale &n) {
                     n.scaleFactor = {1.23456f, 1234567.0f, 0.5f};
                   }),
                   0, "Scale {\n    scaleFactor\t1.23456 1.23457e+06 0.5\n}\n"});
  // Each pixel is one word with its bytes in RGBA order, so pixel 1 is 0x01ab00ff. Even compact
  // text breaks the line, here after the seventh word, and the eighth still has a space before it;
  // the scene test counts pixels by that space.
  cases.push_back({"eight pixels", made<QvVrmlTexture2>([](QvVrmlTexture2 &n) {
                     n.width = 4, n.height = 2;
                     for (int i = 0; i < 8; ++i)
                       n.pixels.insert(n.pixels.end(), {static_cast<unsigned char>(i), 0xab, 0, 0xff});
                   }),
                   1,
                   "Texture2 {\nimage 4 2 4 0x00ab00ff 0x01ab00ff 0x02ab00ff 0x03ab00ff 0x04ab00ff 0x05ab00ff "
                   "0x06ab00ff\n 0x07ab00ff}\n"});
  cases.push_back({"file name without pixels", made<QvVrmlTexture2>([](QvVrmlTexture2 &n) { n.filename = "t.rgb"; }),
                   1, "Texture2 {\nfilename \"t.rgb\"\n}\n"});
  cases.push_back({"level of detail", made<QvVrmlLOD>([](QvVrmlLOD &n) {
                     n.range = {10, 40};
                     n.center = {1, 2, 3};
                   }),
                   1, "LOD {\nrange [ 10, 40 ]\ncenter 1 2 3\n}\n"});
  // The orientation is held as a quaternion and written as axis and angle: w is 0, so the angle is
  // 2 acos(0) = 3.1415927 about z.
  cases.push_back({"camera", made<QvVrmlPerspectiveCamera>([](QvVrmlPerspectiveCamera &n) {
                     n.position = {0, -5, 1};
                     n.orientation = {0, 0, 1, 0};
                     n.focalDistance = 5;
                     n.heightAngle = 0.785398f;
                   }),
                   // The angles keep every digit of their floats, as lengths do.
                   1,
                   "PerspectiveCamera {\nposition 0 -5 1\norientation 0 0 1 3.1415927\nfocalDistance 5\n"
                   "heightAngle 0.785398\n}\n"});
  cases.push_back({"half turn backwards", made<QvVrmlOrthographicCamera>([](QvVrmlOrthographicCamera &n) {
                     n.orientation = {0, 0, 0, -1};
                     n.height = 2;
                   }),
                   1, "OrthographicCamera {\nposition 0 0 0\norientation 0 0 0 -1\nfocalDistance 0\nheight 2\n}\n"});
  // The sixteen numbers go out in array order, so element 12 is the thirteenth; the others show
  // the identity a new node starts with.
  cases.push_back({"matrix", made<QvVrmlMatrixTransform>([](QvVrmlMatrixTransform &n) { n.matrix[12] = 7; }), 1,
                   "MatrixTransform {\nmatrix 1 0 0 0 0 1 0 0 0 0 1 0 7 0 0 1\n}\n"});
  // Known enum values are written as their keywords; 7 has none for faceType and comes out as the
  // number.
  cases.push_back({"hints and binding", made<QvVrmlSeparator>([](QvVrmlSeparator &n) {
                     auto *hints = new QvVrmlShapeHints;
                     hints->vertexOrdering = QV_ORDERING_COUNTERCLOCKWISE;
                     hints->shapeType = QV_SHAPE_SOLID;
                     hints->faceType = 7;
                     n.append(hints);
                     auto *binding = new QvVrmlMaterialBinding;
                     binding->value = QV_BINDING_PER_VERTEX_INDEXED;
                     n.append(binding);
                   }),
                   1,
                   "Separator {\nShapeHints {\nvertexOrdering COUNTERCLOCKWISE\nshapeType SOLID\nfaceType 7\n}\n"
                   "MaterialBinding {\nvalue PER_VERTEX_INDEXED\n}\n}\n"});
  for (const LayoutCase &c : cases) EXPECT_EQ(print(*c.node, c.compact), c.expected) << c.name;
}

TEST(VrmlOutput, MaterialFollowsTheBrowser) {
  QvVrmlMaterial material;
  material.ambientColor.clear();
  material.emissiveColor = {{0.5f, 0.25f, 1}};
  material.transparency = {0.5f};
  EXPECT_EQ(print(material, 1),
            "Material {\nambientColor [ 0 0 0  ]\ndiffuseColor [ 0 0 0  ]\nspecularColor [ 0 0 0  ]\n"
            "emissiveColor [ 0.5 0.25 1 ]\nshininess [ 0 ]\ntransparency [ 0.5 ]\n}\n");
  material.transparency = {0};
  // For this browser name the emissive values are written under diffuseColor, and the other lists
  // are left out.
  EXPECT_EQ(print(material, 1, "webspace"), "Material {\ndiffuseColor [ 0.5 0.25 1 ]\n}\n");
  EXPECT_EQ(print(QvVrmlExtensionNode("Hint"), 1), "Hint {\nfields []\n}\n");
  // The fields line declares types and names in the order they were added; the values follow in
  // the same order, as the text given to addField.
  QvVrmlExtensionNode model("LightModel");
  model.addField("SFEnum", "model", "BASE_COLOR");
  model.addField("SFFloat", "level", "2");
  EXPECT_EQ(print(model, 1),
            "LightModel {\nfields [ SFEnum model, SFFloat level ]\nmodel BASE_COLOR\nlevel 2\n}\n");
}

// A comma-decimal locale for the whole process: the file still gets full
// stops, and the locale is the same afterwards.
TEST(VrmlOutput, NumbersIgnoreTheLocale) {
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  char check[16];
  std::snprintf(check, sizeof check, "%g", 0.5);
  // Proves that the locale really changes printf output; without it the check below could pass
  // with full stops everywhere.
  ASSERT_STREQ(check, "0,5");
  QvVrmlScale scale;
  scale.scaleFactor = {0.5f, 1.25f, 2};
  EXPECT_EQ(print(scale, 0), "Scale {\n    scaleFactor\t0.5 1.25 2\n}\n");
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "de_DE.UTF-8");
  std::snprintf(check, sizeof check, "%g", 0.5);
  EXPECT_STREQ(check, "0,5");
  // The locale belongs to the whole process, so later tests would otherwise print and parse with
  // commas.
  std::setlocale(LC_NUMERIC, "C");
}

// The rotation of a matrix made by the geometry library, against the
// quaternion of the same turn: (axis sin(a/2), cos(a/2)).
TEST(VrmlOutput, RotationOfAMatrix) {
  struct Case {
    const char *name;
    void (*rotate)(mat4 *, float);
    float angle;
    QvVec3 axis;
  };
  const float pi = 3.14159265f;
  // At a half turn w is near 0, so the axis cannot be found by dividing by w. One half turn about
  // each axis puts the full length in x, y and z in turn.
  const Case cases[] = {
      {"x quarter", geomMat4RotX, pi / 2, {1, 0, 0}},   {"y third", geomMat4RotY, 2 * pi / 3, {0, 1, 0}},
      {"z small", geomMat4RotZ, 0.1f, {0, 0, 1}},       {"x half", geomMat4RotX, pi, {1, 0, 0}},
      {"y half", geomMat4RotY, pi, {0, 1, 0}},          {"z half", geomMat4RotZ, pi, {0, 0, 1}},
      {"none", geomMat4RotZ, 0, {0, 0, 1}},
  };
  for (const Case &c : cases) {
    mat4 m;
    geomMat4Identity(&m);
    c.rotate(&m, c.angle);
    QvRotation q = vrmlRotationFromMatrix(m.m);
    float s = std::sin(c.angle / 2), w = std::cos(c.angle / 2);
    // q and -q are the same turn.
    float sign = (q.w * w + q.x * c.axis.x * s + q.y * c.axis.y * s + q.z * c.axis.z * s) < 0 ? -1.0f : 1.0f;
    // The sign comes from the dot product of both quaternions, not from w alone, which is near 0
    // at a half turn and could have either sign through rounding.
    EXPECT_NEAR(sign * q.x, c.axis.x * s, 1e-3) << c.name;
    EXPECT_NEAR(sign * q.y, c.axis.y * s, 1e-3) << c.name;
    EXPECT_NEAR(sign * q.z, c.axis.z * s, 1e-3) << c.name;
    EXPECT_NEAR(sign * q.w, w, 1e-3) << c.name;
  }
}

// Counts the nodes alive.
int alive = 0;
struct Counted : QvVrmlInfo {
  Counted() { ++alive; }
  ~Counted() override { --alive; }
};

TEST(VrmlNode, ChildrenHoldReferences) {
  alive = 0;
  auto *root = new QvVrmlGroup;
  // The test's own reference, so that the unref at the end is the one that deletes the tree.
  root->ref();
  auto *shared = new Counted;
  auto *other = new Counted;
  root->append(shared);
  root->insert(0, other);
  auto *second = new QvVrmlSeparator;
  root->append(second);
  second->append(shared);  // two parents: printed under each
  EXPECT_EQ(root->indexOf(other), 0);
  EXPECT_EQ(root->indexOf(shared), 1);
  EXPECT_EQ(root->childCount(), 3);
  EXPECT_EQ(shared->refCount(), 2);

  // Only the root's reference goes; the separator still holds the node, so both counted nodes stay
  // alive.
  root->remove(shared);
  EXPECT_EQ(alive, 2);
  EXPECT_EQ(root->indexOf(shared), -1);
  // The new node is built before the old one is released, so the count goes from 2 to 3 and back
  // to 2.
  root->replace(0, new Counted);  // the old child goes with its last reference
  EXPECT_EQ(alive, 2);
  other = nullptr;
  root->removeAt(5);  // out of range: nothing
  EXPECT_EQ(root->childCount(), 2);

  // A node being built survives a parent that drops it.
  auto *kept = new Counted;
  // Must come before append: the count runs 1, 2 and back to 1 on remove. Without it, remove would
  // drop the last reference and the later unref would use a deleted node.
  kept->ref();
  second->append(kept);
  second->remove(kept);
  EXPECT_EQ(alive, 3);
  kept->unref();
  EXPECT_EQ(alive, 2);

  // Deleting the root releases the replacement and the separator, and the separator in turn
  // releases the shared node.
  root->unref();
  EXPECT_EQ(alive, 0);
}

}  // namespace
