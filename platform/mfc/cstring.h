// CString: the class library's text type as the plug-ins and desktop
// components use it, a small value class over std::string. Texts are bytes
// of the current locale's multibyte code.
#pragma once

#include <string>
#include <vector>

#include "qvapi.h"

class QV_API CString {
 public:
  CString() = default;
  CString(const char *text) : text_(text ? text : "") {}
  CString(const std::string &text) : text_(text) {}

  operator const char *() const { return text_.c_str(); }
  const char *GetString() const { return text_.c_str(); }
  const std::string &str() const { return text_; }
  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }

  CString &operator=(const char *text) {
    text_ = text ? text : "";
    return *this;
  }
  CString &operator+=(const CString &other) {
    text_ += other.text_;
    return *this;
  }
  friend CString operator+(const CString &a, const CString &b) { return CString(a.text_ + b.text_); }
  friend bool operator==(const CString &a, const CString &b) { return a.text_ == b.text_; }
  friend bool operator==(const CString &a, const char *b) { return a.text_ == (b ? b : ""); }

  // Case-insensitive comparison by bytes: negative, 0 or positive.
  int CompareNoCase(const char *other) const;
  // White space removed at the start or the end (by characters).
  CString &TrimLeft();
  CString &TrimRight();
  // printf into the text.
  void Format(const char *format, ...) __attribute__((format(printf, 2, 3)));
  // The string `id` of the current resource module (see module.h); false,
  // and the text left as it was, when that module has no such string.
  bool LoadString(unsigned id);

 private:
  std::string text_;
};

typedef std::vector<CString> CStringArray;
