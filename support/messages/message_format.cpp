// The template formatter: "%n" argument references with optional printf
// conversions between exclamation marks.
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "qvmessage.h"

namespace {

// Turns a message template and a va_list into text in three passes: the template is cut into
// literals and references, the arguments are fetched in the order of their numbers, and the pieces
// are printed in the order of the template. A translation can so move its arguments about while
// the caller passes them as before. Characters are measured in the current locale, so a percent
// byte inside a longer character starts no reference. A template that breaks a rule gives an empty
// text, not a partial one.
constexpr int kMaxReferences = 98;

// "A %1 b %2 c" becomes two of these, with the literals "A " and " b "; the " c" left over is the
// tail.
struct Reference {
  std::string literal;     // text of the template since the previous reference
  int number = 0;          // 1..99
  std::string conversion;  // printf conversion without its percent sign
};

enum class ArgKind { Int, Short, UShort, Long, Double, String };

struct Argument {
  ArgKind kind;
  long long integer = 0;
  double real = 0;
  const char *text = nullptr;
};

// Length of the character at p in the current locale, 0 at the end, -1 when invalid.
int charLength(const char *p, const char *end, std::mbstate_t *state) {
  if (p >= end) return 0;
  std::size_t n = std::mbrtowc(nullptr, p, end - p, state);
  if (n == 0) return 0;
  // An invalid sequence and one cut short by the end count alike, and scanTemplate refuses the
  // template for either.
  if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) return -1;
  return static_cast<int>(n);
}

bool isSingle(const char *p, const char *end, char c) {
  std::mbstate_t state{};
  return charLength(p, end, &state) == 1 && *p == c;
}

// The flags, width and precision a conversion may carry; nothing else reaches printf.
bool plainFlags(const std::string &flags) {
  for (char c : flags)
    if (!std::strchr("-+ #0123456789.", c)) return false;
  return true;
}

// Decides how the argument of a conversion is read; false when refused.
bool argumentKind(const std::string &conversion, ArgKind *kind) {
  char conv = conversion.back();
  char modifier = conversion.size() >= 2 ? conversion[conversion.size() - 2] : '\0';
  bool hasModifier = modifier == 'h' || modifier == 'l' || modifier == 'L';
  std::string flags = conversion.substr(0, conversion.size() - 1 - (hasModifier ? 1 : 0));
  // For "lld" the cut above leaves the first "l" among the flags, where plainFlags would refuse
  // it.
  if (hasModifier && conversion.size() >= 3 && conversion[conversion.size() - 3] == 'l')
    flags.pop_back();  // "lld"
  // The kind decides what va_arg takes, so a conversion that is not fully understood is refused
  // before its argument is read.
  if (!plainFlags(flags) || modifier == 'L') return false;
  switch (conv) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
      if (modifier == 'h') *kind = (conv == 'd' || conv == 'i') ? ArgKind::Short : ArgKind::UShort;
      else if (modifier == 'l') *kind = ArgKind::Long;
      else *kind = ArgKind::Int;
      return true;
    case 'c': case 'C':
      *kind = ArgKind::Int;
      return true;
    case 'e': case 'E': case 'f': case 'g': case 'G':
      *kind = ArgKind::Double;
      return true;
    case 's':
      *kind = ArgKind::String;
      return true;
    default:
      return false;
  }
}

// printf of one argument with its own conversion, whatever the length.
std::string formatArgument(const std::string &conversion, const Argument &arg) {
  std::string format = "%";
  char conv = conversion.back();
  if (conv == 'C') conv = 'c';
  std::string body = conversion.substr(0, conversion.size() - 1);
  // These arguments are held as a plain char pointer or an int, so a length modifier, which would
  // make printf expect a wide one, is dropped: "ls" prints as "%s".
  if (arg.kind == ArgKind::String || conversion.back() == 'c' || conversion.back() == 'C') {
    while (!body.empty() && (body.back() == 'h' || body.back() == 'l')) body.pop_back();
  }
  format += body;
  format += conv;
  char small[64];
  int n = 0;
  std::string out;
  auto run = [&](char *buf, std::size_t size) {
    switch (arg.kind) {
      case ArgKind::Int: case ArgKind::Short: case ArgKind::UShort:
        return std::snprintf(buf, size, format.c_str(), static_cast<int>(arg.integer));
      case ArgKind::Long:
        return std::snprintf(buf, size, format.c_str(), static_cast<long>(arg.integer));
      case ArgKind::Double:
        return std::snprintf(buf, size, format.c_str(), arg.real);
      case ArgKind::String:
        return std::snprintf(buf, size, format.c_str(), arg.text ? arg.text : "(null)");
    }
    return 0;
  };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  n = run(small, sizeof small);
  if (n < 0) return out;
  // snprintf answers the full length even when it cuts the text: 63 bytes fit here with their
  // terminator, while 64 need the second run into a buffer of n + 1.
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, n);
  out.resize(n + 1);
  run(out.data(), out.size());
#pragma GCC diagnostic pop
  out.resize(n);
  return out;
}

// Scans the template into references and the trailing literal; false on a rule broken.
bool scanTemplate(const std::string &tmpl, std::vector<Reference> *refs, std::string *tail) {
  const char *p = tmpl.data();
  const char *end = p + tmpl.size();
  std::mbstate_t state{};
  std::string literal;
  while (p < end) {
    int len = charLength(p, end, &state);
    if (len < 0) return false;
    if (len == 0) break;
    if (len > 1 || *p != '%') {
      literal.append(p, len);
      p += len;
      continue;
    }
    const char *c = p + 1;
    // The look at the next character works on a copy, so the scan's own state stays as it was. A
    // percent sign that ends the template has no next character and is refused.
    std::mbstate_t probe = state;
    if (charLength(c, end, &probe) != 1) return false;
    // A percent sign before one of these gives the character itself: "%1%!" is argument 1 followed
    // by an exclamation mark, which would otherwise open a conversion.
    if (std::strchr(" !%.", *c)) {
      literal += *c;
      p = c + 1;
      continue;
    }
    if (*c < '1' || *c > '9') return false;
    long value = 0;
    const char *d = c;
    while (d < end && *d >= '0' && *d <= '9' && value < 1000) value = value * 10 + (*d++ - '0');
    // Three digits are refused rather than split: "%123" is not argument 12 followed by "3".
    if (value < 1 || value > 99) return false;
    Reference ref;
    ref.number = static_cast<int>(value);
    // The first digit is not 0, so the value tells how many digits to step over: one for "%7", two
    // for "%12".
    p = c + (value < 10 ? 1 : 2);
    ref.conversion = "s";
    if (isSingle(p, end, '!')) {
      const char *start = p + 1;
      const char *q = start;
      std::mbstate_t convState{};
      while (true) {
        int clen = charLength(q, end, &convState);
        if (clen <= 0) return false;  // no closing "!"
        if (clen != 1) return false;
        if (*q == '!') break;
        // A star would make printf take a width or precision from an argument that is not passed.
        if (*q == '*') return false;
        ++q;
      }
      if (q == start) return false;
      ref.conversion.assign(start, q);
      p = q + 1;
    }
    ref.literal.swap(literal);
    literal.clear();
    refs->push_back(std::move(ref));
    if (static_cast<int>(refs->size()) == kMaxReferences) break;
  }
  tail->swap(literal);
  return true;
}

}  // namespace

std::string messageFormatTemplate(const char *tmplText, va_list args) {
  if (!tmplText || !*tmplText) return {};
  std::string tmpl = tmplText;
  std::vector<Reference> refs;
  std::string tail;
  if (!scanTemplate(tmpl, &refs, &tail)) return {};
  // Without references the template comes back as written, escapes included: "50%%" stays "50%%",
  // while "%1 50%%" ends in "50%".
  if (refs.empty()) return tmpl;

  // Every number from 1 to n is referenced exactly once.
  int n = static_cast<int>(refs.size());
  std::vector<int> byNumber(n + 1, -1);
  for (int i = 0; i < n; ++i) {
    int number = refs[i].number;
    // With n references, none above n and none repeated, no number can be missing. "%1 %1" is
    // refused here for its repeat.
    if (number > n || byNumber[number] != -1) return {};
    byNumber[number] = i;
  }

  std::vector<Argument> values(n + 1);
  // A va_list is read only forwards and each argument by its own type, so the numbers lead here,
  // not the places in the template: for "%2 of %1!d!" the int is fetched first, then the string,
  // though the string is printed first.
  for (int number = 1; number <= n; ++number) {
    ArgKind kind;
    if (!argumentKind(refs[byNumber[number]].conversion, &kind)) return {};
    Argument &arg = values[number];
    arg.kind = kind;
    switch (kind) {
      case ArgKind::Int: arg.integer = va_arg(args, int); break;
      // Variadic calls pass a short as an int; narrowing it here makes 65535 print as -1 with
      // "hd", and as 65535 with "hu" below.
      case ArgKind::Short: arg.integer = static_cast<short>(va_arg(args, int)); break;
      case ArgKind::UShort: arg.integer = static_cast<unsigned short>(va_arg(args, int)); break;
      case ArgKind::Long: arg.integer = va_arg(args, long); break;
      case ArgKind::Double: arg.real = va_arg(args, double); break;
      case ArgKind::String: arg.text = va_arg(args, const char *); break;
    }
  }

  std::string out;
  for (const Reference &ref : refs) {
    out += ref.literal;
    out += formatArgument(ref.conversion, values[ref.number]);
  }
  out += tail;
  return out;
}
