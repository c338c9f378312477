// The text stream of one VRML 1.0 file: indentation, the alignment of
// field values, line wrapping and the number formats. Numbers are written
// in the "C" numeric locale of the calling thread from begin to end; the
// process's locale is never touched.
#pragma once

#include <locale.h>

#include <cstdio>

class QvVrmlOutput {
 public:
  QvVrmlOutput() = default;
  ~QvVrmlOutput();
  QvVrmlOutput(const QvVrmlOutput &) = delete;
  QvVrmlOutput &operator=(const QvVrmlOutput &) = delete;

  // Starts a file on the stream (owned by the caller): switches numbers to
  // "C" and writes the header line. A null browser name stands for "vrml".
  void begin(FILE *stream, int compact, const char *browser);
  // Restores the numeric locale in force before begin.
  void end();

  int compact() const { return compact_; }
  const char *browser() const { return browser_; }
  int line() const { return line_; }
  int column() const { return column_; }

  // Each primitive indents first when a line has not started yet.
  void text(const char *s);
  void integer(int value);
  void number(float value);  // "%.3g" compact, else "%g"
  // A coordinate or other length, and the camera's angles: compact, the
  // shortest text that reads back as the very same float (three digits
  // would move points and collapse small faces of a large model, and turn
  // a 60 degree view into 60.16); else "%g".
  void length(float value);
  void openBracket();
  void closeBracket();
  void openBrace();
  void closeBrace();
  // Between a field name and its value.
  void separator();
  void endLine();
  // Ends the line once it has grown past column 72.
  void wrap();

 private:
  void indent();
  void put(const char *s, int length);
  int alignTarget() const;

  FILE *stream_ = nullptr;
  int compact_ = 1;
  const char *browser_ = "vrml";
  int line_ = 1;
  int column_ = 0;
  int depth_ = 0;
  int brackets_ = 0;
  locale_t cNumeric_ = nullptr;
  locale_t saved_ = nullptr;
};
