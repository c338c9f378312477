// The scene file reader: the text of a scene file with a read position,
// the scanning steps the field readers use, the error report with its
// modes and threshold, and the keyword engine that reads every block of
// the file from a table of keywords per class.
//
// A block has no end marker: it ends at the end of the file, when a reader
// says so, or at a line that starts with a keyword of an enclosing block.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "module.h"
#include "qvapi.h"

class LWItem;
class LWSceneFile;
struct keywordEntry;

// What a keyword row hands its reader as the target.
enum keywordDispatch {
  dispatchMember,  // the named member of the target item
  dispatchItem,    // the item being read (an LWItem*)
  dispatchTarget,  // the parse target unchanged (may be null)
  dispatchEnd,     // as dispatchTarget; the block ends after a good read
};

// The members a dispatchMember row can store into (see LWItem::Member).
enum LWMember {
  memberNone = 0,
  memberName,           // std::string
  memberParent,         // int
  memberTarget,         // int
  memberMotion,         // float[9]
  memberPivot,          // float[3]
  memberPolygonSize,    // float
  memberShadowOptions,  // int
  memberColor,          // float[3]
  memberIntensity,      // float
  memberLightType,      // int
  memberFalloff,        // float
  memberFalloffType,    // int
  memberRange,          // float
  memberConeAngle,      // float
  memberEdgeAngle,      // float
  memberShadowType,     // int
  memberZoomFactor,     // float
  memberVersion,        // int
  memberBackdropColor,  // float[3]
};

// A reader: 0 go on, 1 end this block, 2 abort. Readers report a bad or
// missing value themselves (severity 6, the row's message and keyword).
typedef int (*keywordReader)(void *target, LWSceneFile &file, const keywordEntry &entry);

// One row of a keyword table; tables end with a row whose keyword is null.
struct keywordEntry {
  const char *keyword;  // compared without regard to case
  keywordDispatch dispatch;
  LWMember member;      // for dispatchMember rows
  keywordReader reader;
  int messageNumber;    // reported when the value is bad or missing
};

// h = 33 h + upper-cased byte over the text (unsigned 32-bit).
uint32_t keywordHash(const char *text);

struct keywordTextHash {
  std::size_t operator()(const std::string &text) const { return keywordHash(text.c_str()); }
};
struct keywordTextEqual {
  bool operator()(const std::string &a, const std::string &b) const;
};

// A class's keyword table, its parent class's map, and the index of every
// keyword the class accepts (built on first use; a class's own row hides an
// ancestor's row of the same keyword).
struct keywordMap {
  const keywordEntry *table;
  const keywordMap *parent;
  mutable std::unordered_map<std::string, const keywordEntry *, keywordTextHash, keywordTextEqual>
      index;
};

// Reads one block with the map into the target: 1 when the block was read
// to its end (end of file, a reader's end, a keyword of an enclosing
// block), 0 when it was aborted (a reader failed or a report said stop).
int keywordMapParse(const keywordMap &map, LWItem *target, LWSceneFile &file);
// Moves past the current line and every following line that starts with
// no keyword known to the map or the enclosing parses; 0 at the end of the
// file, else 1 with the file before that keyword.
int keywordMapSkip(const keywordMap &map, LWSceneFile &file);
// The row of the keyword in the map itself, or null.
const keywordEntry *keywordMapFind(const keywordMap &map, const char *keyword);
// Number of parses active now (0 between reads).
int keywordParseDepth();

class QV_API LWSceneFile {
 public:
  // Error modes.
  enum { errorAsk = 0, errorStop = 1, errorIgnore = 2 };

  LWSceneFile();
  virtual ~LWSceneFile();
  LWSceneFile(const LWSceneFile &) = delete;
  LWSceneFile &operator=(const LWSceneFile &) = delete;

  // Reads the file whole ("rb"); a file already open is closed first.
  // Failure: message 20018 with the path at severity 7; its answer (0).
  virtual int Open(const char *path);
  // Reports message `number` of "qvlws" with its arguments (texts); nonzero
  // to go on, 0 to stop. A severity-6 report inside a parse first moves the
  // file to the next line with a known keyword.
  virtual int ReportError(int severity, int number, ...);
  virtual int ReportErrorV(int severity, int number, va_list args);

  // Reads a text held in memory as if it were the file (tests, fuzzing).
  void OpenText(const std::string &text);
  // Closes the file and sets the threshold back to 4.
  void Reset();
  bool IsOpen() const { return open_; }

  int errorMode = errorAsk;
  int threshold = 4;  // reports of this severity or lower are not shown

  // ---- Scanning, as the readers see the file ----
  std::size_t Tell() const { return pos_; }
  void Seek(std::size_t pos) { pos_ = pos < text_.size() ? pos : text_.size(); }
  bool AtEnd() const { return pos_ >= text_.size(); }
  // "%d" and "%f": white space (line ends too) skipped, then the number.
  bool ScanInt(int *value);
  bool ScanReal(float *value);
  // True at the end of the text or at the end mark 0x1A of old text files.
  bool AtEndMark() const;
  // A keyword: white space skipped, then the bytes up to a blank, "(" (when
  // parenEnds), tab, line end or 0x1A; false when there is none.
  bool ScanWord(std::string &word, bool parenEnds = true);
  // The next word of the same line: at least one blank or tab, then a word.
  bool ScanNextWord(std::string &word);
  // Blanks and tabs skipped, then the rest of the line (no line end).
  std::string RestOfLine();
  // White space skipped, then the line up to its end or 0x1A.
  std::string LineText();
  // Skips the rest of the line and the line feeds after it.
  void SkipLine();
  // Skips the rest of the line, stopping before its carriage return.
  void SkipToLineEnd();
  // " ( word )": the word inside parentheses; false when there is none.
  bool ScanParenthesised(std::string &word);

 private:
  void SkipSpace();
  bool ScanRealAt(float *value);
  std::string text_;
  std::size_t pos_ = 0;
  bool open_ = false;
  HINSTANCE resources_;  // current at construction; current while prompting
};
