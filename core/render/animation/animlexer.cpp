// AnimationLexer: the tokens of animation files.
#include "animlexer.h"

#include <charconv>

namespace {

// Splits a character stream into the tokens the animation reader asks for one at a time. Get folds
// white space into a plain blank and counts lines, and Unget returns characters for the cases that
// need lookahead. animTokenNext picks the token from its first character and passes numbers to
// Number, which may go on to Timecode or Time. The current kind and text are shared state: they
// describe the last token until the next one is read, which is what lets PushBack replay it.
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
// The punctuation of the "C" locale, braces included.
bool isPunct(int c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// The number a text spells; 0 when it spells none.
double valueOf(const std::string &text) {
  const char *first = text.data(), *last = first + text.size();
  // from_chars takes a leading minus but no plus, so the plus is stepped over. It leaves the value
  // at 0 when the text is no number or is out of range.
  if (first != last && *first == '+') first++;
  double value = 0;
  std::from_chars(first, last, value);
  return value;
}

}  // namespace

double AnimationLexer::Value() const {
  return kind == ANIM_INTEGER || kind == ANIM_REAL || kind == ANIM_TIME ? valueOf(text) : 0.0;
}

int AnimationLexer::Get() {
  int c;
  bool newline;
  if (heldCount > 0) {
    --heldCount;
    c = held[heldCount];
    newline = heldNewline[heldCount];
  } else {
    c = in.get();
    if (c == std::char_traits<char>::eof()) c = kEnd;
    newline = c == '\n';
    if (c != kEnd && isBlank(c)) c = ' ';
  }
  if (newline) line++;
  // Remembers the line-break flags of the last two characters, because Get has already turned the
  // break into a blank by the time Unget sees it.
  recentNewline[1] = recentNewline[0];
  recentNewline[0] = newline;
  return c;
}

// A line break given back is counted again when it is read again, so that
// an error found at a token's end names the token's line.
void AnimationLexer::Unget(int c) {
  const bool newline = recentNewline[0];
  recentNewline[0] = recentNewline[1];
  recentNewline[1] = false;
  // Two slots suffice: the most given back in a row is a letter e and the character after it.
  if (heldCount >= 2) return;
  if (newline) line--;
  heldNewline[heldCount] = newline;
  held[heldCount++] = c;
}

int AnimationLexer::Peek() {
  int c = Get();
  Unget(c);
  return c;
}

bool AnimationLexer::Keep(int c) {
  // The text stops growing at 256 characters, one past the limit, so an overlong token is still
  // consumed to its end without using more memory.
  if (static_cast<int>(text.size()) >= kMaxToken + 1) return false;
  text.push_back(static_cast<char>(c));
  return static_cast<int>(text.size()) <= kMaxToken;
}

AnimToken AnimationLexer::Fail() { return kind = ANIM_ERROR; }

AnimToken AnimationLexer::Time(double seconds) {
  char buffer[32];
  // Six significant digits are kept, so 12345.67 seconds becomes "12345.7"; Value later reads this
  // rounded text.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::general, 6);
  text.assign(buffer, result.ptr);
  return kind = ANIM_TIME;
}

AnimToken AnimationLexer::animTokenNext() {
  if (pushedBack) {
    pushedBack = false;
    return kind;
  }
  text.clear();
  int c = Get();
  while (c == ' ') c = Get();
  // Get reports the end and a read error alike, so the stream's state tells them apart.
  if (c == kEnd) return kind = in.eof() && !in.bad() ? ANIM_END : ANIM_ERROR;
  if (c == '{' || c == '}') {
    text.assign(1, static_cast<char>(c));
    return kind = c == '{' ? ANIM_OPEN : ANIM_CLOSE;
  }
  if (isDigit(c)) return Number(c);
  if (c == '+' || c == '-' || c == '.') {
    int next = Peek();
    // "-5", "-.5" and ".5" start numbers; a sign or point followed by anything else is
    // punctuation.
    if (isDigit(next) || (c != '.' && next == '.')) return Number(c);
  }
  if (isLetter(c)) {
    bool fits = true;
    // Keep stands first so that it runs for every character, even after the token has grown too
    // long.
    for (; c != kEnd && c != ' ' && !isPunct(c); c = Get()) fits = Keep(c) && fits;
    Unget(c);
    return fits ? kind = ANIM_WORD : Fail();
  }
  text.assign(1, static_cast<char>(c));
  return isPunct(c) ? kind = ANIM_PUNCT : Fail();
}

AnimToken AnimationLexer::Number(int first) {
  bool fits = Keep(first), real = first == '.', digits = isDigit(first);
  int c = Get();
  for (; isDigit(c); c = Get()) fits = Keep(c) && fits, digits = true;
  // Only plain leading digits start a timecode.
  if (c == ':' && isDigit(first) && fits) return Timecode(valueOf(text));
  if (c == '.' && !real) {
    real = true;
    fits = Keep(c) && fits;
    for (c = Get(); isDigit(c); c = Get()) fits = Keep(c) && fits, digits = true;
  }
  if (!digits) {
    Unget(c);
    return Fail();
  }
  if (c == 'e' || c == 'E') {
    int next = Get();
    if (next == '+' || next == '-') {
      int digit = Get();
      if (!isDigit(digit)) {
        Unget(digit);
        return Fail();
      }
      fits = Keep(c) && Keep(next) && Keep(digit) && fits;
    } else if (isDigit(next)) {
      fits = Keep(c) && Keep(next) && fits;
    } else {
      // Not an exponent: the number ends before the letter.
      Unget(next);
      // Given back in reverse, since the last one returned is read first: "2east" yields the
      // integer 2, then the word "east".
      Unget(c);
      return fits ? kind = real ? ANIM_REAL : ANIM_INTEGER : Fail();
    }
    real = true;
    for (c = Get(); isDigit(c); c = Get()) fits = Keep(c) && fits;
  }
  if (!fits) {
    Unget(c);
    return Fail();
  }
  double value = valueOf(text);
  switch (c) {
    case 'h': return Time(value * 3600);
    case 'm': return Time(value * 60);
    case 's': return Time(value);
    case 'f':
      // Only whole frame counts take this suffix: at 30 frames per second "90f" is 3 seconds,
      // while "1.5f" is the real 1.5 followed by a word.
      if (!real) return Time(value / fps);
      break;
  }
  Unget(c);
  return kind = real ? ANIM_REAL : ANIM_INTEGER;
}

// H:MM:SS or H:MM:SS.FF after the hours and their colon.
AnimToken AnimationLexer::Timecode(double hours) {
  // Reads exactly two digits, and on failure gives back only the character that was not a digit.
  auto twoDigits = [&](double &value) {
    int high = Get();
    if (!isDigit(high)) return Unget(high), false;
    int low = Get();
    if (!isDigit(low)) return Unget(low), false;
    value = (high - '0') * 10 + (low - '0');
    return true;
  };
  double minutes, seconds, frames = 0;
  if (!twoDigits(minutes)) return Fail();
  int c = Get();
  if (c != ':') {
    Unget(c);
    return Fail();
  }
  if (!twoDigits(seconds)) return Fail();
  c = Get();
  if (c == '.') {
    if (!twoDigits(frames)) return Fail();
    c = Get();
  }
  // A third digit after the seconds or frames makes the timecode malformed.
  if (isDigit(c)) return Fail();
  Unget(c);
  // At 30 frames per second, 1:02:03.15 gives 0.5 + 120 + 3600 + 3 = 3723.5 seconds.
  return Time(frames / fps + minutes * 60 + hours * 3600 + seconds);
}
