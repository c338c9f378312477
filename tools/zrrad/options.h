// zrrad's settings and their command line.
#pragma once

#include <string>

// The settings, with the defaults of a run given no options.
struct radSettings {
  int changesRequest = -1;            // "-ac" 1, "-nac" 0, -1 leaves the solution's
  int checkpointSteps = 2147483647;   // "-cp"
  int checkpointSeconds = 2147483647; // "-cpt", given in minutes
  int reset = 0;                      // "-r"
  int directOnly = 0;                 // "-do"
  int visibilityMode = -1;            // "-sh": 0 all, 1 direct, 2 none; -1 the settings'
  int stepLimit = 2147483647;         // "-term"; 0 runs no step
  int timeLimitSeconds = 2147483647;  // "-termt", given in minutes; 0 runs no step
  float shootFraction = 1.0f;         // "-termp" / 100, within 0..1
  std::string defaultsFile;           // "-df"
  std::string layerFile;              // "-lf"
  int reportStatistics = 0;           // "-q"
  int boundedSubdivision = -1;        // "-pm" 1, "-nopm" 0, -1 not given
  std::string outputName;             // "-o"; empty: the input's name
  int askOverwrite = 0;               // "-i"
  int stopwatch = 0;                  // "-time"
  std::string input;                  // the first word that is not an option
};

enum radParseResult {
  RAD_OPTIONS_OK,
  RAD_OPTIONS_BAD,      // the last error is pending: the option-error ending follows
  RAD_OPTIONS_UNKNOWN,  // message 36 told: the usage follows, and status 1
};

// Reads the words after the program name into the settings ("-v" and "-nr"
// go to the shared switches). An unknown option tells message 36; a
// missing input records last error 37 with the last word, any word after
// the input 76 with that word and the input, and an option without its
// value 581.
radParseResult radParseOptions(int argc, char **argv, radSettings *settings);
// Prints the usage in category 4.
void radUsage(void);
