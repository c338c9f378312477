// lid makers, copies and plain access.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lidinternal.h"
#include "qvmessage.h"

using namespace photo;

namespace {

// Makes isotropic, diffuse, spot and goniometric lids and answers questions about all of them
// through the same calls. Flux is not stored: it is intensity times fluxScale, which each maker
// works out for its shape, so changing the intensity changes the flux too. Only a goniometric lid
// owns memory, namely its file name and table. The makers free the lid first, so it must already
// be initialised. The other kinds answer table queries as one column of 32 vertical angles.
constexpr int kAnalyticVerticalCount = 32;
// 31 steps of pi / 62 put the last of the 32 angles at pi / 2.
constexpr float kAnalyticVerticalStep = 0.050670849251448276f;  // pi / 62

// A NaN also becomes 0, because the comparison is false for it.
float nonNegative(float v) { return v > 0.0f ? v : 0.0f; }

void identity(lidFrame *f) {
  static const lidFrame kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  *f = kIdentity;
}

// Frees what a table lid owns without touching the other fields.
void releaseTable(lid *l) {
  if (l->kind != LID_GONIOMETRIC) return;
  std::free(l->fileName);
  lidTableFree(&l->table);
  l->fileName = nullptr;
}

char *copyString(const char *s) {
  if (!s) return nullptr;
  std::size_t n = std::strlen(s) + 1;
  char *copy = static_cast<char *>(std::malloc(n));
  if (copy) std::memcpy(copy, s, n);
  return copy;
}

// Null stands for an absent source, an empty one or a failed allocation; lidCopy takes a null copy
// of a non-null source as failure.
float *copyFloats(const float *src, std::size_t count) {
  if (!src || count == 0) return nullptr;
  float *copy = static_cast<float *>(std::malloc(count * sizeof(float)));
  if (copy) std::memcpy(copy, src, count * sizeof(float));
  return copy;
}

}  // namespace

namespace photo {

// Copies before freeing, so a failure keeps the old name and name may even point at the lid's
// present one. A null name clears it.
bool lidSetFileName(lid *l, const char *name) {
  char *copy = nullptr;
  if (name && !(copy = copyString(name))) return false;
  std::free(l->fileName);
  l->fileName = copy;
  return true;
}

}  // namespace photo

void lidInit(lid *l) {
  std::memset(l, 0, sizeof *l);
  l->kind = LID_ISOTROPIC;
  l->identityFrame = 1;
  identity(&l->frame);
}

void lidFree(lid *l) {
  releaseTable(l);
  lidInit(l);
}

// Kinds without a table own no memory, so plain assignment is enough. A goniometric lid is
// duplicated into a local and swapped in when complete, leaving dst as it was on failure.
int lidCopy(lid *dst, const lid *src) {
  if (dst == src) return 1;
  if (src->kind != LID_GONIOMETRIC) {
    lidFree(dst);
    *dst = *src;
    return 1;
  }
  lid copy = *src;
  const lidTable &t = src->table;
  std::size_t values = std::size_t(t.verticalCount) * std::size_t(t.horizontalCount);
  // The struct copy still shares src's pointers. All four must be replaced before lidFree(&copy)
  // may run, or it would free src's memory.
  copy.fileName = copyString(src->fileName);
  copy.table.verticalAngles = copyFloats(t.verticalAngles, t.verticalCount);
  copy.table.horizontalAngles = copyFloats(t.horizontalAngles, t.horizontalCount);
  copy.table.candela = copyFloats(t.candela, values);
  bool failed = (src->fileName && !copy.fileName) ||
                (t.verticalAngles && !copy.table.verticalAngles) ||
                (t.horizontalAngles && !copy.table.horizontalAngles) ||
                (t.candela && !copy.table.candela);
  if (failed) {
    lidFree(&copy);
    return 0;
  }
  lidSwap(dst, &copy);
  lidFree(&copy);
  return 1;
}

void lidSwap(lid *a, lid *b) {
  lid t = *a;
  *a = *b;
  *b = t;
}

void lidMakeIsotropic(lid *l, float flux) {
  lidFree(l);
  // The full sphere is 4 pi steradians, so a flux of 1000 gives an intensity of about 79.6.
  l->fluxScale = 4.0f * kPiF;
  l->intensity = nonNegative(flux) / l->fluxScale;
}

void lidMakeDiffuse(lid *l, float flux) {
  lidFree(l);
  l->kind = LID_DIFFUSE;
  // A cosine falloff integrates to pi over the hemisphere, so a flux of 1000 gives a peak of about
  // 318.3.
  l->fluxScale = kPiF;
  l->intensity = nonNegative(flux) / l->fluxScale;
}

void lidMakeSpot(lid *l, float flux, float cosField, float cosBeam) {
  lidFree(l);
  l->kind = LID_SPOT;
  cosField = std::fmin(std::fmax(cosField, 0.0f), 0.99999845f);
  // The upper limit keeps log(cosBeam) below zero, so the division for n stays finite; the lower
  // limit keeps the logarithm itself finite.
  cosBeam = std::fmin(std::fmax(cosBeam, 0.017453279f), 0.99999845f);
  // The beam half-angle is where the intensity halves.
  float n = std::log(0.5f) / std::log(cosBeam);
  // This is the integral of cos^n over the cone out to the field angle. A cosBeam of 0.5 gives n =
  // 1, and with a cosField of 0.5 the scale is 2 pi * (1 - 0.25) / 2, about 2.356.
  float scale = cosField > 0.0f ? 2.0f * kPiF * (1.0f - std::pow(cosField, n + 1.0f)) / (n + 1.0f)
                                 : 2.0f * kPiF / (n + 1.0f);
  l->exponent = n;
  l->cosBeam = cosBeam;
  l->cosField = cosField;
  l->fluxScale = scale;
  l->intensity = scale > 0.0f ? nonNegative(flux) / scale : 0.0f;
}

// Takes over the table's arrays and empties the caller's struct, leaving a single owner. The table
// must not be l's own, since l is freed first.
void lidMakeGoniometric(lid *l, float flux, const lidFrame *frame, lidTable *table) {
  lidFree(l);
  l->kind = LID_GONIOMETRIC;
  if (frame) {
    l->frame = *frame;
    l->identityFrame = 0;
  }
  l->table = *table;
  *table = lidTable{};
  lidTable &t = l->table;
  std::size_t values = std::size_t(t.verticalCount) * std::size_t(t.horizontalCount);
  float largest = 0.0f;
  // Values are stored relative to the peak, which becomes the intensity: with a peak of 200, an
  // entry of 50 is kept as 0.25 and lidGetCandela multiplies it back.
  for (std::size_t k = 0; k < values; ++k) largest = std::fmax(largest, t.candela[k]);
  if (largest > 0.0f)
    for (std::size_t k = 0; k < values; ++k) t.candela[k] /= largest;
  l->intensity = largest;
  // A stated flux of 3000 with a peak of 1500 gives a scale of 2, so lidGetFlux returns 3000.
  // Without one, the scale is integrated from the table, which must already be normalised by then.
  // An all-dark table gets 0.
  if (largest <= 0.0f)
    l->fluxScale = 0.0f;
  else if (flux > 0.0f)
    l->fluxScale = flux / largest;
  else
    l->fluxScale = tableFluxIntegral(&t);
}

float lidGetFlux(const lid *l) { return l->intensity * l->fluxScale; }

// A lid whose fluxScale is 0 is left unchanged, since no intensity could give it the flux.
void lidSetFlux(lid *l, float flux) {
  if (l->fluxScale > 0.0f) l->intensity = nonNegative(flux) / l->fluxScale;
}

float lidGetIntensity(const lid *l) { return l->intensity; }

void lidSetIntensity(lid *l, float intensity) { l->intensity = nonNegative(intensity); }

void lidScaleIntensity(lid *l, float factor) {
  if (factor >= 0.0f) l->intensity *= factor;
}

float lidInverseSquare(const lid *l, float d) { return d < 0.0f ? -1.0f : l->intensity / (d * d); }

int lidGetKind(const lid *l) { return l->kind; }
float lidSpotGetCosField(const lid *l) { return l->cosField; }
float lidSpotGetCosBeam(const lid *l) { return l->cosBeam; }
float lidSpotGetExponent(const lid *l) { return l->exponent; }

// Only a spot depends on its fields; a goniometric lid reports pi whatever angles its table
// covers.
float lidGetHalfAngle(const lid *l) {
  switch (l->kind) {
    case LID_DIFFUSE: return kPiF / 2.0f;
    case LID_SPOT: return std::acos(l->cosField);
    default: return kPiF;
  }
}

int lidIsAxiallySymmetric(const lid *l) {
  return l->kind != LID_GONIOMETRIC || l->table.symmetry == LID_SYM_AXIAL;
}

const char *lidDescribe(const lid *l) {
  switch (l->kind) {
    case LID_ISOTROPIC: return messageFormat("qvmsg", 19585);
    case LID_DIFFUSE: return messageFormat("qvmsg", 19586);
    case LID_SPOT: return messageFormat("qvmsg", 19587);
    default: return l->fileName ? l->fileName : messageFormat("qvmsg", 19588);
  }
}

int lidGetSymmetry(const lid *l) {
  return l->kind == LID_GONIOMETRIC ? l->table.symmetry : LID_SYM_AXIAL;
}

int lidGetVerticalCount(const lid *l) {
  return l->kind == LID_GONIOMETRIC ? l->table.verticalCount : kAnalyticVerticalCount;
}

int lidGetHorizontalCount(const lid *l) {
  return l->kind == LID_GONIOMETRIC ? l->table.horizontalCount : 1;
}

float lidGetVerticalAngle(const lid *l, int i) {
  return l->kind == LID_GONIOMETRIC ? l->table.verticalAngles[i] : i * kAnalyticVerticalStep;
}

float lidGetHorizontalAngle(const lid *l, int j) {
  return l->kind == LID_GONIOMETRIC ? l->table.horizontalAngles[j] : 0.0f;
}

// The cosine serves only the diffuse and spot kinds. A spot cuts off sharply, giving 0 wherever
// the cosine is not above cosField.
float lidGetCandela(const lid *l, int i, int j) {
  float c = std::cos(i * kAnalyticVerticalStep);
  switch (l->kind) {
    case LID_ISOTROPIC: return l->intensity;
    case LID_DIFFUSE: return c > 0.0f ? l->intensity * c : 0.0f;
    case LID_SPOT: return c > l->cosField ? l->intensity * std::pow(c, l->exponent) : 0.0f;
    default: return l->intensity * l->table.candela[j * l->table.verticalCount + i];
  }
}

// Returns 1 for an identity frame. A frame passed to lidMakeGoniometric yields 0 even if its
// matrix happens to be the identity.
int lidGetFrame(const lid *l, lidFrame *frame) {
  if (l->kind != LID_GONIOMETRIC) {
    identity(frame);
    return 1;
  }
  *frame = l->frame;
  return l->identityFrame;
}

// Angles within kAngleTolerance count as equal. That equality does not chain: a may match b and b
// match c while a and c differ, so this is no ordering for a sort.
int lidCompareAngles(float a, float b) {
  if (b > a + kAngleTolerance) return -1;
  if (a > b + kAngleTolerance) return 1;
  return 0;
}
