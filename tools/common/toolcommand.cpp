/*
 * Turns a program name, its arguments and numbers into text a shell reads back as the same words.
 */
#include "toolcommand.h"

#include <cstdio>
#include <cstring>

namespace {

bool plainWord(const std::string &word) {
  // An empty word is not plain, so it is written as '' and keeps its place in the line.
  if (word.empty()) return false;
  for (char c : word) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && !std::strchr("_-.,/:=+@%", c)) return false;
  }
  return true;
}

}  // namespace

std::string toolShellLine(const std::string &program, const std::vector<std::string> &words) {
  std::string line;
  auto add = [&line](const std::string &word) {
    if (!line.empty()) line += ' ';
    if (plainWord(word)) {
      line += word;
      return;
    }
    line += '\'';
    // A quote closes the quoted part, stands escaped, and opens it again: it's becomes 'it'\''s'.
    for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  };
  add(program);
  for (const std::string &word : words) add(word);
  return line;
}

std::string toolNumberWord(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}
