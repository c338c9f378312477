// IES records to and from goniometric lids, by photometric type.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geommat.h"
#include "iesinternal.h"
#include "lidinternal.h"
#include "photoerror.h"
#include "qvmessage.h"
#include "tableconvert.h"

using namespace photo;

namespace {

// Type C: vertical 0..90, 0..180 or 90..180; horizontal angles decide the symmetry.
bool planTypeC(const iesData *d, TableBuild &b, lidFrame &frame, bool &framed) {
  const float v0 = d->verticalAngles[0], v1 = d->verticalAngles[d->verticalCount - 1];
  const int hc = d->horizontalCount;
  const float h0 = d->horizontalAngles[0], h1 = d->horizontalAngles[hc - 1];
  if (!verticalFitsTypeC(v0, v1)) {
    photoSetError(19786);
    return false;
  }
  int used = hc;
  if (h0 == 90.0f) {
    if (h1 != 270.0f) {
      photoSetError(19788, double(h1));
      return false;
    }
    b.typeCode = 0;
    if (unfoldToFullCircle(d->horizontalAngles, hc, true, b)) return true;
    // Without a column at 180 the half is kept, shifted to start at 0 and
    // turned back by the frame: the frame's reference axis is where the
    // file's 90 degrees point.
    b.symmetry = LID_SYM_BILATERAL;
    b.horizontalOffset = -90.0f;
    geomMat3RotZ(&frame, float(90.0 * kDegToRad));
    framed = true;
  } else if (h0 != 0.0f) {
    photoSetError(19787, double(h0));
    return false;
  } else if (!symmetryFromZero(hc, h1, b, &used)) {
    photoSetError(19787, double(h1));
    return false;
  }
  for (int j = 0; j < used; ++j) b.columns.push_back(j);
  b.typeCode = 0;
  return true;
}

// Types B and A: vertical angles shifted into 0..180, horizontal angles up to
// 90 starting at 0 (bilateral) or between -90 and 0 (no symmetry, shifted).
bool planTypeAB(const iesData *d, TableBuild &b, lidFrame &frame, bool &framed) {
  const bool typeB = d->photometricType == IES_TYPE_B;
  const float v0 = d->verticalAngles[0], v1 = d->verticalAngles[d->verticalCount - 1];
  const int hc = d->horizontalCount;
  b.verticalOffset = v1 <= 90.0f ? 90.0f : 0.0f;
  if (v0 + b.verticalOffset < 0.0f || v1 + b.verticalOffset > 180.0f) {
    photoSetError(typeB ? 19783 : 19778);
    return false;
  }
  if (hc < 2) {
    photoSetError(typeB ? 19784 : 19779);
    return false;
  }
  const float h0 = d->horizontalAngles[0], h1 = d->horizontalAngles[hc - 1];
  if (h1 > 90.0f || !(h0 == 0.0f || (h0 >= -90.0f && h0 < 0.0f))) {
    photoSetError(typeB ? 19785 : 19780);
    return false;
  }
  b.symmetry = h0 == 0.0f ? LID_SYM_BILATERAL : LID_SYM_NONE;
  b.horizontalOffset = -h0;
  b.typeCode = 1;
  for (int j = 0; j < hc; ++j) b.columns.push_back(j);
  if (typeB) {
    typeBFrame(b.horizontalOffset, &frame);
    framed = true;
  } else {
    framed = typeAFrame(b.horizontalOffset, &frame);
  }
  return true;
}

// The year of the LM-63 version the first line names ("IESNA91",
// "IESNA:LM-63-1995", "IES:LM-63-2019"); 1991 for a file that names none.
int lm63Year(const iesData *d) {
  const char *first = d->keywordCount > 0 ? d->keywords[0] : nullptr;
  if (!first) return 1991;
  if (std::strncmp(first, "\xEF\xBB\xBF", 3) == 0) first += 3;  // a UTF-8 byte-order mark
  for (const char *tag : {"IESNA:LM-63-", "IES:LM-63-"}) {
    const std::size_t length = std::strlen(tag);
    if (std::strncmp(first, tag, length) == 0) {
      const int year = std::atoi(first + length);
      return year > 1900 ? year : 1991;
    }
  }
  return 1991;
}

// From LM-63-2019 on, the field after the ballast factor is the file
// generation type (how the file was made: 1.00000 undefined, 1.10000 from an
// accredited laboratory, ...), no factor; before, it is the ballast-lamp
// photometric factor (LM-63-2002 left it for future use, as 1).
float ballastLampFactor(const iesData *d) { return lm63Year(d) >= 2019 ? 1.0f : d->ballastLampFactor; }

}  // namespace

int iesToLid(const iesData *d, lid *l) {
  lidFree(l);
  if (d->verticalCount < 1 || d->horizontalCount < 1 || !d->candela) {
    photoSetError(19781);
    return 0;
  }
  if (!nonDecreasing(d->verticalAngles, d->verticalCount)) {
    photoSetError(19789);
    return 0;
  }
  if (!nonDecreasing(d->horizontalAngles, d->horizontalCount)) {
    photoSetError(19790);
    return 0;
  }
  TableBuild b;
  b.verticalCount = d->verticalCount;
  b.vertical = d->verticalAngles;
  b.horizontal = d->horizontalAngles;
  b.values = d->candela;
  b.factor = d->multiplier * d->ballastFactor * ballastLampFactor(d);
  lidFrame frame;
  bool framed = false;
  bool planned = d->photometricType == IES_TYPE_C ? planTypeC(d, b, frame, framed)
                                                   : planTypeAB(d, b, frame, framed);
  const float flux = d->lumensPerLamp < 0.0f ? 0.0f : d->lumensPerLamp * d->lamps;
  if (!planned || !buildGoniometric(l, b, flux, framed ? &frame : nullptr)) {
    lidFree(l);
    return 0;
  }
  return 1;
}

int iesFromLid(const lid *l, iesData *d) {
  iesDataFree(d);
  if (!iesDataCreate(d)) {
    messageSetLastError("qvmsg", 19782);
    return 0;
  }
  DegreeTable t = tableForWriting(l);
  const int vc = int(t.vertical.size()), hc = int(t.horizontal.size());
  if (!iesDataSetTable(d, t.typeC ? IES_TYPE_C : IES_TYPE_A, vc, hc)) return 0;
  for (int i = 0; i < vc; ++i) iesDataSetVertical(d, i, t.vertical[i]);
  for (int j = 0; j < hc; ++j) iesDataSetHorizontal(d, j, t.horizontal[j]);
  for (int j = 0; j < hc; ++j)
    for (int i = 0; i < vc; ++i) iesDataSetCandela(d, i, j, t.values[std::size_t(j) * vc + i]);
  iesDataEndTable(d);
  iesDataSetLamps(d, 1, lidGetFlux(l), 1.0f);
  return 1;
}
