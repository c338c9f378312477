// The display values that travel with the defaults: ambient term,
// brightness, contrast, the old speed and the background colour.
#include "procparams.h"

namespace {

// One instance of this holds the state behind both sets of accessors: the display functions read
// and write it directly, and the sol functions go through them, so a value set under one name is
// read back under the other. The initialisers are what the getters return until a setter runs.
struct DisplayValues {
  float ambientStrength = 100.0f;
  int ambientOn = 1;
  float contrast = 100.0f;
  float brightness = 50.0f;
  int oldSpeed = 1;
  uint16_t background[3] = {0, 0, 0};
};

DisplayValues display;

// Limits before narrowing, since a plain cast would wrap a negative: -1 would become 65535. Here
// -1 gives 0, 300 gives 255 and 128 stays 128.
uint16_t limitComponent(int value) {
  if (value < 0) return 0;
  return static_cast<uint16_t>(value > 255 ? 255 : value);
}

}  // namespace

float displayGetAmbientStrength(void) { return display.ambientStrength; }
void displaySetAmbientStrength(float strength) { display.ambientStrength = strength; }
int displayGetAmbientOn(void) { return display.ambientOn; }
void displaySetAmbientOn(int on) { display.ambientOn = on; }
float displayGetContrast(void) { return display.contrast; }
void displaySetContrast(float contrast) { display.contrast = contrast; }
float displayGetBrightness(void) { return display.brightness; }
void displaySetBrightness(float brightness) { display.brightness = brightness; }
int displayGetOldSpeed(void) { return display.oldSpeed; }
void displaySetOldSpeed(int speed) { display.oldSpeed = speed < 1 ? 1 : speed; }

void displayGetBackgroundColor(uint16_t *r, uint16_t *g, uint16_t *b) {
  if (r) *r = display.background[0];
  if (g) *g = display.background[1];
  if (b) *b = display.background[2];
}

// Stores the components as given, although 16 bits can hold more than 255; a caller with unchecked
// values goes through solSetDisplayBackground.
void displaySetBackgroundColor(uint16_t r, uint16_t g, uint16_t b) {
  display.background[0] = r;
  display.background[1] = g;
  display.background[2] = b;
}

int solGetDisplayAmbient(float *strength) {
  if (strength) *strength = displayGetAmbientStrength();
  return displayGetAmbientOn();
}

// Strength and flag are stored independently, so switching ambient off keeps the strength passed
// with it.
void solSetDisplayAmbient(float strength, int on) {
  displaySetAmbientStrength(strength);
  displaySetAmbientOn(on);
}

float solGetDisplayBrightness(void) { return displayGetBrightness(); }
void solSetDisplayBrightness(float brightness) { displaySetBrightness(brightness); }
float solGetDisplayContrast(void) { return displayGetContrast(); }
void solSetDisplayContrast(float contrast) { displaySetContrast(contrast); }
int solGetDisplaySpeed(void) { return displayGetOldSpeed(); }
void solSetDisplaySpeed(int speed) { displaySetOldSpeed(speed); }

void solGetDisplayBackground(uint16_t *r, uint16_t *g, uint16_t *b) {
  displayGetBackgroundColor(r, g, b);
}

// Takes int so that out-of-range values reach limitComponent intact.
void solSetDisplayBackground(int r, int g, int b) {
  displaySetBackgroundColor(limitComponent(r), limitComponent(g), limitComponent(b));
}
