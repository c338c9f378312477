#include "photoerror.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <string>

#include "qvmessage.h"

namespace {

constexpr std::size_t kErrorBytes = 127;

char photoError[kErrorBytes + 1];
// The text before it was cut to the slot.
std::string photoErrorWholeText;

// The longest prefix of `text` within `limit` bytes that ends on a character boundary.
std::size_t boundaryCut(const std::string &text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::mbstate_t state{};
  std::size_t pos = 0;
  while (pos < limit) {
    std::size_t n = std::mbrlen(text.data() + pos, text.size() - pos, &state);
    if (n == 0 || n > text.size() - pos) {
      n = 1;
      state = std::mbstate_t{};
    }
    if (pos + n > limit) break;
    pos += n;
  }
  return pos;
}

}  // namespace

void photoSetError(int id, ...) {
  if (id == -1) {
    photoError[0] = '\0';
    photoErrorWholeText.clear();
    return;
  }
  va_list args;
  va_start(args, id);
  // Formatted here rather than in messageFormat's slot, which the arguments may point into.
  std::string text = messageFormatTemplate(messageTextLookup("qvmsg", id).c_str(), args);
  va_end(args);
  photoErrorWholeText = text;
  std::size_t n = boundaryCut(text, kErrorBytes);
  std::memcpy(photoError, text.data(), n);
  photoError[n] = '\0';
}

const char *photoGetError(void) { return photoError[0] ? photoError : nullptr; }

void photoClearError(void) {
  photoError[0] = '\0';
  photoErrorWholeText.clear();
}

namespace photo {

std::string photoErrorWhole() { return photoError[0] ? photoErrorWholeText : std::string(); }

}  // namespace photo
