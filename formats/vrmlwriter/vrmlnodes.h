// The VRML 1.0 node types the writer uses, with their fields and
// construction defaults. Fields are public: the writer fills them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vrmlfields.h"
#include "vrmlnode.h"

// These numbers index the text tables in vrmlnodes.cpp, so a value may not be moved or inserted
// without changing the table in step.
enum QvRenderCulling { QV_CULLING_OFF = 0, QV_CULLING_ON = 1, QV_CULLING_AUTO = 2 };
enum QvMaterialBindingValue {
  QV_BINDING_DEFAULT = 0,
  QV_BINDING_OVERALL = 1,
  QV_BINDING_PER_PART = 2,
  QV_BINDING_PER_PART_INDEXED = 3,
  QV_BINDING_PER_FACE = 4,
  QV_BINDING_PER_FACE_INDEXED = 5,
  QV_BINDING_PER_VERTEX = 6,
  QV_BINDING_PER_VERTEX_INDEXED = 7,
};
// Unnamed enums: the fields of QvVrmlShapeHints are plain ints, and each set of constants belongs
// to one of them.
enum { QV_ORDERING_UNKNOWN = 0, QV_ORDERING_CLOCKWISE = 1, QV_ORDERING_COUNTERCLOCKWISE = 2 };
enum { QV_SHAPE_UNKNOWN = 0, QV_SHAPE_SOLID = 1 };
enum { QV_FACE_UNKNOWN = 0, QV_FACE_CONVEX = 1 };

class QvVrmlSeparator : public QvVrmlGroup {
 public:
  const char *typeName() const override { return "Separator"; }
  void writeFields(QvVrmlOutput &out) const override;
  // AUTO doubles as "not set": writeFields prints the field only for another value.
  int renderCulling = QV_CULLING_AUTO;
};

// A group whose children are alternative versions of one object, chosen by the viewer's distance
// from center. Neither the class nor its writeFields compares the number of ranges with the number
// of children, so whoever fills it must keep them in step.
class QvVrmlLOD : public QvVrmlGroup {
 public:
  const char *typeName() const override { return "LOD"; }
  void writeFields(QvVrmlOutput &out) const override;
  // Starts with one entry, so assign the whole list instead of appending to it, or the leading 0
  // stays as the first distance.
  std::vector<float> range{0.0f};
  QvVec3 center{0, 0, 0};
};

class QvVrmlInfo : public QvVrmlNode {
 public:
  const char *typeName() const override { return "Info"; }
  void writeFields(QvVrmlOutput &out) const override;
  // Raw text: quotes and backslashes are escaped when it is written.
  std::string string;
};

class QvVrmlTexture2 : public QvVrmlNode {
 public:
  const char *typeName() const override { return "Texture2"; }
  void writeFields(QvVrmlOutput &out) const override;
  std::string filename;
  // An embedded image: RGBA words as bytes in memory order, 4 a pixel.
  int width = 0, height = 0;
  // Needs 4 * width * height bytes, 24 for a 2 by 3 image. The pixel count printed comes from this
  // size, while width and height are printed as set, so the three must agree.
  std::vector<unsigned char> pixels;
};

class QvVrmlCoordinate3 : public QvVrmlNode {
 public:
  const char *typeName() const override { return "Coordinate3"; }
  void writeFields(QvVrmlOutput &out) const override;
  // Holds one point at the origin from the start. Filling by push_back without clearing would
  // shift every index in coordIndex by one.
  std::vector<QvVec3> point{{0, 0, 0}};
};

class QvVrmlTextureCoordinate2 : public QvVrmlNode {
 public:
  const char *typeName() const override { return "TextureCoordinate2"; }
  void writeFields(QvVrmlOutput &out) const override;
  std::vector<QvVec2> point{{0, 0}};
};

// Colours are parallel lists with one entry per material, which a face set picks from as its
// material binding says. Only emissiveColor and transparency start with an entry; the other lists
// start empty.
class QvVrmlMaterial : public QvVrmlNode {
 public:
  const char *typeName() const override { return "Material"; }
  void writeFields(QvVrmlOutput &out) const override;
  std::vector<QvVec3> ambientColor, diffuseColor, specularColor;
  std::vector<QvVec3> emissiveColor{{0, 0, 0}};
  std::vector<float> shininess;
  std::vector<float> transparency{0.0f};
};

class QvVrmlIndexedFaceSet : public QvVrmlNode {
 public:
  const char *typeName() const override { return "IndexedFaceSet"; }
  void writeFields(QvVrmlOutput &out) const override;
  // Indices into the current coordinate list, where -1 ends a polygon: 0, 1, 2, -1 is one
  // triangle. The default single 0 is a placeholder to be replaced.
  std::vector<int32_t> coordIndex{0};
  // A lone -1 marks each of these as unset and keeps it out of the file.
  std::vector<int32_t> materialIndex{-1}, normalIndex{-1}, textureCoordIndex{-1};
};

class QvVrmlMaterialBinding : public QvVrmlNode {
 public:
  const char *typeName() const override { return "MaterialBinding"; }
  void writeFields(QvVrmlOutput &out) const override;
  // Takes a QvMaterialBindingValue. The _INDEXED bindings use the materialIndex of the face set,
  // the others go through the materials in order.
  int value = QV_BINDING_DEFAULT;
};

class QvVrmlShapeHints : public QvVrmlNode {
 public:
  const char *typeName() const override { return "ShapeHints"; }
  void writeFields(QvVrmlOutput &out) const override;
  // Zero is the unknown value of all three enums, which makes no promise about the shape to the
  // viewer.
  int vertexOrdering = 0, shapeType = 0, faceType = 0;
};

class QvVrmlScale : public QvVrmlNode {
 public:
  const char *typeName() const override { return "Scale"; }
  void writeFields(QvVrmlOutput &out) const override;
  QvVec3 scaleFactor{1, 1, 1};
};

class QvVrmlMatrixTransform : public QvVrmlNode {
 public:
  const char *typeName() const override { return "MatrixTransform"; }
  void writeFields(QvVrmlOutput &out) const override;
  // The identity, row by row. With row vectors a translation sits in the last row, elements 12 to
  // 14.
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class QvVrmlWWWInline : public QvVrmlNode {
 public:
  const char *typeName() const override { return "WWWInline"; }
  void writeFields(QvVrmlOutput &out) const override;
  // The address of the file to include. This member hides name() of QvVrmlNode, whose text is the
  // comment set by setName; the two are independent.
  std::string name;
  // The box tells a viewer where the inlined scene lies before it is loaded. Both are written even
  // while still zero.
  QvVec3 bboxSize{0, 0, 0}, bboxCenter{0, 0, 0};
};

// Holds the fields common to both projections. The derived cameras replace the type name and add
// one field each after these.
class QvVrmlCamera : public QvVrmlNode {
 public:
  const char *typeName() const override { return "Camera"; }
  void writeFields(QvVrmlOutput &out) const override;
  QvVec3 position{0, 0, 0};
  // Must be a unit quaternion, since its w is turned straight into an angle; the default is no
  // rotation.
  QvRotation orientation;
  float focalDistance = 0;
};

class QvVrmlPerspectiveCamera : public QvVrmlCamera {
 public:
  const char *typeName() const override { return "PerspectiveCamera"; }
  void writeFields(QvVrmlOutput &out) const override;
  // In radians. The 0 is written as it stands if nobody sets it, so a camera needs a real angle
  // here.
  float heightAngle = 0;
};

class QvVrmlOrthographicCamera : public QvVrmlCamera {
 public:
  const char *typeName() const override { return "OrthographicCamera"; }
  void writeFields(QvVrmlOutput &out) const override;
  // The height of the view volume as a length, in place of the angle of the perspective camera.
  float height = 0;
};

// A node type of the browser's own, declared in the file.
class QvVrmlExtensionNode : public QvVrmlNode {
 public:
  // The type name is copied, because typeName hands out a pointer into type_ that is valid as long
  // as the node lives. A null type becomes an empty name.
  explicit QvVrmlExtensionNode(const char *type) : type_(type ? type : "") {}
  const char *typeName() const override { return type_.c_str(); }
  void writeFields(QvVrmlOutput &out) const override;
  void addField(const char *type, const char *name, const char *value);

 private:
  struct Field {
    std::string type, name, value;
  };
  std::string type_;
  // Kept in the order of the addField calls, which is the order of both the declarations and the
  // values. Names are not checked for duplicates.
  std::vector<Field> fields_;
};
