// QvMessage and the plain message functions with the last-error slot.
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "feedback.h"
#include "qvmessage.h"

namespace {

// Any thread may record an error (workers that run out of memory do, and
// together): the text is swapped under a lock, and a text once read stays
// whole for the reader until it reads again, whatever others record.
struct LastError {
  std::mutex lock;
  std::shared_ptr<const std::string> text;
  std::atomic<int> pending{0};
};

LastError &lastError() {
  static LastError slot;
  return slot;
}

// The text this thread read last, kept alive for its pointer.
thread_local std::shared_ptr<const std::string> textRead;

std::string buildMessage(const char *key, int number, va_list args) {
  if (!key || !*key) return {};
  std::string tmpl = messageTextLookup(key, number);
  if (tmpl.empty()) return {};
  return messageFormatTemplate(tmpl.c_str(), args);
}

QvFeedbackHandler::Category clampCategory(int category) {
  if (category < 0 || category > 7) category = 5;
  return static_cast<QvFeedbackHandler::Category>(category);
}

}  // namespace

QvMessage::QvMessage() = default;

QvMessage::QvMessage(const char *key, int number, ...) {
  va_list args;
  va_start(args, number);
  text_ = buildMessage(key, number, args);
  va_end(args);
}

QvMessage::QvMessage(va_list args, const char *key, int number) {
  va_list copy;
  va_copy(copy, args);
  text_ = buildMessage(key, number, copy);
  va_end(copy);
}

QvMessage QvMessage::FromText(const char *text) {
  QvMessage message;
  if (text) message.text_ = text;
  return message;
}

QvMessage::~QvMessage() = default;

int QvMessage::MBLength() const { return std::mblen(text_.c_str(), text_.size()); }

void messageTell(const char *key, int category, int number, ...) {
  va_list args;
  va_start(args, number);
  QvMessage message(args, key, number);
  va_end(args);
  QvFeedbackHandler::GetDefault().TellUser(clampCategory(category), message);
}

void messageTellText(int category, const char *text) {
  if (!text) return;
  QvFeedbackHandler::GetDefault().TellUser(clampCategory(category), QvMessage::FromText(text));
}

const char *messageGetLastError(void) {
  LastError &slot = lastError();
  if (!slot.pending) return "";
  std::lock_guard<std::mutex> hold(slot.lock);
  if (textRead != slot.text) textRead = slot.text;
  return textRead ? textRead->c_str() : "";
}

void messageSetLastError(const char *key, int number, ...) {
  int savedErrno = errno;
  std::string text;
  if (number != 0) {
    va_list args;
    va_start(args, number);
    text = buildMessage(key, number, args);
    va_end(args);
    if (savedErrno > 0) text += ": ";
  }
  if (savedErrno > 0) {
    const char *system = std::strerror(savedErrno);
    if (system) text += system;
  }
  LastError &slot = lastError();
  auto recorded = std::make_shared<const std::string>(std::move(text));
  {
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.text.swap(recorded);
    slot.pending = 1;
  }
  // The old text is freed here, outside the lock, unless a reader keeps it.
  recorded.reset();
  errno = savedErrno;
}

int messageHasError(void) { return lastError().pending; }

void messageClearError(void) { lastError().pending = 0; }

const char *messageFormat(const char *key, int number, ...) {
  static QvMessage slot;
  va_list args;
  va_start(args, number);
  slot = QvMessage(args, key, number);
  va_end(args);
  return slot;
}

const char *messageFormatArgs(va_list args, const char *key, int number) {
  static QvMessage slot;
  slot = QvMessage(args, key, number);
  return slot;
}

int messagePrompt(const char *key, int noPrompt, int number, ...) {
  if (noPrompt) return 0;
  va_list args;
  va_start(args, number);
  QvMessage message(args, key, number);
  va_end(args);
  return QvFeedbackHandler::GetDefault().PromptUser(QvFeedbackHandler::Continue, message);
}
