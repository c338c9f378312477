// The pattern engine: wildcard to expression, expression to byte program,
// and backtracking matching of texts against a program.
#include "patmatch.h"

#include <cctype>
#include <cstring>
#include <string>

#include "mbchar.h"

namespace {

// Program items.
enum : unsigned char {
  kEnd = 0,
  kChar = 'c',        // then the character's bytes
  kAny = '?',         // any byte but the line end
  kLineStart = '^',
  kLineEnd = '$',
  kClass = '[',       // then a count byte and the members' bytes
  kNotClass = '!',    // the same, negated
  kRepeat = '*',      // then the repeated item
};

// A class stores its size in a single byte, so this limits the members' bytes, not their
// characters.
const std::size_t kMaxClassBytes = 255;

// The expression's grammar, compiled left to right.
class Compiler {
 public:
  explicit Compiler(const std::string &expression) : e_(expression) {}

  bool compile(unsigned char *program) {
    // `last` decides whether a '*' may follow, and lastStart is where the latest item begins in
    // out_.
    enum class Last { None, LineStart, LineEnd, Repeat, Item } last = Last::None;
    std::size_t lastStart = 0;
    std::size_t i = 0;
    while (i < e_.size()) {
      char c = e_[i];
      std::size_t start = out_.size();
      if (c == '?') {
        out_ += static_cast<char>(kAny);
        ++i;
        last = Last::Item;
      } else if (c == '^' && i == 0) {
        // Special only as the first character. wildcardExpression puts its own '^' there, so one
        // written in a wildcard is an ordinary character.
        out_ += static_cast<char>(kLineStart);
        ++i;
        last = Last::LineStart;
      } else if (c == '$' && i + 1 == e_.size()) {
        out_ += static_cast<char>(kLineEnd);
        ++i;
        last = Last::LineEnd;
      } else if (c == '[') {
        if (!compileClass(i)) return false;
        last = Last::Item;
      } else if (c == '*' && i > 0) {
        if (last != Last::Item) return false;
        // The marker goes in front of the item already written, so that the matcher meets it
        // first: "?*" is stored as '*' '?'.
        out_.insert(lastStart, 1, static_cast<char>(kRepeat));
        ++i;
        last = Last::Repeat;
        continue;
      } else {
        out_ += static_cast<char>(kChar);
        out_ += character(i);
        last = Last::Item;
      }
      lastStart = start;
    }
    // The extra byte is the terminator. A program that is too long is refused before anything is
    // copied, leaving the caller's buffer as it was.
    if (out_.size() + 1 > PATTERN_PROGRAM_SIZE) return false;
    std::memcpy(program, out_.data(), out_.size());
    program[out_.size()] = kEnd;
    return true;
  }

 private:
  // One character at i, with a backslash escape; i moves past it.
  std::string character(std::size_t &i) {
    if (e_[i] == '\\') {
      if (i + 1 == e_.size()) {  // a backslash at the very end stands for itself
        ++i;
        return "\\";
      }
      ++i;
      if (e_[i] == 'n' || e_[i] == 't') return e_[i++] == 'n' ? "\n" : "\t";
    }
    std::size_t n = mbCharLength(e_.data() + i, e_.size() - i);
    std::string c = e_.substr(i, n);
    i += n;
    return c;
  }

  static bool singleAlnum(const std::string &c) {
    return c.size() == 1 && std::isalnum(static_cast<unsigned char>(c[0]));
  }

  // Writes a kind byte, a count byte and the members, with ranges spelled out: "[a-c]" becomes '['
  // 3 'a' 'b' 'c'. On success i stands just after the ']'.
  bool compileClass(std::size_t &i) {
    ++i;  // '['
    bool negated = i < e_.size() && e_[i] == '~';
    if (negated) ++i;
    std::string members;
    int rangeFrom = -1;  // the last member, when a "-" after it can open a range
    while (true) {
      if (i >= e_.size()) return false;  // unclosed
      if (e_[i] == ']') {
        ++i;
        break;
      }
      // A "-" opens a range only between two single-byte letters or digits in rising order;
      // otherwise it is a member itself. So "[a-]" holds 'a' and '-', and "[z-a]" holds 'z', '-'
      // and 'a'.
      if (e_[i] == '-' && rangeFrom >= 0 && i + 1 < e_.size()) {
        std::size_t next = i + 1;
        std::string to = e_.substr(next, mbCharLength(e_.data() + next, e_.size() - next));
        if (singleAlnum(to) && rangeFrom < static_cast<unsigned char>(to[0])) {
          // The lower end is already a member, so the loop starts one above it. It runs over
          // character codes: in ASCII, "A-z" also takes in the punctuation between 'Z' and 'a'.
          for (int code = rangeFrom + 1; code <= static_cast<unsigned char>(to[0]); ++code)
            members += static_cast<char>(code);
          i = next + 1;
          // The end of a range cannot open another one: "[a-c-e]" holds a, b, c, '-' and e.
          rangeFrom = -1;
          continue;
        }
      }
      std::string member = character(i);
      members += member;
      rangeFrom = singleAlnum(member) ? static_cast<unsigned char>(member[0]) : -1;
    }
    if (members.size() > kMaxClassBytes) return false;
    out_ += static_cast<char>(negated ? kNotClass : kClass);
    out_ += static_cast<char>(members.size());
    out_ += members;
    return true;
  }

  const std::string &e_;
  std::string out_;
};

// "a*.bmp" becomes "^a?*.bmp$"; the two anchors make the pattern cover the whole name. Going by
// whole characters keeps a trailing byte of a multibyte character from being read as '*'.
std::string wildcardExpression(const char *wildcard) {
  std::string expression = "^";
  std::size_t size = std::strlen(wildcard);
  for (std::size_t i = 0; i < size;) {
    std::size_t n = mbCharLength(wildcard + i, size - i);
    if (n == 1 && wildcard[i] == '*')
      expression += "?*";
    else
      expression.append(wildcard + i, n);
    i += n;
  }
  return expression + "$";
}

std::size_t programCharLength(const unsigned char *p) {
  return mbCharLength(reinterpret_cast<const char *>(p), std::strlen(reinterpret_cast<const char *>(p)));
}

// Has to agree with the layout Compiler writes, since the matcher steps through the program with
// it. A class of three single-byte members takes 2 + 3 = 5 bytes.
std::size_t itemLength(const unsigned char *item) {
  switch (item[0]) {
    case kChar: return 1 + programCharLength(item + 1);
    case kClass:
    case kNotClass: return 2 + item[1];
    case kRepeat: return 1 + itemLength(item + 1);
    default: return 1;
  }
}

// The text being matched, with its line feed appended.
struct Line {
  std::string text;
  std::size_t end;  // index of the appended line feed
  std::size_t charAt(std::size_t pos) const {
    return mbCharLength(text.data() + pos, text.size() - pos);
  }
};

// Compares character by character, so that one byte inside a multibyte member does not count as a
// member.
bool isMember(const unsigned char *item, const char *c, std::size_t n) {
  const char *members = reinterpret_cast<const char *>(item + 2);
  std::size_t count = item[1];
  for (std::size_t k = 0; k < count;) {
    std::size_t m = mbCharLength(members + k, count - k);
    if (m == n && std::memcmp(members + k, c, n) == 0) return true;
    k += m;
  }
  return false;
}

// Bytes the item consumes at pos, or -1 when it does not match there.
long matchItem(const Line &line, std::size_t pos, const unsigned char *item) {
  if (pos >= line.text.size()) return -1;
  char here = line.text[pos];
  switch (item[0]) {
    case kChar: {
      std::size_t n = programCharLength(item + 1), m = line.charAt(pos);
      return n == m && std::memcmp(item + 1, line.text.data() + pos, n) == 0 ? static_cast<long>(n) : -1;
    }
    case kAny: return here != '\n' ? 1 : -1;
    case kLineStart: return pos == 0 ? 0 : -1;
    case kLineEnd: return pos == line.end ? 0 : -1;
    case kClass:
    case kNotClass: {
      std::size_t m = line.charAt(pos);
      bool member = isMember(item, line.text.data() + pos, m);
      if (item[0] == kClass) return member ? static_cast<long>(m) : -1;
      // The line feed is refused even though it is not a member, so a negated class cannot run
      // past the end of the text.
      return !member && here != '\n' ? static_cast<long>(m) : -1;
    }
    default: return -1;
  }
}

// Runs the program from pos and succeeds on reaching its terminator. It calls itself only at a
// repeat, to try the rest of the program, so the depth depends on the number of repeats and not on
// the length of the text.
bool matchFrom(const Line &line, std::size_t pos, const unsigned char *program) {
  while (*program != kEnd) {
    if (*program == kRepeat) {
      const unsigned char *item = program + 1;
      const unsigned char *rest = item + itemLength(item);
      std::size_t start = pos;
      long n;
      while ((n = matchItem(line, pos, item)) > 0) pos += static_cast<std::size_t>(n);
      // As many as possible, then give back one byte at a time.
      while (true) {
        // For "a*.bmp" and "a1.bmp" the repeat starts at 1 and runs to 6. The rest fails at 6, 5,
        // 4 and 3, then matches at 2, where ".bmp" begins.
        if (matchFrom(line, pos, rest)) return true;
        // Reached after the rest has also been tried with no repetition at all, so a repeat may
        // match nothing.
        if (pos == start) return false;
        --pos;
      }
    }
    long n = matchItem(line, pos, program);
    if (n < 0) return false;
    pos += static_cast<std::size_t>(n);
    program += itemLength(program);
  }
  return true;
}

}  // namespace

int patternCompileWildcard(const char *wildcard, char *program) {
  if (!wildcard || !program) return 0;
  std::string expression = wildcardExpression(wildcard);
  return Compiler(expression).compile(reinterpret_cast<unsigned char *>(program)) ? 1 : 0;
}

int patternMatch(const char *text, const char *program) {
  if (!text || !program) return 0;
  std::size_t size = std::strlen(text);
  if (size > PATTERN_TEXT_MAX) return 0;
  Line line{std::string(text, size) + "\n", size};
  const unsigned char *code = reinterpret_cast<const unsigned char *>(program);
  // The end position is included, so an empty text still gets one try. A program that begins with
  // the line start can succeed only at position 0.
  for (std::size_t start = 0; start <= line.end; ++start)
    if (matchFrom(line, start, code)) return 1;
  return 0;
}
