// Numbered messages of catalogue modules and the process-wide last error.
//
// A message is (catalogue key, number, arguments). Number 0 makes the key
// itself the template; any other number looks the template up in the
// catalogue file "<key>.dll" beside the libraries. Templates place their
// arguments as %1..%99, optionally with a printf conversion between
// exclamation marks (%1!d!, %2!5.2f!); "% ", "%!", "%%" and "%." stand for
// that character. A template that breaks a rule formats to the empty text.
#pragma once

#include <cstdarg>
#include <string>

#include "qvapi.h"

// Message categories (the feedback handler's Category).
enum {
  MSG_DETAIL = 3,   // detail listings
  MSG_INFO = 4,     // information and progress
  MSG_WARNING = 5,  // warnings
  MSG_ERROR = 6,    // errors
  MSG_SYNTAX = 7,   // a syntax error that ends the reading of a text file
};

class QV_API QvMessage {
 public:
  QvMessage();
  // The text of message `number` of catalogue `key`, formatted with the arguments.
  QvMessage(const char *key, int number, ...);
  QvMessage(va_list args, const char *key, int number);
  // A ready text, used as it stands (never parsed as a template).
  static QvMessage FromText(const char *text);
  QvMessage(const QvMessage &other) = default;
  QvMessage &operator=(const QvMessage &other) = default;
  virtual ~QvMessage();

  operator const char *() const { return text_.c_str(); }
  const std::string &Text() const { return text_; }
  int Length() const { return static_cast<int>(text_.size()); }
  // Size in bytes of the text's first character (mblen of the text).
  int MBLength() const;
  bool operator==(const QvMessage &other) const { return text_ == other.text_; }
  bool operator!=(const QvMessage &other) const { return text_ != other.text_; }

 private:
  std::string text_;
};

// Formats `tmpl` with the arguments by the template rules; empty on any failure.
QV_API std::string messageFormatTemplate(const char *tmpl, va_list args);
// The template of message `number` of catalogue `key` (empty when missing).
QV_API std::string messageTextLookup(const char *key, int number);

QV_EXTERN_C_BEGIN

// Tells the message to the default feedback handler; a category outside 0..7 becomes 5.
QV_API void messageTell(const char *key, int category, int number, ...);
// Tells a ready text as it stands (a pending error's text, say); null tells nothing.
QV_API void messageTellText(int category, const char *text);
// The pending error's text, or "" when none is pending; valid on the calling
// thread until it calls this again. Safe from any thread.
QV_API const char *messageGetLastError(void);
// Records the last error: the message (number != 0), then ": " and strerror(errno)
// when errno > 0; marks an error pending. errno is left unchanged. Safe from
// any thread; of errors recorded together, one whole text is kept.
QV_API void messageSetLastError(const char *key, int number, ...);
// 1 while an error is pending.
QV_API int messageHasError(void);
// Clears the pending flag.
QV_API void messageClearError(void);
// The formatted text in a process-wide slot, valid until the next call.
QV_API const char *messageFormat(const char *key, int number, ...);
QV_API const char *messageFormatArgs(va_list args, const char *key, int number);
// Asks the default handler; returns 0 without asking when noPrompt is non-zero.
// Callers treat 1 as go on, 2 as go on without asking again, others as stop.
QV_API int messagePrompt(const char *key, int noPrompt, int number, ...);

QV_EXTERN_C_END
