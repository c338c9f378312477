// Feedback handlers: the one sink through which every message reaches the user.
#pragma once

#include <iosfwd>
#include <string>

#include "qvapi.h"

class QvMessage;

class QV_API QvFeedbackHandler {
 public:
  enum Category {
    Trace = 0, Debug = 1, Verbose = 2,
    Detail = 3, Info = 4, Warning = 5, Error = 6, Fatal = 7,
  };
  enum PromptType { Continue = 0 };
  enum Response { Stop = 0, GoOn = 1, GoOnAlways = 2 };

  QvFeedbackHandler();
  QvFeedbackHandler(const QvFeedbackHandler &other);
  QvFeedbackHandler &operator=(const QvFeedbackHandler &other);
  virtual ~QvFeedbackHandler();

  virtual void TellUser(Category c, const QvMessage &message) = 0;
  virtual Response PromptUser(PromptType type, const QvMessage &message) = 0;
  virtual void SetVerbosity(Category c);
  virtual void SetEOLN(int on);
  // Writes the warning and error counts; returns the highest category told.
  virtual Category GetStatus(int &warnings, int &errors);
  virtual Category GetStatus();
  virtual void ResetStatus();

  Category GetVerbosity() const { return verbosity_; }
  int GetEOLN() const { return eoln_; }

  // The process-wide handler; created on the standard streams when the library loads.
  static QvFeedbackHandler &GetDefault();
  // Installs a handler the caller keeps owning.
  static void SetDefault(QvFeedbackHandler &handler);

 protected:
  // Raises the status to c when higher; counts warnings (5) and errors (6).
  virtual void SetStatus(Category c);

 private:
  void Copy(const QvFeedbackHandler &other);

  Category verbosity_;
  int eoln_;
  Category status_;
  int warnings_;
  int errors_;

  static QvFeedbackHandler *theDefault;
};

class QV_API QvStreamFeedbackHandler : public QvFeedbackHandler {
 public:
  QvStreamFeedbackHandler();  // standard error and standard input
  QvStreamFeedbackHandler(std::ostream &out, std::istream &in);
  QvStreamFeedbackHandler(const QvStreamFeedbackHandler &other);
  QvStreamFeedbackHandler &operator=(const QvStreamFeedbackHandler &other);
  ~QvStreamFeedbackHandler() override;

  void TellUser(Category c, const QvMessage &message) override;
  // Tells the question (a reader's warning) as a line of its own, after
  // the prefix, and answers at once: go on when it is a Continue question.
  Response PromptUser(PromptType type, const QvMessage &message) override;
  // What the questions' lines and the warnings' begin with: a program's
  // name and ": " (a warning that begins with it already is told as it is).
  void SetPromptPrefix(const char *prefix);

 private:
  std::istream *in_;
  std::ostream *out_;
  std::string promptPrefix_;
  bool lineOpen_ = false;  // the last text had no line end
};

// 1 while the standard error stream's last text was told without a line end
// (a running progress line); safe to read inside a signal handler.
QV_EXTERN_C_BEGIN
QV_API int feedbackLineOpen(void);
// Notes that the line was ended outside the handler (by a signal handler's write).
QV_API void feedbackLineEnded(void);
QV_EXTERN_C_END
