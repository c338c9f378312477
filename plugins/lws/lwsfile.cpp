/*
 * Keeps a scene's text in memory behind one read position and reads its blocks from keyword
 * tables. keywordMapParse scans a keyword, finds its row and calls the row's reader, which takes
 * its values from the same position and may start a parse of its own. Active parses form a stack,
 * so an inner block can tell an outer block's keyword from an unknown one and hand it back. Bad
 * input goes through ReportErrorV, which first moves to a usable line and then decides whether
 * reading goes on. The stack is shared by every scene file object, so parses may only nest.
 */
#include "lwsfile.h"

#include <strings.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string_view>

#include "feedback.h"
#include "fileio.h"
#include "lwsitems.h"
#include "qvmessage.h"

namespace {

// One active parse; the innermost is on top.
struct parseFrame {
  const keywordMap *map;
  parseFrame *below;
};

// Points into ParseScope objects on the call stack and owns nothing. Null means no parse is
// running, and a severity 6 report then leaves the position alone.
parseFrame *parseStack = nullptr;

// Pushes a frame for the life of the object, so that every way out of a
// parse (an exception too) pops it.
class ParseScope {
 public:
  explicit ParseScope(const keywordMap &map) : frame_{&map, parseStack} { parseStack = &frame_; }
  ~ParseScope() { parseStack = frame_.below; }
  ParseScope(const ParseScope &) = delete;
  ParseScope &operator=(const ParseScope &) = delete;

 private:
  parseFrame frame_;
};

// Two words together may not reach this length.
constexpr std::size_t kKeywordLimit = 79;

bool isWordEnd(char c, bool parenEnds = true) {
  return c == ' ' || (c == '(' && parenEnds) || c == '\t' || c == '\r' || c == '\n' ||
         c == '\x1a';
}

// Blanks, tabs and line ends, as scanf skips them.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Walks from the class up to its ancestors. emplace keeps the first row it gets for a keyword, so
// this order makes the class's own row win.
void keywordMapBuild(const keywordMap &map) {
  for (const keywordMap *m = &map; m; m = m->parent)
    for (const keywordEntry *row = m->table; row->keyword; ++row) map.index.emplace(row->keyword, row);
}

enum { lookupOwn = 0, lookupEnclosing = 1, lookupUnknown = 2 };

// Where the keyword belongs: the map itself, an enclosing parse below
// `below`, or nowhere; the row when it is the map's own.
int keywordMapLookup(const keywordMap &map, const parseFrame *below, const std::string &keyword,
                     const keywordEntry **row) {
  if (map.index.empty()) keywordMapBuild(map);
  auto found = map.index.find(keyword);
  if (found != map.index.end()) {
    *row = found->second;
    return lookupOwn;
  }
  for (const parseFrame *f = below; f; f = f->below) {
    if (f->map->index.empty()) keywordMapBuild(*f->map);
    if (f->map->index.count(keyword)) return lookupEnclosing;
  }
  return lookupUnknown;
}

// The lookup with further words of the line appended while the keyword is
// unknown: "Particle/Line Size" is found as "Particle/LineSize".
int keywordMapLookupWords(const keywordMap &map, const parseFrame *below, LWSceneFile &file,
                          std::string &keyword, const keywordEntry **row) {
  int result = keywordMapLookup(map, below, keyword, row);
  std::string word;
  // The shortest known form wins, so the words after it stay in the text as the value. An unknown
  // line "Foo 1 2" is tried as Foo, Foo1 and Foo12; the position has then moved past those words,
  // and the callers seek back.
  while (result == lookupUnknown) {
    std::size_t before = file.Tell();
    if (!file.ScanNextWord(word)) break;
    if (keyword.size() + word.size() >= kKeywordLimit) {
      file.Seek(before);
      break;
    }
    keyword += word;
    result = keywordMapLookup(map, below, keyword, row);
  }
  return result;
}

}  // namespace

// The index needs equal keys to have equal hashes, so case is folded here just as keywordTextEqual
// ignores it. "Ab" and "aB" both give 33 * 65 + 66 = 2211; long texts wrap modulo 2^32.
uint32_t keywordHash(const char *text) {
  uint32_t h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
    h = 33 * h + static_cast<unsigned char>(std::toupper(*p));
  return h;
}

bool keywordTextEqual::operator()(const std::string &a, const std::string &b) const {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

const keywordEntry *keywordMapFind(const keywordMap &map, const char *keyword) {
  for (const keywordEntry *row = map.table; row->keyword; ++row)
    if (strcasecmp(row->keyword, keyword) == 0) return row;
  return nullptr;
}

int keywordParseDepth() {
  int depth = 0;
  for (const parseFrame *f = parseStack; f; f = f->below) ++depth;
  return depth;
}

int keywordMapSkip(const keywordMap &map, LWSceneFile &file) {
  std::string keyword;
  for (;;) {
    // The line that caused the report goes first; otherwise its own known keyword could be found
    // again and the parse would never get past a bad value.
    file.SkipLine();
    std::size_t start = file.Tell();
    if (!file.ScanWord(keyword) && file.AtEndMark()) return 0;
    const keywordEntry *row = nullptr;
    if (keywordMapLookupWords(map, parseStack, file, keyword, &row) != lookupUnknown) {
      file.Seek(start);
      return 1;
    }
  }
}

// A reader has to leave the position after its values, since whatever follows is scanned as the
// next keyword.
int keywordMapParse(const keywordMap &map, LWItem *target, LWSceneFile &file) {
  ParseScope scope(map);
  // The lookup tries this map first, so the walk outward starts one frame further down. A keyword
  // that both blocks know thus belongs to the inner one.
  const parseFrame *below = parseStack->below;
  std::string keyword;
  for (;;) {
    std::size_t start = file.Tell();
    // No keyword at the end of the file or at the end mark 0x1A; a line
    // that starts with "(" holds an empty, unknown keyword.
    if (!file.ScanWord(keyword) && file.AtEndMark()) return 1;
    const keywordEntry *row = nullptr;
    int where = keywordMapLookupWords(map, below, file, keyword, &row);
    if (where == lookupEnclosing) {
      // The enclosing loop has to scan the keyword itself. If it belongs several levels out, the
      // loops between give it back in the same way.
      file.Seek(start);
      return 1;
    }
    if (where == lookupUnknown) {
      file.Seek(start);
      std::string line = file.LineText();
      // The report moves the file on to the next line with a known keyword.
      if (!file.ReportError(6, 20000, line.c_str())) return 0;
      continue;
    }
    void *handed = target;
    if (row->dispatch == dispatchMember) {
      handed = target ? target->Member(row->member) : nullptr;
      if (!handed) return 0;  // a table names a member the target lacks
    }
    int result = row->reader(handed, file, *row);
    // Only 2 aborts. A reader that runs a nested parse must turn that parse's 0 into 2, or the
    // outer block would carry on.
    if (result == 2) return 0;
    if (result == 1 || row->dispatch == dispatchEnd) return 1;
  }
}

// ---- LWSceneFile ----

LWSceneFile::LWSceneFile() : resources_(AfxGetResourceHandle()) { Reset(); }

LWSceneFile::~LWSceneFile() = default;

void LWSceneFile::Reset() {
  text_.clear();
  pos_ = 0;
  open_ = false;
  threshold = 4;
}

void LWSceneFile::OpenText(const std::string &text) {
  text_ = text;
  pos_ = 0;
  open_ = true;
}

int LWSceneFile::Open(const char *path) {
  text_.clear();
  pos_ = 0;
  open_ = false;
  FILE *in = fileOpen(path, "rb");
  if (!in) return ReportError(7, 20018, path ? path : "");
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text_.append(buffer, n);
  // fread returns 0 at the end and on an error alike; the flag has to be read before the stream is
  // closed.
  bool failed = std::ferror(in) != 0;
  fileClose(in);
  if (failed) {
    text_.clear();
    return ReportError(7, 20018, path ? path : "");
  }
  open_ = true;
  return 1;
}

int LWSceneFile::ReportError(int severity, int number, ...) {
  va_list args;
  va_start(args, number);
  int answer = ReportErrorV(severity, number, args);
  va_end(args);
  return answer;
}

int LWSceneFile::ReportErrorV(int severity, int number, va_list args) {
  std::string text = messageFormatArgs(args, "qvlws", number);
  // Comes before the early returns below, so a silenced or ignored error still moves on past the
  // bad line. Without that, the parse would read an unknown keyword's line again and again.
  if (severity == 6 && parseStack) keywordMapSkip(*parseStack->map, *this);
  if (severity <= threshold) return 1;
  bool tell = severity >= 7;
  if (errorMode == errorIgnore && severity < 7) return 1;
  if (errorMode == errorStop) {
    if (severity < 6) return 1;
    tell = true;
  }
  if (tell) {
    messageTellText(severity, text.c_str());
    return 0;
  }
  int answer;
  {
    AfxResourceScope scope(resources_);
    // The text is ready: it is asked as it stands, never formatted again.
    answer = QvFeedbackHandler::GetDefault().PromptUser(QvFeedbackHandler::Continue,
                                                        QvMessage::FromText(text.c_str()));
  }
  switch (answer) {
    case QvFeedbackHandler::Stop:
      messageTellText(7, text.c_str());
      return 0;
    case QvFeedbackHandler::GoOn:
      return 1;
    case QvFeedbackHandler::GoOnAlways:
      // After this answer to a severity 5 report, 5 and lower stay silent while 6 still asks.
      threshold = severity;
      return 1;
    default:
      return 0;
  }
}

// ---- Scanning ----

void LWSceneFile::SkipSpace() {
  while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
}

bool LWSceneFile::AtEndMark() const { return pos_ >= text_.size() || text_[pos_] == '\x1a'; }

// A failed scan leaves the position where it was, so that the report's
// resynchronisation never passes over the next line.
bool LWSceneFile::ScanInt(int *value) {
  const std::size_t saved = pos_;
  SkipSpace();
  std::size_t p = pos_;
  bool negative = false;
  if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) negative = text_[p++] == '-';
  std::size_t digits = p;
  long long number = 0;
  while (p < text_.size() && std::isdigit(static_cast<unsigned char>(text_[p]))) {
    // Stops growing once past the int range, so the long long cannot overflow. 99999999999 halts
    // at 9999999999, its last digit is still passed over, and the range test rejects it.
    if (number <= std::numeric_limits<int>::max()) number = number * 10 + (text_[p] - '0');
    ++p;
  }
  if (negative) number = -number;
  // Out of the int range: a bad value rather than a wrapped one.
  if (p == digits || number > std::numeric_limits<int>::max() ||
      number < std::numeric_limits<int>::min()) {
    pos_ = saved;
    return false;
  }
  *value = static_cast<int>(number);
  pos_ = p;
  return true;
}

bool LWSceneFile::ScanReal(float *value) {
  const std::size_t saved = pos_;
  if (!ScanRealAt(value)) {
    pos_ = saved;
    return false;
  }
  return true;
}

// Finds the extent of the number by hand, then lets from_chars convert it. The sign is kept apart,
// as from_chars accepts no plus. On failure the position may already be past the blanks, which
// ScanReal undoes.
bool LWSceneFile::ScanRealAt(float *value) {
  SkipSpace();
  const char *begin = text_.data() + pos_;
  const char *end = text_.data() + text_.size();
  const char *p = begin;
  if (p < end && (*p == '+' || *p == '-')) ++p;
  const char *mantissa = p;
  int digits = 0;
  while (p < end && std::isdigit(static_cast<unsigned char>(*p))) ++p, ++digits;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && std::isdigit(static_cast<unsigned char>(*p))) ++p, ++digits;
  }
  if (digits == 0) return false;
  // An e counts as an exponent only when a digit follows it, so "2em" gives 2 and leaves "em".
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char *q = p + 1;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    if (q < end && std::isdigit(static_cast<unsigned char>(*q))) {
      while (q < end && std::isdigit(static_cast<unsigned char>(*q))) ++q;
      p = q;
    }
  }
  double number = 0;
  auto [stop, error] = std::from_chars(mantissa, p, number);
  // The leading sign is outside this range, so a minus can only belong to the exponent: 1e-400
  // becomes 0, while 1e400 is a bad value.
  if (error == std::errc::result_out_of_range && std::string_view(mantissa, p - mantissa).find_first_of("eE") != std::string_view::npos &&
      std::string_view(mantissa, p - mantissa).find('-') != std::string_view::npos)
    number = 0;  // too small for a double: zero
  else if (error != std::errc() || stop != p)
    return false;
  // Numbers beyond the float range are bad values, not infinities.
  if (number > std::numeric_limits<float>::max()) return false;
  *value = static_cast<float>(*begin == '-' ? -number : number);
  pos_ = static_cast<std::size_t>(p - text_.data());
  return true;
}

bool LWSceneFile::ScanWord(std::string &word, bool parenEnds) {
  word.clear();
  SkipSpace();
  std::size_t p = pos_;
  while (p < text_.size() && !isWordEnd(text_[p], parenEnds)) ++p;
  word.assign(text_, pos_, p - pos_);
  pos_ = p;
  return !word.empty();
}

bool LWSceneFile::ScanNextWord(std::string &word) {
  std::size_t p = pos_;
  while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t')) ++p;
  if (p == pos_) return false;
  std::size_t start = p;
  while (p < text_.size() && !isWordEnd(text_[p])) ++p;
  if (p == start) return false;
  word.assign(text_, start, p - start);
  pos_ = p;
  return true;
}

std::string LWSceneFile::RestOfLine() {
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  std::size_t p = pos_;
  while (p < text_.size() && text_[p] != '\r' && text_[p] != '\n') ++p;
  std::string line(text_, pos_, p - pos_);
  pos_ = p;
  return line;
}

std::string LWSceneFile::LineText() {
  // May cross line ends, because a saved parse position can lie at the end of the line before.
  SkipSpace();
  std::size_t p = pos_;
  while (p < text_.size() && text_[p] != '\r' && text_[p] != '\n' && text_[p] != '\x1a') ++p;
  std::string line(text_, pos_, p - pos_);
  pos_ = p;
  return line;
}

void LWSceneFile::SkipLine() {
  while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
  while (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
}

void LWSceneFile::SkipToLineEnd() {
  while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
}

bool LWSceneFile::ScanParenthesised(std::string &word) {
  std::size_t saved = pos_;
  SkipSpace();
  if (pos_ >= text_.size() || text_[pos_] != '(') {
    pos_ = saved;
    return false;
  }
  ++pos_;
  SkipSpace();
  std::size_t p = pos_;
  while (p < text_.size() && text_[p] != ')' && text_[p] != ' ' && text_[p] != '\t' &&
         text_[p] != '\n')
    ++p;
  if (p == pos_) {
    pos_ = saved;
    return false;
  }
  word.assign(text_, pos_, p - pos_);
  pos_ = p;
  SkipSpace();
  // The closing parenthesis is optional: "(a" gives a. In "(a b)" the word is a, and "b)" stays in
  // the text.
  if (pos_ < text_.size() && text_[pos_] == ')') ++pos_;
  return true;
}
