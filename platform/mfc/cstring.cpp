/*
 * Carries out the longer text operations: trimming works on a scratch copy, formatting measures
 * before it writes, and loading asks the current resource module.
 */
#include "cstring.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "fileio.h"
#include "module.h"

int CString::CompareNoCase(const char *other) const {
  return strcasecmp(text_.c_str(), other ? other : "");
}

CString &CString::TrimLeft() {
  std::string copy = text_;
  text_ = stringTrimLeading(copy.data());
  return *this;
}

CString &CString::TrimRight() {
  std::string copy = text_;
  text_ = stringTrimTrailing(copy.data());
  return *this;
}

void CString::Format(const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n >= 0) {
    // One byte more for the terminating null, which the resize drops again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<size_t>(n));
    text_ = out;
  }
  va_end(again);
}

bool CString::LoadString(unsigned id) {
  std::string text;
  if (!moduleLoadString(AfxGetResourceHandle(), id, text)) return false;
  text_ = text;
  return true;
}
