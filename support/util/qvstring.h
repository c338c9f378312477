// QvString: a handle to a shared, reference-counted text, copied only when
// a handle that shares it is about to change it (copy on write). Texts are
// bytes of the current locale's multibyte code; positions and lengths count
// bytes. Positions outside the text are clamped, or found nowhere.
#pragma once

#include "qvapi.h"

class QV_API QvString {
 public:
  // How a record grows: to the exact length needed, or to twice it.
  enum MemoryHint { EXACT = 0, DOUBLE = 1 };

  QvString();                          // the empty text
  QvString(const QvString &other);     // shares the other's text
  QvString(char c);                    // one character
  QvString(const char *text);          // a copy; null is the empty text
  QvString(int number);                // written with "%-ld"
  QvString(double number);             // written with "%-.*g", precision 15
  ~QvString();
  QvString &operator=(const QvString &other);

  int length() const;
  int capacity() const;  // bytes the text may grow to without a new record
  operator const char *() const;
  char operator[](int i) const;
  // The byte at i of a private copy; i equal to the length gives a separate
  // zero byte, whose writing changes nothing.
  char &operator[](int i);

  QvString &operator+=(const QvString &other);
  QvString operator+(const QvString &other) const;
  // Replaces n bytes at the position by the other text.
  QvString &set(int position, int n, const QvString &other);
  QvString get(int position) const;         // from the position to the end
  QvString get(int position, int n) const;  // n bytes from the position

  // Index of the character forward from start, or with fromEnd backward
  // from index length - start - 1; -1 when absent or start is out of range.
  int find(char c, int start = 0, int fromEnd = 0) const;
  // Index of the first occurrence at or after start; -1 (always for "").
  int find(const QvString &other, int start = 0) const;
  int findC(char c, int start = 0, int fromEnd = 0) const;  // ignoring case
  int findC(const QvString &other, int start = 0) const;
  // Number of consecutive bytes from start that are (not) in the set.
  int findInSet(const QvString &set, int start = 0) const;
  int findNotInSet(const QvString &set, int start = 0) const;
  int findInSetC(const QvString &set, int start = 0) const;  // either case of a set byte counts
  int findNotInSetC(const QvString &set, int start = 0) const;

  // Decimal number at the position (strtol, strtod); `end` gets the index
  // where reading stopped.
  int getInt(int position) const;
  int getInt(int position, int &end) const;
  double getDouble(int position) const;
  double getDouble(int position, int &end) const;
  explicit operator int() const { return getInt(0); }
  explicit operator double() const { return getDouble(0); }

  QvString &toUpper();
  QvString &toLower();
  void setMemoryHint(MemoryHint hint);  // seen by every handle sharing the text
  // When n exceeds the length: a private record with room for n bytes.
  void setLengthHint(int n);

  unsigned hash() const;
  // Byte comparison (signed bytes, the shorter text's terminator included):
  // negative, 0 or positive.
  int compare(const QvString &other) const;
  int compareC(const QvString &other) const;  // bytes in lower case
  bool operator==(const QvString &other) const;
  bool operator!=(const QvString &other) const { return !(*this == other); }
  bool operator<(const QvString &other) const { return compareTo(other) < 0; }
  bool operator<=(const QvString &other) const { return compareTo(other) <= 0; }
  bool operator>(const QvString &other) const { return compareTo(other) > 0; }
  bool operator>=(const QvString &other) const { return compareTo(other) >= 0; }
  // The same against plain texts, so that s == "x" is not ambiguous.
  bool operator==(const char *other) const { return *this == QvString(other); }
  bool operator!=(const char *other) const { return !(*this == QvString(other)); }

 private:
  struct Record;
  QvString(const char *text, int n);
  // A new record holding n bytes of the text, with room for `capacity`.
  static Record *makeRecord(const char *text, int n, int capacity);
  int compareTo(const QvString &other) const;  // 0 for a shared record
  void ref();
  void unref();
  void makeUnique();
  void reserve(int needed);
  Record *record_;
};
