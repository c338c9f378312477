// Shared by the scene reader's tests: a feedback handler that records what
// is told and asked and answers questions from a queue, scene texts built
// line by line with either line end, and scene objects read from them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "feedback.h"
#include "lwscene.h"
#include "qvmessage.h"

class RecordingHandler : public QvFeedbackHandler {
 public:
  struct Told {
    int category;
    std::string text;
  };
  RecordingHandler() : previous_(&QvFeedbackHandler::GetDefault()) { SetDefault(*this); }
  ~RecordingHandler() override { SetDefault(*previous_); }

  void TellUser(Category c, const QvMessage &message) override {
    told.push_back({c, message.Text()});
  }
  Response PromptUser(PromptType, const QvMessage &message) override {
    asked.push_back(message.Text());
    if (answers.empty()) return GoOn;
    int answer = answers.front();
    answers.pop_front();
    return static_cast<Response>(answer);
  }
  // Everything told or asked, in order.
  std::vector<std::string> all() const {
    std::vector<std::string> texts = asked;
    for (const Told &t : told) texts.push_back(t.text);
    return texts;
  }

  std::vector<Told> told;
  std::vector<std::string> asked;
  std::deque<int> answers;

 private:
  QvFeedbackHandler *previous_;
};

// The text of message `number` of the importer's catalogue with one argument.
inline std::string lwsText(int number, const char *argument = "") {
  return messageFormat("qvlws", number, argument);
}

// Lines joined with the line end.
inline std::string sceneText(const std::vector<std::string> &lines, const char *eol = "\n") {
  std::string text;
  for (const std::string &line : lines) text += line + eol;
  return text;
}

// A scene object whose module is none, reading texts held in memory.
class TestScene : public LWScene {
 public:
  TestScene() : LWScene(nullptr) {}
  int Read(const std::string &text, int mode = LWSceneFile::errorAsk) {
    ResetScene();
    errorMode = mode;
    OpenText(text);
    return ParseScene();
  }
  LWItem *item(std::size_t i) const { return i < items.size() ? items[i].get() : nullptr; }
  LWLight *light(std::size_t i) const { return dynamic_cast<LWLight *>(item(i)); }
  LWObject *object(std::size_t i) const { return dynamic_cast<LWObject *>(item(i)); }
};

// A temporary directory removed with its files.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/lwstestXXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "/tmp";
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string &path() const { return path_; }
  std::string write(const std::string &name, const std::string &text) const {
    std::string file = path_ + "/" + name;
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) std::system(("mkdir -p '" + path_ + "/" + name.substr(0, slash) + "'").c_str());
    FILE *f = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return file;
  }

 private:
  std::string path_;
};

// Nine channels, two keys: key 1 at frame `first`, key 2 at frame `second`.
inline std::vector<std::string> motionLines(const char *keyword, const char *key1,
                                            const char *key2, int first = 0, int second = 30,
                                            int channels = 9) {
  return {std::string(keyword) + " (unnamed)",
          "  " + std::to_string(channels) + " 2",
          std::string("  ") + key1,
          "  " + std::to_string(first) + " 0 0.0 0.0 0.0",
          std::string("  ") + key2,
          "  " + std::to_string(second) + " 0 0.0 0.0 0.0",
          "EndBehavior 1"};
}
