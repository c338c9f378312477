// The natural-light section: the daylight settings of the solution, turned
// into the sun and sky state that the defaults and lights sections use.
#include "rdbytes.h"
#include "rdsections.h"
#include "rdsun.h"

namespace rd {

namespace {

constexpr int kBodySize = 88;

}  // namespace

// Up to version 5 nothing is read from the stream. Later sections grow with the level: level 0
// takes 4 + 88 = 92 bytes, level 2 takes 92 + 16 + 2 + 4 = 114.
int readNaturalLight(QvReader &reader, Stream &stream) {
  NaturalLightState &state = reader.natural;
  if (reader.version <= 5) {
    state.on = 0;
    return 1;
  }
  unsigned char head[4];
  if (!stream.read(head, sizeof head) || getU16(head) != 1) return 0;
  const int level = getU16(head + 2);

  // Zeroed, so both overrides stay off when the level is 0 and their block is absent.
  DaylightInput input{};
  int sunFlags = 256, skyFlags = 512;
  unsigned char body[kBodySize];
  // Decoded only after the blocks behind it are read, so the stream passes the whole section even
  // when daylight is off.
  if (!stream.read(body, sizeof body)) return 0;
  if (level >= 1) {
    unsigned char b[16];
    if (!stream.read(b, sizeof b)) return 0;
    input.positionOverride = getU16(b);
    input.illuminanceOverride = getU16(b + 2);
    input.altitude = getF32(b + 4);
    input.azimuth = getF32(b + 8);
    input.directNormal = getF32(b + 12);
  }
  // Level 2 alone has this word; from level 3 on, both flag sets are stored whole and replace the
  // defaults.
  if (level == 2) {
    unsigned char b[2];
    if (!stream.read(b, sizeof b)) return 0;
    if (getU16(b)) skyFlags &= ~0x200;  // the sky casts shadows
  }
  if (level >= 2) {
    unsigned char accuracy[4];  // sky-shadow accuracy, not passed on
    if (!stream.read(accuracy, sizeof accuracy)) return 0;
  }
  if (level >= 3) {
    unsigned char b[4];
    if (!stream.read(b, sizeof b)) return 0;
    sunFlags = getU16(b);
    skyFlags = getU16(b + 2);
  }

  state.on = getU16(body);
  state.exterior = getU16(body + 2);
  // With daylight off, only on and exterior are updated; the other state fields keep their earlier
  // values.
  if (!state.on) return 1;
  input.north = float(getF64(body + 8));
  input.latitude = float(getF64(body + 16));
  input.longitude = float(getF64(body + 24));
  // Keeps the low 16 bits of a four-byte field, so 65537 would become 1.
  input.day = int16_t(getI32(body + 32));
  input.daylightSaving = int16_t(getI32(body + 36));
  input.time = getF32(body + 40);
  input.zoneMeridian = float(getF64(body + 48));
  input.skyCover = getF32(body + 56);
  getF32x3(body + 60, state.sunColour);
  getF32x3(body + 72, state.skyColour);

  SunState sun = computeSun(input);
  state.directIlluminance = sun.directNormalIlluminance;
  for (int i = 0; i < 3; i++) state.negatedSunDirection[i] = -sun.direction[i];
  state.sunFlags = sunFlags;
  state.skyFlags = skyFlags;
  return 1;
}

}  // namespace rd
