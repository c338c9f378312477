// The locale-entry registry and the name maps of registered objects.
#include "message_registry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <istream>
#include <regex>
#include <unordered_map>

#include "feedback.h"
#include "qvmessage.h"

namespace {

// The classic string hash: h = 5h + byte.
struct KeyHash {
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

std::string removeFirst(const std::string &text, const std::regex &pattern) {
  return std::regex_replace(text, pattern, "", std::regex_constants::format_first_only);
}

void stripField(std::string &field) {
  static const std::regex opening("^[ \t]*\"");
  static const std::regex closing("\"[ \t]*$");
  field = removeFirst(removeFirst(field, opening), closing);
}

}  // namespace

std::string QvMessageRegistry::ConstructKey(const std::string &a, const std::string &b,
                                            const std::string &c) {
  std::string key = a + b + c;
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return key;
}

void QvMessageRegistry::Register(const std::string &module, const std::string &id,
                                 const std::string &text, const std::string &locale) {
  std::string effective = locale;
  if (effective.empty()) {
    const char *lang = std::getenv("LANG");
    effective = lang ? lang : "C";
  }
  std::string key = ConstructKey(module, id, effective);
  registry().erase(key);
  registry().emplace(key, text);
}

std::string QvMessageRegistry::Lookup(const std::string &module, const std::string &id,
                                      const std::string &locale) {
  auto found = registry().find(ConstructKey(module, id, locale));
  return found == registry().end() ? "<unknown message lookup>" : found->second;
}

void QvMessageRegistry::RegisterStream(std::istream &in, QvFeedbackHandler &handler) {
  static const std::regex entryWord("[ \n\t]*LOCALE_ENTRY[ \t]*");
  static const std::regex textEnd("\"[ \t]*\\)[ \t]*;[ \t]*$");
  while (!in.eof()) {
    std::string head;
    std::getline(in, head, '(');
    if (!std::regex_search(head, entryWord)) {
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
    std::getline(in, text);
    text = removeFirst(text, textEnd);
    Register(module, id, text, locale);
  }
}

QvMRegistered::~QvMRegistered() {
  for (Map *map : {&ByName(), &ByKind()}) {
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
