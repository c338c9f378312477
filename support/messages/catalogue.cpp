// Message catalogues: data files "<key>.dll" beside the libraries, one
// "number<TAB>text" line per message, read once and kept in memory.
#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "qvmessage.h"

namespace {

constexpr std::size_t kMaxTemplateBytes = 1023;

// Test template for number -1: it breaks the reference rules, so it formats to "".
const char *const kTestTemplate = "%1 %3";

using Catalogue = std::map<int, std::string>;

std::map<std::string, std::unique_ptr<Catalogue>> &loadedCatalogues() {
  static std::map<std::string, std::unique_ptr<Catalogue>> catalogues;
  return catalogues;
}

std::string libraryDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&messageTell), &info) && info.dli_fname) {
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) return path.substr(0, slash);
  }
  return ".";
}

// Keys name files: only plain module names are looked up.
bool plainKey(const std::string &key) {
  if (key.empty() || key[0] == '.') return false;
  for (char c : key)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
      return false;
  return true;
}

std::string unescape(const std::string &text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char c = text[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Cuts a text to at most `limit` bytes at a character boundary.
std::string cutAtCharacter(const std::string &text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::mbstate_t state{};
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t n = std::mbrtowc(nullptr, text.data() + pos, text.size() - pos, &state);
    if (n == 0 || n > text.size()) n = 1;
    if (pos + n > limit) break;
    pos += n;
  }
  return text.substr(0, pos);
}

// Messages are formatted on any thread (workers whose memory runs out record
// their errors): a catalogue is loaded, and looked for, under a lock; once
// loaded it never changes.
std::mutex cataloguesLock;

const Catalogue *loadCatalogue(const std::string &key) {
  std::lock_guard<std::mutex> hold(cataloguesLock);
  auto &catalogues = loadedCatalogues();
  auto found = catalogues.find(key);
  if (found != catalogues.end()) return found->second.get();
  if (!plainKey(key)) return nullptr;
  std::ifstream in(libraryDirectory() + "/" + key + ".dll");
  if (!in) return nullptr;
  auto catalogue = std::make_unique<Catalogue>();
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    int number = std::atoi(line.substr(0, tab).c_str());
    (*catalogue)[number] = cutAtCharacter(unescape(line.substr(tab + 1)), kMaxTemplateBytes);
  }
  return (catalogues[key] = std::move(catalogue)).get();
}

}  // namespace

std::string messageTextLookup(const char *key, int number) {
  if (number == -1) return kTestTemplate;
  if (number == 0) return key ? key : "";
  if (!key) return {};
  const Catalogue *catalogue = loadCatalogue(key);
  if (!catalogue) return {};
  auto text = catalogue->find(number);
  return text == catalogue->end() ? std::string() : text->second;
}
