// The lights section: every light record, whatever its version, turned into
// one call sequence of the light receiver. Sun and sky come from the
// natural-light state rather than from their records.
#include <cmath>
#include <cstring>
#include <optional>

#include "geompi.h"
#include "rdbytes.h"
#include "rddistribution.h"
#include "rdlightframe.h"
#include "rdmessages.h"
#include "rdsections.h"

namespace rd {

namespace {

using qvgeom::kPiF;
constexpr char kNoName[] = "&*^$";

// One light as the receiver gets it.
struct Light {
  char letter = 0;
  unsigned flags = 0;
  float colour[3] = {};  // colour times filter, except for GL lights
  float intensity = 0;
  float position[3] = {};
  float direction[3] = {};  // directional, spot (target - position), GL
  float beamCosine = 1, fieldCosine = 1;
  float glExponent = 0, glCutoff = 0;  // the cut-off in radians
  bool glDirectional = false;           // position holds the direction of travel
  float ends[2][3] = {};
  int pointCount = 0;
  float points[4][3] = {};
  float frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Filled by the point, linear and area readers; sendLight dereferences it for those three
  // letters alone.
  std::optional<QvReaderDistribution> distribution;
};

void filtered(const unsigned char *colour, const unsigned char *filter, float out[3]) {
  for (int i = 0; i < 3; i++) out[i] = getF32(colour + 4 * i) * getF32(filter + 4 * i);
}

void frameFromDoubles(const unsigned char *b, float m[9]) {
  for (int i = 0; i < 9; i++) m[i] = float(getF64(b + 8 * i));
}

// Bit 0x4 works in reverse: its absence sets 2. Flags 0 therefore give 2, and 0x208 gives 2 + 4 +
// 8 = 14. The result never has bit 1, which sendNatural uses to mark the sun.
int flagCode(unsigned flags) {
  int code = flags & 0x4 ? 0 : 2;
  if (flags & 0x8) code += 4;
  if (flags & 0x200) code += 8;
  if (flags & 0x400) code += 0x10;
  if (flags & 0x100) code += 0x20;
  return code;
}

bool readBytes(Stream &stream, unsigned char *b, int size) { return stream.read(b, size_t(size)); }

bool readDirectional(QvReader &reader, Stream &stream, Light &light) {
  unsigned char b[48];
  const int v = reader.version;
  // Up to version 2 the record ends before the flags, so asking for 48 bytes would eat into what
  // follows.
  if (!readBytes(stream, b, v <= 2 ? 44 : 48)) return false;
  getF32x3(b, light.direction);
  filtered(b + 12, b + 24, light.colour);
  // Before version 7 the intensity is stored as two factors; the other old records do the same.
  light.intensity = v >= 7 ? getF32(b + 36) : getF32(b + 36) * getF32(b + 40);
  light.flags = v <= 2 ? 0 : getU16(b + 44);
  return true;
}

bool readPoint(QvReader &reader, Stream &stream, Light &light) {
  const int v = reader.version;
  light.distribution.emplace();
  // From version 8 the fixed part is followed by a distribution record, which must be read as well
  // to reach the next light.
  if (v >= 8) {
    unsigned char b[120];
    if (!readBytes(stream, b, 120)) return false;
    getF32x3(b, light.position);
    filtered(b + 12, b + 24, light.colour);
    light.flags = getU16(b + 40);
    frameFromDoubles(b + 48, light.frame);
    return readDistribution(reader, stream, *light.distribution);
  }
  unsigned char b[48];
  if (!readBytes(stream, b, v <= 2 ? 44 : 48)) return false;
  getF32x3(b, light.position);
  filtered(b + 12, b + 24, light.colour);
  light.flags = v <= 2 ? 0 : getU16(b + 44);
  // Called for the evaluator and the solid angle; the intensity it derives from the flux of 1 is
  // replaced by the file's on the next line.
  light.distribution->setIsotropic(1.0f);
  light.distribution->intensity = v >= 7 ? getF32(b + 36) : getF32(b + 36) * getF32(b + 40);
  // The third column, the main direction, is (0, 0, -1).
  const float down[9] = {0, -1, 0, -1, 0, 0, 0, 0, -1};
  std::memcpy(light.frame, down, sizeof down);
  return true;
}

bool readSpot(QvReader &reader, Stream &stream, Light &light) {
  const int v = reader.version;
  // Failing here fails the whole section, because readLights stops at the first light it cannot
  // read.
  if (v >= 8) return false;  // the older spot form only
  unsigned char b[76];
  float target[3];
  // Version 7 stores the two cosines themselves. Older versions store each angle as two factors
  // whose product is in radians, and the cosine is taken here, so that sendLight can treat them
  // alike. In both, the field comes before the beam.
  if (v == 7) {
    if (!readBytes(stream, b, 68)) return false;
    getF32x3(b, light.position);
    getF32x3(b + 12, target);
    light.fieldCosine = getF32(b + 24);
    light.beamCosine = getF32(b + 28);
    filtered(b + 32, b + 44, light.colour);
    light.intensity = getF32(b + 56);
    light.flags = getU16(b + 64);
  } else {
    if (!readBytes(stream, b, v <= 2 ? 72 : 76)) return false;
    getF32x3(b, light.position);
    getF32x3(b + 12, target);
    light.fieldCosine = std::cos(getF32(b + 24) * getF32(b + 28));
    light.beamCosine = std::cos(getF32(b + 32) * getF32(b + 36));
    filtered(b + 40, b + 52, light.colour);
    light.intensity = getF32(b + 64) * getF32(b + 68);
    light.flags = v <= 2 ? 0 : getU16(b + 72);
  }
  // Left at its full length; frameFromDirection normalizes it.
  for (int i = 0; i < 3; i++) light.direction[i] = target[i] - light.position[i];
  return true;
}

bool readLinear(QvReader &reader, Stream &stream, Light &light) {
  unsigned char b[128];
  if (!readBytes(stream, b, 128)) return false;
  getF32x3(b, light.ends[0]);
  getF32x3(b + 12, light.ends[1]);
  filtered(b + 24, b + 36, light.colour);
  light.flags = getU16(b + 52);
  frameFromDoubles(b + 56, light.frame);
  light.distribution.emplace();
  return readDistribution(reader, stream, *light.distribution);
}

bool readArea(QvReader &reader, Stream &stream, Light &light) {
  const int v = reader.version;
  unsigned char b[152];
  // Version 7 and versions up to 2 share the size of 84 but not the layout: at offset 80 the
  // former has the flags, the latter the second factor of the flux.
  const int size = v >= 8 ? 152 : v == 7 ? 84 : v >= 3 ? 88 : 84;
  if (!readBytes(stream, b, size)) return false;
  light.pointCount = getU16(b);
  // The record has room for four points whatever the count says, so all four are read.
  for (int k = 0; k < 4; k++) getF32x3(b + 4 + 12 * k, light.points[k]);
  filtered(b + 52, b + 64, light.colour);
  light.distribution.emplace();
  if (v >= 8) {
    light.flags = getU16(b + 76);
    frameFromDoubles(b + 80, light.frame);
    return readDistribution(reader, stream, *light.distribution);
  }
  float flux;
  if (v == 7) {
    flux = getF32(b + 76);
    light.flags = getU16(b + 80);
  } else {
    flux = getF32(b + 76) * getF32(b + 80);
    light.flags = v <= 2 ? 0 : getU16(b + 84);
  }
  light.distribution->setDiffuse(flux);
  // The count comes from the file, and points holds four entries; the clamp keeps the outline
  // within them.
  frameFromOutline(light.points, std::min(std::max(light.pointCount, 0), 4), light.frame);
  return true;
}

// The engine's record: flags at 0, the directional switch at 2 and the
// cut-off in radians.
bool readGL(QvReader &, Stream &stream, Light &light) {
  // All 60 bytes are taken to get past the record, though only the first 48 are used.
  unsigned char b[60];
  if (!readBytes(stream, b, 60)) return false;
  light.flags = getU16(b);
  light.glDirectional = getU16(b + 2) != 0;
  getF32x3(b + 4, light.colour);
  getF32x3(b + 16, light.position);
  getF32x3(b + 28, light.direction);
  light.glExponent = getF32(b + 40);
  light.glCutoff = getF32(b + 44);
  return true;
}

// Reads past the record and keeps nothing of it; sendNatural takes the values from reader.natural.
bool readSun(QvReader &reader, Stream &stream, Light &) {
  unsigned char b[28];
  return readBytes(stream, b, reader.version >= 7 ? 8 : 28);
}

bool readSky(QvReader &reader, Stream &stream, Light &) {
  unsigned char b[248];
  return readBytes(stream, b, reader.version >= 7 ? 2 : 248);
}

struct LightKind {
  char letter;
  bool natural;
  bool (*read)(QvReader &, Stream &, Light &);
};

// Adding a kind takes an entry here and, unless it is natural, a case in sendLight; a letter
// without a case would reach the shared end, which needs a distribution.
const LightKind kKinds[] = {
    {'u', true, readSun},      {'k', true, readSky},     {'d', false, readDirectional},
    {'p', false, readPoint},   {'s', false, readSpot},   {'l', false, readLinear},
    {'a', false, readArea},    {'g', false, readGL},
};

// Takes an int so that the result of getc can be passed directly; EOF matches no letter and gives
// null.
const LightKind *findKind(int letter) {
  for (const LightKind &kind : kKinds) {
    if (kind.letter == letter) return &kind;
  }
  return nullptr;
}

// A name line; the marker stands for no name.
bool readNameLine(Stream &stream, std::optional<std::string> &name) {
  char line[128];
  if (!stream.readLine(line, sizeof line)) return false;
  if (strcmp(line, kNoName) == 0)
    name.reset();
  else
    name = line;
  return true;
}

// Versions 2 to 6: "second name|first name" after the record; a single
// blank stands for no second name.
bool readOldNames(Stream &stream, std::optional<std::string> &first, std::optional<std::string> &second) {
  char line[256];
  if (!stream.readLine(line, sizeof line)) return false;
  // Cuts the line in place: "Desk|Lamp A" gives the second name "Desk" and the first name "Lamp
  // A". Without a bar the whole line is the second name and there is no first.
  char *bar = strchr(line, '|');
  if (bar) *bar = 0;
  if (strcmp(line, " ") == 0)
    second.reset();
  else
    second = line;
  if (bar)
    first = bar + 1;
  else
    first.reset();
  return true;
}

// The pointer is good only as long as the optional it came from is unchanged.
const char *text(const std::optional<std::string> &s) { return s ? s->c_str() : nullptr; }

// Only the letter of the light is used, to choose between the sun and sky halves of the
// natural-light state.
void sendNatural(QvReader &reader, QvLightReceiver *r, const Light &light, const char *firstName) {
  const NaturalLightState &n = reader.natural;
  const bool sun = light.letter == 'u';
  r->SetLabel(message(sun ? kMsgSunlight : kMsgSkylight));
  r->SetLightName(firstName);
  // Outside the codes 0 to 3 that the evaluators return.
  r->SetDistributionKind(4);
  r->SetColour(sun ? n.sunColour : n.skyColour);
  r->SetIntensity(n.directIlluminance);
  r->SetBeamAngle(kPiF);
  r->SetFieldAngle(kPiF);
  const float origin[3] = {0, 0, 0};
  r->SetPosition(origin);
  float frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The sky has no direction and keeps the identity frame.
  if (sun) frameFromDirection(n.negatedSunDirection, frame);
  r->SetFrame(frame);
  r->SetLightFlags(sun ? flagCode(unsigned(n.sunFlags)) | 1 : flagCode(unsigned(n.skyFlags)));
}

// Directional, spot and GL lights send a complete set of values and return from inside the switch.
// Point, linear and area lights send only colour, place and frame there, then break to the shared
// end, where the distribution supplies intensity, kind and angles.
void sendLight(QvReader &reader, QvLightReceiver *r, Light &light) {
  float frame[9];
  switch (light.letter) {
    case 'd':
    case 's': {
      const bool spot = light.letter == 's';
      r->SetDistributionKind(2);
      r->SetColour(light.colour);
      r->SetIntensity(light.intensity);
      // Readers of all versions leave cosines in the light, so one conversion back to angles is
      // enough.
      r->SetBeamAngle(spot ? std::acos(light.beamCosine) : kPiF);
      r->SetFieldAngle(spot ? std::acos(light.fieldCosine) : kPiF);
      const float origin[3] = {0, 0, 0};
      r->SetPosition(spot ? light.position : origin);
      frameFromDirection(light.direction, frame);
      r->SetFrame(frame);
      r->SetLightFlags(flagCode(light.flags));
      return;
    }
    case 'g': {
      if (light.glDirectional) {
        // Like a directional light: no position, the frame along the travel.
        const float origin[3] = {0, 0, 0};
        r->SetDistributionKind(2);
        r->SetColour(light.colour);
        r->SetIntensity(0);
        r->SetBeamAngle(kPiF);
        r->SetFieldAngle(kPiF);
        r->SetPosition(origin);
        frameFromDirection(light.position, frame);
        r->SetFrame(frame);
        r->SetLightFlags(flagCode(light.flags));
        return;
      }
      const float field = light.glCutoff;
      float beam = field;
      // The beam ends where the cosine raised to the exponent falls to one half, but not beyond
      // the cut-off. Exponent 1 gives acos(0.5), about 1.047, so a cut-off of 0.8 limits it to
      // 0.8. With exponent 0 the beam equals the field, and the division is avoided.
      if (light.glExponent > 0) beam = std::min(std::acos(std::pow(0.5f, 1 / light.glExponent)), field);
      r->SetDistributionKind(2);
      r->SetColour(light.colour);
      r->SetIntensity(0);
      r->SetBeamAngle(beam);
      r->SetFieldAngle(field);
      r->SetPosition(light.position);
      frameFromDirection(light.direction, frame);
      r->SetFrame(frame);
      r->SetLightFlags(flagCode(light.flags));
      return;
    }
    case 'p':
      r->SetColour(light.colour);
      r->SetPosition(light.position);
      // AdjustFrame changes its argument in place, so it gets a copy; of the evaluators only the
      // goniometric one alters it.
      std::memcpy(frame, light.frame, sizeof frame);
      light.distribution->evaluator->AdjustFrame(frame);
      r->SetFrame(frame);
      break;
    case 'l':
      r->SetColour(light.colour);
      r->SetLine(light.ends[0], light.ends[1]);
      r->SetFrame(light.frame);
      break;
    case 'a':
      r->SetColour(light.colour);
      // Any other point count sends no outline, just colour, frame and distribution.
      if (light.pointCount == 3) r->SetTriangle(light.points[0], light.points[1], light.points[2]);
      if (light.pointCount == 4) r->SetQuad(light.points[0], light.points[1], light.points[2], light.points[3]);
      r->SetFrame(light.frame);
      break;
  }
  r->SetLightFlags(flagCode(light.flags));
  sendDistribution(reader, r, *light.distribution);
}

// Skips newlines and carriage returns; returns the next character.
int nextSignificant(Stream &stream) {
  // An int, so that EOF stays distinct from every character.
  int c;
  do {
    c = stream.getc();
  } while (c == '\n' || c == '\r');
  return c;
}

// Reads one light and hands it over; 1 when read, 0 on a failure. *handed
// says whether the receiver met it: a switched-off sun or sky is read past
// unseen, so that no empty report reaches the receiver.
int readLight(QvReader &reader, Stream &stream, QvLightReceiver *receiver, bool *handed) {
  *handed = false;
  std::optional<std::string> firstName, secondName;
  // Names come before the record from version 7 on and after it in versions 2 to 6; version 1 has
  // none.
  if (reader.version >= 7) {
    if (!readNameLine(stream, firstName) || !readNameLine(stream, secondName)) return 0;
  }
  // Stays null below version 10, where lights carry no layer index.
  const std::string *layer = nullptr;
  if (reader.version >= 10) {
    unsigned char b[2];
    if (!stream.read(b, sizeof b)) return 0;
    layer = reader.layerNames.at(getI16(b));
  }
  if (stream.getc() == EOF) return 0;  // the state letter, not passed on
  const LightKind *kind = findKind(stream.getc());
  if (!kind) return 0;
  Light light;
  light.letter = kind->letter;
  if (!kind->read(reader, stream, light)) return 0;
  // Sun and sky have no name line in these versions; trying to read one would swallow the start of
  // the next light.
  if (reader.version >= 2 && reader.version <= 6 && !kind->natural) {
    if (!readOldNames(stream, firstName, secondName)) return 0;
  }
  // Tested only after the record has been read, so the stream already stands at the next light.
  if (kind->natural && !reader.natural.on) return 1;
  *handed = true;
  if (!receiver) return 1;
  receiver->Begin();
  receiver->SetLayer(layer ? layer->c_str() : nullptr);
  // Asked after Begin and SetLayer, so the receiver can already know the layer when it answers.
  if (!wants(receiver)) return 1;
  if (kind->natural) {
    sendNatural(reader, receiver, light, text(firstName));
  } else {
    receiver->SetLabel(text(secondName));
    receiver->SetLightName(text(firstName));
    sendLight(reader, receiver, light);
  }
  // A zero from Commit counts as a failure and ends the section.
  return receiver->Commit();
}

}  // namespace

// Reads lights until a "." stands where the next one would start; the end of the file before that
// is a failure.
int readLights(QvReader &reader, Stream &stream) {
  QvLightReceiver *receiver = reader.LightReceiver();
  int count = 0;
  int c = nextSignificant(stream);
  while (c != '.') {
    if (c == EOF) return 0;
    // The character belongs to the light, as the first of its name, layer index or state letter
    // depending on the version, so it goes back.
    stream.ungetc(c);
    bool handed = false;
    if (!readLight(reader, stream, receiver, &handed)) return 0;
    if (handed) count++;
    c = nextSignificant(stream);
  }
  // Set only when the whole section was read. It counts lights even without a receiver, but not a
  // sun or sky that is switched off.
  reader.lightCount = count;
  return 1;
}

}  // namespace rd
