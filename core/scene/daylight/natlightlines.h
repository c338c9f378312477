// The keyed lines of the natural-light text form, read one whole line at a
// time: a value that is not what its key takes is told at its own line,
// with the key and the value (and, for a decimal comma, how to write it),
// not as a missing line after it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class NatLightLines {
 public:
  explicit NatLightLines(FILE *f) : f_(f) {}

  // Takes the next line that is not blank when it starts with the key (its
  // colon included); else 0 after parseError `missing` at that line.
  int take(const char *key, int missing);
  // Where the line taken starts, for a warning at it.
  long start() const { return start_; }
  // The key and the value taken, the value trimmed.
  const std::string &key() const { return key_; }
  const std::string &value() const { return value_; }

  // The value as one number, a whole number, `count` numbers, or a
  // hexadecimal number after "0x": 1, or 0 after parseError at the line.
  int number(double *out);
  int whole(short *out);
  int numbers(float *out, int count);
  int hex(uint16_t *out);
  // 1 for the word `yes`, 0 for `no`, -1 after parseError at the line.
  int word(const char *yes, const char *no);
  // parseError at the line taken with the message, whose two references
  // are the key and the value; 0.
  int fail(int message);

 private:
  // parseError at the line for a value that is not `kind`'s: with a
  // decimal comma the message says to write a point.
  int notA(int kind);

  FILE *f_;
  std::string key_, value_;
  long start_ = -1;
};
