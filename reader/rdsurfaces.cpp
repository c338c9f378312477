// The surface section: one record per surface with its plane, material,
// layer, vertices and element trees, rebuilt into a vertex array set and a
// flat element array per surface. Progress is reported here, and a nonzero
// answer cancels the read.
#include <cmath>

#include "rdbytes.h"
#include "rdmessages.h"
#include "rdprojection.h"
#include "rdsections.h"

namespace rd {

namespace {

constexpr unsigned kWideForm = 0x20;
constexpr unsigned kHasOrientation = 0x80;
constexpr unsigned kHasNormals = 0x100;
constexpr unsigned kHasTexCoords = 0x200;

struct SurfaceHeader {
  unsigned flags;
  float normal[3];
  float offset;
  int64_t material, layer;
  uint32_t trees, positioned, vertices;
};

bool readHeader(Stream &stream, SurfaceHeader &h) {
  unsigned char b[40];
  const int64_t start = stream.tell();
  if (!stream.read(b, 32)) return false;
  h.flags = getU16(b);
  if (h.flags & kWideForm) {
    if (!stream.seek(start) || !stream.read(b, 40)) return false;
  }
  getF32x3(b + 4, h.normal);
  h.offset = getF32(b + 16);
  if (h.flags & kWideForm) {
    h.material = getI32(b + 20);
    h.layer = getI32(b + 24);
    h.trees = getU32(b + 28);
    h.positioned = getU32(b + 32);
    h.vertices = getU32(b + 36);
  } else {
    h.material = getI16(b + 20);
    h.layer = getI16(b + 22);
    h.trees = getU16(b + 24);
    h.positioned = getU16(b + 26);
    h.vertices = getU16(b + 28);
  }
  return true;
}

// Before format 9 the orientation has no v point: it lies along the normal
// turned u direction, and the texture is fitted both ways.
bool readOrientation(Stream &stream, int version, const float normal[3], TextureOrientation &o) {
  unsigned char b[40];
  if (!stream.read(b, version >= 9 ? 40 : 36)) return false;
  o.flags = getU16(b);
  o.origin = vec3At(b + 4);
  o.uPoint = vec3At(b + 16);
  if (version >= 9) {
    o.vPoint = vec3At(b + 28);
  } else {
    o.flags |= 0x78;
    o.vPoint = o.origin + cross(vec(normal), o.uPoint - o.origin);
  }
  return true;
}

int surfaceFlagCode(unsigned flags) {
  int code = 0;
  if (!(flags & 0x1)) code += 2;
  if (!(flags & 0x2)) code += 4;
  if (!(flags & 0x8)) code += 1;
  if (flags & 0x800) code += 8;
  return code;
}

// Vertices in file order: the subdivision vertices (a colour), then the
// positioned ones (position and colour), each followed by its normal and
// texture coordinates when the surface has them.
bool readVertices(Stream &stream, int version, MeshScratch &mesh) {
  const size_t subdivisionSize = version == 6 ? 24 : 12;
  const size_t positionedSize = version == 6 ? 36 : 24;
  const bool normals = !mesh.normals.empty(), texCoords = !mesh.texCoords.empty();
  for (int i = 0; i < mesh.fileVertices; i++) {
    unsigned char b[36];
    const bool positioned = i >= mesh.subdivisionVertices;
    if (!stream.read(b, positioned ? positionedSize : subdivisionSize)) return false;
    if (positioned) {
      getF32x3(b, &mesh.positions[size_t(i) * 3]);
      getF32x3(b + 12, &mesh.colours[size_t(i) * 3]);
    } else {
      getF32x3(b, &mesh.colours[size_t(i) * 3]);
    }
    if (normals) {
      if (!stream.read(b, 12)) return false;
      getF32x3(b, &mesh.normals[size_t(i) * 3]);
    }
    if (texCoords) {
      if (!stream.read(b, 12)) return false;
      getF32x3(b, &mesh.texCoords[size_t(i) * 3]);
    }
  }
  return true;
}

bool readTrees(Stream &stream, MeshScratch &mesh, bool wide, uint32_t trees) {
  for (uint32_t t = 0; t < trees; t++) {
    unsigned char b[24];
    if (!stream.read(b, wide ? 24 : 16)) return false;
    const uint32_t announced = wide ? getU32(b + 20) : getU16(b + 12);
    if (!readElementTree(stream, mesh, wide, announced)) return false;
  }
  return true;
}

const char *nameAt(const BoundedList<std::string> &list, int64_t index) {
  const std::string *name = list.at(index);
  return name ? name->c_str() : nullptr;
}

int readSurface(QvReader &reader, Stream &stream, QvSurfaceReceiver *receiver, uint32_t &vertices) {
  SurfaceHeader h;
  if (!readHeader(stream, h)) return 0;
  std::optional<TextureOrientation> orientation;
  if (reader.version >= 5 && (h.flags & kHasOrientation)) {
    orientation.emplace();
    if (!readOrientation(stream, reader.version, h.normal, *orientation)) return 0;
  }
  vertices = h.vertices;
  if (h.vertices == 0) return 1;
  // Counts from the file are held against what is left of it.
  if (h.positioned > h.vertices || h.vertices > INT32_MAX / 4 || !stream.canHold(h.vertices, 12)) return 0;

  const bool wanted = wants(receiver);
  if (wanted) {
    const MaterialEntry *material = reader.materials.at(h.material);
    receiver->SetSurfaceIndex(0);
    receiver->SetMaterial(material ? material->name.c_str() : nullptr);
    receiver->SetLayer(nameAt(reader.layerNames, h.layer));
    const Vec3 n = vec(h.normal);
    const float len = length(n);
    float unit[3];
    store(len > 0 ? n * (1 / len) : n, unit);
    receiver->SetPlane(unit, h.offset);
    receiver->SetSurfaceFlags(surfaceFlagCode(h.flags));
  }

  MeshScratch &mesh = reader.mesh;
  mesh.reset(int(h.vertices), int(h.vertices - h.positioned), h.flags & kHasNormals, h.flags & kHasTexCoords);
  if (!readVertices(stream, reader.version, mesh)) return 0;
  if (!readTrees(stream, mesh, h.flags & kWideForm, h.trees)) return 0;
  mesh.makeRoomForSplits();
  placeSubdivisionVertices(mesh);
  splitLeaves(mesh);

  if (!wanted) return 1;
  TileSize tile;
  if (const MaterialEntry *material = reader.materials.at(h.material); material && (material->flags & 0x2000)) {
    tile = {true, material->tileWidth, material->tileHeight};
  }
  if (orientation) {
    QvTextureProjection p = buildProjection(0, *orientation, tile, mesh.positions.data(), mesh.fileVertices);
    receiver->SetTextureProjection(&p);
  } else if (mesh.recordCount() > 0) {
    QvTextureProjection p = buildProjection(0x100, defaultOrientation(vec(h.normal)), tile,
                                            mesh.positions.data(), mesh.fileVertices);
    receiver->SetTextureProjection(&p);
  }
  receiver->SetVertices(mesh.vertexCount, mesh.positions.data(), mesh.colours.data(),
                        mesh.normals.empty() ? nullptr : mesh.normals.data(),
                        mesh.texCoords.empty() ? nullptr : mesh.texCoords.data());
  receiver->SetElements(mesh.recordCount(), mesh.elements.data());
  return receiver->Commit();
}

// Done over total; a solution whose header counts no vertices is complete
// after every surface rather than a division by zero.
float fraction(uint64_t done, uint64_t total) { return total ? float(double(done) / double(total)) : 1.0f; }

}  // namespace

// The file may go on after the last surface with what only a continued
// solve needs (the hidden corners' decisions, the mesh budget): the read
// ends before it.
int readSurfaces(QvReader &reader, Stream &stream) {
  if (reader.Progress(0.0f)) {
    reader.reportMessage(-10, kMsgImportFailed);
    return 0;
  }
  QvSurfaceReceiver *receiver = reader.SurfaceReceiver();
  if (receiver) receiver->Begin();
  uint64_t done = 0;
  for (uint32_t s = 0; s < reader.surfaceCount; s++) {
    uint32_t vertices = 0;
    if (!readSurface(reader, stream, receiver, vertices)) return 0;
    done += vertices;
    if (reader.Progress(fraction(done, reader.vertexTotal))) {
      reader.reportMessage(-10, kMsgImportFailed);
      return 0;
    }
  }
  return 1;
}

}  // namespace rd
