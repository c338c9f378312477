// The protocol between the solution reader and the application that calls
// it: an importer object (QvReaderHost) handed to rdReadSolution, the eight
// receivers it hands out, one per kind of data, and the reader's own view of
// them. Every object is reference counted (a new object holds one
// reference; Release at zero destroys it) and implements an interface
// version, a plain integer; GetInterface asks an object for a version.
// Versions: the importer 100; the solution, defaults, view, texture and layer
// receivers 100; the light, material and surface receivers 100 or 110 (the
// reader adapts one to the other).
#pragma once

#include <cstdarg>

#include "qvapi.h"

// Slots 0 to 3 of every object.
class QV_API QvReaderObject {
 public:
  // Adds a reference; returns the new count.
  virtual int AddRef() = 0;
  // Removes a reference; returns the new count; at 0 the object destroys itself.
  virtual int Release() = 0;
  // The interface version the object implements.
  virtual int Version() = 0;
  // Stores in *out an object implementing `wanted` (with one reference added)
  // and returns its version, or stores null and returns 0. An object asked
  // for a version above its own answers with itself and its own version.
  virtual int GetInterface(QvReaderObject **out, int wanted) = 0;

 protected:
  virtual ~QvReaderObject() = default;
};

// The importer, version 100. The receiver slots return an object without
// adding a reference; the reader asks it for the version it needs.
class QV_API QvReaderHost : public QvReaderObject {
 public:
  virtual int BeginImport() = 0;  // before the first section of a pass
  virtual int EndImport() = 0;    // after the last wanted section; the pass's result
  // A message for the user: code 0 for information and warnings, negative
  // (or errno, or 32 for a stream error) for errors; format is printf-like.
  // A pass that succeeds sends no closing report (readers of earlier
  // releases closed each pass with code 0 and an empty text): the result
  // of rdReadSolution says how the read ended.
  virtual int Report(int code, const char *format, ...) = 0;
  virtual int ReportV(int code, const char *format, va_list args) = 0;
  // Progress from 0 to 1; nonzero asks the reader to stop.
  virtual int Progress(float fraction) = 0;
  virtual QvReaderObject *SolutionReceiver() = 0;
  virtual QvReaderObject *DefaultsReceiver() = 0;
  virtual QvReaderObject *ViewReceiver() = 0;
  virtual QvReaderObject *TextureReceiver() = 0;
  virtual QvReaderObject *LayerReceiver() = 0;
  virtual QvReaderObject *LightReceiver() = 0;
  virtual QvReaderObject *MaterialReceiver() = 0;
  virtual QvReaderObject *SurfaceReceiver() = 0;
};

// Slots 4 to 6 of every receiver.
class QV_API QvReaderReceiver : public QvReaderObject {
 public:
  virtual int IsWanted() = 0;  // nonzero when the receiver wants data
  // Starts a table (texture, layer, material, surface), a light record, or
  // the solution, defaults or view data.
  virtual void Begin() = 0;
  virtual int Commit() = 0;  // ends one record; 0 refuses it and fails the section
};

// Version 100.
class QV_API QvSolutionReceiver : public QvReaderReceiver {
 public:
  virtual void SetIsSolution(int yes) = 0;
  virtual void SetNodeCount(int count) = 0;
  virtual void SetSurfaceCount(int count) = 0;
  virtual void SetPatchCount(int count) = 0;
  // The lights the light receiver is handed: a sun and a sky whose natural
  // light is off are not among them (earlier releases counted them).
  virtual void SetLightCount(int count) = 0;
  virtual void SetMaterialCount(int count) = 0;
  virtual void SetTextureCount(int count) = 0;
  virtual void SetLayerCount(int count) = 0;
  virtual void SetFormatVersion(int version) = 0;
  virtual void SetBrightness(float brightness) = 0;
  virtual void SetContrast(float contrast) = 0;
  virtual void SetAmbient(float ambient) = 0;
  // 0 metres, 1 millimetres, 2 centimetres, 3 miles, 4 inches, 5 feet.
  virtual void SetLengthUnit(int code) = 0;
  virtual void SetAmericanUnits(int american) = 0;
};

// The fog handed to QvDefaultsReceiver::SetFog.
struct QvReaderFog {
  int kind;  // the fog function 0 to 3
  int zero;
  float on;  // 1.0 when the record carries fog settings
  float density;
  float colour[3];
};

// Version 100. The setters come in the order MinElementSize .. EmitterGridSize,
// GeometryTolerance .. TexturePath, DaylightCode1, DaylightCode2.
class QV_API QvDefaultsReceiver : public QvReaderReceiver {
 public:
  virtual void SetMinElementSize(float size) = 0;
  virtual void SetMaxElementSize(float size) = 0;
  virtual void SetContrastThreshold(float threshold) = 0;
  virtual void SetLinearMinElementSize(float size) = 0;
  virtual void SetSourceSubdivisionThreshold(float threshold) = 0;
  virtual void SetPatchMinElementSize(float size) = 0;
  virtual void SetPatchThreshold(float threshold) = 0;
  virtual void SetEmitterGridSize(int size) = 0;
  virtual void SetDaylightCode1(int code) = 0;
  virtual void SetDaylightCode2(int code) = 0;
  virtual void SetGeometryTolerance(float tolerance) = 0;
  virtual void SetRayOffset(float offset) = 0;
  virtual void SetPreparationMinArea(float area) = 0;
  virtual void SetFog(const QvReaderFog *fog) = 0;
  virtual void SetBackground(const float *rgb) = 0;
  virtual void SetTexturePath(const char *paths) = 0;  // ";"-separated
};

// Version 100.
class QV_API QvViewReceiver : public QvReaderReceiver {
 public:
  virtual void SetFieldOfView(float radians) = 0;  // 0 for a parallel view
  virtual void SetAspect(float widthOverHeight) = 0;
  virtual void SetDirection(const float *xyz) = 0;  // centre minus eye, not normalised
  virtual void SetEye(const float *xyz) = 0;
  virtual void SetUp(const float *xyz) = 0;
  virtual void SetNear(float distance) = 0;
  virtual void SetFar(float distance) = 0;
  virtual void SetParallel(int parallel) = 0;
};

// Version 100.
class QV_API QvTextureReceiver : public QvReaderReceiver {
 public:
  virtual void SetName(const char *name) = 0;
  virtual void SetFile(const char *path) = 0;  // valid during the call only
  // Minification code 0 to 5, magnification code 6 or 7. A filter the file
  // leaves unset (-1, as the sample's textures have it) or out of range
  // comes as the system draws it, nearest: 0 or 6 (earlier releases passed
  // the index as stored, -1 and 5 for an unset pair).
  virtual void SetFilters(int minification, int magnification) = 0;
};

// Version 100.
class QV_API QvLayerReceiver : public QvReaderReceiver {
 public:
  virtual void SetName(const char *name) = 0;
  virtual void SetMaterialName(const char *name) = 0;
  virtual void SetFlagged(int flagged) = 0;
};

// Version 110. Distribution kinds: 0 isotropic, 1 diffuse, 2 spot,
// 3 goniometric, 4 natural. Frames are 3x3 matrices row by row whose
// columns are the light's axes.
// A sun and a sky are handed over only while the solution's natural light
// is on; with it off they get no Begin at all (earlier releases began a
// record for each and set only its layer).
class QV_API QvLightReceiver : public QvReaderReceiver {
 public:
  virtual void SetLabel(const char *label) = 0;
  virtual void SetLightName(const char *name) = 0;
  virtual void SetLayer(const char *layer) = 0;
  virtual void SetDistributionKind(int kind) = 0;
  virtual void SetColour(const float *rgb) = 0;
  virtual void SetIntensity(float intensity) = 0;
  virtual void SetBeamAngle(float angle) = 0;
  virtual void SetFieldAngle(float angle) = 0;
  virtual void SetPosition(const float *xyz) = 0;
  virtual void SetLine(const float *p0, const float *p1) = 0;
  virtual void SetQuad(const float *p0, const float *p1, const float *p2, const float *p3) = 0;
  virtual void SetTriangle(const float *p0, const float *p1, const float *p2) = 0;
  virtual void SetFrame(const float *m9) = 0;
  virtual void SetLightFlags(int code) = 0;
  virtual void SetDistributionFile(const char *path) = 0;
};

// Version 100: no outlines, and distribution kinds 0 isotropic, 1 spot
// (also for diffuse sources), 2 natural, 3 goniometric.
class QV_API QvLightReceiver100 : public QvReaderReceiver {
 public:
  virtual void SetLabel(const char *label) = 0;
  virtual void SetLightName(const char *name) = 0;
  virtual void SetLayer(const char *layer) = 0;
  virtual void SetDistributionKind(int kind) = 0;
  virtual void SetColour(const float *rgb) = 0;
  virtual void SetIntensity(float intensity) = 0;
  virtual void SetBeamAngle(float angle) = 0;
  virtual void SetFieldAngle(float angle) = 0;
  virtual void SetPosition(const float *xyz) = 0;
  virtual void SetFrame(const float *m9) = 0;
  virtual void SetLightFlags(int code) = 0;
  virtual void SetDistributionFile(const char *path) = 0;
};

// Version 100.
class QV_API QvMaterialReceiver100 : public QvReaderReceiver {
 public:
  virtual void SetName(const char *name) = 0;
  virtual void SetDiffuse(const float *rgb) = 0;
  virtual void SetGlowColour(const float *rgb) = 0;
  virtual void SetGlow(float glow) = 0;
  virtual void SetKdr(float value) = 0;
  virtual void SetKsr(float value) = 0;
  virtual void SetKdt(float value) = 0;
  virtual void SetKst(float value) = 0;
  virtual void SetRefractionIndex(float index) = 0;
  virtual void SetTexture(const char *name) = 0;  // null when none
  virtual void SetTextureScale(float scale) = 0;
  virtual void SetMaterialCode(int code) = 0;
};

// Version 110: version 100 and two more setters.
class QV_API QvMaterialReceiver : public QvReaderReceiver {
 public:
  virtual void SetName(const char *name) = 0;
  virtual void SetDiffuse(const float *rgb) = 0;
  virtual void SetGlowColour(const float *rgb) = 0;
  virtual void SetGlow(float glow) = 0;
  virtual void SetKdr(float value) = 0;
  virtual void SetKsr(float value) = 0;
  virtual void SetKdt(float value) = 0;
  virtual void SetKst(float value) = 0;
  virtual void SetRefractionIndex(float index) = 0;
  virtual void SetTexture(const char *name) = 0;
  virtual void SetTextureScale(float scale) = 0;
  virtual void SetMaterialCode(int code) = 0;
  virtual void SetReflectanceScale(float scale) = 0;
  virtual void SetColourBleed(float bleed) = 0;
};

// The texture projection of a surface. code: the kind in bits 0 to 2
// (0 planar, 1 vertex texture coordinates, 2 cylindrical, 3 spherical,
// 4 none), the u wrap in bits 4 and 5, the v wrap in bits 6 and 7, 0x100 for
// the default projection (never seen by version-100 receivers).
struct QvTextureProjection {
  int code;
  float u[3];
  float v[3];
  float w[3];
  float origin[3];
};

// Versions 100 and 110 share these slots. The arrays stay owned by the
// reader and are valid during the call.
class QV_API QvSurfaceReceiver : public QvReaderReceiver {
 public:
  virtual void SetSurfaceIndex(int index) = 0;
  virtual void SetMaterial(const char *name) = 0;
  virtual void SetLayer(const char *name) = 0;
  virtual void SetPlane(const float *unitNormal, float offset) = 0;
  virtual void SetTextureProjection(const QvTextureProjection *projection) = 0;
  virtual void SetSurfaceFlags(int code) = 0;
  // Arrays of 3 floats per vertex; normals and texCoords may be null.
  virtual void SetVertices(int count, const float *positions, const float *colours,
                           const float *normals, const float *texCoords) = 0;
  // Records of five ints: four vertex references (2 x index, plus 1 for a
  // midpoint stored in the file; -2 for the missing fourth corner of a
  // triangle) and 0 for a leaf, 2n for a node whose n records follow, 9 for a
  // split leaf followed by its four parts.
  virtual void SetElements(int count, const int *records) = 0;
};
