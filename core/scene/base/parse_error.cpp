#include "parse_error.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <set>
#include <string>

#include "qvmessage.h"

namespace {

constexpr std::size_t kMaxText = 511;

struct ParseErrorState {
  int reported = 0;
  int line = 0;
  std::string text;
  int goOnWithoutAsking = 0;
  std::string fileName;
  std::set<std::string> warned;  // the keys of the warnings told once
};

ParseErrorState &state() {
  static ParseErrorState s;
  return s;
}

// The last line counted, so that the warnings of one read, told in file
// order, count each stretch of the file once. A reset or a new file name
// forgets it: the stream may then be another file.
struct CountedLine {
  FILE *stream = nullptr;
  long position = 0;
  int line = 1;
};
CountedLine counted;

// 1 + the newlines before the stream's position; the stream ends where it was.
int lineOf(FILE *stream) {
  if (!stream) return 0;
  long position = std::ftell(stream);
  if (position < 1) return 1;
  const bool onward = counted.stream == stream && counted.position <= position;
  const long from = onward ? counted.position : 0;
  if (std::fseek(stream, from, SEEK_SET) != 0) return 1;
  int line = onward ? counted.line : 1;
  long at = from;
  for (; at < position; ++at) {
    int c = std::fgetc(stream);
    if (c == EOF) break;
    if (c == '\n') ++line;
  }
  std::fseek(stream, position, SEEK_SET);
  counted = {stream, at, line};
  return line;
}

// Cuts at a character boundary so that a multibyte character is never split.
std::string cutText(const std::string &text) {
  if (text.size() <= kMaxText) return text;
  std::size_t end = kMaxText;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

int parseError(FILE *stream, int ask, int number, ...) {
  int savedErrno = errno;
  ParseErrorState &s = state();
  int line = (ask && s.goOnWithoutAsking) ? 0 : lineOf(stream);

  std::string text;
  va_list args;
  va_start(args, number);
  if (number == 0) {
    const char *ready = va_arg(args, const char *);
    if (ready) text = ready;
  } else if (number != -1) {
    text = messageFormatArgs(args, "qvmsg", number);
  }
  va_end(args);
  if (savedErrno >= 1) {
    if (!text.empty()) text += ": ";
    text += std::strerror(savedErrno);
  }

  s.text = cutText(text);
  s.line = line;
  s.reported = 1;
  errno = savedErrno;

  if (ask) {
    if (s.goOnWithoutAsking) return 1;
    int answer = messagePrompt("qvmsg", 0, 6532, s.text.c_str(), s.line);
    if (answer == 1) return 1;
    if (answer == 2) {
      s.goOnWithoutAsking = 1;
      return 1;
    }
    return 0;
  }
  // The error becomes the pending one, for the caller to tell on one line
  // with what it was reading; it names the file and the line itself.
  errno = 0;
  const bool named = !s.fileName.empty();
  if (s.line > 0 && named)
    messageSetLastError("qvmsg", 29300, s.fileName.c_str(), s.line, s.text.c_str());
  else if (s.line > 0)
    messageSetLastError("qvmsg", 29301, s.line, s.text.c_str());
  else if (named)
    messageSetLastError("qvmsg", 29302, s.fileName.c_str(), s.text.c_str());
  else
    messageSetLastError("qvmsg", 29303, s.text.c_str());
  errno = savedErrno;
  return 0;
}

void parseErrorReset(void) {
  counted = CountedLine{};
  ParseErrorState &s = state();
  s.reported = 0;
  s.goOnWithoutAsking = 0;
  s.warned.clear();
  errno = 0;
}

void parseWarning(FILE *stream, long position, int number, ...) {
  const int savedErrno = errno;
  int line = 0;
  const long here = stream && position >= 0 ? std::ftell(stream) : -1;
  if (here >= 0 && std::fseek(stream, position, SEEK_SET) == 0) {
    line = lineOf(stream);
    std::fseek(stream, here, SEEK_SET);
  }
  va_list args;
  va_start(args, number);
  const std::string text = messageFormatArgs(args, "qvmsg", number);
  va_end(args);
  const std::string &file = state().fileName;
  if (line > 0 && !file.empty())
    messageTell("qvmsg", MSG_WARNING, 29300, file.c_str(), line, text.c_str());
  else if (line > 0)
    messageTell("qvmsg", MSG_WARNING, 29301, line, text.c_str());
  else if (!file.empty())
    messageTell("qvmsg", MSG_WARNING, 29302, file.c_str(), text.c_str());
  else
    messageTell("qvmsg", MSG_WARNING, 29303, text.c_str());
  errno = savedErrno;
}

int parseWarningFirst(const char *key) { return state().warned.insert(key ? key : "").second; }

namespace {

// The line the stream's position stands in, read from its start; the
// stream is left at the line's start. False when it cannot seek.
bool currentLine(FILE *stream, std::string &line) {
  long start = std::ftell(stream);
  if (start < 0) return false;
  while (start > 0) {
    if (std::fseek(stream, start - 1, SEEK_SET) != 0) return false;
    if (std::fgetc(stream) == '\n') break;
    --start;
  }
  if (std::fseek(stream, start, SEEK_SET) != 0) return false;
  line.clear();
  for (int c; (c = std::fgetc(stream)) != EOF && c != '\n';) line += static_cast<char>(c);
  return std::fseek(stream, start, SEEK_SET) == 0;
}

}  // namespace

int parseValueError(FILE *stream, const char *key, int count, int missing) {
  std::string line;
  const std::size_t at = stream && key && currentLine(stream, line) ? line.find(key) : std::string::npos;
  if (at == std::string::npos) return parseError(stream, 0, missing);
  std::string value = line.substr(at + std::strlen(key));
  value.erase(0, value.find_first_not_of(" \t"));
  value.erase(value.find_last_not_of(" \t\r") + 1);
  const std::string told = count == 1 ? messageFormat("qvmsg", 29870, key, value.c_str())
                                      : messageFormat("qvmsg", 29880, key, value.c_str(), count);
  std::string pointed = value;
  for (char &c : pointed)
    if (c == ',') c = '.';
  errno = 0;
  if (pointed == value) return parseError(stream, 0, 0, told.c_str());
  return parseError(stream, 0, 29875, told.c_str(), pointed.c_str());
}

int parseValueEnds(FILE *stream, const char *key, int count, int missing) {
  int c;
  while ((c = std::fgetc(stream)) == ' ' || c == '\t' || c == '\r') {
  }
  if (c != EOF) std::ungetc(c, stream);
  if (c == EOF || c == '\n') return 1;
  return parseValueError(stream, key, count, missing);
}

int parseErrorReported(void) { return state().reported; }

const char *parseErrorText(void) { return state().reported ? state().text.c_str() : ""; }

int parseErrorLine(void) { return state().reported ? state().line : 0; }

int parseErrorLineOf(FILE *stream) { return lineOf(stream); }

void parseErrorSetFileName(const char *name) {
  counted = CountedLine{};
  state().fileName = name ? name : "";
}

const char *parseErrorFileName(void) { return state().fileName.c_str(); }

ParseErrorFileScope::ParseErrorFileScope(const char *name) : previous_(parseErrorFileName()) {
  parseErrorSetFileName(name);
}

ParseErrorFileScope::~ParseErrorFileScope() { parseErrorSetFileName(previous_.c_str()); }
