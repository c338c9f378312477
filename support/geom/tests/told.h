// Records what the library tells the default feedback handler.
#pragma once

#include <string>
#include <vector>

#include "feedback.h"
#include "qvmessage.h"

// Construction installs the recorder as default handler and destruction restores the previous one,
// so nested recorders must end in reverse order. Messages collect in told with their category;
// prompts are answered with Stop and not recorded.
class ToldMessages : public QvFeedbackHandler {
 public:
  struct Told {
    int category;
    std::string text;
  };
  ToldMessages() : previous_(&QvFeedbackHandler::GetDefault()) {
    QvFeedbackHandler::SetDefault(*this);
  }
  ~ToldMessages() override { QvFeedbackHandler::SetDefault(*previous_); }
  void TellUser(Category c, const QvMessage &message) override {
    told.push_back({c, message.Text()});
  }
  Response PromptUser(PromptType, const QvMessage &) override { return Stop; }

  std::vector<Told> told;

 private:
  QvFeedbackHandler *previous_;
};
