/*
 * Plays the application's side of an import: a host with one receiver for each kind of object,
 * which turn the calls they get into lines of text. All receivers share the host's log, so the
 * order of calls across them can be checked as well as their arguments. Surfaces are also captured
 * as numbers, because their vertex and element lines give only counts. A test sets up the host,
 * runs the reader against it, then searches the log, looks at the captured surfaces and asks
 * whether the reference counts are back at their start.
 */
#include "testhost.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace testhost {

namespace {

// Cuts its result at 511 characters, so callers append names and paths outside it. %g keeps six
// significant digits: a float of one third is logged as 0.333333, and expected lines must be
// written that way.
std::string fmt(const char *format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The quotes keep a null pointer apart from an empty string, logged as "", and from the text
// "null".
std::string str(const char *s) { return s ? "\"" + std::string(s) + "\"" : "null"; }
std::string v3(const float *p) { return fmt("%g %g %g", p[0], p[1], p[2]); }

class Solution : public Receiver<QvSolutionReceiver> {
 public:
  explicit Solution(Log &log) : Receiver(log, "solution", 100) {}
  void SetIsSolution(int v) override { event(fmt("SetIsSolution %d", v)); }
  void SetNodeCount(int v) override { event(fmt("SetNodeCount %d", v)); }
  void SetSurfaceCount(int v) override { event(fmt("SetSurfaceCount %d", v)); }
  void SetPatchCount(int v) override { event(fmt("SetPatchCount %d", v)); }
  void SetLightCount(int v) override { event(fmt("SetLightCount %d", v)); }
  void SetMaterialCount(int v) override { event(fmt("SetMaterialCount %d", v)); }
  void SetTextureCount(int v) override { event(fmt("SetTextureCount %d", v)); }
  void SetLayerCount(int v) override { event(fmt("SetLayerCount %d", v)); }
  void SetFormatVersion(int v) override { event(fmt("SetFormatVersion %d", v)); }
  void SetBrightness(float v) override { event(fmt("SetBrightness %g", v)); }
  void SetContrast(float v) override { event(fmt("SetContrast %g", v)); }
  void SetAmbient(float v) override { event(fmt("SetAmbient %g", v)); }
  void SetLengthUnit(int v) override { event(fmt("SetLengthUnit %d", v)); }
  void SetAmericanUnits(int v) override { event(fmt("SetAmericanUnits %d", v)); }
};

class Defaults : public Receiver<QvDefaultsReceiver> {
 public:
  explicit Defaults(Log &log) : Receiver(log, "defaults", 100) {}
  void SetMinElementSize(float v) override { event(fmt("SetMinElementSize %g", v)); }
  void SetMaxElementSize(float v) override { event(fmt("SetMaxElementSize %g", v)); }
  void SetContrastThreshold(float v) override { event(fmt("SetContrastThreshold %g", v)); }
  void SetLinearMinElementSize(float v) override { event(fmt("SetLinearMinElementSize %g", v)); }
  void SetSourceSubdivisionThreshold(float v) override { event(fmt("SetSourceSubdivisionThreshold %g", v)); }
  void SetPatchMinElementSize(float v) override { event(fmt("SetPatchMinElementSize %g", v)); }
  void SetPatchThreshold(float v) override { event(fmt("SetPatchThreshold %g", v)); }
  void SetEmitterGridSize(int v) override { event(fmt("SetEmitterGridSize %d", v)); }
  // The # flag adds the 0x prefix except for zero: 256 is logged as 0x100, but 0 as plain 0.
  void SetDaylightCode1(int v) override { event(fmt("SetDaylightCode1 %#x", v)); }
  void SetDaylightCode2(int v) override { event(fmt("SetDaylightCode2 %#x", v)); }
  void SetGeometryTolerance(float v) override { event(fmt("SetGeometryTolerance %g", v)); }
  void SetRayOffset(float v) override { event(fmt("SetRayOffset %g", v)); }
  void SetPreparationMinArea(float v) override { event(fmt("SetPreparationMinArea %g", v)); }
  // The format ends in a space because the colour is appended after it. Fog with every number 0
  // and a white colour reads "SetFog 0 0 0 0 1 1 1".
  void SetFog(const QvReaderFog *f) override {
    event(fmt("SetFog %d %d %g %g ", f->kind, f->zero, f->on, f->density) + v3(f->colour));
  }
  void SetBackground(const float *rgb) override { event("SetBackground " + v3(rgb)); }
  void SetTexturePath(const char *p) override { event("SetTexturePath " + str(p)); }
};

class View : public Receiver<QvViewReceiver> {
 public:
  explicit View(Log &log) : Receiver(log, "view", 100) {}
  void SetFieldOfView(float v) override { event(fmt("SetFieldOfView %g", v)); }
  void SetAspect(float v) override { event(fmt("SetAspect %g", v)); }
  void SetDirection(const float *p) override { event("SetDirection " + v3(p)); }
  void SetEye(const float *p) override { event("SetEye " + v3(p)); }
  void SetUp(const float *p) override { event("SetUp " + v3(p)); }
  void SetNear(float v) override { event(fmt("SetNear %g", v)); }
  void SetFar(float v) override { event(fmt("SetFar %g", v)); }
  void SetParallel(int v) override { event(fmt("SetParallel %d", v)); }
};

class Texture : public Receiver<QvTextureReceiver> {
 public:
  explicit Texture(Log &log) : Receiver(log, "texture", 100) {}
  void SetName(const char *s) override { event("SetName " + str(s)); }
  void SetFile(const char *s) override { event("SetFile " + str(s)); }
  void SetFilters(int a, int b) override { event(fmt("SetFilters %d %d", a, b)); }
};

class Layer : public Receiver<QvLayerReceiver> {
 public:
  explicit Layer(Log &log) : Receiver(log, "layer", 100) {}
  void SetName(const char *s) override { event("SetName " + str(s)); }
  void SetMaterialName(const char *s) override { event("SetMaterialName " + str(s)); }
  void SetFlagged(int v) override { event(fmt("SetFlagged %d", v)); }
};

// The setters both light versions share.
template <class Interface>
class LightBase : public Receiver<Interface> {
 public:
  // The base class depends on the template parameter, so its members are not found by plain name;
  // that is why the setters write this->event.
  LightBase(Log &log, int version) : Receiver<Interface>(log, "light", version) {}
  void SetLabel(const char *s) override { this->event("SetLabel " + str(s)); }
  void SetLightName(const char *s) override { this->event("SetLightName " + str(s)); }
  void SetLayer(const char *s) override { this->event("SetLayer " + str(s)); }
  void SetDistributionKind(int v) override { this->event(fmt("SetDistributionKind %d", v)); }
  void SetColour(const float *p) override { this->event("SetColour " + v3(p)); }
  void SetIntensity(float v) override { this->event(fmt("SetIntensity %g", v)); }
  void SetBeamAngle(float v) override { this->event(fmt("SetBeamAngle %g", v)); }
  void SetFieldAngle(float v) override { this->event(fmt("SetFieldAngle %g", v)); }
  void SetPosition(const float *p) override { this->event("SetPosition " + v3(p)); }
  // Reads nine consecutive floats and logs them in groups of three.
  void SetFrame(const float *m) override {
    this->event("SetFrame " + v3(m) + " " + v3(m + 3) + " " + v3(m + 6));
  }
  void SetLightFlags(int v) override { this->event(fmt("SetLightFlags %#x", v)); }
  void SetDistributionFile(const char *s) override { this->event("SetDistributionFile " + str(s)); }
};

// Adds the setters for line, quad and triangle shapes, which the version 100 class does not
// override.
class Light110 : public LightBase<QvLightReceiver> {
 public:
  explicit Light110(Log &log) : LightBase(log, 110) {}
  void SetLine(const float *a, const float *b) override { event("SetLine " + v3(a) + " " + v3(b)); }
  void SetQuad(const float *a, const float *b, const float *c, const float *d) override {
    event("SetQuad " + v3(a) + " " + v3(b) + " " + v3(c) + " " + v3(d));
  }
  void SetTriangle(const float *a, const float *b, const float *c) override {
    event("SetTriangle " + v3(a) + " " + v3(b) + " " + v3(c));
  }
};

// Has nothing beyond the shared setters; only the interface and the version number differ.
class Light100 : public LightBase<QvLightReceiver100> {
 public:
  explicit Light100(Log &log) : LightBase(log, 100) {}
};

// Holds the setters that both material versions have in common, in the same way as the light
// template above.
template <class Interface>
class MaterialBase : public Receiver<Interface> {
 public:
  MaterialBase(Log &log, int version) : Receiver<Interface>(log, "material", version) {}
  void SetName(const char *s) override { this->event("SetName " + str(s)); }
  void SetDiffuse(const float *p) override { this->event("SetDiffuse " + v3(p)); }
  void SetGlowColour(const float *p) override { this->event("SetGlowColour " + v3(p)); }
  void SetGlow(float v) override { this->event(fmt("SetGlow %g", v)); }
  void SetKdr(float v) override { this->event(fmt("SetKdr %g", v)); }
  void SetKsr(float v) override { this->event(fmt("SetKsr %g", v)); }
  void SetKdt(float v) override { this->event(fmt("SetKdt %g", v)); }
  void SetKst(float v) override { this->event(fmt("SetKst %g", v)); }
  void SetRefractionIndex(float v) override { this->event(fmt("SetRefractionIndex %g", v)); }
  void SetTexture(const char *s) override { this->event("SetTexture " + str(s)); }
  void SetTextureScale(float v) override { this->event(fmt("SetTextureScale %g", v)); }
  void SetMaterialCode(int v) override { this->event(fmt("SetMaterialCode %d", v)); }
};

// Two more setters than the version 100 class: reflectance scale and colour bleed.
class Material110 : public MaterialBase<QvMaterialReceiver> {
 public:
  explicit Material110(Log &log) : MaterialBase(log, 110) {}
  void SetReflectanceScale(float v) override { event(fmt("SetReflectanceScale %g", v)); }
  void SetColourBleed(float v) override { event(fmt("SetColourBleed %g", v)); }
};

class Material100 : public MaterialBase<QvMaterialReceiver100> {
 public:
  explicit Material100(Log &log) : MaterialBase(log, 100) {}
};

// Logs like the others and also gathers one surface at a time: Begin clears the capture, the
// setters fill it, and Commit adds it to the host's list. A surface that is never committed shows
// up in the log but not in the list.
class Surface : public Receiver<QvSurfaceReceiver> {
 public:
  // Keeps a reference to the vector, which must outlive this object.
  Surface(Log &log, int version, std::vector<SurfaceCapture> &out) : Receiver(log, "surface", version), out_(out) {}
  void Begin() override {
    event("Begin");
    // Drops whatever an uncommitted surface left behind, so its values cannot leak into the next
    // one.
    current_ = SurfaceCapture{};
  }
  // Stores a copy, then clears the capture, so a second Commit without setters in between adds an
  // empty surface. The base class still does its own part and gives the result.
  int Commit() override {
    out_.push_back(current_);
    current_ = SurfaceCapture{};
    return Receiver::Commit();
  }
  void SetSurfaceIndex(int v) override { event(fmt("SetSurfaceIndex %d", v)); }
  void SetMaterial(const char *s) override {
    event("SetMaterial " + str(s));
    // A null name is stored as "(null)", which a test can tell from an empty name and from a
    // setter that was not called.
    current_.material = s ? s : "(null)";
  }
  void SetLayer(const char *s) override {
    event("SetLayer " + str(s));
    current_.layer = s ? s : "(null)";
  }
  // The first three entries of the stored plane are the normal and the fourth is d.
  void SetPlane(const float *n, float d) override {
    event("SetPlane " + v3(n) + fmt(" %g", d));
    for (int i = 0; i < 3; i++) current_.plane[i] = n[i];
    current_.plane[3] = d;
  }
  // p must not be null. The flag tells a test that a projection arrived, since the stored one has
  // a value either way.
  void SetTextureProjection(const QvTextureProjection *p) override {
    event(fmt("SetTextureProjection %#x ", p->code) + v3(p->u) + " " + v3(p->v) + " " + v3(p->w) + " " +
          v3(p->origin));
    current_.hasProjection = true;
    current_.projection = *p;
  }
  void SetSurfaceFlags(int v) override {
    event(fmt("SetSurfaceFlags %d", v));
    current_.flags = v;
  }
  // Each array holds three floats per vertex, so 4 vertices copy 12 from each. Positions and
  // colours are required; normals and texture coordinates may be null, which leaves their vectors
  // as they were, empty after Begin.
  void SetVertices(int count, const float *p, const float *c, const float *n, const float *t) override {
    event(fmt("SetVertices %d", count));
    current_.positions.assign(p, p + 3 * count);
    current_.colours.assign(c, c + 3 * count);
    if (n) current_.normals.assign(n, n + 3 * count);
    if (t) current_.texCoords.assign(t, t + 3 * count);
  }
  // An element is five integers, so a count of 2 copies 10.
  void SetElements(int count, const int *records) override {
    event(fmt("SetElements %d", count));
    current_.elements.assign(records, records + 5 * count);
  }

 private:
  std::vector<SurfaceCapture> &out_;
  SurfaceCapture current_;
};

}  // namespace

// Keeps the order of the log. An event shorter than the prefix does not match, and an empty prefix
// returns everything.
std::vector<std::string> Log::with(const std::string &prefix) const {
  std::vector<std::string> found;
  for (const std::string &e : events) {
    if (e.compare(0, prefix.size(), prefix) == 0) found.push_back(e);
  }
  return found;
}

// Compares the whole line, arguments included; use with() when only the start is known.
bool Log::has(const std::string &event) const {
  for (const std::string &e : events) {
    if (e == event) return true;
  }
  return false;
}

// Reads the numbers that follow the prefix in the first matching event only. A line ending in
// "SetEye 1 2 3", with a prefix up to and including "SetEye", gives 1, 2 and 3. The result is
// empty both when no event matches and when no number follows.
std::vector<float> Log::numbers(const std::string &prefix) const {
  std::vector<float> values;
  std::vector<std::string> found = with(prefix);
  if (found.empty()) return values;
  const char *p = found[0].c_str() + prefix.size();
  char *end;
  for (;;) {
    float v = strtof(p, &end);
    // strtof leaves `end` at `p` when it can convert nothing, which happens at the end of the line
    // or at text such as a quoted name. Without this test the loop would not end.
    if (end == p) break;
    values.push_back(v);
    p = end;
  }
  return values;
}

// Any light or material version other than 100 selects the 110 class, while the surface version is
// handed on unchanged.
Host::Host(int lightVersion, int materialVersion, int surfaceVersion) : Counted(100) {
  solution = new Solution(log);
  defaults = new Defaults(log);
  view = new View(log);
  texture = new Texture(log);
  layer = new Layer(log);
  surface = new Surface(log, surfaceVersion, surfaces);
  // The two light classes are different types, so what needs the concrete type is saved here while
  // it is known: the addresses of its flag and count, and a function that deletes it.
  if (lightVersion == 100) {
    auto *l = new Light100(log);
    light = l, lightWanted = &l->wanted;
    refCounts_.push_back(&l->refs);
    deleters_.push_back([l] { delete l; });
  } else {
    auto *l = new Light110(log);
    light = l, lightWanted = &l->wanted;
    refCounts_.push_back(&l->refs);
    deleters_.push_back([l] { delete l; });
  }
  if (materialVersion == 100) {
    auto *m = new Material100(log);
    material = m, materialWanted = &m->wanted;
    refCounts_.push_back(&m->refs);
    deleters_.push_back([m] { delete m; });
  } else {
    auto *m = new Material110(log);
    material = m, materialWanted = &m->wanted;
    refCounts_.push_back(&m->refs);
    deleters_.push_back([m] { delete m; });
  }
  // Must come after both branches above, which set lightWanted and materialWanted. The list holds
  // addresses, so it is valid only as long as the receivers are.
  wantedFlags_ = {&solution->wanted, &defaults->wanted, &view->wanted, &texture->wanted,
                  &layer->wanted,    lightWanted,       materialWanted, &surface->wanted};
  // The light and material counts were added in the branches; these are the other six receivers
  // and the host itself.
  for (const int *r : {&solution->refs, &defaults->refs, &view->refs, &texture->refs, &layer->refs, &surface->refs,
                       &refs})
    refCounts_.push_back(r);
}

// Deletes the receivers whatever their counts are, so the reader must not use one after the host
// is gone. Light and material go through the saved functions.
Host::~Host() {
  delete solution;
  delete defaults;
  delete view;
  delete texture;
  delete layer;
  delete surface;
  for (auto &d : deleters_) d();
}

int Host::BeginImport() {
  log.add("host.BeginImport");
  return 1;
}

// The result comes from a field, so a test can decide what the reader is told at the end.
int Host::EndImport() {
  log.add("host.EndImport");
  return endImportResult;
}

// Only unpacks the arguments, so both ways of reporting leave the same traces.
int Host::Report(int code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = ReportV(code, format, args);
  va_end(args);
  return result;
}

// Records a message twice: as a code and text pair in `reports`, and as a line in the log, where
// its place among the other calls shows. Code 7 with "bad" gives "host.Report 7 bad". The message
// is cut at 511 characters.
int Host::ReportV(int code, const char *format, va_list args) {
  char buffer[512];
  vsnprintf(buffer, sizeof buffer, format, args);
  reports.items.emplace_back(code, buffer);
  // The finished message is appended instead of being passed through fmt, which would cut it a
  // second time.
  log.add(fmt("host.Report %d ", code) + buffer);
  return 1;
}

// Returns 1 on exactly one call, the one whose position, counted from 0, equals cancelAtProgress:
// a value of 2 answers 1 on the third call and 0 before and after it. A negative value never
// matches. Calls are kept in `progress` and not logged.
int Host::Progress(float fraction) {
  progress.push_back(fraction);
  return int(progress.size()) - 1 == cancelAtProgress;
}

// Sets the same value in all eight receivers; a test that wants a mixture changes single flags
// afterwards.
void Host::wantAll(int wanted) {
  for (int *w : wantedFlags_) *w = wanted;
}

// Every count, the host's own included, must be exactly 1: a reference not given back leaves 2,
// and one released too often leaves 0. Either makes this false.
bool Host::referencesBalanced() const {
  for (const int *r : refCounts_) {
    if (*r != 1) return false;
  }
  return true;
}

}  // namespace testhost
