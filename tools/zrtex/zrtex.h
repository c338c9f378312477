// zrtex, the texture tool: bakes the lighting of a solution file into
// texture images, one per surface (convert), one per texture used by the
// surfaces (relight) or one through a projection (project), and with
// -replace gives the surfaces the baked textures and writes the solution
// back through a temporary ".tzr" file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "m2t.h"
#include "texorient.h"

struct texture;

enum texMethod {
  TEX_METHOD_CONVERT = 0,
  TEX_METHOD_RELIGHT = 1,
  TEX_METHOD_PROJECT = 2,
};

// The settings of one run, with the defaults of a run given no options.
struct texSettings {
  int method = TEX_METHOD_RELIGHT;  // "-method"
  bool sourceNames = true;          // "-newnames" switches it off
  std::string folder;               // "-dir": images named after source textures go here
  std::string nameTemplate = "Mt.bmp";
  int format = 1;                   // of the template's extension
  int width = 128, height = 128;    // "-x", "-y"
  bool powerOfTwo = false, autoSize = false;
  float texelsPerUnit = 1000.0f;    // "-pix"
  int bitDepth = 24;                // "-bd"
  bool lights = false, allLayers = false, glShading = false, softShadows = false, alpha = false;
  int reflectionDepth = 10;         // "-rb"
  int samples = 1;                  // "-aa"
  bool illumination = false, edgeFill = false;
  bool fill = false;                // "-fill"
  float fillColour[3] = {0, 0, 0};
  bool ignoreOwnCoordinates = true; // "-useUV" switches it off
  bool replace = false, reset = false, deleteSurfaces = false;
  bool sharedTexels = false;        // "-sharedtexels": relight may give back shared texels
  bool inward = false;              // "-inward"
  bool overwrite = false;           // "-overwrite": images may replace existing files
  textureOrientation projection{};  // "-proj", "-frame"
  // Display settings; -1 when not given.
  float ambient = -1, brightness = -1, contrast = -1;
  float background[3] = {-1, -1, -1};
  std::string defaultsFile, layerFile, input, outputName;
  bool askOverwrite = false;        // "-i"

  // The run's state.
  std::string solutionFolder;          // baked names are stored as seen from it
  m2tSurfaceLink *surfaces = nullptr;  // every surface on a visible layer
  std::vector<std::pair<const texture *, int>> textureCounters;
  int imageCount = 0, failures = 0, successes = 0;
  int writeFailures = 0;        // images the system could not write
  bool outOfRoom = false;       // one of them for want of space: the bake stops
  bool imageOverInput = false;  // an image was refused: it would replace an input
  std::string failedNames;
  std::string firstFailure;  // the first image that failed with a reason, and why
};

// The format code of an extension, compared without regard to case: rgb 0,
// bmp 1, tga 2, gif 3, tif 4, jpg 5, eps 6, png 7, anything else -1.
int texImageFormatFromExtension(const char *extension);

enum texParseResult {
  TEX_OPTIONS_OK,
  TEX_OPTIONS_BAD,  // an error is pending: the option-error ending follows
};

// Reads the words after the program name into the settings; "-v" goes to
// the shared switch. The first bad option records its message and ends the scan.
texParseResult texParseOptions(int argc, char **argv, texSettings *settings);
// Prints the usage in category 4.
void texUsage(void);

// The name, format and depth of the image baked for the surfaces (count 0:
// a projected image), counting it; false when the name cannot be made.
struct texImageName {
  std::string path;
  int format = -1;
  int depth = 24;
};
texImageName texNameImage(texSettings *settings, int count, solSurface **surfaces);
// The name a surface stores for an image: as seen from the solution's
// folder, whole when the two share no folder, so that readers find it
// from the solution whatever their current folder.
std::string texStoredName(const texSettings &settings, const std::string &image);
// The output function handed to the bakes: saves the image and, with
// -replace, gives its surfaces the baked texture.
int texWriteImage(m2tImage *image, int count, solSurface **surfaces, m2tSettings *settings);

// A texture of a relight bake and how many places on its surfaces the
// most shared of its texels stands for (the repeats of the texture over
// each surface, and the surfaces, that lay that texel at a place of their
// own); the image can hold the light of only one of them.
struct texSharedTexels {
  const texture *source;
  int places;
  int surfaces;
};
// Every texture of the surfaces, in the order first met.
std::vector<texSharedTexels> texFindSharedTexels(m2tSurfaceLink *list);

// The program: its exit status.
int texMain(int argc, char **argv);
