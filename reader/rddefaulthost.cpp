/*
 * Provides an importer that can take a whole read while dropping the data and remembering only the
 * last report. A receiver is made when its slot is first asked for: the CreateReceiver hook may
 * supply one, otherwise a null receiver that wants nothing is used. The host then keeps it, with
 * one reference, until the host itself is destroyed, so repeated requests and later passes see the
 * same object. The pre-pass host uses the hook to make its solution and defaults receivers answer
 * with the wishes it was given.
 */
#include "rddefaulthost.h"

#include <cstdio>

namespace rd {

namespace {

// The slots shared by all null receivers; the derived classes only add empty bodies for the pure
// virtual setters of their interface. The answer of IsWanted is fixed when the object is made.
template <class Interface>
class NullReceiver : public Object<Interface> {
 public:
  NullReceiver(Kind kind, int version, int wanted) : Object<Interface>(kind, version), wanted_(wanted) {}
  int IsWanted() override { return wanted_; }
  void Begin() override {}
  // Must be nonzero, because 0 would refuse the record and fail the section.
  int Commit() override { return 1; }

 private:
  int wanted_;
};

// May be made wanting data, as the pre-pass host does; the reader can then hand over the solution
// values and get its Commit accepted, though nothing is stored.
class NullSolution : public NullReceiver<QvSolutionReceiver> {
 public:
  explicit NullSolution(int wanted) : NullReceiver(kSolution, 100, wanted) {}
  void SetIsSolution(int) override {}
  void SetNodeCount(int) override {}
  void SetSurfaceCount(int) override {}
  void SetPatchCount(int) override {}
  void SetLightCount(int) override {}
  void SetMaterialCount(int) override {}
  void SetTextureCount(int) override {}
  void SetLayerCount(int) override {}
  void SetFormatVersion(int) override {}
  void SetBrightness(float) override {}
  void SetContrast(float) override {}
  void SetAmbient(float) override {}
  void SetLengthUnit(int) override {}
  void SetAmericanUnits(int) override {}
};

// Like the solution one, it can be wanted in the pre-pass and still drops every value.
class NullDefaults : public NullReceiver<QvDefaultsReceiver> {
 public:
  explicit NullDefaults(int wanted) : NullReceiver(kDefaults, 100, wanted) {}
  void SetMinElementSize(float) override {}
  void SetMaxElementSize(float) override {}
  void SetContrastThreshold(float) override {}
  void SetLinearMinElementSize(float) override {}
  void SetSourceSubdivisionThreshold(float) override {}
  void SetPatchMinElementSize(float) override {}
  void SetPatchThreshold(float) override {}
  void SetEmitterGridSize(int) override {}
  void SetDaylightCode1(int) override {}
  void SetDaylightCode2(int) override {}
  void SetGeometryTolerance(float) override {}
  void SetRayOffset(float) override {}
  void SetPreparationMinArea(float) override {}
  void SetFog(const QvReaderFog *) override {}
  void SetBackground(const float *) override {}
  void SetTexturePath(const char *) override {}
};

class NullView : public NullReceiver<QvViewReceiver> {
 public:
  explicit NullView(int wanted) : NullReceiver(kView, 100, wanted) {}
  void SetFieldOfView(float) override {}
  void SetAspect(float) override {}
  void SetDirection(const float *) override {}
  void SetEye(const float *) override {}
  void SetUp(const float *) override {}
  void SetNear(float) override {}
  void SetFar(float) override {}
  void SetParallel(int) override {}
};

class NullTexture : public NullReceiver<QvTextureReceiver> {
 public:
  explicit NullTexture(int wanted) : NullReceiver(kTexture, 100, wanted) {}
  void SetName(const char *) override {}
  void SetFile(const char *) override {}
  void SetFilters(int, int) override {}
};

class NullLayer : public NullReceiver<QvLayerReceiver> {
 public:
  explicit NullLayer(int wanted) : NullReceiver(kLayer, 100, wanted) {}
  void SetName(const char *) override {}
  void SetMaterialName(const char *) override {}
  void SetFlagged(int) override {}
};

// Presents version 110, the newer of the two light versions, so it has the outline setters as
// well.
class NullLight : public NullReceiver<QvLightReceiver> {
 public:
  explicit NullLight(int wanted) : NullReceiver(kLight, 110, wanted) {}
  void SetLabel(const char *) override {}
  void SetLightName(const char *) override {}
  void SetLayer(const char *) override {}
  void SetDistributionKind(int) override {}
  void SetColour(const float *) override {}
  void SetIntensity(float) override {}
  void SetBeamAngle(float) override {}
  void SetFieldAngle(float) override {}
  void SetPosition(const float *) override {}
  void SetLine(const float *, const float *) override {}
  void SetQuad(const float *, const float *, const float *, const float *) override {}
  void SetTriangle(const float *, const float *, const float *) override {}
  void SetFrame(const float *) override {}
  void SetLightFlags(int) override {}
  void SetDistributionFile(const char *) override {}
};

class NullMaterial : public NullReceiver<QvMaterialReceiver> {
 public:
  explicit NullMaterial(int wanted) : NullReceiver(kMaterial, 110, wanted) {}
  void SetName(const char *) override {}
  void SetDiffuse(const float *) override {}
  void SetGlowColour(const float *) override {}
  void SetGlow(float) override {}
  void SetKdr(float) override {}
  void SetKsr(float) override {}
  void SetKdt(float) override {}
  void SetKst(float) override {}
  void SetRefractionIndex(float) override {}
  void SetTexture(const char *) override {}
  void SetTextureScale(float) override {}
  void SetMaterialCode(int) override {}
  void SetReflectanceScale(float) override {}
  void SetColourBleed(float) override {}
};

// Presents version 110; version 100 has the same slots.
class NullSurface : public NullReceiver<QvSurfaceReceiver> {
 public:
  explicit NullSurface(int wanted) : NullReceiver(kSurface, 110, wanted) {}
  void SetSurfaceIndex(int) override {}
  void SetMaterial(const char *) override {}
  void SetLayer(const char *) override {}
  void SetPlane(const float *, float) override {}
  void SetTextureProjection(const QvTextureProjection *) override {}
  void SetSurfaceFlags(int) override {}
  void SetVertices(int, const float *, const float *, const float *, const float *) override {}
  void SetElements(int, const int *) override {}
};

}  // namespace

// The caller owns the one reference of the new object. The importer is not a receiver, so its kind
// gives null. Naming kImporter instead of writing a default label lets a compiler warn when a new
// kind is not handled here.
QvReaderReceiver *newNullReceiver(Kind kind, int wanted) {
  switch (kind) {
    case kSolution: return new NullSolution(wanted);
    case kDefaults: return new NullDefaults(wanted);
    case kView: return new NullView(wanted);
    case kTexture: return new NullTexture(wanted);
    case kLayer: return new NullLayer(wanted);
    case kLight: return new NullLight(wanted);
    case kMaterial: return new NullMaterial(wanted);
    case kSurface: return new NullSurface(wanted);
    case kImporter: break;
  }
  return nullptr;
}

// Makes no receivers yet: a virtual call from this constructor would not reach a derived class's
// CreateReceiver.
QvReaderDefaultHost::QvReaderDefaultHost() : Object(kImporter, 100) {}

// Drops the host's own reference to each receiver; one that somebody else still holds lives on.
// Slots never asked for are null.
QvReaderDefaultHost::~QvReaderDefaultHost() {
  for (QvReaderReceiver *receiver : receivers_) {
    if (receiver) receiver->Release();
  }
}

// Reaches only the receivers already made. Before any slot has been asked for, this does nothing;
// on a later pass over the same host it starts the existing ones again.
int QvReaderDefaultHost::BeginImport() {
  for (QvReaderReceiver *receiver : receivers_) {
    if (receiver) receiver->Begin();
  }
  return 1;
}

// Goes through the virtual ReportV, so a derived host that overrides ReportV gets both forms of
// report.
int QvReaderDefaultHost::Report(int code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = ReportV(code, format, args);
  va_end(args);
  return result;
}

// Each report overwrites the one before. Text longer than 511 characters is cut and still
// terminated, and a null format is stored as empty text. The arguments are used up by the call, so
// the caller must not read them again.
int QvReaderDefaultHost::ReportV(int code, const char *format, va_list args) {
  lastCode_ = code;
  vsnprintf(lastText_, sizeof lastText_, format ? format : "", args);
  return 1;
}

// kind indexes receivers_ unchecked, so it must be a receiver kind, never kImporter. The host
// takes over the reference CreateReceiver returns; the pointer handed out carries no reference of
// its own.
QvReaderObject *QvReaderDefaultHost::receiver(Kind kind) {
  if (!receivers_[kind]) {
    receivers_[kind] = CreateReceiver(kind);
    // The fallback keeps the slot from being null when the hook declines, and its 0 means the data
    // is not wanted.
    if (!receivers_[kind]) receivers_[kind] = newNullReceiver(kind, 0);
  }
  return receivers_[kind];
}

// Null for the other kinds makes receiver() fall back to a null receiver that wants nothing.
QvReaderReceiver *QvReaderPrePassHost::CreateReceiver(Kind kind) {
  if (kind == kSolution) return newNullReceiver(kind, solutionWanted_);
  if (kind == kDefaults) return newNullReceiver(kind, defaultsWanted_);
  return nullptr;
}

}  // namespace rd
