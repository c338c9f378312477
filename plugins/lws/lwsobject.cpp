/*
 * Turns one object file into polygon entities of the model. ReadObject opens the file and lets
 * ReadChunks hand the known chunks to virtual handlers; those for points, names and polygons
 * mostly store what they read, in points_, surfaceNames_ and words_. Convert runs after the last
 * chunk, so a polygon finds its points and attribute whatever the order of the chunks. Triangles
 * go straight to AddPolygon, larger outlines pass through a contour first. Read failures go to
 * ReportObjectError, whose answer decides whether reading goes on; running out of memory throws
 * instead.
 */
#include "lwsobject.h"

#include <fcntl.h>

#include <cstring>
#include <new>

#include "fileio.h"
#include "geomcontour.h"
#include "geommat.h"
#include "geomtriangulate.h"
#include "lwscene.h"
#include "modelapi.h"
#include "entity.h"
#include "polygon.h"
#include "qvmessage.h"

std::string lwsLinuxPath(const std::string &path) {
  std::string out = pathToNative(path);
  // The size test comes first so that out[1] exists. Only a letter counts as a drive:
  // "C:\obj\a.lwo" ends as "/obj/a.lwo", while "1:/a" stays whole.
  const bool drive = out.size() >= 2 && out[1] == ':' &&
                     ((out[0] >= 'A' && out[0] <= 'Z') || (out[0] >= 'a' && out[0] <= 'z'));
  return drive ? out.substr(2) : out;
}

// ---- LWObjectFile ----

int LWObjectFile::ReadPoints(IffChunk &) { return 1; }
int LWObjectFile::ReadSurfaceNames(IffChunk &) { return 1; }
int LWObjectFile::ReadPolygons(IffChunk &) { return 1; }
int LWObjectFile::ReadSurface(IffChunk &) { return 1; }

// Every EnterChunk is paired with a LeaveChunk on each way out, the inner chunk before the form.
// Handlers may leave data unread, as the base class does, so moving on to the next chunk is left
// to LeaveChunk.
int LWObjectFile::ReadChunks() {
  IffChunk form;
  stream.EnterChunk(form);
  if (stream.GetChunkId() != iffId("FORM") || stream.GetFormType() != iffId("LWOB")) {
    stream.SetError(iffErrorNotForm);
    stream.LeaveChunk(form);
    return 0;
  }
  for (;;) {
    IffChunk chunk;
    stream.EnterChunk(chunk);
    int goOn = 1;
    // A failed header is checked before the id is looked at, since an id of 0 would otherwise pass
    // for the regular end of the form.
    if (stream.GetError()) {
      goOn = 0;
    } else {
      switch (chunk.id) {
        case 0:
          stream.LeaveChunk(chunk);
          stream.LeaveChunk(form);
          return 1;
        case iffId("PNTS"): goOn = ReadPoints(chunk); break;
        case iffId("SRFS"): goOn = ReadSurfaceNames(chunk); break;
        case iffId("POLS"): goOn = ReadPolygons(chunk); break;
        case iffId("SURF"): goOn = ReadSurface(chunk); break;
        default: break;
      }
    }
    stream.LeaveChunk(chunk);
    if (!goOn) {
      stream.LeaveChunk(form);
      return 0;
    }
  }
}

bool LWObjectFile::ReadString(std::string &text) {
  text.clear();
  const int64_t start = stream.Tell();
  // Outside any chunk the name may take at most 64 bytes, counted from where it starts.
  const int64_t end = stream.Current() ? stream.Current()->end : start + 64;
  char block[64];
  for (;;) {
    int64_t n = end - stream.Tell();
    if (n > static_cast<int64_t>(sizeof block)) n = sizeof block;
    if (n <= 0) return true;  // the chunk ends without a NUL
    if (stream.Read(block, n) != n) {
      text.clear();
      return false;
    }
    const void *nul = std::memchr(block, 0, static_cast<size_t>(n));
    if (!nul) {
      text.append(block, static_cast<size_t>(n));
      continue;
    }
    text.append(block, static_cast<const char *>(nul) - block);
    // The block usually reaches beyond the name, so the stream is set back to just after it. The
    // length with its NUL is rounded up to even: "ab" takes 3 bytes and becomes 4, "abc" takes 4
    // and stays 4. Seek counts from the start of the current chunk, hence the subtraction.
    int64_t after = static_cast<int64_t>(text.size()) + 1;
    after += after & 1;
    stream.Seek(start + after - (stream.Current() ? stream.Current()->start : 0), SEEK_SET);
    return true;
  }
}

// ---- LWObjectLoader ----

LWObjectLoader::LWObjectLoader(const char *path, const char *objectName, model *m, LWScene *scene,
                               block *b, layer *l, const mat4 &transform, int shadowOptions)
    : scene_(scene),
      path_(path ? path : ""),
      objectName_(objectName ? objectName : ""),
      model_(m),
      block_(b),
      layer_(l),
      transform_(transform),
      shadowOptions_(shadowOptions),
      mirrored_(geomMat4Det(&transform) < 0) {}

// A chunk whose data would run past the end of the file fails as its read
// would, before anything is allocated for it.
static bool chunkInFile(IffStream &stream, const IffChunk &chunk) {
  if (chunk.end <= stream.FileSize()) return true;
  stream.SetError(iffErrorShort);
  return false;
}

int LWObjectLoader::ReportObjectError(int severity, int number) {
  // The path as it is opened, with one kind of separator.
  int answer = scene_->ReportError(severity, number, lwsLinuxPath(path_).c_str());
  // Without this, ReadChunks would find the old error at its next chunk and stop although the
  // answer was to go on.
  if (answer) stream.ClearError();
  return answer;
}

int LWObjectLoader::ReadPoints(IffChunk &chunk) {
  if (!chunkInFile(stream, chunk)) return ReportObjectError(6, 20021);
  // A point is three 4-byte floats, so a chunk of 30 bytes gives 2 points and its last 6 bytes are
  // ignored.
  const int64_t count = (chunk.end - chunk.start) / 12;
  std::vector<unsigned char> bytes(static_cast<size_t>(count) * 12);
  if (count > 0 && stream.Read(bytes.data(), count * 12) != count * 12)
    return ReportObjectError(6, 20021);
  points_.resize(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    float xyz[3];
    for (int k = 0; k < 3; ++k) {
      const unsigned char *b = &bytes[static_cast<size_t>(i * 12 + k * 4)];
      // The file stores the high byte first. The bits are put together by shifts, which works on
      // any host byte order, and copied into the float with memcpy to avoid an aliasing cast.
      const uint32_t bits = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
      std::memcpy(&xyz[k], &bits, 4);
    }
    points_[static_cast<size_t>(i)] = {xyz[0], xyz[1], xyz[2]};
  }
  return 1;
}

int LWObjectLoader::ReadSurfaceNames(IffChunk &chunk) {
  if (!chunkInFile(stream, chunk)) return ReportObjectError(6, 20021);
  const int64_t size = chunk.end - chunk.start;
  // The two extra zero bytes end a last name that has no NUL of its own, so building the string
  // cannot run past the buffer.
  std::vector<char> bytes(static_cast<size_t>(size) + 2, '\0');
  if (size > 0 && stream.Read(bytes.data(), size) != size) return ReportObjectError(6, 20021);
  surfaceNames_.clear();
  for (int64_t at = 0; at < size;) {
    std::string name(&bytes[static_cast<size_t>(at)]);
    int64_t length = static_cast<int64_t>(name.size()) + 1;
    // Names are padded to an even length: "Red" advances 4 bytes, "Blue" 5 + 1 = 6. Even an empty
    // name advances 2, so the loop ends.
    at += length + (length & 1);
    surfaceNames_.push_back(name);
  }
  for (const std::string &name : surfaceNames_) {
    LWSurface surface;
    surface.name = name;
    surface.objectName = objectName_;
    scene_->AddSurface(model_, surface);
  }
  return 1;
}

int LWObjectLoader::ReadPolygons(IffChunk &chunk) {
  if (!chunkInFile(stream, chunk)) return ReportObjectError(6, 20021);
  const int64_t count = (chunk.end - chunk.start) / 2;
  std::vector<unsigned char> bytes(static_cast<size_t>(count) * 2);
  if (count > 0 && stream.Read(bytes.data(), count * 2) != count * 2)
    return ReportObjectError(6, 20021);
  // The words are only stored here; Convert takes them apart. A second "POLS" chunk replaces the
  // words of the first.
  words_.resize(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i)
    words_[static_cast<size_t>(i)] = static_cast<uint16_t>((bytes[i * 2] << 8) | bytes[i * 2 + 1]);
  return 1;
}

int LWObjectLoader::ReadObject() {
  if (!stream.Open(lwsLinuxPath(path_).c_str(), O_RDONLY)) return ReportObjectError(6, 20019);
  ReadChunks();
  switch (stream.GetError()) {
    case 0: break;
    case iffErrorNotForm: return ReportObjectError(6, 20020);
    case iffErrorMemory: throw std::bad_alloc();
    default: return ReportObjectError(6, 20021);
  }
  Convert();
  return 1;
}

// Walks records of the form: count n, n point indices, surface number. The words 3 0 1 2 1 are a
// triangle of points 0, 1 and 2 with the first surface name, as surface numbers start at 1. A
// number of 0 or beyond the list gives a null attribute. Records with fewer than three points are
// passed over.
void LWObjectLoader::Convert() {
  std::size_t left = words_.size(), at = 0;
  unsigned detailsPending = 0;
  while (left > 0) {
    const std::size_t n = words_[at];
    // A record cut off by the end of the data ends the walk before its indices are touched.
    if (left < n + 2) break;
    const uint16_t *indices = &words_[at + 1];
    int surface = static_cast<int16_t>(words_[at + 1 + n]);
    at += n + 2;
    left -= n + 2;
    // Detail polygons are stepped over as whole records but not added to the model.
    if (detailsPending > 0) {
      --detailsPending;
      continue;
    }
    // A negative surface number means that a count of detail polygons follows: -2 and then 1 stand
    // for surface 2 with the next record skipped.
    if (surface < 0) {
      if (left == 0) break;
      detailsPending = words_[at];
      ++at;
      --left;
      surface = -surface;
    }
    attr *a = surface >= 1 && static_cast<std::size_t>(surface) <= surfaceNames_.size()
                  ? modelFindAttr(model_, surfaceNames_[static_cast<std::size_t>(surface) - 1].c_str())
                  : nullptr;
    if (n == 3)
      AddTriangle(indices, a);
    else if (n > 3)
      AddOutline(indices, static_cast<int>(n), a);
  }
}

void LWObjectLoader::AddTriangle(const uint16_t *indices, attr *a) {
  vec3 corners[3];
  for (int i = 0; i < 3; ++i) {
    if (indices[i] >= points_.size()) return;
    // A mirroring transform reverses the sense of rotation, so the corners are stored backwards to
    // keep the polygon facing the same way.
    geomPointTransformV(&corners[mirrored_ ? 2 - i : i], &points_[indices[i]], &transform_);
  }
  AddPolygon(corners, 3, a);
}

void LWObjectLoader::AddOutline(const uint16_t *indices, int n, attr *a) {
  contour *c = geomContourCreate();
  if (!c) throw std::bad_alloc();
  geomContourReset(c, mirrored_ ? 0 : 1);
  for (int i = 0; i < n; ++i) {
    // Unlike a triangle, which a bad index drops entirely, an outline only loses the point
    // concerned and may still make a polygon.
    if (indices[i] >= points_.size()) continue;
    vec3 p;
    geomPointTransformV(&p, &points_[indices[i]], &transform_);
    if (!geomContourAddVertex(c, &p)) {
      geomContourFree(c);
      throw std::bad_alloc();
    }
  }
  geomContourClose(c);
  // An outline left with fewer than three usable points is no polygon.
  if (geomContourVertexCount(c) < 3) {
    geomContourFree(c);
    return;
  }
  // Only a flat, simple four-point outline is kept as one polygon; anything else is triangulated.
  if (geomContourVertexCount(c) == 4 && geomContourHoleCount(c) == 0 && geomContourIsPlanar(c) &&
      !geomContourSelfIntersects(c)) {
    vec3 corners[4];
    contourIter *it = geomContourIterBegin(c);
    if (!it) {
      geomContourFree(c);
      throw std::bad_alloc();
    }
    // The corners are copied out so that iterator and contour can be freed before AddPolygon,
    // which may throw.
    for (vec3 &corner : corners) corner = *geomContourNextPoint(it);
    geomContourIterEnd(it);
    geomContourFree(c);
    AddPolygon(corners, 4, a);
    return;
  }
  triangulation *t = geomTriangulate(c);
  geomContourFree(c);
  // An outline the triangulation refuses (all its points on a line) is dropped.
  if (!t) return;
  triFaceIter *it = geomTriFaceIterBegin(t);
  if (!it) {
    geomTriFree(t);
    throw std::bad_alloc();
  }
  int count;
  float face[4][3];
  // AddPolygon may throw in the middle of the faces; the iterator and the triangulation are plain
  // handles and must be freed by hand before the exception goes on.
  try {
    while (geomTriFaceNext(it, &count, face)) {
      if (count != 3 && count != 4) continue;
      vec3 corners[4];
      for (int i = 0; i < count; ++i) corners[i] = {face[i][0], face[i][1], face[i][2]};
      AddPolygon(corners, count, a);
    }
  } catch (...) {
    geomTriFaceIterEnd(it);
    geomTriFree(t);
    throw;
  }
  geomTriFaceIterEnd(it);
  geomTriFree(t);
}

// Adds one finished polygon or nothing: an entity that cannot be finished or has no finite plane
// is deleted again, and only those that pass both tests enter the polygons list. The vertices must
// be set before modelFinishPolygon.
void LWObjectLoader::AddPolygon(const vec3 *points, int n, attr *a) {
  entity *e = modelAddPolygon(model_, block_, n, 0, 0, 1.0f, a, layer_);
  if (!e) throw std::bad_alloc();
  for (int i = 0; i < n; ++i) modelSetPolygonVertex(e, i, &points[i], nullptr, nullptr);
  if (shadowOptions_ == 0) polygonSetVertexMapping(e->geometry.polygon, 1);
  if (!modelFinishPolygon(e, 0, 0)) {
    modelDeleteEntity(model_, e);
    return;
  }
  // A corner too far out for a plane: dropped, and told once per file.
  if (!polygonPlaneFinite(e->geometry.polygon)) {
    modelDeleteEntity(model_, e);
    if (!farPolygonTold_) messageTell("qvlws", MSG_WARNING, 20037, lwsLinuxPath(path_).c_str());
    farPolygonTold_ = true;
    return;
  }
  polygons.emplace_back(e, a);
}
