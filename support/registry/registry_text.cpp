// The registry's text form: "[key path]" lines, then "name"=value lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "registry.h"
#include "registry_tree.h"

namespace registry {

namespace {

// Turns the registry's text into a tree of keys and values and back again, keeping lines it cannot
// read as notes. parseText goes through the text line by line, reaches keys through findKey and
// hands value lines to readValueLine and readData. formatText goes the other way through the
// recursive formatKey, which repeats a line as it was read when there is one and builds it with
// formatData when there is not. The two directions depend on each other: each form formatData
// writes has to be one that readData accepts.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string trim(const std::string &text) {
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  std::size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// A quoted text starting at text[pos] == '"'; pos ends after the closing quote.
// Only \\ and \" are escapes, so a hand-written C:\tex reads as it stands.
bool readQuoted(const std::string &text, std::size_t &pos, std::string &out) {
  // On failure pos keeps its old value, but out may already hold part of the text.
  if (pos >= text.size() || text[pos] != '"') return false;
  out.clear();
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      pos = i + 1;
      return true;
    }
    // The ++i steps over the escaped character, so an escaped quote does not end the text.
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) c = text[++i];
    out += c;
  }
  return false;
}

std::string quote(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    // A backslash is doubled even where readQuoted would take it alone, so C:\tex is written as
    // C:\\tex and reads back as C:\tex.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool readHexBytes(const std::string &text, std::string &out) {
  out.clear();
  std::string list = trim(text);
  // An empty list is valid and means no bytes; hexBytes writes empty data that way.
  if (list.empty()) return true;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = list.find(',', start);
    std::string item = trim(list.substr(start, comma == std::string::npos ? std::string::npos
                                                                          : comma - start));
    // One or two digits make a byte, so "a" is 0x0a. An empty item, as in "61,,62" or after a last
    // comma, fails the whole list.
    if (item.empty() || item.size() > 2) return false;
    int value = 0;
    for (char c : item) {
      int digit = hexDigit(c);
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    out += static_cast<char>(value);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

std::string hexBytes(const std::string &data) {
  std::string out;
  char item[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The cast keeps a byte such as 0xfe from being sign-extended to more than two digits. A
    // comma, two digits and the terminator fill the four chars exactly.
    std::snprintf(item, sizeof item, i ? ",%02x" : "%02x", static_cast<unsigned char>(data[i]));
    out += item;
  }
  return out;
}

bool isStringType(int type) { return type == REGISTRY_STRING || type == REGISTRY_EXPAND_STRING; }

// Strings with line ends or other control bytes cannot stand on one line:
// they are written as bytes, with the terminator the platform stores.
bool plainText(const std::string &text) {
  // Without the cast, bytes from 0x80 up, such as those of UTF-8 text, would be negative where
  // char is signed and count as control bytes.
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

// The data part of a value line (after '=').
bool readData(const std::string &text, Value &value) {
  std::string data = trim(text);
  std::size_t pos = 0;
  std::string body;
  // Only blanks may follow the closing quote; with anything else there the line is refused and
  // parseText keeps it as a note.
  auto quotedAll = [&](std::size_t at) {
    pos = at;
    return readQuoted(data, pos, body) && trim(data.substr(pos)).empty();
  };
  if (!data.empty() && data[0] == '"') {
    if (!quotedAll(0)) return false;
    value.type = REGISTRY_STRING;
    value.data = body;
    return true;
  }
  if (data.compare(0, 7, "expand:") == 0) {
    if (!quotedAll(7)) return false;
    value.type = REGISTRY_EXPAND_STRING;
    value.data = body;
    return true;
  }
  if (data.compare(0, 6, "dword:") == 0) {
    std::string digits = trim(data.substr(6));
    // Eight hex digits are the most that 32 bits hold, so number cannot overflow below.
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t number = 0;
    for (char c : digits) {
      int digit = hexDigit(c);
      if (digit < 0) return false;
      number = number * 16 + static_cast<uint32_t>(digit);
    }
    value.type = REGISTRY_NUMBER;
    value.data.clear();
    // Lowest byte first, whatever the machine's own order: dword:0000000A gives the bytes 0a 00 00
    // 00.
    for (int i = 0; i < 4; ++i) value.data += static_cast<char>((number >> (8 * i)) & 0xff);
    return true;
  }
  if (data.compare(0, 4, "hex:") == 0) {
    value.type = REGISTRY_BINARY;
    return readHexBytes(data.substr(4), value.data);
  }
  if (data.compare(0, 4, "hex(") == 0) {
    // In "hex(2):25,41,25,00" close is 5, so the type's digits are "2" and the bytes start at 7.
    // Empty brackets are refused.
    std::size_t close = data.find("):", 4);
    if (close == std::string::npos || close == 4) return false;
    char *end = nullptr;
    std::string number = data.substr(4, close - 4);
    long type = std::strtol(number.c_str(), &end, 16);
    if (*end || type < 0 || type > 0x7fffffff) return false;
    value.type = static_cast<int>(type);
    if (!readHexBytes(data.substr(close + 2), value.data)) return false;
    // Just one terminator goes: the bytes 25 41 25 00 become %A%.
    if (isStringType(value.type) && !value.data.empty() && value.data.back() == '\0')
      value.data.pop_back();
    return true;
  }
  return false;
}

std::string formatData(const Value &value) {
  // A string with control bytes falls through to the hex(...) form at the end: "one", a line feed
  // and "two" give 6f,6e,65,0a,74,77,6f,00.
  if (isStringType(value.type) && plainText(value.data))
    return (value.type == REGISTRY_EXPAND_STRING ? "expand:" : "") + quote(value.data);
  // Number data of another length does not fit a dword; the hex(...) form keeps its bytes as they
  // are.
  if (value.type == REGISTRY_NUMBER && value.data.size() == 4) {
    uint32_t number = 0;
    // Starts from the highest byte: 01 00 ff ff builds up as ff, ffff, ffff00, ffff0001.
    for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<unsigned char>(value.data[i]);
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", number);
    return text;
  }
  if (value.type == REGISTRY_BINARY) return "hex:" + hexBytes(value.data);
  char prefix[24];
  std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
  std::string bytes = value.data;
  // Matches the one terminator readData drops, so a string that itself ends in a zero byte keeps
  // it.
  if (isStringType(value.type)) bytes += '\0';
  return prefix + hexBytes(bytes);
}

// The line must be trimmed and not empty, as line[0] is read at once. Both @ and "" give the empty
// name, which formatKey writes as @.
bool readValueLine(const std::string &line, Value &value) {
  std::size_t pos = 0;
  if (line[0] == '@') {
    value.name.clear();
    pos = 1;
  } else if (!readQuoted(line, pos, value.name)) {
    return false;
  }
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  if (pos >= line.size() || line[pos] != '=') return false;
  return readData(line.substr(pos + 1), value);
}

void formatKey(const Key &key, const std::string &path, bool isRoot, std::string &out) {
  // A key that is there only to hold subkeys gets no line, since their paths create it again. A
  // key without subkeys does get one, or the next read would lose it.
  bool section = !key.values.empty() || !key.notes.empty() || key.subkeys.empty() || key.listed;
  // The root has no path, so being empty does not count here; otherwise an empty tree would be
  // written as "[]".
  if (isRoot) section = !key.values.empty() || !key.notes.empty();
  if (section) {
    for (const std::string &note : key.notes) out += note + "\n";
    out += (key.line.empty() ? "[" + path + "]" : key.line) + "\n";
    for (const Value &value : key.values) {
      for (const std::string &note : value.notes) out += note + "\n";
      // The line as read wins over name, type and data, so code that changes a value must empty
      // its line or the old text is written.
      if (!value.line.empty())
        out += value.line;
      else
        out += (value.name.empty() ? std::string("@") : quote(value.name)) + "=" + formatData(value);
      out += "\n";
    }
  }
  for (const auto &child : key.subkeys)
    formatKey(*child, isRoot ? child->name : path + "\\" + child->name, false, out);
}

}  // namespace

bool sameName(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// Empty parts are skipped, so an empty path gives `from` itself and doubled or trailing
// backslashes make no difference.
Key *findKey(Key &from, const std::string &path, bool create) {
  Key *key = &from;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t sep = path.find('\\', start);
    std::size_t end = sep == std::string::npos ? path.size() : sep;
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    Key *next = nullptr;
    for (const auto &child : key->subkeys)
      if (sameName(child->name, part)) next = child.get();
    if (!next) {
      if (!create) return nullptr;
      // Keys are held by pointer, so parseText's current stays valid while this vector grows. The
      // new key takes its spelling from the path and is not listed.
      key->subkeys.push_back(std::make_unique<Key>());
      next = key->subkeys.back().get();
      next->name = part;
    }
    key = next;
  }
  return key;
}

// Adds to what the tree already holds; nothing is cleared first.
void parseText(const std::string &text, Tree &tree) {
  Key *current = nullptr;
  Notes pending;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // The carriage return is not kept, so a file with CRLF line ends is written with plain line
    // feeds.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string item = trim(line);
    if (item.empty() || item[0] == '#' || item[0] == ';') {
      pending.push_back(line);
      continue;
    }
    if (item[0] == '[' && item.back() == ']') {
      current = findKey(tree.root, item.substr(1, item.size() - 2), true);
      // A section that appears twice, in whatever case, is one key: its first line stays, and the
      // notes of both are kept.
      if (!current->listed) current->line = line;
      current->listed = true;
      current->notes.insert(current->notes.end(), pending.begin(), pending.end());
      pending.clear();
      continue;
    }
    Value value;
    // A value line before the first section has no key to go to and becomes a note too.
    if (!current || (item[0] != '"' && item[0] != '@') || !readValueLine(item, value)) {
      pending.push_back(line);
      continue;
    }
    value.notes = std::move(pending);
    value.line = line;
    // A moved-from vector has no promised content, so it is emptied before the next line adds to
    // it.
    pending.clear();
    bool replaced = false;
    // A repeated name takes the earlier value's place in the order, with the notes of both, older
    // first.
    for (Value &old : current->values)
      if (sameName(old.name, value.name)) {
        value.notes.insert(value.notes.begin(), old.notes.begin(), old.notes.end());
        old = std::move(value);
        replaced = true;
        break;
      }
    if (!replaced) current->values.push_back(std::move(value));
  }
  tree.trailing.insert(tree.trailing.end(), pending.begin(), pending.end());
}

std::string formatText(const Tree &tree) {
  std::string out;
  formatKey(tree.root, "", true, out);
  for (const std::string &note : tree.trailing) out += note + "\n";
  return out;
}

}  // namespace registry
