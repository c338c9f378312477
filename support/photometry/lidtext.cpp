// The luminaire text form: lid(kind) { assignments }.
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>

#include "fileio.h"
#include "lidinternal.h"
#include "lidrecord.h"
#include "photoerror.h"
#include "photofile.h"
#include "qvmessage.h"
#include "textnum.h"

using namespace photo;

namespace {

int fellBack = 0;

// The largest flux a luminaire may have, far beyond any lamp (a stadium's
// floodlight has 10^6 lm): the solution sums and scales lamps' powers in
// single precision, and a lamp near the float's range makes every value
// infinite or NaN. The intensity's limit is that of an isotropic lamp of
// about this flux.
constexpr double kMaxFlux = 1e20;
constexpr double kMaxIntensity = 1e19;

enum Keyword { kLid, kIsotropic, kDiffuse, kSpotlight, kGeneral, kFlux, kIntensity, kField,
               kBeam, kFile, kTwist, kDeg, kRad, kKeywordCount };

// Recognised by their first letters up to where they differ from every other.
const char *const kKeywords[kKeywordCount] = {"lid",  "isotropic", "diffuse", "spotlight", "general",
                                              "flux", "intensity", "field",   "beam",      "file",
                                              "twist", "deg",      "rad"};

enum class Token { Error, End, Open, Close, BraceOpen, BraceClose, Equals, Semicolon, Number, Name,
                   Word };

class Lexer {
 public:
  explicit Lexer(FILE *f) : file_(f) {}

  Token next() {
    int c = skipSpace();
    switch (c) {
      case EOF: return Token::End;
      case '(': return Token::Open;
      case ')': return Token::Close;
      case '{': return Token::BraceOpen;
      case '}': return Token::BraceClose;
      case '=': return Token::Equals;
      case ';': return Token::Semicolon;
      case '"': return name();
      default: break;
    }
    if (std::isdigit(c)) return number(c);
    if (std::islower(c)) return word(c);
    return Token::Error;
  }

  int keyword() const { return keyword_; }
  double value() const { return value_; }
  const std::string &text() const { return text_; }

 private:
  // Skips white space, multibyte space characters included; the first other byte.
  int skipSpace() {
    for (;;) {
      int c = std::getc(file_);
      if (c == EOF || c < 0x80) {
        if (c != EOF && std::isspace(c)) continue;
        return c;
      }
      std::mbstate_t state{};
      char byte = char(c);
      wchar_t wc;
      std::size_t n;
      while ((n = std::mbrtowc(&wc, &byte, 1, &state)) == std::size_t(-2)) {
        int more = std::getc(file_);
        if (more == EOF) return 0x80;
        byte = char(more);
      }
      if (n == std::size_t(-1) || !std::iswspace(wint_t(wc))) return 0x80;  // never a token
    }
  }

  Token number(int c) {
    std::string digits;
    auto take = [&] {
      digits += char(c);
      c = std::getc(file_);
    };
    while (std::isdigit(c)) take();
    if (c == '.') {
      take();
      while (std::isdigit(c)) take();
    }
    if (c == 'e' || c == 'E') {
      take();
      if (c == '+' || c == '-') take();
      while (std::isdigit(c)) take();
    }
    if (c != EOF) std::ungetc(c, file_);
    if (digits.size() > 127) return Token::Error;
    // "C" numbers whatever the locale; one beyond a double's range is
    // infinite, for the caller's range check to tell.
    const char *text = digits.c_str();
    if (!textReadDecimal(&text, &value_)) value_ = HUGE_VAL;
    return Token::Number;
  }

  // A quoted name ends at the next double quote on the same line.
  Token name() {
    text_.clear();
    for (;;) {
      int c = std::getc(file_);
      if (c == '"') return Token::Name;
      if (c == EOF || c == '\n' || text_.size() >= 128) return Token::Error;
      text_ += char(c);
    }
  }

  Token word(int c) {
    std::string prefix;
    int candidate = -1;
    for (;;) {
      int matches = 0;
      for (int k = 0; k < kKeywordCount; ++k) {
        if (kKeywords[k][prefix.size()] == c && prefix.compare(0, prefix.size(), kKeywords[k], prefix.size()) == 0) {
          ++matches;
          candidate = k;
        }
      }
      if (matches == 0) return Token::Error;
      prefix += char(c);
      if (matches == 1) break;
      c = std::getc(file_);
      if (c == EOF || !std::islower(c)) return Token::Error;
    }
    // Unique: the keyword's remaining letters are consumed while they match.
    const char *rest = kKeywords[candidate] + prefix.size();
    while (*rest) {
      c = std::getc(file_);
      if (c != *rest) {
        if (c != EOF) std::ungetc(c, file_);
        break;
      }
      ++rest;
    }
    keyword_ = candidate;
    return Token::Word;
  }

  FILE *file_;
  int keyword_ = -1;
  double value_ = 0.0;
  std::string text_;
};

struct Body {
  int kind = -1;
  bool hasFlux = false, hasIntensity = false, hasField = false, hasBeam = false;
  bool hasFile = false, hasTwist = false;
  double flux = 0, intensity = 0, field = 0, beam = 0;
  std::string file;
};

// A value its key does not take: the key and the value's text as it stands.
struct BadValue {
  const char *key = nullptr;
  std::string value;
};

// The text from `start` to the next ";", "}" or line end, trimmed; the
// stream is left before the line end, so that the line told is the value's.
std::string valueTextFrom(FILE *f, long start) {
  if (start < 0 || std::fseek(f, start, SEEK_SET) != 0) return {};
  std::string text;
  for (int c; (c = std::getc(f)) != EOF;) {
    if (c == ';' || c == '}' || c == '\n') {
      std::ungetc(c, f);
      break;
    }
    text += char(c);
  }
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

class Parser {
 public:
  explicit Parser(FILE *f) : lex_(f), file_(f) {}

  // The number its key did not take, when that ended the parse.
  const BadValue &badValue() const { return bad_; }

  bool parse(Body &body) {
    if (!keyword(kLid) || lex_.next() != Token::Open || lex_.next() != Token::Word) return false;
    switch (lex_.keyword()) {
      case kIsotropic: body.kind = LID_ISOTROPIC; break;
      case kDiffuse: body.kind = LID_DIFFUSE; break;
      case kSpotlight: body.kind = LID_SPOT; break;
      case kGeneral: body.kind = LID_GONIOMETRIC; break;
      default: return false;
    }
    if (lex_.next() != Token::Close || lex_.next() != Token::BraceOpen) return false;
    for (;;) {
      Token t = lex_.next();
      if (t == Token::BraceClose) break;
      if (t != Token::Word || !assignment(body)) return false;
    }
    switch (body.kind) {
      case LID_ISOTROPIC:
      case LID_DIFFUSE:
        return body.hasFlux || body.hasIntensity;
      case LID_SPOT:
        return (body.hasFlux || body.hasIntensity) && body.hasField && body.hasBeam;
      default:
        return true;
    }
  }

 private:
  bool keyword(int k) { return lex_.next() == Token::Word && lex_.keyword() == k; }

  bool number(double &value) {
    if (lex_.next() != Token::Number) return false;
    value = lex_.value();
    return true;
  }

  bool angle(double &value) {
    if (!number(value) || lex_.next() != Token::Word) return false;
    if (lex_.keyword() == kDeg) value *= kDegToRad;
    return lex_.keyword() == kDeg || lex_.keyword() == kRad;
  }

  // One assignment after its keyword; what each kind accepts, each at most once.
  bool assignment(Body &b) {
    const int k = lex_.keyword();
    if (lex_.next() != Token::Equals) return false;
    bool ok;
    switch (k) {
      case kFlux:
      case kIntensity: {
        if (b.hasFlux || b.hasIntensity) return false;
        (k == kFlux ? b.hasFlux : b.hasIntensity) = true;
        const long start = std::ftell(file_);
        const bool read = number(k == kFlux ? b.flux : b.intensity);
        const Token after = read ? lex_.next() : Token::Error;
        if (after == Token::Semicolon) return true;
        // A number followed by more than its ";" was not what the key takes;
        // one followed by "}" or nothing lacks its ";".
        if (!read || after == Token::Error || after == Token::Number || after == Token::Word)
          bad_ = {kKeywords[k], valueTextFrom(file_, start)};
        return false;
      }
      case kField:
      case kBeam: {
        bool &seen = k == kField ? b.hasField : b.hasBeam;
        if (b.kind != LID_SPOT || seen) return false;
        seen = true;
        ok = angle(k == kField ? b.field : b.beam);
        break;
      }
      case kFile:
        if (b.kind != LID_GONIOMETRIC || b.hasFile) return false;
        b.hasFile = true;
        ok = lex_.next() == Token::Name;
        b.file = lex_.text();
        break;
      case kTwist: {
        if (b.kind != LID_GONIOMETRIC || b.hasTwist) return false;
        b.hasTwist = true;
        double ignored;
        ok = angle(ignored);
        break;
      }
      default:
        return false;
    }
    return ok && lex_.next() == Token::Semicolon;
  }

  Lexer lex_;
  FILE *file_;
  BadValue bad_;
};

// Symmetry 3, vertical angles 0 and pi, both values 1.
void makePlaceholder(lid *l, const char *name) {
  lidTable t{};
  if (!lidTableCreate(&t, 2, 1, LID_SYM_AXIAL, 0)) {
    lidFree(l);
    return;
  }
  lidTableSetVertical(&t, 0, 0.0f);
  lidTableSetVertical(&t, 1, kPiF);
  lidTableSetIntensity(&t, 0, 0, 1.0f);
  lidTableSetIntensity(&t, 1, 0, 1.0f);
  lidMakeGoniometric(l, 0.0f, nullptr, &t);
  l->placeholder = 1;
  lidSetFileName(l, name);
}

// A flux or intensity the solution can hold; 0 after recording why.
bool withinRange(const Body &body) {
  char value[32], limit[32];
  if (body.hasFlux && !(body.flux <= kMaxFlux)) {
    textFormatG16(value, body.flux);
    textFormatG16(limit, kMaxFlux);
    errno = 0;
    messageSetLastError("qvmsg", 19686, value, limit);
    return false;
  }
  if (body.hasIntensity && !(body.intensity <= kMaxIntensity)) {
    textFormatG16(value, body.intensity);
    textFormatG16(limit, kMaxIntensity);
    errno = 0;
    messageSetLastError("qvmsg", 19687, value, limit);
    return false;
  }
  return true;
}

}  // namespace

int lidTextWrite(const lid *l, FILE *f) {
  const double flux = lidGetFlux(l);
  switch (l->kind) {
    case LID_ISOTROPIC:
      std::fprintf(f, "lid(isotropic) { flux = %.16g; }\n", flux);
      break;
    case LID_DIFFUSE:
      std::fprintf(f, "lid(diffuse) { flux = %.16g; }\n", flux);
      break;
    case LID_SPOT:
      std::fprintf(f, "lid(spotlight) {\n\tflux = %.16g;\n\tfield = %.16g deg;\n\tbeam = %.16g deg;\n}\n",
                   flux, std::acos(double(l->cosField)) * kRadToDeg,
                   std::acos(double(l->cosBeam)) * kRadToDeg);
      break;
    case LID_GONIOMETRIC:
      std::fprintf(f, "lid(general) {\n\tflux = %.16g;\n", flux);
      if (l->fileName) std::fprintf(f, "\tfile = \"%s\";\n", l->fileName);
      std::fputs("}\n", f);
      break;
    default:
      std::fputs("lid(", f);
  }
  return 1;
}

int lidTextWriteFile(const lid *l, const char *name) {
  return writePhotometricFile(l, name, "w", lidTextWrite, 19603, 19603);
}

int lidTextRead(lid *l, FILE *f, const pathList *paths) {
  fellBack = 0;
  Body body;
  Parser parser(f);
  if (!parser.parse(body)) {
    errno = 0;  // not a system error
    const BadValue &bad = parser.badValue();
    std::string pointed = bad.value;
    for (char &c : pointed)
      if (c == ',') c = '.';
    if (!bad.key)
      messageSetLastError("qvmsg", 19683);
    else if (pointed != bad.value)
      messageSetLastError("qvmsg", 29891, bad.key, bad.value.c_str(), pointed.c_str());
    else
      messageSetLastError("qvmsg", 29890, bad.key, bad.value.c_str());
    return 0;
  }
  if (!withinRange(body)) return 0;
  const float flux = float(body.hasFlux ? body.flux : 1.0);
  switch (body.kind) {
    case LID_ISOTROPIC:
      lidMakeIsotropic(l, flux);
      break;
    case LID_DIFFUSE:
      lidMakeDiffuse(l, flux);
      break;
    case LID_SPOT:
      lidMakeSpot(l, flux, float(std::cos(body.field)), float(std::cos(body.beam)));
      break;
    default: {
      LidHolder read;
      const char *name = body.hasFile ? body.file.c_str() : nullptr;
      if (!name) photoSetError(19684);
      if (name && readAnyFile(read.get(), name, paths, streamDirectory(f))) {
        lidSwap(l, read.get());
      } else {
        makePlaceholder(l, name);
        fellBack = 1;
      }
      if (body.hasFlux) {
        lidSetFlux(l, float(body.flux));
        return 1;
      }
    }
  }
  if (body.hasIntensity) lidSetIntensity(l, float(body.intensity));
  return 1;
}

int lidTextReadFile(lid *l, const char *name, const pathList *paths) {
  FILE *f = fileOpen(name, "r");
  if (!f) {
    messageSetLastError("qvmsg", 19682, name ? name : "");
    lidFree(l);
    return 0;
  }
  int ok = lidTextRead(l, f, paths);
  fileClose(f);
  return ok;
}

int lidReplaceFromText(lid *l, FILE *f, const pathList *paths) {
  LidHolder read;
  if (!lidTextRead(read.get(), f, paths)) return 0;
  lidSwap(l, read.get());
  return 1;
}

int lidReplaceFromTextFile(lid *l, const char *name, const pathList *paths) {
  LidHolder read;
  if (!lidTextReadFile(read.get(), name, paths)) return 0;
  lidSwap(l, read.get());
  return 1;
}

int lidTextFellBack(void) { return fellBack; }
