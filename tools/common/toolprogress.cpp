// Progress texts go through the default handler with its end of line
// switched off, so that the next update overwrites the same line.
#include "toolprogress.h"

#include <string>

#include "feedback.h"
#include "qvmessage.h"
#include "tool.h"

namespace {

constexpr int kLineWidth = 80;
constexpr char kSpinner[] = "|/-\\";

}  // namespace

void toolProgressShow(toolProgress *progress, float fraction, const char *extra) {
  if (!progress || !toolIsVerbose()) return;
  if (fraction < 0.0f) {
    int blanks = kLineWidth - progress->shownLength;
    std::string padding(blanks > 0 ? blanks : 0, ' ');
    messageTell("qvmsg", MSG_INFO, progress->endMessage, padding.c_str());
    progress->shownLength = 0;
    return;
  }
  if (toolHasNoRunningLine()) return;
  const char spinner[2] = {kSpinner[progress->counter % 4], '\0'};
  ++progress->counter;
  int percent = static_cast<int>(fraction * 100.0f);
  QvMessage text = extra ? QvMessage("qvmsg", progress->progressMessage, spinner, percent, extra)
                         : QvMessage("qvmsg", progress->progressMessage, spinner, percent);
  QvFeedbackHandler &handler = QvFeedbackHandler::GetDefault();
  handler.SetEOLN(0);
  handler.TellUser(QvFeedbackHandler::Info, text);
  handler.SetEOLN(1);
  if (progress->shownLength == 0) progress->shownLength = text.Length();
}
