// Independent programs that tests check our files with (ImageMagick,
// Ghostscript, netpbm). scripts/setup installs them, so a missing one is a
// failure of the machine's set-up, never a reason to skip.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// True when the program is on the PATH.
inline bool qvHaveTool(const char *name) {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// The standard output of a shell command, and whether it exited with 0.
inline bool qvRunTool(const std::string &command, std::string &output) {
  output.clear();
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  return pclose(pipe) == 0;
}

// A picture as a netpbm file gives it: rows from the top, `depth` samples
// per pixel (1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha), each sample
// up to maxval (255 or 65535).
struct QvPeerImage {
  int width = 0, height = 0, depth = 0, maxval = 0;
  std::vector<unsigned> samples;
  unsigned at(int x, int rowFromTop, int sample) const {
    return samples[(static_cast<size_t>(rowFromTop) * width + x) * depth + sample];
  }
};

// Parses a PGM, PPM (P5, P6) or PAM (P7) file; false when it is none of them
// or is cut short.
inline bool qvParsePnm(const std::string &bytes, QvPeerImage &image) {
  size_t at = 0;
  auto word = [&]() {
    std::string w;
    while (at < bytes.size()) {
      char c = bytes[at];
      if (c == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        if (!w.empty()) break;
        ++at;
      } else {
        w += c;
        ++at;
      }
    }
    return w;
  };
  const std::string magic = word();
  image = QvPeerImage();
  if (magic == "P5" || magic == "P6") {
    image.depth = magic == "P5" ? 1 : 3;
    image.width = std::atoi(word().c_str());
    image.height = std::atoi(word().c_str());
    image.maxval = std::atoi(word().c_str());
  } else if (magic == "P7") {
    for (std::string key = word(); !key.empty() && key != "ENDHDR"; key = word()) {
      if (key == "WIDTH") image.width = std::atoi(word().c_str());
      else if (key == "HEIGHT") image.height = std::atoi(word().c_str());
      else if (key == "DEPTH") image.depth = std::atoi(word().c_str());
      else if (key == "MAXVAL") image.maxval = std::atoi(word().c_str());
      else if (key == "TUPLTYPE") word();
    }
  } else {
    return false;
  }
  ++at;  // the single blank after the header
  if (image.width <= 0 || image.height <= 0 || image.depth <= 0 || image.maxval <= 0) return false;
  const size_t count = static_cast<size_t>(image.width) * image.height * image.depth;
  const size_t bytesPerSample = image.maxval > 255 ? 2 : 1;
  if (bytes.size() < at + count * bytesPerSample) return false;
  image.samples.resize(count);
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + at);
  for (size_t i = 0; i < count; ++i)
    image.samples[i] = bytesPerSample == 2 ? (p[2 * i] << 8 | p[2 * i + 1]) : p[i];
  return true;
}

// Runs a command that writes a netpbm file to its standard output.
inline bool qvReadPeerImage(const std::string &command, QvPeerImage &image) {
  std::string bytes;
  return qvRunTool(command, bytes) && qvParsePnm(bytes, image);
}
