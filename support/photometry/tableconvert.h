// Conversions between a lid and the degree tables of the photometric file
// formats; shared by the IES, TM14 and QVLI code, not exported.
#pragma once

#include <vector>

#include "lid.h"

namespace photo {

// A table in degrees as the file formats hold it; values (i, j) at j * V + i.
struct DegreeTable {
  bool typeC = true;  // false: the type A form of IES (type 2 of TM14)
  std::vector<float> vertical;
  std::vector<float> horizontal;
  std::vector<float> values;
};

// The lid's table view for writing: unchanged as type C when it fits those
// conventions, as type A when it is a bilateral table up to 90 degrees or an
// asymmetric one up to 180 (shifted to centre on 0), else resampled as
// type C every 10 degrees (frame ignored).
DegreeTable tableForWriting(const lid *l);

// lidIntensityAtAngles with the frame of a table lid ignored.
float intensityIgnoringFrame(const lid *l, float theta, float phi);

// What a file's table becomes: the columns to take (in order), the offsets
// added to the angles, the value factor, and the table's symmetry and code.
struct TableBuild {
  int verticalCount = 0;
  const float *vertical = nullptr;   // degrees
  const float *horizontal = nullptr; // degrees, indexed by column
  const float *values = nullptr;     // (i, column) at column * verticalCount + i
  std::vector<int> columns;
  std::vector<float> columnAngles;   // when given: each taken column's angle, offsets not added
  float verticalOffset = 0.0f;
  float horizontalOffset = 0.0f;
  bool wrapNegative = false;         // offset angles below -0.5 degree get 360 added
  float factor = 1.0f;
  int symmetry = 0;
  int typeCode = 0;
};

// Angles in non-decreasing order (count of them).
bool nonDecreasing(const float *angles, int count);
// Vertical angles of a type C table: 0 to 90, 0 to 180 or 90 to 180 degrees.
bool verticalFitsTypeC(float first, float last);
// The symmetry of a type C table whose `count` horizontal angles start at 0
// and end at `last`, and in *used how many columns it takes (a closing 360
// repeats 0); false when `last` fits no symmetry.
bool symmetryFromZero(int count, float last, TableBuild &b, int *used);

// The full circle of a type C table that starts at 90 or 270 degrees, as its
// 0 to 360 twin holds it: every column at its own angle (mod 360) and, with
// `mirrored` (half a circle, symmetric about the 90-270 plane), at 180 minus
// it as well; no symmetry. False when no column lands on 0 degrees.
bool unfoldToFullCircle(const float *horizontal, int count, bool mirrored, TableBuild &b);

// The frames that place type B and type A tables as the file's photometry
// means them, in the luminaire's axes (reference x, second y, main z, as a
// type C table: horizontal angle 0 toward x and 90 toward y, vertical angle
// 0 along z). `offset` is what was added to the file's horizontal angles.
// Type B: photometric zero (0, 0) along the main axis, photometric
// horizontal (0, 90) along the reference axis, horizontal angles turning the
// planes about it toward the second axis.
void typeBFrame(float offset, lidFrame *frame);
// Type A: photometric zero (vertical -90) along the main axis, horizontal
// angle 0 toward the reference axis, horizontal angles clockwise (toward
// -y); false when the table needs no frame (no offset: it is symmetric).
bool typeAFrame(float offset, lidFrame *frame);

// Builds the goniometric lid (flux 0: from the table); false with 19781 or
// 19782 recorded by photoSetError.
bool buildGoniometric(lid *l, const TableBuild &b, float flux, const lidFrame *frame);

}  // namespace photo
