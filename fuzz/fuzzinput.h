// What the fuzz targets share: a feedback handler that tells nothing and
// goes on, the input as a stream or as a scratch file, and seed writing.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "feedback.h"

namespace fuzz {

// Tells nothing and lets every recoverable read go on, so that the fuzzer
// also reaches the code after the questions.
class Quiet : public QvFeedbackHandler {
 public:
  void TellUser(Category, const QvMessage &) override {}
  Response PromptUser(PromptType, const QvMessage &) override { return GoOn; }
};

inline void beQuiet() {
  static Quiet quiet;
  QvFeedbackHandler::SetDefault(quiet);
}

// The bytes as a read-only stream (null when they cannot be); fclose it.
inline FILE *streamOf(const uint8_t *data, size_t size) {
  static char empty = 0;
  return size ? fmemopen(const_cast<uint8_t *>(data), size, "rb") : fmemopen(&empty, 1, "r");
}

// Writes the bytes to this process's scratch file of that suffix and returns
// its name (empty when it cannot be written), for readers that take a name.
inline std::string scratchFile(const uint8_t *data, size_t size, const char *suffix) {
  const std::string directory = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  const std::string path =
      directory + "/qvfuzz." + std::to_string(getpid()) + "." + suffix;
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return std::string();
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && written ? path : std::string();
}

// The contents of a file (empty when it cannot be read).
inline std::string fileBytes(const std::string &path) {
  std::string bytes;
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

// A command line from the bytes: the program's name, then one word per line
// (at most `most` words), ready as argc and argv.
class CommandLine {
 public:
  CommandLine(const char *program, const std::string &text, size_t most) {
    words_.push_back(program);
    size_t at = 0;
    while (at <= text.size() && words_.size() <= most) {
      const size_t end = std::min(text.find('\n', at), text.size());
      words_.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    for (std::string &w : words_) argv_.push_back(w.data());
    argv_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(argv_.size()) - 1; }
  char **argv() { return argv_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char *> argv_;
};

// Writes a seed into the folder.
inline void saveSeed(const std::string &folder, const std::string &name, const std::string &bytes) {
  if (FILE *f = std::fopen((folder + "/" + name).c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// What a writer puts into a stream, as bytes.
template <typename Write>
std::string written(Write write) {
  std::string bytes;
  if (FILE *f = std::tmpfile()) {
    write(f);
    std::fflush(f);
    std::rewind(f);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

}  // namespace fuzz
