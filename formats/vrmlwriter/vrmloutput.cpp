/*
 * Writes the tokens of a scene file while tracking the position reached, so that lines get their
 * indentation and values their alignment. The shared state is column_: 0 means that nothing stands
 * on the line yet and makes the next token indent first, otherwise it counts from 1. Brackets and
 * braces change the nesting counts that the alignment is computed from, so they have to be closed
 * in pairs. Tokens belong between begin and end.
 */
#include "vrmloutput.h"

#include <charconv>
#include <cstring>

namespace {
constexpr int kWrapColumn = 72;
}

QvVrmlOutput::~QvVrmlOutput() { end(); }

void QvVrmlOutput::begin(FILE *stream, int compact, const char *browser) {
  // Without this, a second begin would store the "C" locale in saved_ and the caller's own would
  // be lost.
  end();
  stream_ = stream;
  compact_ = compact;
  browser_ = browser ? browser : "vrml";
  // A per-thread copy of the current locale with "C" numbers.
  locale_t copy = duplocale(uselocale(static_cast<locale_t>(0)));
  cNumeric_ = copy ? newlocale(LC_NUMERIC_MASK, "C", copy) : nullptr;
  if (cNumeric_) {
    saved_ = uselocale(cNumeric_);
  } else if (copy) {
    // newlocale takes over the copy only when it succeeds; after a failure it is still ours to
    // free.
    freelocale(copy);
  }
  line_ = 1;
  column_ = 1;
  depth_ = 0;
  brackets_ = 0;
  text("#VRML V1.0 ascii");
  endLine();
}

void QvVrmlOutput::end() {
  if (cNumeric_) {
    // The thread has to leave the locale before it is freed.
    uselocale(saved_);
    freelocale(cNumeric_);
  }
  cNumeric_ = nullptr;
  saved_ = nullptr;
}

void QvVrmlOutput::put(const char *s, int length) {
  if (stream_ && length > 0) std::fwrite(s, 1, static_cast<size_t>(length), stream_);
}

// The column where values of the current depth and bracket nesting line up.
int QvVrmlOutput::alignTarget() const { return (4 * depth_ + 16) / 8 * 8 + 2 * brackets_; }

void QvVrmlOutput::indent() {
  if (column_ != 0) return;
  if (compact_) {
    column_ = 1;
    return;
  }
  int blanks = brackets_ > 0 ? alignTarget() : 4 * depth_;
  for (int i = 0; i < blanks / 8; ++i) put("\t", 1);
  for (int i = 0; i < blanks % 8; ++i) put(" ", 1);
  column_ = blanks + 1;
}

void QvVrmlOutput::text(const char *s) {
  indent();
  for (const char *p = s; *p;) {
    const char *feed = std::strchr(p, '\n');
    int length = feed ? static_cast<int>(feed - p) : static_cast<int>(std::strlen(p));
    put(p, length);
    column_ += length;
    if (!feed) break;
    put("\n", 1);
    // Set to 1, not 0, so that the rest of a multi-line text is not indented.
    column_ = 1;
    ++line_;
    p = feed + 1;
  }
}

void QvVrmlOutput::integer(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  text(buffer);
}

void QvVrmlOutput::number(float value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, compact_ ? "%.3g" : "%g", static_cast<double>(value));
  text(buffer);
}

void QvVrmlOutput::length(float value) {
  if (!compact_) {
    number(value);
    return;
  }
  char buffer[40];
  // One byte is held back for the terminator, which to_chars does not write.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
  *(error == std::errc() ? end : buffer) = '\0';
  text(buffer);
}

void QvVrmlOutput::openBracket() {
  indent();
  ++brackets_;
  put("[", 1);
  ++column_;
}

void QvVrmlOutput::closeBracket() {
  --brackets_;
  indent();
  put("]", 1);
  ++column_;
}

// Braces leave the column as it was: the alignment of the fields that
// follow is counted from the text before them.
void QvVrmlOutput::openBrace() {
  indent();
  ++depth_;
  put("{", 1);
}

void QvVrmlOutput::closeBrace() {
  --depth_;
  indent();
  put("}", 1);
}

void QvVrmlOutput::separator() {
  if (compact_) {
    text(" ");
    return;
  }
  int target = alignTarget();
  if (column_ == 0) {
    for (int i = 0; i < target / 8; ++i) put("\t", 1);
    column_ = target + 1;
  } else if (column_ - 1 >= target) {
    put("\t", 1);
    column_ = (column_ + 7) / 8 * 8;
  } else {
    // At depth 0 the target is 16: after five characters column_ is 6 and (16 + 8 - 6) / 8 = 2
    // tabs reach it.
    for (int i = 0; i < (target + 8 - column_) / 8; ++i) put("\t", 1);
    column_ = target + 1;
  }
}

void QvVrmlOutput::endLine() {
  put("\n", 1);
  column_ = 0;
  ++line_;
}

void QvVrmlOutput::wrap() {
  if (column_ > kWrapColumn) endLine();
}
