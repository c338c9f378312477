/*
 * Turns a binary distribution record into a QvReaderDistribution and later replays it to a light
 * receiver. readDistribution decodes the head, then either calls a set method, which derives solid
 * angle and intensity from the flux, or hands over to readGoniometric for a table with its own
 * intensity. Each successful read installs an evaluator, which then answers for kind, angles, file
 * name and frame, so callers need not tell the kinds apart. sendDistribution dereferences that
 * evaluator unchecked and relies on the constructor having set one through setNone.
 */
#include "rddistribution.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "geompi.h"
#include "rdbytes.h"
#include "rdfindfile.h"
#include "rdmessages.h"

namespace rd {

namespace {

using qvgeom::kPiF;
constexpr int kMagic = 4900;

class IsotropicEvaluator : public DistributionEvaluator {
 public:
  int GetAngles(float *beam, float *field) const override {
    *beam = *field = kPiF;
    return 0;
  }
};

class DiffuseEvaluator : public DistributionEvaluator {
 public:
  // Angles from the axis: a cosine falls to one half at pi/3 (1.0471976) and to zero at pi/2.
  int GetAngles(float *beam, float *field) const override {
    *beam = 1.0471976f;
    *field = kPiF / 2;
    return 1;
  }
};

class SpotEvaluator : public DistributionEvaluator {
 public:
  SpotEvaluator(float beamCosine, float fieldCosine) : beamCosine_(beamCosine), fieldCosine_(fieldCosine) {}
  int GetAngles(float *beam, float *field) const override {
    *beam = std::acos(beamCosine_);
    *field = std::acos(fieldCosine_);
    return 2;
  }

 private:
  float beamCosine_, fieldCosine_;
};

// A table of values over vertical and horizontal angles, as a photometric
// file gives it.
class GoniometricEvaluator : public DistributionEvaluator {
 public:
  int GetAngles(float *beam, float *field) const override;
  void AdjustFrame(float m[9]) const override;
  const char *GetFileName() const override { return fileName.c_str(); }

  int vertical = 0, horizontal = 0;
  int symmetry = 0;
  // Non-zero makes AdjustFrame leave the light's frame alone; it stays 1 for record versions below
  // 5, which carry no frame.
  int frameIsIdentity = 1;
  int typeCode = 0;
  float frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::string fileName;
  std::vector<double> verticalAngles, horizontalAngles;
  std::vector<float> values;  // horizontal planes of vertical values each
};

// Finds both angles in each horizontal plane and averages them over the planes. With angles 0, 30,
// 60 and values 100, 40, 0, the field angle is 60 and the beam angle is 0 + (100 - 50) / (100 -
// 40) * 30 = 25.
int GoniometricEvaluator::GetAngles(float *beam, float *field) const {
  *beam = *field = 0;
  // An empty table still reports its kind, with both angles zero, and never reaches the division
  // by horizontal.
  if (vertical <= 0 || horizontal <= 0 || values.empty()) return 3;
  double beamSum = 0, fieldSum = 0;
  for (int h = 0; h < horizontal; h++) {
    const float *plane = &values[size_t(h) * size_t(vertical)];
    float peak = 0;
    for (int i = 0; i < vertical; i++) peak = std::max(peak, plane[i]);
    const float half = peak / 2;
    // Going from the last angle inwards finds the outermost crossing of half the peak.
    for (int i = vertical - 1; i >= 0; i--) {
      // In an all-zero plane half is zero too, so without the test for zero the last angle would
      // count as the beam.
      if (plane[i] != 0 && plane[i] >= half) {
        if (i == vertical - 1) {
          beamSum += verticalAngles[size_t(i)];
        } else {
          // Where the value falls to half the peak between i and i + 1.
          double t = (plane[i] - half) / (plane[i] - plane[i + 1]);
          // Entry i + 1 was passed over, so it is zero or below half and the divisor cannot be
          // zero.
          beamSum += verticalAngles[size_t(i)] + t * (verticalAngles[size_t(i) + 1] - verticalAngles[size_t(i)]);
        }
        break;
      }
      if (plane[i] == 0 && i > 0 && plane[i - 1] != 0) fieldSum += verticalAngles[size_t(i)];
    }
  }
  *beam = float(beamSum / horizontal);
  *field = float(fieldSum / horizontal);
  return 3;
}

// Replaces m by m times frame, both row by row.
void GoniometricEvaluator::AdjustFrame(float m[9]) const {
  if (frameIsIdentity) return;
  // A separate result is needed because each row of m is read for three columns.
  float product[9];
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) {
      product[r * 3 + c] = m[r * 3] * frame[c] + m[r * 3 + 1] * frame[3 + c] + m[r * 3 + 2] * frame[6 + c];
    }
  }
  std::copy(product, product + 9, m);
}

// The parts follow each other in a fixed order: counts, frame block, intensity, name, vertical
// angles, horizontal angles, values. The version decides which of them exist, and out is touched
// only once everything has been read.
bool readGoniometric(QvReader &reader, Stream &stream, int recordVersion, QvReaderDistribution &out) {
  auto shortRead = [&]() {
    reader.reportMessage(-2, kMsgUnexpectedEnd);
    return false;
  };
  unsigned char counts[8];
  if (!stream.read(counts, sizeof counts)) return shortRead();
  auto table = std::make_unique<GoniometricEvaluator>();
  const int nameLength = getU16(counts);
  table->vertical = getU16(counts + 2);
  table->horizontal = getU16(counts + 4);
  table->symmetry = getI16(counts + 6);
  // The eight-byte read has taken two bytes of the next field, which must go back.
  if (recordVersion <= 2) {
    // Versions 1 and 2 have no symmetry field.
    if (!stream.skipBack(2)) return shortRead();
    table->symmetry = 0;
  }
  if (recordVersion >= 5) {
    unsigned char b[40];
    if (!stream.read(b, sizeof b)) return shortRead();
    table->frameIsIdentity = getI16(b);
    table->typeCode = getI16(b + 2);
    for (int i = 0; i < 9; i++) table->frame[i] = getF32(b + 4 + 4 * i);
  }
  // Versions below 4 have no intensity and pass on -1.
  float intensity = -1.0f;
  if (recordVersion >= 4) {
    unsigned char b[4];
    if (!stream.read(b, sizeof b)) return shortRead();
    intensity = getF32(b);
  }
  // 64 bits are needed: two counts of 65535 announce about 17 billion bytes of values. A 12-byte
  // name with 10 vertical and 3 horizontal angles needs 12 + 8 * 13 + 4 * 30 = 236 bytes.
  const uint64_t v = uint64_t(table->vertical), h = uint64_t(table->horizontal);
  // The counts come from the file: what they announce must fit in what is left of it.
  if (stream.remaining() < uint64_t(nameLength) + 8 * (v + h) + 4 * v * h) return shortRead();
  // Caught here so that the failure is reported; rdReadSolution would turn it into a bare 0.
  try {
    table->fileName.assign(size_t(nameLength), '\0');
    table->verticalAngles.resize(v);
    table->horizontalAngles.resize(h);
    table->values.resize(v * h);
  } catch (const std::bad_alloc &) {
    reader.reportMessage(-8, kMsgOutOfMemory);
    return false;
  }
  if (nameLength > 0 && !stream.read(table->fileName.data(), size_t(nameLength))) return shortRead();
  for (std::vector<double> *angles : {&table->verticalAngles, &table->horizontalAngles}) {
    for (double &angle : *angles) {
      unsigned char b[8];
      if (!stream.read(b, sizeof b)) return shortRead();
      angle = getF64(b);
    }
  }
  for (float &value : table->values) {
    unsigned char b[4];
    if (!stream.read(b, sizeof b)) return shortRead();
    value = getF32(b);
  }
  // With a single plane or none, the symmetry from the file is overridden.
  if (table->horizontal <= 1) table->symmetry = 3;
  out.intensity = intensity;
  out.evaluator = std::move(table);
  return true;
}

}  // namespace

// Unlike setIsotropic(0), this leaves the solid angle zero as well.
void QvReaderDistribution::setNone() {
  kind = 0;
  solidAngle = 0;
  intensity = 0;
  evaluator = std::make_unique<IsotropicEvaluator>();
}

// The factor is 1 / (4 pi): a flux of 100 gives an intensity of about 7.96.
void QvReaderDistribution::setIsotropic(float flux) {
  kind = 0;
  solidAngle = 4 * kPiF;
  intensity = flux * 0.07957747f;
  evaluator = std::make_unique<IsotropicEvaluator>();
}

void QvReaderDistribution::setDiffuse(float flux) {
  kind = 1;
  solidAngle = kPiF;
  intensity = flux * (1.0f / kPiF);
  evaluator = std::make_unique<DiffuseEvaluator>();
}

// Models the spot as a power of the cosine, with the exponent chosen so that the value at the beam
// angle is one half. A beam cosine of 0.5 gives exponent 1 and g = 2; with a field cosine of 0 the
// solid angle is pi, as for a diffuse light.
void QvReaderDistribution::setSpot(float flux, float beamCosine, float fieldCosine) {
  kind = 2;
  // Keeps the logarithm finite and non-zero; a cosine of 1 would divide by zero below.
  const float c = std::clamp(beamCosine, 0.01745328f, 0.99999845f);
  const float exponent = std::log(0.5f) / std::log(c);
  const float g = exponent + 1;
  solidAngle = fieldCosine > 0 ? 2 * kPiF / g * (1 - std::pow(std::min(fieldCosine, 0.99999845f), g))
                               : 2 * kPiF / g;
  intensity = solidAngle > 0 ? flux / solidAngle : flux;
  // The evaluator gets the cosines as passed in, not the clamped one.
  evaluator = std::make_unique<SpotEvaluator>(beamCosine, fieldCosine);
}

bool readDistribution(QvReader &reader, Stream &stream, QvReaderDistribution &out) {
  unsigned char head[16];
  if (!stream.read(head, sizeof head)) {
    reader.reportMessage(-2, kMsgDistribution);
    return false;
  }
  if (getI16(head) != kMagic) {
    reader.reportMessage(-7, kMsgWrongFileType);
    return false;
  }
  const int recordVersion = getI16(head + 2);
  // Version 1 has a 12-byte head.
  if (recordVersion == 1 && !stream.skipBack(4)) return false;
  const int kind = getI16(head + 4);
  // The flux serves kinds 0 to 2; a goniometric record supplies its own intensity.
  const float flux = getF32(head + 8);
  switch (kind) {
    case 0: out.setIsotropic(flux); return true;
    case 1: out.setDiffuse(flux); return true;
    case 2: {
      unsigned char b[8];
      if (!stream.read(b, sizeof b)) {
        reader.reportMessage(-2, kMsgUnexpectedEnd);
        return false;
      }
      out.setSpot(flux, getF32(b), getF32(b + 4));
      return true;
    }
    case 3: return readGoniometric(reader, stream, recordVersion, out);
  }
  reader.reportMessage(-9, kMsgDistributionType);
  return false;
}

void sendDistribution(QvReader &reader, QvLightReceiver *receiver, const QvReaderDistribution &d) {
  const char *name = d.evaluator->GetFileName();
  if (name) {
    std::string file = findFile(name, reader.distributionPath ? reader.distributionPath->c_str() : nullptr,
                                reader.path);
    receiver->SetDistributionFile(file.c_str());
  } else {
    receiver->SetDistributionFile(nullptr);
  }
  receiver->SetIntensity(d.intensity);
  float beam, field;
  // GetAngles also fills beam and field, so it must run before the two calls that send them.
  receiver->SetDistributionKind(d.evaluator->GetAngles(&beam, &field));
  receiver->SetBeamAngle(beam);
  receiver->SetFieldAngle(field);
}

}  // namespace rd
