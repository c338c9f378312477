// The solution API over lights: queries, names, user flags, the sun and
// sky switches of the natural-light settings, direct shots and deletion.
#include <cstdlib>
#include <vector>

#include "analysisgrid.h"
#include "lightlists.h"
#include "natlight.h"
#include "shoot.h"
#include "solapi.h"
#include "windowlight.h"

namespace {

// The natural-light sun or sky flags; 0x200 and 0x400 are stored inverted.
struct NaturalFlags {
  // The accessors work on the whole flag word, so changing one bit means reading, altering and
  // storing all of it.
  uint16_t (*get)(void);
  void (*set)(uint16_t);
};

const NaturalFlags kSunFlags = {natLightGetSunFlags, natLightSetSunFlags};
const NaturalFlags kSkyFlags = {natLightGetSkyFlags, natLightSetSkyFlags};

// Stores the caller's on or off in the settings' own sense. For an inverted bit, on clears it: a
// stored 0x600 with bit 0x200 switched on becomes 0x400.
void storeNaturalFlag(const NaturalFlags &flags, uint16_t bit, int on) {
  bool setBit = bit == LIGHT_RAYTRACED ? on != 0 : on == 0;
  uint16_t value = flags.get();
  flags.set(setBit ? static_cast<uint16_t>(value | bit) : static_cast<uint16_t>(value & ~bit));
}

// Undoes the inversion of storeNaturalFlag, so a cleared 0x200 bit reads back as 1. The two must
// treat LIGHT_RAYTRACED alike or a set value would read back reversed.
int naturalFlag(const NaturalFlags &flags, uint16_t bit) {
  bool set = (flags.get() & bit) != 0;
  return (bit == LIGHT_RAYTRACED ? set : !set) ? 1 : 0;
}

// The light's user flag, through the setter that replaces a shot light
// where the change needs a new shot.
void applyToLight(light *l, uint16_t bit, int on) {
  if (bit == LIGHT_RAYTRACED)
    lightSetFlag100(l, on);
  else if (bit == LIGHT_NO_SHADOWS)
    lightSetFlag200(l, on);
  else
    lightSetFlag400(l, on);
}

// The setting is stored even without a valid solution; the sun in the lists is changed as well if
// there is one.
void setSunFlag(uint16_t bit, int on) {
  storeNaturalFlag(kSunFlags, bit, on);
  if (!solIsValid()) return;
  if (light *sun = lightListsFindSun()) applyToLight(sun, bit, on);
}

// Works like setSunFlag, except that several lights may stand for the sky, so both lists are
// searched.
void setSkyFlag(uint16_t bit, int on) {
  storeNaturalFlag(kSkyFlags, bit, on);
  if (!solIsValid()) return;
  // Collected first: changing a shot light's flag replaces it in the lists.
  std::vector<light *> natural;
  // The list walks keep their position between calls, so each has to be rewound before its loop.
  pendingListRewind();
  // A natural light without LIGHT_SUN takes the sky's setting; the sun is left to setSunFlag.
  while (light *l = pendingListNext())
    if (lightIsNatural(l) && !(l->flags & LIGHT_SUN)) natural.push_back(l);
  shotListRewind();
  while (light *l = shotListNext())
    if (lightIsNatural(l) && !(l->flags & LIGHT_SUN)) natural.push_back(l);
  for (light *l : natural) applyToLight(l, bit, on);
}

}  // namespace

int solHasWindowLights(int visibleOnly) {
  if (!solIsValid()) return 0;
  return lightListsCountWindows(visibleOnly) > 0 ? 1 : 0;
}

int solCountLightsOn(void) { return lightListsCountOn(1); }

// Shoots one light at once, outside the stepping loop. LIGHT_DELETED serves as the sign for this
// shot: set for a negative one, cleared for a normal one, whatever the light's real state.
int solShootLightDirect(light *l, int negative) {
  if (!solIsValid() || !l) return 0;
  uint16_t wasDeleted = l->flags & LIGHT_DELETED;
  if (negative)
    l->flags |= LIGHT_DELETED;
  else
    l->flags &= static_cast<uint16_t>(~LIGHT_DELETED);
  radShoot(l);
  // Puts back the deleted bit alone, so changes radShoot made to the other flags survive.
  l->flags = static_cast<uint16_t>((l->flags & ~LIGHT_DELETED) | wasDeleted);
  analysisGridInvalidate();
  return 1;
}

int solLightIsShot(const light *l) { return l && (l->flags & LIGHT_SHOT) ? 1 : 0; }

int solLightNames(char ***names) { return lightListsNames(names); }

void solFreeNames(char **names) { nameArrayFree(names); }

// With no match or a negative count the caller's pointer isn't written, so the count must be
// checked before using it.
int solFindLights(const char *name, const char *name2, light ***lights) {
  light **found = nullptr;
  int count = lightListsFindByNames(name, name2, &found);
  if (count < 1) return count;
  // The lists hand out an array of exactly that size, freed as the API's own.
  *lights = found;
  return count;
}

// Stores the pointer as given, so null takes the light off its layer.
int solLightSetLayer(light *l, layer *onLayer) {
  if (!l) return 0;
  l->layer = onLayer;
  return 1;
}

layer *solLightGetLayer(const light *l) { return l ? l->layer : nullptr; }

void solLightSetFlag100(light *l, int on) {
  if (l) lightSetFlag100(l, on);
}
int solLightGetFlag100(const light *l) { return l && lightGetFlag100(l) ? 1 : 0; }
// The setter may replace a light that was already shot, so callers must carry on with the returned
// pointer and not the one they passed.
light *solLightSetFlag200(light *l, int on) { return l ? lightSetFlag200(l, on) : nullptr; }
int solLightGetFlag200(const light *l) { return l ? lightGetFlag200(l) : 0; }
light *solLightSetFlag400(light *l, int on) { return l ? lightSetFlag400(l, on) : nullptr; }
int solLightGetFlag400(const light *l) { return l ? lightGetFlag400(l) : 0; }

// Returns 0 and leaves the colour unwritten if either pointer is null.
int solLightGetExitance(const light *l, color *exitance) {
  if (!l || !exitance) return 0;
  lightGetExitance(l, exitance);
  return 1;
}

void solSunSetFlag100(int on) { setSunFlag(LIGHT_RAYTRACED, on); }
void solSunSetFlag200(int on) { setSunFlag(LIGHT_NO_SHADOWS, on); }
void solSunSetFlag400(int on) { setSunFlag(LIGHT_NO_DIRECT, on); }
// The sun and sky getters answer from the natural-light settings, not from the lights in the
// lists, so they work without a valid solution.
int solSunGetFlag100(void) { return naturalFlag(kSunFlags, LIGHT_RAYTRACED); }
int solSunGetFlag200(void) { return naturalFlag(kSunFlags, LIGHT_NO_SHADOWS); }
int solSunGetFlag400(void) { return naturalFlag(kSunFlags, LIGHT_NO_DIRECT); }
void solSkySetFlag100(int on) { setSkyFlag(LIGHT_RAYTRACED, on); }
void solSkySetFlag200(int on) { setSkyFlag(LIGHT_NO_SHADOWS, on); }
void solSkySetFlag400(int on) { setSkyFlag(LIGHT_NO_DIRECT, on); }
int solSkyGetFlag100(void) { return naturalFlag(kSkyFlags, LIGHT_RAYTRACED); }
int solSkyGetFlag200(void) { return naturalFlag(kSkyFlags, LIGHT_NO_SHADOWS); }
int solSkyGetFlag400(void) { return naturalFlag(kSkyFlags, LIGHT_NO_DIRECT); }

light *solLightFindSun(void) { return lightListsFindSun(); }
light *solLightFindSky(void) { return lightListsFindSky(); }

int solLightDelete(light *l) { return lightListsDelete(l); }

int solLightSetName(light *l, const char *name) { return l ? lightSetName(l, name) : 0; }
int solLightSetName2(light *l, const char *name) { return l ? lightSetName2(l, name) : 0; }
const char *solLightGetName(const light *l) { return l ? l->name : nullptr; }
const char *solLightTypeName(const light *l) { return l ? lightTypeName(l) : nullptr; }

light *solPickLight(const mat4 *matrix, float x, float y) { return lightListsPick(matrix, x, y); }

int solLightsInRect(const mat4 *matrix, float xMin, float xMax, float yMin, float yMax, int any,
                    light ***lights) {
  return lightListsInRect(matrix, xMin, xMax, yMin, yMax, any, lights);
}

// For arrays such as the one from solFindLights, which must come from the malloc family; the
// lights they point to are not freed. Name arrays go to solFreeNames instead.
void solFreeArray(void *array) { std::free(array); }
