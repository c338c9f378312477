// A feedback handler for tests: records what is told and asked, one line
// each ("category:text", "?text"), and answers every question alike.
#pragma once

#include <sstream>

#include "feedback.h"

class QvRecordingHandler : public QvFeedbackHandler {
 public:
  void TellUser(Category c, const QvMessage &m) override {
    SetStatus(c);
    told << c << ":" << m.Text() << "\n";
  }
  Response PromptUser(PromptType, const QvMessage &m) override {
    ++prompts;
    told << "?" << m.Text() << "\n";
    return answer;
  }
  Response answer = GoOn;
  int prompts = 0;
  std::ostringstream told;
};
