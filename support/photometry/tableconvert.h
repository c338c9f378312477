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
  float verticalOffset = 0.0f;
  float horizontalOffset = 0.0f;
  bool wrapNegative = false;         // offset angles below -0.5 degree get 360 added
  float factor = 1.0f;
  int symmetry = 0;
  int typeCode = 0;
};

// Builds the goniometric lid (flux 0: from the table); false with 19781 or
// 19782 recorded by photoSetError.
bool buildGoniometric(lid *l, const TableBuild &b, float flux, const lidFrame *frame);

}  // namespace photo
