// The abstract feedback handler and the stream handler.
#include "feedback.h"

#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstring>
#include <iostream>

#include "qvmessage.h"
#include "stopsignals.h"

QvFeedbackHandler *QvFeedbackHandler::theDefault = nullptr;

namespace {

// Whether the standard error stream's last text was told without a line
// end; a signal handler reads it before writing its own line.
volatile std::sig_atomic_t errorLineOpen = 0;

// A text of blanks (or none) pads the running line and ends it rather than
// starting a line of its own: the programs end a progress line so.
bool padsLine(const char *text) { return std::strspn(text, " ") == std::strlen(text); }

}  // namespace

int feedbackLineOpen(void) { return errorLineOpen ? 1 : 0; }
void feedbackLineEnded(void) { errorLineOpen = 0; }

QvFeedbackHandler::QvFeedbackHandler()
    : verbosity_(Detail), eoln_(1), status_(Trace), warnings_(0), errors_(0) {}

QvFeedbackHandler::QvFeedbackHandler(const QvFeedbackHandler &other) { Copy(other); }

QvFeedbackHandler &QvFeedbackHandler::operator=(const QvFeedbackHandler &other) {
  if (this != &other) Copy(other);
  return *this;
}

QvFeedbackHandler::~QvFeedbackHandler() = default;

void QvFeedbackHandler::Copy(const QvFeedbackHandler &other) {
  verbosity_ = other.verbosity_;
  eoln_ = other.eoln_;
  status_ = other.status_;
  warnings_ = other.warnings_;
  errors_ = other.errors_;
}

void QvFeedbackHandler::SetVerbosity(Category c) { verbosity_ = c; }
void QvFeedbackHandler::SetEOLN(int on) { eoln_ = on; }

QvFeedbackHandler::Category QvFeedbackHandler::GetStatus(int &warnings, int &errors) {
  warnings = warnings_;
  errors = errors_;
  return status_;
}

QvFeedbackHandler::Category QvFeedbackHandler::GetStatus() { return status_; }

void QvFeedbackHandler::ResetStatus() {
  status_ = Trace;
  warnings_ = 0;
  errors_ = 0;
}

void QvFeedbackHandler::SetStatus(Category c) {
  if (c > status_) status_ = c;
  if (c == Warning) ++warnings_;
  if (c == Error) ++errors_;
}

QvFeedbackHandler &QvFeedbackHandler::GetDefault() {
  if (!theDefault) {
    // Lives until the process exits; the library creates it when it loads.
    static QvStreamFeedbackHandler *standard = new QvStreamFeedbackHandler();
    theDefault = standard;
  }
  return *theDefault;
}

void QvFeedbackHandler::SetDefault(QvFeedbackHandler &handler) { theDefault = &handler; }

QvStreamFeedbackHandler::QvStreamFeedbackHandler() : in_(&std::cin), out_(&std::cerr) {}

QvStreamFeedbackHandler::QvStreamFeedbackHandler(std::ostream &out, std::istream &in)
    : in_(&in), out_(&out) {}

QvStreamFeedbackHandler::QvStreamFeedbackHandler(const QvStreamFeedbackHandler &other)
    : QvFeedbackHandler(other), in_(other.in_), out_(other.out_), promptPrefix_(other.promptPrefix_) {}

QvStreamFeedbackHandler &QvStreamFeedbackHandler::operator=(const QvStreamFeedbackHandler &other) {
  QvFeedbackHandler::operator=(other);
  in_ = other.in_;
  out_ = other.out_;
  promptPrefix_ = other.promptPrefix_;
  return *this;
}

QvStreamFeedbackHandler::~QvStreamFeedbackHandler() = default;

void QvStreamFeedbackHandler::TellUser(Category c, const QvMessage &message) {
  SetStatus(c);
  if (c < GetVerbosity()) return;
  const char *text = message.Text().c_str();
  // A warning is a line of its own program's, as its errors are: one that
  // does not name the program yet (a reader's, from a library) is told
  // after the prefix.
  std::string prefixed;
  if (c == Warning && !promptPrefix_.empty() && *text && text[0] != '\r' && text[0] != '\n' &&
      std::strncmp(text, promptPrefix_.c_str(), promptPrefix_.size()) != 0) {
    prefixed = promptPrefix_ + text;
    text = prefixed.c_str();
  }
  // An interrupt's handler, which writes its own line, waits until the text
  // and whether it left the line open are both out: else its line could be
  // glued to the text ("Frame 15prog: interrupted").
  const bool toErrors = out_ == &std::cerr;
  sigset_t held, previous;
  stopSignalsFill(&held);
  if (toErrors) pthread_sigmask(SIG_BLOCK, &held, &previous);
  if (toErrors) lineOpen_ = errorLineOpen != 0;  // a signal handler may have ended it
  // A running line (told without a line end) is ended before any other
  // text, unless the text rewrites it from its start.
  if (lineOpen_ && GetEOLN() && text[0] != '\r' && !padsLine(text)) *out_ << '\n';
  *out_ << text;
  if (GetEOLN()) *out_ << '\n';
  lineOpen_ = GetEOLN() ? false : lineOpen_ || *text;
  out_->flush();  // progress lines without an end of line must show too
  if (toErrors) {
    errorLineOpen = lineOpen_ ? 1 : 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
}

QvFeedbackHandler::Response QvStreamFeedbackHandler::PromptUser(PromptType type,
                                                                const QvMessage &message) {
  // Told as a warning is: a running progress line is ended first.
  const int eoln = GetEOLN();
  SetEOLN(1);
  TellUser(Warning, QvMessage::FromText((promptPrefix_ + message.Text()).c_str()));
  SetEOLN(eoln);
  return type == Continue ? GoOn : Stop;
}

void QvStreamFeedbackHandler::SetPromptPrefix(const char *prefix) { promptPrefix_ = prefix ? prefix : ""; }
