// The command line of zrray and zrrayf: one list of option variables, with
// the defaults of a run given no options.
#pragma once

#include <string>
#include <vector>

#include "traceimage.h"

// Not given: the settings that apply only within a range keep this.
constexpr int kRayNotSet = -1;
// The window position's default: centred.
constexpr int kRayNoPosition = 1000000;
// Unset bounds of the region of interest.
constexpr int kRayRegionMin = -2147483647;
constexpr int kRayRegionMax = 2147483647;

// Which program's options are parsed.
enum rayProgram { RAY_IMAGES, RAY_VALUES };

struct rayRegion {
  int xmin = kRayRegionMin, xmax = kRayRegionMax;
  int ymin = kRayRegionMin, ymax = kRayRegionMax;
};

struct raySettings {
  int antialiasLevel = 1;            // "-aa"
  bool adaptive = false;             // "-aaa": takes the place of "-aa"
  float adaptiveContrast = 0;
  int adaptiveLevel = 1;
  float adaptiveSpread = 0;
  traceAntialias antialias{};        // filled last from the above
  std::string animationFile;         // "-af"
  std::string recoverFile;           // "-recover": a partial SGI-RGB image
  bool hasFogColor = false;          // "-fogc", each 0..255
  int fogColor[3] = {0, 0, 0};
  bool hasFogDensity = false;        // "-fogd"
  float fogDensity = 0;
  int fogFunction = kRayNotSet;      // "-fogf": 0 none, 1 linear, 2 fog, 3 haze
  float fps = 0;                     // "-fps": used when above 0
  int interlace = 0;                 // "-il" or "-odd"
  int evenFirst = 0;                 // "-il" sets it, "-odd" clears it
  int ambient = kRayNotSet;          // "-amb", applied when 0..200
  int brightness = kRayNotSet;       // "-bri", applied when 0..200
  int contrast = kRayNotSet;         // "-contr", applied when 0..100
  int background[3] = {kRayNotSet, 0, 0};  // "-bg", applied when red is not negative
  int firstFrame = kRayNotSet;       // "-sf": used when 0 or more
  int lastFrame = kRayNotSet;        // "-ef": used when 0 or more
  std::string frameListFile;         // "-ff"; "-" is standard input
  bool hasFrameList = false;
  int step = 1;                      // "-step", at least 1
  int alpha = 0;                     // "-alpha"
  std::string defaultsFile;          // "-df"
  int window = 0;                    // "-w" or "-wp"
  int windowX = kRayNoPosition, windowY = kRayNoPosition;  // "-wp"
  int cullBackFaces = 1;             // "-nc" clears it
  int reflectionDepth = 10;          // "-rb", at least 0
  int allLayers = 0;                 // "-alls"
  int softShadows = 0;               // "-soft"
  int shadowLights = 0;              // "-sh"
  int textures = 1;                  // "-nt" clears it
  int shadeMode = 0;                 // "-gl" sets 1
  int stopwatch = 0;                 // "-time"
  std::vector<std::string> viewFiles;  // "-vf" (one) or "-svf" ... "-evf"
  bool viewList = false;
  std::string layerFile;             // "-lf"
  std::string rayFile;               // "-rf"
  int width = 0, height = 0;         // "-x", "-y"
  int bitsPerPixel = 24;             // "-bd"
  rayRegion region;                  // "-roi"
  int binary = 0;                    // zrrayf "-b"
  int threeValues = 0;               // zrrayf "-rgb"
  std::string input, output;         // the two words after the options
};

// Reads the words after the program name into the settings ("-v" and "-nr"
// go to the shared switches), then fills the antialias record; 1, or 0 with
// the last error recorded: a missing value (229 to 254, 311), an unknown
// "-fogf" word (235), an unknown option (255), fewer than two names (173)
// or more (174). zrrayf knows only its own options.
int rayParseOptions(int argc, char **argv, raySettings *settings, rayProgram program);
// The usage in category 4.
void rayUsage(void);
void rayfUsage(void);
