// Shared by the texture tests: a reader that makes images from a table the
// test fills, a temporary directory of image files, and text streams.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "feedback.h"
#include "parse_error.h"
#include "qvmessage.h"
#include "qvrecordinghandler.h"
#include "qvtestmessages.h"
#include "texture.h"

namespace texfix {

// What the test reader hands back for a path.
struct FakeImage {
  int width = 1, height = 1, channels = 3;
  std::function<uint32_t(int x, int y)> texel = [](int, int) { return 0xffffffffu; };  // RGBA bytes
  int result = TEXTURE_READ_OK;
  bool noPixels = false;
};

inline std::map<std::string, FakeImage> &fakeImages() {
  static std::map<std::string, FakeImage> images;
  return images;
}

inline int &fakeReads() {
  static int reads = 0;
  return reads;
}

inline int fakeReader(textureFileImage *out, const char *path) {
  ++fakeReads();
  auto found = fakeImages().find(path);
  if (found == fakeImages().end()) return TEXTURE_READ_CANNOT_OPEN;
  const FakeImage &image = found->second;
  out->width = image.width;
  out->height = image.height;
  out->channels = image.channels;
  if (image.result != TEXTURE_READ_OK || image.noPixels) return image.result;
  size_t count = static_cast<size_t>(image.width) * image.height;
  out->pixels = static_cast<unsigned char *>(std::malloc(count * 4));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      uint32_t t = image.texel(x, y);
      unsigned char *p = out->pixels + 4 * (static_cast<size_t>(y) * image.width + x);
      p[0] = t & 0xff;
      p[1] = (t >> 8) & 0xff;
      p[2] = (t >> 16) & 0xff;
      p[3] = t >> 24;
    }
  return TEXTURE_READ_OK;
}

// A fresh temporary directory, removed with its files at the end.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/qvtexXXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string &path() const { return path_; }
  // Creates (or rewrites) a file and returns its full path.
  std::string file(const std::string &name, const std::string &contents = "image") const {
    std::string full = path_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    FILE *f = std::fopen(full.c_str(), "wb");
    std::fputs(contents.c_str(), f);
    std::fclose(f);
    return full;
  }

 private:
  std::string path_;
};

// Installs the recording handler and the fake reader, with no images and
// an empty search path; puts everything back afterwards.
class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = &QvFeedbackHandler::GetDefault();
    QvFeedbackHandler::SetDefault(handler_);
    parseErrorReset();
    messageClearError();
    fakeImages().clear();
    fakeReads() = 0;
    textureSetReader(fakeReader);
    pathList *empty = pathListCreate(nullptr);
    texturePathSet(empty);
    pathListDestroy(empty);
  }
  void TearDown() override {
    textureSetReader(nullptr);
    QvFeedbackHandler::SetDefault(*previous_);
  }
  // Puts a fake image file in the temporary directory; its full path.
  std::string addImage(const std::string &name, const FakeImage &image) {
    std::string path = dir_.file(name);
    fakeImages()[path] = image;
    return path;
  }
  void searchDir(const std::string &directory) {
    pathList *list = pathListCreate(directory.c_str());
    texturePathSet(list);
    pathListDestroy(list);
  }
  QvRecordingHandler handler_;
  QvFeedbackHandler *previous_ = nullptr;
  TempDir dir_;
};

// True when the pending error is message `number` of "qvmsg" with the
// argument (errno's text may follow it).
// The pending error is message `number` of the path and the reason.
inline bool errorIs(int number, const char *path, const std::string &reason) {
  return messageHasError() && std::string(messageGetLastError()) == messageFormat("qvmsg", number, path, reason.c_str());
}

inline bool errorIs(int number, const char *argument = nullptr) {
  if (!messageHasError()) return false;
  std::string expected = argument ? messageFormat("qvmsg", number, argument)
                                  : qvMessageText("qvmsg", number);
  return !expected.empty() && std::string(messageGetLastError()).rfind(expected, 0) == 0;
}

inline std::string textOfStream(FILE *f) {
  long end = std::ftell(f);
  std::string text(static_cast<size_t>(end), '\0');
  std::rewind(f);
  size_t got = std::fread(text.data(), 1, text.size(), f);
  text.resize(got);
  return text;
}

inline FILE *streamOf(const std::string &text) {
  FILE *f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

}  // namespace texfix
