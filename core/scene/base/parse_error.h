// The parse-error reporter shared by every text reader: one process-wide
// record of the last syntax error, its text and its line.
#pragma once

#include <cstdio>

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Reports a syntax error in `stream` with message `number` of catalogue
// "qvmsg" (0: the first argument is a ready text; -1: no text). With `ask`
// the user is asked (message 6532, the text and the line) whether to go on:
// 1 go on, 0 stop. Without it the error becomes the pending one, "file, line
// n: text" (the file of parseErrorSetFileName, when one is set), told by
// nobody here, and 0 is returned.
QV_API int parseError(FILE *stream, int ask, int number, ...);
// Clears the reported and go-on-without-asking flags and sets errno to 0.
QV_API void parseErrorReset(void);
// 1 once an error was reported since the last reset.
QV_API int parseErrorReported(void);
// The error text when reported, else "".
QV_API const char *parseErrorText(void);
// The line number when reported, else 0.
QV_API int parseErrorLine(void);
// The line of the stream's position, counted as parseError counts it (0
// without a stream); the stream ends where it was.
QV_API int parseErrorLineOf(FILE *stream);

// A value its key does not take, on the line the stream stands in: told
// at that line with the key and the text after it (message 29870 for one
// number, 29880 for `count`), and with how to write a decimal comma. When
// the line does not hold the key (it is missing), message `missing` is
// told as parseError would. 0 always.
QV_API int parseValueError(FILE *stream, const char *key, int count, int missing);
// After a key's numbers were read: 1 when only blanks follow them on the
// line (they are passed over, the line end is not), else parseValueError.
QV_API int parseValueEnds(FILE *stream, const char *key, int count, int missing);

// Tells a warning (MSG_WARNING) about the text at `position` of the stream,
// named as the pending errors are: "file, line n: text", the text message
// `number` of "qvmsg"; without the line when the position is not known
// (negative, a stream that cannot seek). The stream ends where it was.
QV_API void parseWarning(FILE *stream, long position, int number, ...);
// 1 the first time `key` is given since the last reset, 0 after it: for a
// warning told once per name however often the name stands in the file.
QV_API int parseWarningFirst(const char *key);

// The name of the file the text readers are reading, for messages that
// name it besides their line (a luminaire whose photometric file cannot be
// used); null or "" for none. The reader of a whole file sets it and puts
// back what it found.
QV_API void parseErrorSetFileName(const char *name);
// The name set, or "".
QV_API const char *parseErrorFileName(void);

QV_EXTERN_C_END

#include <string>

// Names the file in the parse errors of its reader while in scope (null or
// "" for none), and puts back the name it found.
class QV_API ParseErrorFileScope {
 public:
  explicit ParseErrorFileScope(const char *name);
  ~ParseErrorFileScope();
  ParseErrorFileScope(const ParseErrorFileScope &) = delete;
  ParseErrorFileScope &operator=(const ParseErrorFileScope &) = delete;

 private:
  std::string previous_;
};
