// The 192-byte big-endian view record of solution files, field by field.
#include "byteorder.h"
#include "viewfile.h"
#include "viewwindow.h"

namespace {

// The last field, the twist at 184, takes eight bytes and so ends exactly here.
constexpr int kRecordSize = 192;

// Byte offsets of the record's fields; the gaps are reserved zeros.
enum : int {
  // These offsets are the file format, so moving one makes existing records unreadable. Flags,
  // modes, projection and kind take two bytes; each float takes eight, as a double.
  kInitFlag = 0,
  kWindowLocked = 2,
  kButton1Mode = 4,
  kButton2Mode = 6,
  kNavAxes = 8,
  kAspect = 16,
  kSize = 24,
  kZoom = 32,
  kMoveSpeed = 40,
  kRotateSpeed = 48,
  kProjection = 56,
  kKind = 58,
  kDistance = 64,
  kPanX = 72,
  kPanY = 80,
  kPanZ = 88,
  // Four doubles, from 96 up to the near clip at 128, in the index order of the view's window
  // array.
  kWindow = 96,
  kNearClip = 128,
  kFarClip = 136,
  kCenter = 144,
  kAzimuth = 168,
  kInclination = 176,
  kTwist = 184,
};

// A value from putFloat comes back exactly, since widening a float to a double loses nothing;
// other doubles can lose precision here.
float getFloat(const unsigned char *record, int offset) {
  return static_cast<float>(be::getF64(record + offset));
}

void putFloat(unsigned char *record, int offset, float value) {
  be::putF64(record + offset, value);
}

}  // namespace

int viewWrite(FILE *stream, const view *v) {
  if (!stream || !v) return 0;
  // Zeroing first gives the gaps, and the pan y and z skipped for a parallel view, a defined value
  // in the file.
  unsigned char record[kRecordSize] = {};
  be::putU16(record + kInitFlag, v->initFlag);
  be::putU16(record + kWindowLocked, v->windowLocked);
  be::putU16(record + kButton1Mode, v->button1Mode);
  be::putU16(record + kButton2Mode, v->button2Mode);
  be::putU16(record + kNavAxes, v->navAxes);
  putFloat(record, kAspect, v->aspect);
  putFloat(record, kSize, v->size);
  putFloat(record, kZoom, v->zoom);
  putFloat(record, kMoveSpeed, v->moveSpeed);
  putFloat(record, kRotateSpeed, v->rotateSpeed);
  be::putU16(record + kProjection, v->projection);
  be::putI16(record + kKind, v->kind);
  putFloat(record, kDistance, v->distance);
  putFloat(record, kPanX, v->pan.x);
  // A parallel view's pan y and z are not part of it.
  if (v->projection == VIEW_PERSPECTIVE) {
    putFloat(record, kPanY, v->pan.y);
    putFloat(record, kPanZ, v->pan.z);
  }
  for (int i = 0; i < 4; ++i) putFloat(record, kWindow + 8 * i, v->window[i]);
  putFloat(record, kNearClip, v->nearClip);
  putFloat(record, kFarClip, v->farClip);
  putFloat(record, kCenter, v->center.x);
  putFloat(record, kCenter + 8, v->center.y);
  putFloat(record, kCenter + 16, v->center.z);
  putFloat(record, kAzimuth, v->azimuth);
  putFloat(record, kInclination, v->inclination);
  putFloat(record, kTwist, v->twist);
  // Success means that the stream took all 192 bytes; buffered data can still fail to reach the
  // disk when it is flushed or closed.
  return std::fwrite(record, 1, kRecordSize, stream) == kRecordSize ? 1 : 0;
}

int viewRead(FILE *stream, view *v) {
  if (!stream || !v) return 0;
  unsigned char record[kRecordSize];
  if (std::fread(record, 1, kRecordSize, stream) != kRecordSize) return 0;

  // Starting from the caller's view keeps what the record does not carry: the foreshortening
  // ratio, the intersection angle and a parallel view's pan y and z. Working on a copy leaves *v
  // untouched if the record is refused below, though the stream has by then moved past it.
  view read = *v;
  read.initFlag = be::getU16(record + kInitFlag);
  read.windowLocked = be::getU16(record + kWindowLocked);
  read.button1Mode = be::getU16(record + kButton1Mode);
  read.button2Mode = be::getU16(record + kButton2Mode);
  read.navAxes = be::getU16(record + kNavAxes);
  read.aspect = getFloat(record, kAspect);
  read.size = getFloat(record, kSize);
  read.zoom = getFloat(record, kZoom);
  // Records of older writers leave the speeds 0.
  read.moveSpeed = getFloat(record, kMoveSpeed);
  // A 0 that was set on purpose cannot be told from a missing speed and is replaced too.
  if (read.moveSpeed == 0.0f) read.moveSpeed = 1.5f;
  read.rotateSpeed = getFloat(record, kRotateSpeed);
  if (read.rotateSpeed == 0.0f) read.rotateSpeed = 1.0f;
  read.projection = be::getU16(record + kProjection);
  // Taken as stored, whereas the text form derives the kind from the projection.
  read.kind = be::getI16(record + kKind);
  read.distance = getFloat(record, kDistance);
  read.pan.x = getFloat(record, kPanX);
  // Needs the projection already read, as it decides whether these two fields mean anything.
  if (read.projection == VIEW_PERSPECTIVE) {
    read.pan.y = getFloat(record, kPanY);
    read.pan.z = getFloat(record, kPanZ);
  }
  for (int i = 0; i < 4; ++i) read.window[i] = getFloat(record, kWindow + 8 * i);
  read.nearClip = getFloat(record, kNearClip);
  read.farClip = getFloat(record, kFarClip);
  read.center.x = getFloat(record, kCenter);
  read.center.y = getFloat(record, kCenter + 8);
  read.center.z = getFloat(record, kCenter + 16);
  read.azimuth = getFloat(record, kAzimuth);
  read.inclination = getFloat(record, kInclination);
  read.twist = getFloat(record, kTwist);

  // A record without a usable aspect or window would put inf or NaN into the camera.
  if (!viewAspectUsable(read.aspect) || !viewWindowUsable(read.window)) return 0;
  // Must follow the check above, because it divides by the window's height and by the aspect. It
  // can change the y range, so the view may differ from the stored record.
  viewStretchWindowToAspect(&read);
  *v = read;
  return 1;
}
