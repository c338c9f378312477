/*
 * Prints the fields of each VRML 1.0 node type, using the field writers for names, values and line
 * ends. QvVrmlNode::write calls writeFields between the braces; group types print their own fields
 * first and then their children. Some fields are left out when they hold their construction
 * default, while others are written regardless. The output's browser name changes what a material
 * prints, and extension nodes declare their fields in the text before giving the values.
 */
#include "vrmlnodes.h"

#include <cstdio>
#include <cstring>

namespace {

// The enum value is the index into its table, so the order here must match the enums in
// vrmlnodes.h: QV_CULLING_AUTO is 2 and picks "AUTO".
const char *const kCullingTexts[] = {"OFF", "ON", "AUTO"};
const char *const kBindingTexts[] = {"DEFAULT",  "OVERALL",          "PER_PART",   "PER_PART_INDEXED",
                                     "PER_FACE", "PER_FACE_INDEXED", "PER_VERTEX", "PER_VERTEX_INDEXED"};
const char *const kOrderingTexts[] = {"UNKNOWN_ORDERING", "CLOCKWISE", "COUNTERCLOCKWISE"};
const char *const kShapeTexts[] = {"UNKNOWN_SHAPE_TYPE", "SOLID"};
const char *const kFaceTexts[] = {"UNKNOWN_FACE_TYPE", "CONVEX"};

// The counts are typed by hand and bound the lookup in vrmlWriteSFEnum; a text added above needs
// its count raised here, or its value prints as an integer.
constexpr QvEnumTable kCulling{kCullingTexts, 3};
constexpr QvEnumTable kBinding{kBindingTexts, 8};
constexpr QvEnumTable kOrdering{kOrderingTexts, 3};
constexpr QvEnumTable kShape{kShapeTexts, 2};
constexpr QvEnumTable kFace{kFaceTexts, 2};

constexpr int kPixelsPerLine = 7;

bool isBrowser(const QvVrmlOutput &out, const char *name) {
  return std::strcmp(out.browser(), name) == 0;
}

// True for a list holding just v. An empty list does not match, so its field is still written,
// with the filler value.
bool onlyValue(const std::vector<int32_t> &values, int32_t v) {
  return values.size() == 1 && values[0] == v;
}

}  // namespace

void QvVrmlSeparator::writeFields(QvVrmlOutput &out) const {
  if (renderCulling != QV_CULLING_AUTO) vrmlWriteSFEnum(out, "renderCulling", renderCulling, &kCulling);
  writeChildren(out);
}

void QvVrmlLOD::writeFields(QvVrmlOutput &out) const {
  vrmlWriteMFLength(out, "range", range);
  vrmlWriteSFPoint(out, "center", center);
  writeChildren(out);
}

void QvVrmlInfo::writeFields(QvVrmlOutput &out) const { vrmlWriteSFString(out, "string", string.c_str()); }

void QvVrmlTexture2::writeFields(QvVrmlOutput &out) const {
  // Embedded pixels take precedence: the file name is printed only when there are none.
  if (pixels.empty()) {
    vrmlWriteSFString(out, "filename", filename.c_str());
    return;
  }
  out.text("image ");
  out.integer(width);
  out.text(" ");
  out.integer(height);
  // The 4 is the number of components in each pixel, which matches the four bytes taken per word
  // below.
  out.text(" 4");
  size_t count = pixels.size() / 4;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char *p = &pixels[4 * i];
    char word[16];
    // The bytes go out in array order whatever the machine's byte order: ff 80 00 ff prints as
    // 0xff8000ff. With its blank and terminator a word takes 12 characters, within the 16 of the
    // buffer.
    std::snprintf(word, sizeof word, " 0x%02x%02x%02x%02x", p[0], p[1], p[2], p[3]);
    out.text(word);
    // Breaks come after pixels 7, 14 and so on, counted over the whole image and not per image
    // row.
    if ((i + 1) % kPixelsPerLine == 0) out.text("\n");
  }
}

void QvVrmlCoordinate3::writeFields(QvVrmlOutput &out) const { vrmlWriteMFPoint(out, "point", point); }

void QvVrmlTextureCoordinate2::writeFields(QvVrmlOutput &out) const {
  vrmlWriteMFVec2f(out, "point", point);
}

void QvVrmlMaterial::writeFields(QvVrmlOutput &out) const {
  if (isBrowser(out, "webspace")) {
    // That browser shows base colours unlit: the lit colours go there.
    vrmlWriteMFVec3f(out, "diffuseColor", emissiveColor);
  } else {
    // The ambient, diffuse and specular colours and the shininess start out as empty lists; left
    // unfilled, they print as 0 0 0 and 0.
    vrmlWriteMFVec3f(out, "ambientColor", ambientColor);
    vrmlWriteMFVec3f(out, "diffuseColor", diffuseColor);
    vrmlWriteMFVec3f(out, "specularColor", specularColor);
    vrmlWriteMFVec3f(out, "emissiveColor", emissiveColor);
    vrmlWriteMFFloat(out, "shininess", shininess);
  }
  // A single 0 is the default and is left out, for either kind of browser. A longer list is
  // written even if it holds only zeros.
  if (!(transparency.size() == 1 && transparency[0] == 0.0f))
    vrmlWriteMFFloat(out, "transparency", transparency);
}

void QvVrmlIndexedFaceSet::writeFields(QvVrmlOutput &out) const {
  vrmlWriteMFLong(out, "coordIndex", coordIndex);
  // A list holding only -1 is the construction default and means the index was not set, so the
  // field is omitted. coordIndex has no such test and is written in any case.
  if (!onlyValue(materialIndex, -1)) vrmlWriteMFLong(out, "materialIndex", materialIndex);
  if (!onlyValue(normalIndex, -1)) vrmlWriteMFLong(out, "normalIndex", normalIndex);
  if (!onlyValue(textureCoordIndex, -1)) vrmlWriteMFLong(out, "textureCoordIndex", textureCoordIndex);
}

void QvVrmlMaterialBinding::writeFields(QvVrmlOutput &out) const {
  vrmlWriteSFEnum(out, "value", value, &kBinding);
}

void QvVrmlShapeHints::writeFields(QvVrmlOutput &out) const {
  vrmlWriteSFEnum(out, "vertexOrdering", vertexOrdering, &kOrdering);
  vrmlWriteSFEnum(out, "shapeType", shapeType, &kShape);
  vrmlWriteSFEnum(out, "faceType", faceType, &kFace);
}

void QvVrmlScale::writeFields(QvVrmlOutput &out) const { vrmlWriteSFPoint(out, "scaleFactor", scaleFactor); }

void QvVrmlMatrixTransform::writeFields(QvVrmlOutput &out) const {
  vrmlWriteSFMatrix(out, "matrix", matrix);
}

void QvVrmlWWWInline::writeFields(QvVrmlOutput &out) const {
  vrmlWriteSFString(out, "name", name.c_str());
  vrmlWriteSFPoint(out, "bboxSize", bboxSize);
  vrmlWriteSFPoint(out, "bboxCenter", bboxCenter);
}

void QvVrmlCamera::writeFields(QvVrmlOutput &out) const {
  vrmlWriteSFPoint(out, "position", position);
  vrmlWriteSFRotation(out, "orientation", orientation);
  vrmlWriteSFLength(out, "focalDistance", focalDistance);
}

void QvVrmlPerspectiveCamera::writeFields(QvVrmlOutput &out) const {
  // The shared camera fields come first; this explicit base call is needed because the override
  // replaces the base version.
  QvVrmlCamera::writeFields(out);
  vrmlWriteSFAngle(out, "heightAngle", heightAngle);
}

void QvVrmlOrthographicCamera::writeFields(QvVrmlOutput &out) const {
  QvVrmlCamera::writeFields(out);
  vrmlWriteSFLength(out, "height", height);
}

void QvVrmlExtensionNode::addField(const char *type, const char *name, const char *value) {
  // Null arguments become empty strings, so the stored field never holds a null pointer. The texts
  // are copied and the caller may free its own.
  fields_.push_back({type ? type : "", name ? name : "", value ? value : ""});
}

// Prints a declaration list and then the values. One field of type SFLong, name x and value 3
// gives " SFLong x " inside the brackets, then a line with x, the separator and 3.
void QvVrmlExtensionNode::writeFields(QvVrmlOutput &out) const {
  out.text("fields");
  out.separator();
  out.openBracket();
  for (size_t i = 0; i < fields_.size(); ++i) {
    out.text(" ");
    out.text(fields_[i].type.c_str());
    out.text(" ");
    out.text(fields_[i].name.c_str());
    if (i + 1 < fields_.size()) {
      out.text(",");
      out.wrap();
    } else {
      out.text(" ");
    }
  }
  out.closeBracket();
  out.endLine();
  for (const Field &f : fields_) {
    out.text(f.name.c_str());
    out.separator();
    // The value goes out as it was given, with no quoting or escaping, so a string value must
    // bring its own double quotes.
    out.text(f.value.c_str());
    out.endLine();
  }
}
