// Adapters between the two versions of the light, material and surface
// receivers. Each holds one reference to the receiver it wraps.
#include "rdobject.h"

namespace rd {

namespace {

// Common base of the adapters in this file. Interface is the version the adapter presents to its
// caller, Wrapped the one its calls go to. The slots shared by all receivers are forwarded here,
// so a derived class has only setters to supply.
template <class Interface, class Wrapped>
class Adapter : public Object<Interface> {
 public:
  // The cast is unchecked: wrapped must really implement Wrapped, or later calls would go through
  // the wrong slots. The version is the one the adapter presents, not that of the receiver behind
  // it. The reference taken here is the adapter's own, so the caller keeps the one it had.
  Adapter(Kind kind, int version, QvReaderObject *wrapped)
      : Object<Interface>(kind, version), wrapped_(static_cast<Wrapped *>(wrapped)) {
    wrapped_->AddRef();
  }
  // Gives back the reference taken in the constructor; if it was the last one, the wrapped
  // receiver goes too.
  ~Adapter() override { wrapped_->Release(); }
  int IsWanted() override { return wrapped_->IsWanted(); }
  void Begin() override { wrapped_->Begin(); }
  // The answer must pass through unchanged, since a 0 from the wrapped receiver refuses the record
  // and fails the section.
  int Commit() override { return wrapped_->Commit(); }

 protected:
  Wrapped *wrapped_;
};

// A version-110 light receiver over a version-100 one: outlines become one
// position, and the kinds are those a version-100 host knows.
class LightOver100 : public Adapter<QvLightReceiver, QvLightReceiver100> {
 public:
  explicit LightOver100(QvReaderObject *w) : Adapter(kLight, 110, w) {}
  void SetLabel(const char *label) override { wrapped_->SetLabel(label); }
  void SetLightName(const char *name) override { wrapped_->SetLightName(name); }
  void SetLayer(const char *layer) override { wrapped_->SetLayer(layer); }
  // The table is indexed by the version-110 kind: natural, 4, becomes 2, and goniometric stays 3.
  // A kind outside 0 to 4 is not passed on, which also keeps the index inside the table.
  void SetDistributionKind(int kind) override {
    static const int kTo100[] = {0, 1, 1, 3, 2};  // a diffuse source shows as a spot
    if (kind >= 0 && kind <= 4) wrapped_->SetDistributionKind(kTo100[kind]);
  }
  void SetColour(const float *rgb) override { wrapped_->SetColour(rgb); }
  void SetIntensity(float intensity) override { wrapped_->SetIntensity(intensity); }
  void SetBeamAngle(float angle) override { wrapped_->SetBeamAngle(angle); }
  void SetFieldAngle(float angle) override { wrapped_->SetFieldAngle(angle); }
  void SetPosition(const float *xyz) override { wrapped_->SetPosition(xyz); }
  // The midpoint stands for the line: ends (0,0,3) and (2,0,3) give the position (1,0,3).
  void SetLine(const float *p0, const float *p1) override {
    float mid[3];
    for (int i = 0; i < 3; i++) mid[i] = (p0[i] + p1[i]) * 0.5f;
    wrapped_->SetPosition(mid);
  }
  // The average of the four corners, which does not depend on their order: (0,0,0), (2,0,0),
  // (2,2,0) and (0,2,0) give (1,1,0).
  void SetQuad(const float *p0, const float *p1, const float *p2, const float *p3) override {
    float mean[3];
    for (int i = 0; i < 3; i++) mean[i] = (p0[i] + p1[i] + p2[i] + p3[i]) * 0.25f;
    wrapped_->SetPosition(mean);
  }
  // The corner average again, with the float nearest to one third as the factor: (0,0,0), (3,0,0)
  // and (0,3,0) give about (1,1,0).
  void SetTriangle(const float *p0, const float *p1, const float *p2) override {
    float centroid[3];
    for (int i = 0; i < 3; i++) centroid[i] = (p0[i] + p1[i] + p2[i]) * 0.33333334f;
    wrapped_->SetPosition(centroid);
  }
  void SetFrame(const float *m9) override { wrapped_->SetFrame(m9); }
  void SetLightFlags(int code) override { wrapped_->SetLightFlags(code); }
  void SetDistributionFile(const char *path) override { wrapped_->SetDistributionFile(path); }
};

// A version-100 light receiver over a version-110 one. The version-100 interface has no outline
// setters, so the wrapped receiver gets a position at most, never a line, quad or triangle.
class Light100Over110 : public Adapter<QvLightReceiver100, QvLightReceiver> {
 public:
  explicit Light100Over110(QvReaderObject *w) : Adapter(kLight, 100, w) {}
  void SetLabel(const char *label) override { wrapped_->SetLabel(label); }
  void SetLightName(const char *name) override { wrapped_->SetLightName(name); }
  void SetLayer(const char *layer) override { wrapped_->SetLayer(layer); }
  // Spot 1 becomes 2, natural 2 becomes 4, and goniometric stays 3. Diffuse, 1 in version 110,
  // never comes out of this table, because version 100 has already merged it with spot. Kinds
  // outside 0 to 3 are dropped.
  void SetDistributionKind(int kind) override {
    static const int kTo110[] = {0, 2, 4, 3};
    if (kind >= 0 && kind <= 3) wrapped_->SetDistributionKind(kTo110[kind]);
  }
  void SetColour(const float *rgb) override { wrapped_->SetColour(rgb); }
  void SetIntensity(float intensity) override { wrapped_->SetIntensity(intensity); }
  void SetBeamAngle(float angle) override { wrapped_->SetBeamAngle(angle); }
  void SetFieldAngle(float angle) override { wrapped_->SetFieldAngle(angle); }
  void SetPosition(const float *xyz) override { wrapped_->SetPosition(xyz); }
  void SetFrame(const float *m9) override { wrapped_->SetFrame(m9); }
  void SetLightFlags(int code) override { wrapped_->SetLightFlags(code); }
  void SetDistributionFile(const char *path) override { wrapped_->SetDistributionFile(path); }
};

// The common setters of both material versions, forwarded.
template <class Interface, class Wrapped>
class MaterialAdapter : public Adapter<Interface, Wrapped> {
 public:
  MaterialAdapter(int version, QvReaderObject *w) : Adapter<Interface, Wrapped>(kMaterial, version, w) {}
  // wrapped_ is a member of a base that depends on the template parameters, so it has to be
  // reached through this->; the bare name would not be found.
  void SetName(const char *name) override { this->wrapped_->SetName(name); }
  void SetDiffuse(const float *rgb) override { this->wrapped_->SetDiffuse(rgb); }
  void SetGlowColour(const float *rgb) override { this->wrapped_->SetGlowColour(rgb); }
  void SetGlow(float glow) override { this->wrapped_->SetGlow(glow); }
  void SetKdr(float value) override { this->wrapped_->SetKdr(value); }
  void SetKsr(float value) override { this->wrapped_->SetKsr(value); }
  void SetKdt(float value) override { this->wrapped_->SetKdt(value); }
  void SetKst(float value) override { this->wrapped_->SetKst(value); }
  void SetRefractionIndex(float index) override { this->wrapped_->SetRefractionIndex(index); }
  void SetTexture(const char *name) override { this->wrapped_->SetTexture(name); }
  void SetTextureScale(float scale) override { this->wrapped_->SetTextureScale(scale); }
  void SetMaterialCode(int code) override { this->wrapped_->SetMaterialCode(code); }
};

// A version-100 host never sees the reflectance scale and colour bleed.
class MaterialOver100 : public MaterialAdapter<QvMaterialReceiver, QvMaterialReceiver100> {
 public:
  explicit MaterialOver100(QvReaderObject *w) : MaterialAdapter(110, w) {}
  // Both setters must be overridden, being pure virtual in version 110, but version 100 has no
  // slot to pass the values to.
  void SetReflectanceScale(float) override {}
  void SetColourBleed(float) override {}
};

// Every version-100 setter has its like in version 110, so forwarding is enough.
// SetReflectanceScale and SetColourBleed are never called on the wrapped receiver through this
// adapter, which must manage without them.
class Material100Over110 : public MaterialAdapter<QvMaterialReceiver100, QvMaterialReceiver> {
 public:
  explicit Material100Over110(QvReaderObject *w) : MaterialAdapter(100, w) {}
};

// Both surface versions have the same slots, so this forwards everything as it comes. Used
// directly it presents version 100 over a 110 receiver; SurfaceOver100 derives from it for the
// other direction. Arrays are passed on by pointer without a copy, so they are valid only during
// the call.
class SurfaceAdapter : public Adapter<QvSurfaceReceiver, QvSurfaceReceiver> {
 public:
  SurfaceAdapter(int version, QvReaderObject *w) : Adapter(kSurface, version, w) {}
  void SetSurfaceIndex(int index) override { wrapped_->SetSurfaceIndex(index); }
  void SetMaterial(const char *name) override { wrapped_->SetMaterial(name); }
  void SetLayer(const char *name) override { wrapped_->SetLayer(name); }
  void SetPlane(const float *normal, float offset) override { wrapped_->SetPlane(normal, offset); }
  void SetTextureProjection(const QvTextureProjection *projection) override {
    wrapped_->SetTextureProjection(projection);
  }
  void SetSurfaceFlags(int code) override { wrapped_->SetSurfaceFlags(code); }
  void SetVertices(int count, const float *positions, const float *colours, const float *normals,
                   const float *texCoords) override {
    wrapped_->SetVertices(count, positions, colours, normals, texCoords);
  }
  void SetElements(int count, const int *records) override { wrapped_->SetElements(count, records); }
};

// A version-100 host does not know the default-projection bit.
class SurfaceOver100 : public SurfaceAdapter {
 public:
  explicit SurfaceOver100(QvReaderObject *w) : SurfaceAdapter(110, w) {}
  // Works on a copy because the projection is const and belongs to the reader. Only bit 0x100 is
  // cleared: 0x104 becomes 4, and the wrap bits and vectors stay. The copy lives on the stack, so
  // the wrapped receiver must not keep the pointer. The projection must not be null.
  void SetTextureProjection(const QvTextureProjection *projection) override {
    QvTextureProjection copy = *projection;
    copy.code &= ~0x100;
    wrapped_->SetTextureProjection(&copy);
  }
};

}  // namespace

// In each of these functions the new adapter adds its own reference to w, so the caller still has
// to release whatever it held. The name gives the version w must implement after "Over"; nothing
// checks it.
QvReaderObject *createLightOver100(QvReaderObject *w) { return new LightOver100(w); }
QvReaderObject *createLight100Over110(QvReaderObject *w) { return new Light100Over110(w); }
QvReaderObject *createMaterialOver100(QvReaderObject *w) { return new MaterialOver100(w); }
QvReaderObject *createMaterial100Over110(QvReaderObject *w) { return new Material100Over110(w); }
QvReaderObject *createSurfaceOver100(QvReaderObject *w) { return new SurfaceOver100(w); }
// Needs no class of its own, since a version-110 receiver understands every projection code of
// version 100.
QvReaderObject *createSurface100Over110(QvReaderObject *w) { return new SurfaceAdapter(100, w); }

}  // namespace rd
