// zrrender's settings and their command line.
#pragma once

#include <string>
#include <vector>

// Not given: the settings that apply only within a range keep this.
constexpr int kRenderNotSet = -1;
#include "tooloptions.h"

// The window position option's default: no position was given, and the
// window is centred (toolWindowCentred).
constexpr int kRenderNoPosition = kToolCentredWindow;

// Display modes of "-dm": the mode word and the maximum depth of displaySetMode.
struct renderDisplayMode {
  const char *name;
  int mode;
  int maxDepth;
};
// The mode of a "-dm" word; null when the word is not one of them.
const renderDisplayMode *renderFindDisplayMode(const char *word);

// The settings, with the defaults of a run given no options.
struct renderSettings {
  int passes = 1;                     // "-aa", clamped to 1..10 after parsing
  std::string animationFile;          // "-af"
  float fps = 0;                      // "-fps": used when above 0
  int firstFrame = kRenderNotSet;     // "-sf": used when 0 or more
  int lastFrame = kRenderNotSet;      // "-ef": used when 0 or more
  int step = 1;                       // "-step", at least 1
  std::string frameListFile;          // "-ff"; "-" is standard input
  bool hasFrameList = false;
  int interlace = 0;                  // "-il" or "-odd"
  int fieldOrder = 0;                 // "-il" sets it, "-odd" clears it
  int width = 0, height = 0;          // "-x", "-y"
  int bitsPerPixel = 24;              // "-bd"
  bool hasBitsPerPixel = false;
  std::vector<std::string> viewFiles; // "-vf" (one) or "-svf" ... "-evf"
  bool viewList = false;              // the files came from "-svf"
  std::string layerFile;              // "-lf"
  std::string defaultsFile;           // "-df"
  const renderDisplayMode *mode;      // "-dm", "shaded" by default
  int textures = 1;                   // "-nt" clears it
  int drawFlag = 1;                   // "-nc" clears it
  int blend = 0;                      // "-blend"
  int lineSmooth = 0;                 // "-la"
  int modelLighting = 0;              // "-enh"
  int ambient = kRenderNotSet;        // "-amb", applied when 0..200
  int brightness = kRenderNotSet;     // "-bri", applied when 0..200
  int contrast = kRenderNotSet;       // "-contr", applied when 0..100
  bool hasBackground = false;         // "-bg"
  int background[3] = {0, 0, 0};
  bool hasFogColor = false;           // "-fogc", each 0..255
  int fogColor[3] = {0, 0, 0};
  bool hasFogDensity = false;         // "-fogd"
  float fogDensity = 0;
  int fogFunction = kRenderNotSet;    // "-fogf": 0 none, 1 linear, 2 fog, 3 haze
  int window = 0;                     // "-w" or "-wp": a visible window
  int windowX = kRenderNoPosition;    // "-wp"
  int windowY = kRenderNoPosition;
  int stopwatch = 0;                  // "-time"
  std::string input;                  // the two words after the options
  std::string output;

  renderSettings();
};

// Reads the words after the program name into the settings ("-v" and "-nr"
// go to the shared switches); 1, or 0 with the last error recorded: a
// missing value (149 to 171, 221, 307 by option), an unknown "-fogf" word
// (161) or "-dm" word (163), an unknown option (172), fewer than two names
// (173) or more (174).
int renderParseOptions(int argc, char **argv, renderSettings *settings);
// Prints the usage in category 4.
void renderUsage(void);
