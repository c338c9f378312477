// The reader's model of a luminous intensity distribution, read from the
// binary distribution record that point, linear and area lights and lamps
// carry, and the calls it makes on a light receiver.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rdreader.h"

namespace rd {

// Answers the light receiver's questions for one kind of distribution.
class DistributionEvaluator {
 public:
  virtual ~DistributionEvaluator() = default;
  // Beam and field angles; returns the kind code (0 isotropic, 1 diffuse,
  // 2 spot, 3 goniometric).
  virtual int GetAngles(float *beam, float *field) const = 0;
  // Turns a light's frame (3x3, row by row) by the distribution's own frame.
  virtual void AdjustFrame(float[9]) const {}
  virtual const char *GetFileName() const { return nullptr; }
};

struct QvReaderDistribution {
  int kind = 0;            // 0 isotropic or none, 1 diffuse, 2 spot
  float solidAngle = 0;
  float intensity = 0;
  std::unique_ptr<DistributionEvaluator> evaluator;

  QvReaderDistribution() { setNone(); }
  void setNone();
  void setIsotropic(float flux);
  void setDiffuse(float flux);
  void setSpot(float flux, float beamCosine, float fieldCosine);
};

// Reads a distribution record; reports and returns false when it cannot.
bool readDistribution(QvReader &reader, Stream &stream, QvReaderDistribution &out);

// SetDistributionFile, SetIntensity, SetDistributionKind, SetBeamAngle and
// SetFieldAngle for the distribution.
void sendDistribution(QvReader &reader, QvLightReceiver *receiver, const QvReaderDistribution &d);

}  // namespace rd
