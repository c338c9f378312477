// The tokenizer of animation files, private to the reader: numbers, times
// (unit suffixes h m s f and timecodes H:MM:SS[.FF], turned into seconds),
// words, braces and single punctuation characters. Blanks, tabs and line
// breaks separate tokens; every other space character counts as a blank.
#pragma once

#include <istream>
#include <string>

enum AnimToken {
  ANIM_ERROR = 0,   // a character that starts no token, a malformed number, a read error
  ANIM_END = 2,     // end of input
  ANIM_PUNCT = 3,   // one punctuation character other than a brace
  ANIM_INTEGER = 4,
  ANIM_REAL = 5,
  ANIM_TIME = 6,    // the text is the value in seconds, "%g"
  ANIM_WORD = 7,    // a letter and every character up to a blank or punctuation
  ANIM_OPEN = 8,    // "{"
  ANIM_CLOSE = 9,   // "}"
};

class AnimationLexer {
 public:
  // Longest token text; a longer token is an error token.
  static constexpr int kMaxToken = 255;

  explicit AnimationLexer(std::istream &in) : in(in) {}

  // The next token's kind; its text in Text().
  AnimToken animTokenNext();
  // The last token is returned again by the next animTokenNext.
  void PushBack() { pushedBack = true; }
  const std::string &Text() const { return text; }
  AnimToken Kind() const { return kind; }
  // The number a number or time token's text spells; 0 for other tokens.
  double Value() const;
  // Frames per second of frame counts and timecodes (30 at first).
  void SetFramesPerSecond(int framesPerSecond) { fps = framesPerSecond; }
  // Line of the last character read and not given back, from 1.
  int Line() const { return line; }

 private:
  static constexpr int kEnd = -1;

  // The next character, spaces as ' ', kEnd at the end or on a read error.
  int Get();
  void Unget(int c);
  int Peek();
  AnimToken Number(int first);
  AnimToken Timecode(double hours);
  AnimToken Time(double seconds);
  AnimToken Fail();
  // Appends to the text; false once the token is too long.
  bool Keep(int c);

  std::istream &in;
  int held[2];      // characters given back, the last one on top
  bool heldNewline[2] = {false, false};    // whether each was a line break
  bool recentNewline[2] = {false, false};  // of the last two characters read, the last first
  int heldCount = 0;
  int line = 1;
  int fps = 30;
  bool pushedBack = false;
  AnimToken kind = ANIM_END;
  std::string text;
};
