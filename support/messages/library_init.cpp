// What loading the messages library does, in this order: the default
// handler, the locale from the environment, the last-error slot.
#include <clocale>

#include "feedback.h"
#include "qvmessage.h"

__attribute__((constructor)) static void messagesLibraryLoad() {
  QvFeedbackHandler::GetDefault();
  std::setlocale(LC_ALL, "");
  messageClearError();
}
