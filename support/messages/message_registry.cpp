// The locale-entry registry and the name maps of registered objects.
#include "message_registry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <istream>
#include <unordered_map>

#include "feedback.h"
#include "qvmessage.h"

namespace {

// The classic string hash: h = 5h + byte.
struct KeyHash {
  // Bytes are taken as unsigned, so those above 127 add the same on every platform, and the sum
  // may wrap. "ab" gives 5 * 97 + 98 = 583.
  std::size_t operator()(const std::string &key) const {
    std::size_t h = 0;
    for (unsigned char c : key) h = 5 * h + c;
    return h;
  }
};

using Registry = std::unordered_map<std::string, std::string, KeyHash>;

Registry &registry() {
  static Registry entries(100);
  return entries;
}

std::size_t skipBlanks(const std::string &text, std::size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // Equals the text's size when only blanks are left, which the callers test for.
  return i;
}

// Drops one opening quote (after leading blanks) and one closing quote
// (before trailing blanks).
void stripField(std::string &field) {
  const std::size_t first = skipBlanks(field, 0);
  if (first < field.size() && field[first] == '"') field.erase(0, first + 1);
  // Searched after the opening quote is gone, so a field of a single quote does not have it taken
  // twice.
  const std::size_t last = field.rfind('"');
  if (last != std::string::npos && skipBlanks(field, last + 1) == field.size()) field.erase(last);
}

// Drops the `") ;` that ends an entry's text, with the blanks around it.
void stripTextEnd(std::string &text) {
  // Working back from the last quote keeps those inside the text: `say "no"") ;` becomes `say
  // "no"`. If anything but this ending follows the quote, the text stays whole.
  const std::size_t quote = text.rfind('"');
  if (quote == std::string::npos) return;
  const std::size_t paren = skipBlanks(text, quote + 1);
  if (paren == text.size() || text[paren] != ')') return;
  const std::size_t semicolon = skipBlanks(text, paren + 1);
  if (semicolon == text.size() || text[semicolon] != ';') return;
  if (skipBlanks(text, semicolon + 1) == text.size()) text.erase(quote);
}

}  // namespace

std::string QvMessageRegistry::ConstructKey(const std::string &a, const std::string &b,
                                            const std::string &c) {
  // The parts are joined without a separator and lowered, so lookups ignore case: "Mod", "Id" and
  // "C" give "modidc".
  std::string key = a + b + c;
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return key;
}

void QvMessageRegistry::Register(const std::string &module, const std::string &id,
                                 const std::string &text, const std::string &locale) {
  std::string effective = locale;
  // Only registration falls back on LANG; Lookup uses the locale exactly as it is given.
  if (effective.empty()) {
    const char *lang = std::getenv("LANG");
    effective = lang ? lang : "C";
  }
  std::string key = ConstructKey(module, id, effective);
  // emplace leaves an existing entry alone, so the erase is what lets the latest text win.
  registry().erase(key);
  registry().emplace(key, text);
}

std::string QvMessageRegistry::Lookup(const std::string &module, const std::string &id,
                                      const std::string &locale) {
  auto found = registry().find(ConstructKey(module, id, locale));
  return found == registry().end() ? "<unknown message lookup>" : found->second;
}

void QvMessageRegistry::RegisterStream(std::istream &in, QvFeedbackHandler &handler) {
  while (!in.eof()) {
    std::string head;
    std::getline(in, head, '(');
    if (head.find("LOCALE_ENTRY") == std::string::npos) {
      // After the last entry's line end nothing is left, and an empty head ends the reading
      // quietly. Other text without the word, even a blank line, is told as an error; entries read
      // before it stay registered.
      if (!head.empty())
        handler.TellUser(QvFeedbackHandler::Error, QvMessage("zrhalo", 2, head.c_str()));
      return;
    }
    std::string module, id, locale, skipped, text;
    std::getline(in, module, ',');
    std::getline(in, id, ',');
    std::getline(in, locale, ',');
    stripField(module);
    stripField(id);
    stripField(locale);
    std::getline(in, skipped, '"');
    // The text runs to the end of the line, so it may hold commas and parentheses, but the entry
    // must close on that line.
    std::getline(in, text);
    stripTextEnd(text);
    Register(module, id, text, locale);
  }
}

QvMRegistered::~QvMRegistered() {
  for (Map *map : {&ByName(), &ByKind()}) {
    // Entries are matched by the object, not by key, so each name it holds goes and no pointer to
    // it outlives it here. erase hands back the next position, as the erased one is no longer
    // valid.
    for (auto it = map->begin(); it != map->end();)
      it = it->second == this ? map->erase(it) : std::next(it);
  }
}

QvMRegistered::Map &QvMRegistered::ByName() {
  static Map map;
  return map;
}

QvMRegistered::Map &QvMRegistered::ByKind() {
  static Map map;
  return map;
}
