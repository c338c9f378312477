// The object file reader: an IFF form "LWOB" whose points, surface names,
// polygons and surfaces become polygon entities of the model, transformed
// into model coordinates, on the object's layer and in its block, with the
// attributes made from the file's surfaces.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "geomtypes.h"
#include "lwsiff.h"
#include "scenetypes.h"

class LWScene;

// Reads the chunks of an object file and hands each known one to its
// handler; the handlers return nonzero to go on, 0 to stop. The base class
// accepts every chunk without reading it.
class LWObjectFile {
 public:
  virtual ~LWObjectFile() = default;
  virtual int ReadPoints(IffChunk &chunk);        // "PNTS"
  virtual int ReadSurfaceNames(IffChunk &chunk);  // "SRFS"
  virtual int ReadPolygons(IffChunk &chunk);      // "POLS"
  virtual int ReadSurface(IffChunk &chunk);       // "SURF"

  // 1 when every chunk was read; 0 when the file is no "LWOB" form (error
  // 9), an error is left pending or a handler stopped.
  int ReadChunks();
  // A NUL-terminated name padded to an even length, never read past the
  // chunk's end; false (and an empty text) on a read error.
  bool ReadString(std::string &text);

  IffStream stream;
};

class LWObjectLoader : public LWObjectFile {
 public:
  LWObjectLoader(const char *path, const char *objectName, model *m, LWScene *scene, block *b,
                 layer *l, const mat4 &transform, int shadowOptions);

  // Opens, reads and converts the file: 1 converted (or told to go on after
  // a report), 0 told to stop. Throws std::bad_alloc when memory runs out.
  int ReadObject();
  // Reports message `number` with the file's path through the scene file's
  // report; a go-on answer clears the stream's error. The answer.
  int ReportObjectError(int severity, int number);

  int ReadPoints(IffChunk &chunk) override;
  int ReadSurfaceNames(IffChunk &chunk) override;
  int ReadPolygons(IffChunk &chunk) override;
  int ReadSurface(IffChunk &chunk) override;  // lwsurface.cpp

  // The (entity, attr) pairs of the polygons made, in the order made.
  std::vector<std::pair<entity *, attr *>> polygons;
  const std::vector<std::string> &SurfaceNames() const { return surfaceNames_; }

 private:
  void Convert();
  void AddTriangle(const uint16_t *indices, attr *a);
  void AddOutline(const uint16_t *indices, int n, attr *a);
  void AddPolygon(const vec3 *points, int n, attr *a);

  LWScene *scene_;
  std::string path_;
  std::string objectName_;
  model *model_;
  block *block_;
  layer *layer_;
  mat4 transform_;
  int shadowOptions_;
  bool mirrored_;
  bool farPolygonTold_ = false;  // a polygon too far out for a plane was told
  std::vector<vec3> points_;
  std::vector<std::string> surfaceNames_;
  std::vector<uint16_t> words_;
};

// A path from a scene file as a Linux path: '\\' becomes '/' and a leading
// drive letter with its colon is dropped.
std::string lwsLinuxPath(const std::string &path);
