// The registry's keys in memory, and their text form.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace registry {

// Lines of the file that are not items (comments, unreadable lines) travel
// with the item that follows them, so that writing a file keeps them.
using Notes = std::vector<std::string>;

struct Value {
  std::string name;
  int type = 0;
  std::string data;  // strings without a terminator, numbers 4 bytes little-endian
  Notes notes;
  std::string line;  // the line as read; written again while the value is unchanged
};

struct Key {
  std::string name;
  Notes notes;
  bool listed = false;  // had its own "[...]" line
  std::string line;     // that line as read
  std::vector<Value> values;
  std::vector<std::unique_ptr<Key>> subkeys;
};

struct Tree {
  Key root;
  Notes trailing;  // notes after the last item
};

// ASCII case-insensitive equality of names.
bool sameName(const std::string &a, const std::string &b);
// The key at `path` (backslash-separated) under `from`; created with its
// parents when `create` is set, else null when missing.
Key *findKey(Key &from, const std::string &path, bool create);

// Parses a file's text; never fails (unreadable lines become notes).
void parseText(const std::string &text, Tree &tree);
// The text form of the tree.
std::string formatText(const Tree &tree);

}  // namespace registry
