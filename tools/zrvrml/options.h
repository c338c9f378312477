// zrvrml's settings and their command line.
#pragma once

#include <string>
#include <vector>

#include "geomtypes.h"

struct vrmlWriter;

struct vrmlToolSettings {
  int activeLayersOnly = 0;          // "-a"
  std::vector<int> lodBreaks{2};     // "-bf": the list given, then 2
  int compact = 1;                   // "-c" 0
  int askOverwrite = 0;              // "-i"
  int inlineFiles = 1;               // "-iw" 0
  std::vector<float> transitions;    // "-ldc": switch distances
  int minLod = 0;                    // "-ml", at least 0
  int textures = 1;                  // "-nt" 0
  std::string output;                // "-o", required
  float scale = 1.0f;                // "-s", not 0
  mat4 axes{};                       // "-t", "x-zy" when not given
  int embedTextures = 0;             // "-tem" 1
  int unitCode = 0;                  // "-u"
  std::string urlBase;               // "-url"
  bool urlGiven = false;
  int verbosity = 0;                 // "-v", one more for every further "v"
  std::string input;                 // the solution file
};

// Reads the words after the program name. False after telling what was
// wrong, naming the option or the word; the caller then prints the usage and
// ends with 1.
bool vrmlToolParseOptions(int argc, char **argv, vrmlToolSettings *settings);
// Gives the writer every setting (the factor 1 and no browser name among
// them); the URL base is the caller's.
void vrmlToolApplySettings(vrmlWriter *writer, const vrmlToolSettings &settings);
// The usage, in category 4.
void vrmlToolUsage(void);
// The unit code of a unit's name or abbreviation (any case); 0 for none.
int vrmlToolParseUnits(const char *word);
// Comma-separated split counts (at most 31, each from 1 to 1024), followed by
// a final 2; false for anything else.
bool vrmlToolParseLodBreaks(const char *text, std::vector<int> *breaks);
// Comma-separated decimal distances above 0, each beyond the one before;
// false for anything else, with the refusal pending when a distance is no
// number in range (too large for a float, not finite, not decimal).
bool vrmlToolParseTransitions(const char *text, std::vector<float> *distances);
