// The state of a zrray or zrrayf run that the driver's parts share: the
// settings, the image being traced and where the work is, which an
// interrupt tells (rayinterrupt.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raydriver.h"
#include "raystamp.h"
#include "view.h"

struct rayRunState {
  raySettings settings;
  rayProgram program = RAY_IMAGES;
  const rayOutput *output = nullptr;
  view camera{};
  int width = 0, height = 0;
  std::string outputName;
  std::string extension;  // the output's, for the names of frames and views
  std::string partial;    // "-recover"; the first image only
  std::vector<std::string> words;  // the command line after the program name
  // The image being traced, for what an interrupt tells.
  int rowsWritten = 0, rowsTraced = 0;
  int frame = -1;          // its animation frame
  bool frameList = false;  // the frames come from a list ("-ff")
  std::vector<int> listedFrames;  // a list file's frames
  size_t listedAt = 0;     // the index of the frame being traced in them
  std::string viewFile;    // its view file in a list
  size_t viewIndex = 0;    // and its index there
  std::string imageName;
  int imageHeight = 0;
  int rowsPassed = 0;      // its rows written, in the order they are traced
  std::string stamp;       // what it is traced with (raystamp.h)
  raySequence resume;      // where the partial image's random sequence stood
  uint32_t sequenceAfterRow = 0;  // where it stands after the last row written
  int noiseAfterRow = 0;          // and whether the noise table was made
  rayInputs inputs;        // the digests of the files the pixels come from
  // Where the random sequence stands as each picture begins: the same for
  // every picture, so that a picture's pixels do not depend on the pictures
  // traced before it, and a list continued from any picture gives the
  // pictures of a run never stopped.
  uint32_t pictureSequence = 0;
  std::vector<std::string> finished;  // the images finished
  std::string listName;    // a frame list read as it comes ("-ff -", a pipe)
  // The texts of the texture failures told before the work, which the
  // tracing records again and which end no run.
  std::vector<std::string> textureFailures;
};

// The one run of the process.
rayRunState &rayState();
