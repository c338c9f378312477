// QvString over std::string: shared records, copy on write, searches,
// numbers, case and comparison.
#include "qvstring.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

// Each handle points to one counted record that other handles may share, so copying and assigning
// only move a count. Methods that change bytes first get a private record through makeUnique,
// directly or by way of reserve, and then edit its string in place. Reading methods pass the
// string to the free helpers, which know nothing of records. The count is a plain int, so handles
// that share a record belong to one thread at a time.
struct QvString::Record {
  std::string text;
  // Counted apart from the string's own capacity; makeRecord and reserve keep it at or above the
  // text's length.
  int capacity;    // what the text may grow to before a new record
  // Belongs to the record, not the handle: makeRecord starts at 0 again, whatever the replaced
  // record had.
  int memoryHint;  // 0 grow exactly, else to twice the need
  int references;
};

namespace {

int clampPosition(int position, int length) {
  return position < 0 ? 0 : position > length ? length : position;
}

// std::tolower is defined only for unsigned char values and EOF, so bytes from 0x80 up, negative
// in a signed char, are cast first.
unsigned char lowerByte(char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); }

// Membership table of a set's bytes; with ignoreCase both cases count.
void setTable(const std::string &set, bool ignoreCase, bool table[256]) {
  // The caller's array arrives uninitialised, so it is cleared before the set's bytes are marked.
  std::memset(table, 0, 256 * sizeof(bool));
  for (char c : set) {
    unsigned char b = static_cast<unsigned char>(c);
    table[b] = true;
    if (ignoreCase) {
      // Both cases are marked here so that spanOf can look up the text's bytes unchanged.
      table[std::tolower(b) & 0xff] = true;
      table[std::toupper(b) & 0xff] = true;
    }
  }
}

// Counts the run from start whose membership equals inSet, so one loop serves both directions.
// With text "aab,c" and set "ab" from 0, inSet gives 3; with inSet false it gives 0, because the
// first byte already ends the run.
int spanOf(const std::string &text, const std::string &set, int start, bool inSet, bool ignoreCase) {
  if (start < 0 || start >= static_cast<int>(text.size())) return 0;
  bool table[256];
  setTable(set, ignoreCase, table);
  int n = 0;
  for (std::size_t i = static_cast<std::size_t>(start); i < text.size(); ++i, ++n)
    if (table[static_cast<unsigned char>(text[i])] != inSet) break;
  return n;
}

int findCharacter(const std::string &text, char c, int start, int fromEnd, bool ignoreCase) {
  int length = static_cast<int>(text.size());
  if (start < 0 || start >= length) return -1;
  auto same = [&](char x) { return ignoreCase ? lowerByte(x) == lowerByte(c) : x == c; };
  if (!fromEnd) {
    for (int i = start; i < length; ++i)
      if (same(text[i])) return i;
  } else {
    // Here start counts back from the last byte: in a text of 5, start 0 begins at index 4 and
    // start 1 at index 3.
    for (int i = length - start - 1; i >= 0; --i)
      if (same(text[i])) return i;
  }
  return -1;
}

int findText(const std::string &text, const std::string &other, int start, bool ignoreCase) {
  int length = static_cast<int>(text.size());
  // An empty search text would match at once with k equal to 0, so it is turned away here.
  if (other.empty() || start < 0 || start >= length) return -1;
  // The bound keeps i + k inside the text; a search text longer than what remains never enters the
  // loop.
  for (std::size_t i = static_cast<std::size_t>(start); i + other.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < other.size() && (ignoreCase ? lowerByte(text[i + k]) == lowerByte(other[k])
                                           : text[i + k] == other[k]))
      ++k;
    if (k == other.size()) return static_cast<int>(i);
  }
  return -1;
}

// Case mapping by characters of the current locale; a character whose
// mapped form has another length stays as it is.
void mapCase(std::string &text, bool upper) {
  std::size_t i = 0;
  while (i < text.size()) {
    // A fresh state for each character keeps an invalid sequence from spoiling the decoding of the
    // next one.
    std::mbstate_t state{};
    wchar_t wide = 0;
    std::size_t n = std::mbrtowc(&wide, text.data() + i, text.size() - i, &state);
    // A zero byte (0), an invalid sequence (-1) and one cut off at the end (-2) each advance by
    // one byte, so the loop always moves on and treats that byte alone.
    if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) n = 1;
    if (n == 1) {
      unsigned char b = static_cast<unsigned char>(text[i]);
      text[i] = static_cast<char>(upper ? std::toupper(b) : std::tolower(b));
    } else {
      wchar_t mapped = static_cast<wchar_t>(upper ? std::towupper(static_cast<wint_t>(wide))
                                                  : std::towlower(static_cast<wint_t>(wide)));
      char bytes[MB_LEN_MAX];
      std::mbstate_t out{};
      // Replacing n bytes by n keeps the text's length, so i stays right and the record needs no
      // more room. A failed conversion returns -1, which is not n, and the character stays.
      if (std::wcrtomb(bytes, mapped, &out) == n) text.replace(i, n, bytes, n);
    }
    i += n;
  }
}

int compareBytes(const std::string &a, const std::string &b, bool lower) {
  std::size_t m = a.size() < b.size() ? a.size() : b.size();
  // The terminator decides when one text begins the other: "ab" against "abc" compares 0 with 'c'
  // at index 2 and gives -99. As bytes are signed, one from 0x80 up sorts before the terminator.
  for (std::size_t i = 0; i <= m; ++i) {  // c_str() holds the terminator at the end
    signed char x = static_cast<signed char>(a.c_str()[i]);
    signed char y = static_cast<signed char>(b.c_str()[i]);
    if (lower) {
      x = static_cast<signed char>(lowerByte(static_cast<char>(x)));
      y = static_cast<signed char>(lowerByte(static_cast<char>(y)));
    }
    if (x != y) return x - y;
  }
  return 0;
}

}  // namespace

QvString::Record *QvString::makeRecord(const char *text, int n, int capacity) {
  // A null text or a negative count gives an empty record, so the constructors need no checks of
  // their own.
  if (n < 0 || !text) n = 0;
  if (capacity < n) capacity = n;
  // The count is given to the string, so zero bytes within the n are kept. The reference count of
  // 1 stands for the caller, who must store the pointer.
  auto *record = new Record{std::string(text ? text : "", static_cast<std::size_t>(n)), capacity, 0, 1};
  record->text.reserve(static_cast<std::size_t>(capacity));
  return record;
}

QvString::QvString() : record_(makeRecord(nullptr, 0, 0)) {}

QvString::QvString(const QvString &other) : record_(other.record_) { ref(); }

QvString::QvString(char c) : record_(makeRecord(&c, 1, 1)) {}

QvString::QvString(const char *text) : record_(makeRecord(text, text ? static_cast<int>(std::strlen(text)) : 0, 0)) {}

QvString::QvString(const char *text, int n)
    : record_(makeRecord(text, n, 0)) {}

QvString::QvString(int number) {
  char text[32];
  std::snprintf(text, sizeof text, "%-ld", static_cast<long>(number));
  record_ = makeRecord(text, static_cast<int>(std::strlen(text)), 0);
}

QvString::QvString(double number) {
  char text[64];
  // Fifteen significant digits drop trailing zeros, so 0.1 gives "0.1" and 1e20 gives "1e+20"; the
  // decimal point follows the locale.
  std::snprintf(text, sizeof text, "%-.*g", 15, number);
  record_ = makeRecord(text, static_cast<int>(std::strlen(text)), 0);
}

QvString::~QvString() { unref(); }

QvString &QvString::operator=(const QvString &other) {
  // Two handles on one record are already equal, and their count must not move.
  if (other.record_ == record_) return *this;
  other.record_->references++;
  unref();
  record_ = other.record_;
  return *this;
}

void QvString::ref() { record_->references++; }

void QvString::unref() {
  // After the last reference record_ points to freed memory, so callers other than the destructor
  // store a new record at once.
  if (--record_->references == 0) delete record_;
}

void QvString::makeUnique() {
  if (record_->references == 1) return;
  // The copy has room for just its own length and is made while the old text can still be read.
  Record *copy = makeRecord(record_->text.data(), length(), 0);
  unref();
  record_ = copy;
}

// Room for `needed` bytes in a private record.
void QvString::reserve(int needed) {
  makeUnique();
  if (needed <= record_->capacity) return;
  // With the hint set, a need of 10 bytes makes room for 20, and further appends up to 20 leave
  // the capacity alone.
  record_->capacity = record_->memoryHint ? 2 * needed : needed;
  record_->text.reserve(static_cast<std::size_t>(record_->capacity));
}

int QvString::length() const { return static_cast<int>(record_->text.size()); }

int QvString::capacity() const { return record_->capacity; }

QvString::operator const char *() const { return record_->text.c_str(); }

char QvString::operator[](int i) const {
  return i >= 0 && i < length() ? record_->text[static_cast<std::size_t>(i)] : '\0';
}

char &QvString::operator[](int i) {
  static char separateZero;
  // Done even for a caller that only reads, since the returned reference may be written and must
  // not reach the other handles' text.
  makeUnique();
  if (i >= 0 && i < length()) return record_->text[static_cast<std::size_t>(i)];
  // One byte serves all handles, so it is cleared again on each use to wipe what an earlier caller
  // wrote.
  separateZero = '\0';
  return separateZero;
}

QvString &QvString::operator+=(const QvString &other) {
  // Appending nothing leaves a shared record shared.
  if (other.length() == 0) return *this;
  std::string tail = other.record_->text;  // other may be this handle
  reserve(length() + static_cast<int>(tail.size()));
  record_->text += tail;
  return *this;
}

QvString QvString::operator+(const QvString &other) const {
  // The sum starts in a record of its own, so neither operand is touched.
  QvString sum(record_->text.data(), length());
  sum += other;
  return sum;
}

// Works on clamped bounds, so it also inserts (n of 0) and appends (position at or past the
// length). On "abcde", set(1, 2, "XYZ") gives "aXYZde".
QvString &QvString::set(int position, int n, const QvString &other) {
  int len = length();
  position = clampPosition(position, len);
  n = n < 0 ? 0 : n > len - position ? len - position : n;
  // Copied first because other may be this very handle, whose text the replacement below rewrites.
  std::string replacement = other.record_->text;
  // The resulting length may be below the present one; then this only makes the record private.
  reserve(len - n + static_cast<int>(replacement.size()));
  record_->text.replace(static_cast<std::size_t>(position), static_cast<std::size_t>(n), replacement);
  return *this;
}

// The whole length is more than can remain after a positive position; the two-argument form cuts
// it to the rest.
QvString QvString::get(int position) const { return get(position, length()); }

QvString QvString::get(int position, int n) const {
  int len = length();
  position = clampPosition(position, len);
  // The count is cut after the position is clamped: on "hello", get(3, 10) gives "lo", and get(-2,
  // 3) still gives three bytes, "hel".
  n = n < 0 ? 0 : n > len - position ? len - position : n;
  return QvString(record_->text.data() + position, n);
}

int QvString::find(char c, int start, int fromEnd) const {
  return findCharacter(record_->text, c, start, fromEnd, false);
}

int QvString::find(const QvString &other, int start) const {
  return findText(record_->text, other.record_->text, start, false);
}

int QvString::findC(char c, int start, int fromEnd) const {
  return findCharacter(record_->text, c, start, fromEnd, true);
}

int QvString::findC(const QvString &other, int start) const {
  return findText(record_->text, other.record_->text, start, true);
}

int QvString::findInSet(const QvString &set, int start) const {
  return spanOf(record_->text, set.record_->text, start, true, false);
}

int QvString::findNotInSet(const QvString &set, int start) const {
  return spanOf(record_->text, set.record_->text, start, false, false);
}

int QvString::findInSetC(const QvString &set, int start) const {
  return spanOf(record_->text, set.record_->text, start, true, true);
}

int QvString::findNotInSetC(const QvString &set, int start) const {
  return spanOf(record_->text, set.record_->text, start, false, true);
}

int QvString::getInt(int position) const {
  int end;
  return getInt(position, end);
}

int QvString::getInt(int position, int &end) const {
  position = clampPosition(position, length());
  const char *text = record_->text.c_str();
  char *stop = nullptr;
  long value = std::strtol(text + position, &stop, 10);
  // Without a number strtol stops where it began, so the value is 0 and end equals the clamped
  // position. From " 42abc" at 0 it reads 42 and end is 3.
  end = static_cast<int>(stop - text);
  // Where long is wider than int, values beyond int stop at its limits instead of wrapping.
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

double QvString::getDouble(int position) const {
  int end;
  return getDouble(position, end);
}

double QvString::getDouble(int position, int &end) const {
  position = clampPosition(position, length());
  const char *text = record_->text.c_str();
  char *stop = nullptr;
  double value = std::strtod(text + position, &stop);
  // For "12.5px" at 0 the value is 12.5 and end is 4; without a number, 0 and the clamped
  // position.
  end = static_cast<int>(stop - text);
  return value;
}

QvString &QvString::toUpper() {
  makeUnique();
  mapCase(record_->text, true);
  return *this;
}

QvString &QvString::toLower() {
  makeUnique();
  mapCase(record_->text, false);
  return *this;
}

void QvString::setMemoryHint(MemoryHint hint) { record_->memoryHint = hint; }

void QvString::setLengthHint(int n) {
  if (n <= length()) return;
  // Made even when the text is not shared. The copy comes before unref, which may free the text
  // being copied.
  Record *bigger = makeRecord(record_->text.data(), length(), n);
  unref();
  record_ = bigger;
}

unsigned QvString::hash() const {
  unsigned h = 0;
  for (char c : record_->text) {
    // Bytes are added signed, so the result does not depend on whether plain char is signed. For
    // "ab" this gives 97, then 97 * 16 + 98 = 1650.
    h = (h << 4) + static_cast<unsigned>(static_cast<int>(static_cast<signed char>(c)));
    unsigned g = h & 0xF0000000u;
    // The top four bits are folded into bits 4 to 7 and cleared, which keeps the hash below 2^28.
    if (g) h = h ^ (g >> 24) ^ g;
  }
  return h;
}

int QvString::compare(const QvString &other) const {
  return compareBytes(record_->text, other.record_->text, false);
}

int QvString::compareC(const QvString &other) const {
  return compareBytes(record_->text, other.record_->text, true);
}

int QvString::compareTo(const QvString &other) const {
  // Handles on one record are equal without reading a byte.
  return other.record_ == record_ ? 0 : compare(other);
}

bool QvString::operator==(const QvString &other) const {
  // Unequal lengths settle it before any byte is compared. The length test is also needed for the
  // result: compare stops at the shorter text's terminator and would call "a" equal to "a"
  // followed by a zero byte.
  return other.record_ == record_ || (length() == other.length() && compare(other) == 0);
}
