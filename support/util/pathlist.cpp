// Search-path lists: creation, editing, normalisation and file lookup.
#include "pathlist.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fileio.h"
#include "mbchar.h"

namespace {

// Builds ordered lists of absolute directories from ';'-separated text and searches them for
// files. pathListCreateIn splits the text, makes relative pieces absolute and stores them through
// pathNormalize; pathListInsert normalises its entry the same way. A list owns its entries,
// malloc'd texts in slots 0 to count - 1 with null in the slots above. Changes that need memory
// obtain it before they touch the list, so a failure leaves it as it was. A longest of 0 means not
// known: pathListInsert and pathListRemove reset it, and pathListFindDir works it out again.
const unsigned kMinCapacity = 4;

char *copyText(const std::string &text) {
  char *copy = static_cast<char *>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

std::string currentDirectory(bool *known) {
  std::vector<char> buffer(256);
  while (!getcwd(buffer.data(), buffer.size())) {
    // ERANGE only says that the buffer is too short, so it doubles (256, 512, 1024) until the name
    // fits; another error gives up.
    if (errno != ERANGE) {
      *known = false;
      return "";
    }
    buffer.resize(buffer.size() * 2);
  }
  *known = true;
  return buffer.data();
}

bool isDriveOnly(const std::string &piece) {
  return piece.size() == 2 && std::isalpha(static_cast<unsigned char>(piece[0])) && piece[1] == ':';
}

// pathNormalize works in place and never lengthens the text, so room for the text and its
// terminator is enough.
std::string normalized(std::string path) {
  std::vector<char> buffer(path.begin(), path.end());
  buffer.push_back('\0');
  pathNormalize(buffer.data());
  return buffer.data();
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// stat follows links, so a link to a regular file counts, while a folder does not.
bool isRegularFile(const std::string &path) {
  struct stat st;
  return stat(pathToNative(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::string &path) {
  struct stat st;
  return stat(pathToNative(path).c_str(), &st) == 0;
}

bool isRelative(const char *name) { return name && !pathIsAbsolute(name); }

// Length of the leading "/.." groups, which cannot be resolved.
std::size_t leadingParentGroups(const std::string &path) {
  std::size_t pos = 0;
  // A group must end at '/' or at the end of the text, so "/..a" is not one; "/../../a" gives 6.
  while (path.compare(pos, 3, "/..") == 0 && (pos + 3 == path.size() || path[pos + 3] == '/'))
    pos += 3;
  return pos;
}

void replaceAll(std::string &text, const std::string &from, const std::string &to) {
  // pos stays at the replacement so that overlapping matches go too: "a/././b" becomes "a/./b",
  // then "a/b". The loop ends only if `to` does not contain `from`.
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) text.replace(pos, from.size(), to);
}

bool growTo(pathList *list, unsigned capacity) {
  char **entries = static_cast<char **>(std::realloc(list->entries, capacity * sizeof(char *)));
  // A failed realloc leaves the old array allocated, so the list is still valid with its old
  // capacity.
  if (!entries) return false;
  for (unsigned i = list->capacity; i < capacity; ++i) entries[i] = nullptr;
  list->entries = entries;
  list->capacity = capacity;
  return true;
}

}  // namespace

// Pieces of a ";"-separated text; ';' is only found on character boundaries.
std::vector<std::string> pathListSplit(const char *text) {
  std::vector<std::string> pieces;
  if (!text) return pieces;
  std::size_t size = std::strlen(text), start = 0, pos = 0;
  while (pos <= size) {
    if (pos == size || text[pos] == ';') {
      // Empty pieces are dropped: "a;;b" gives "a" and "b". The end of the text closes the last
      // piece just as a ';' does.
      if (pos > start) pieces.emplace_back(text + start, pos - start);
      start = ++pos;
      continue;
    }
    pos += mbCharLength(text + pos, size - pos);
  }
  return pieces;
}

pathList *pathListCreate(const char *text) { return pathListCreateIn(text, nullptr); }

pathList *pathListCreateIn(const char *text, const char *folder) {
  pathList *list = static_cast<pathList *>(std::calloc(1, sizeof(pathList)));
  if (!list) return nullptr;
  bool cwdKnown = false;
  std::string cwd = currentDirectory(&cwdKnown);
  // A relative folder is itself taken from the current directory. When that is unknown, cwdKnown
  // stays false and relative pieces are left out of the list.
  if (folder && *folder) {
    cwd = pathIsAbsolute(folder) ? std::string(folder) : cwd + "/" + folder;
    cwdKnown = cwdKnown || pathIsAbsolute(folder);
  }
  std::vector<std::string> entries;
  std::vector<std::string> pieces = pathListSplit(text);
  for (const std::string &piece : pieces) {
    if (isDriveOnly(piece))
      entries.push_back(piece + "./");  // that drive's current directory
    else if (pathIsAbsolute(piece.c_str()))
      entries.push_back(piece + "/");
    else if (cwdKnown)
      entries.push_back(cwd + "/" + piece + "/");
  }
  // Each piece yields at most one entry, so the number of pieces is enough room for the loop
  // below, which does not check the capacity.
  unsigned capacity = std::max<unsigned>(kMinCapacity, static_cast<unsigned>(pieces.size()));
  list->entries = static_cast<char **>(std::calloc(capacity, sizeof(char *)));
  if (!list->entries) {
    std::free(list);
    return nullptr;
  }
  list->capacity = capacity;
  for (const std::string &entry : entries) {
    // Measured before normalising, which can only shorten the entry, so longest is an upper bound
    // here.
    list->longest = std::max(list->longest, static_cast<unsigned>(entry.size()));
    char *copy = copyText(normalized(entry));
    // An entry that cannot be copied is skipped, and the used slots stay contiguous.
    if (copy) list->entries[list->count++] = copy;
  }
  return list;
}

void pathListDestroy(pathList *list) {
  if (!list) return;
  for (unsigned i = 0; i < list->count; ++i) std::free(list->entries[i]);
  std::free(list->entries);
  std::free(list);
}

void pathListCopy(pathList *destination, const pathList *source) {
  if (!destination || !source || destination == source) return;
  unsigned capacity = std::max(source->capacity, std::max(source->count, kMinCapacity));
  char **entries = static_cast<char **>(std::calloc(capacity, sizeof(char *)));
  if (!entries) return;
  // The whole copy is made before the destination's entries are freed, so running out of memory
  // leaves the destination unchanged.
  for (unsigned i = 0; i < source->count; ++i) {
    entries[i] = copyText(source->entries[i]);
    if (!entries[i]) {
      for (unsigned j = 0; j < i; ++j) std::free(entries[j]);
      std::free(entries);
      return;
    }
  }
  for (unsigned i = 0; i < destination->count; ++i) std::free(destination->entries[i]);
  std::free(destination->entries);
  destination->entries = entries;
  destination->count = source->count;
  destination->capacity = capacity;
  destination->longest = source->longest;
}

unsigned pathListGetCount(const pathList *list) { return list ? list->count : 0; }

const char *pathListGetEntry(const pathList *list, unsigned index) {
  return list && index < list->count ? list->entries[index] : nullptr;
}

int pathListFind(const pathList *list, const char *directory) {
  if (!list || list->count == 0 || !pathIsAbsolute(directory)) return -1;
  for (unsigned i = 0; i < list->count; ++i) {
    const char *entry = list->entries[i];
    const char *dir = directory;
    while (*entry && *dir && (*entry == *dir || (isSeparator(*entry) && isSeparator(*dir)))) {
      ++entry;
      ++dir;
    }
    if (*entry) continue;
    while (isSeparator(*dir)) ++dir;
    if (!*dir) return static_cast<int>(i);
  }
  return -1;
}

int pathListInsert(pathList *list, unsigned index, const char *directory) {
  // An index equal to count appends. A directory already found in the list is refused, so its
  // position does not change.
  if (!list || !pathIsAbsolute(directory) || index > list->count) return 0;
  if (pathListFind(list, directory) >= 0) return 0;
  char *entry = copyText(normalized(std::string(directory) + "/"));
  if (!entry) return 0;
  if (list->count == list->capacity && !growTo(list, std::max(kMinCapacity, list->capacity * 2))) {
    std::free(entry);
    return 0;
  }
  std::memmove(list->entries + index + 1, list->entries + index,
               (list->count - index) * sizeof(char *));
  list->entries[index] = entry;
  ++list->count;
  list->longest = 0;
  return 1;
}

void pathListRemove(pathList *list, unsigned index) {
  if (!list || index >= list->count) return;
  std::free(list->entries[index]);
  std::memmove(list->entries + index, list->entries + index + 1,
               (list->count - index - 1) * sizeof(char *));
  list->entries[--list->count] = nullptr;
  // Shrinks by half only below a quarter full, so that alternating inserts and removals do not
  // reallocate each time: with capacity 16, falling to 3 entries gives 8. If realloc fails, the
  // larger array simply stays in use.
  if (list->capacity > kMinCapacity && list->count < list->capacity / 4) {
    unsigned capacity = list->capacity / 2;
    char **entries = static_cast<char **>(std::realloc(list->entries, capacity * sizeof(char *)));
    if (entries) {
      list->entries = entries;
      list->capacity = capacity;
    }
  }
  list->longest = 0;
}

void pathListSwap(pathList *list, unsigned i, unsigned j) {
  if (!list || i >= list->count || j >= list->count) return;
  std::swap(list->entries[i], list->entries[j]);
}

// The result has the entries of `second` in their order, then those of `first` that were not
// matched: {A, B} merged with {B, C} gives B, C, A. `second` is not changed.
void pathListMerge(pathList *first, const pathList *second) {
  if (!first || !second) return;
  unsigned capacity = std::max(kMinCapacity, first->count + second->count);
  char **entries = static_cast<char **>(std::calloc(capacity, sizeof(char *)));
  if (!entries) return;
  std::vector<char *> remaining(first->entries, first->entries + first->count);
  std::vector<char *> copies;
  unsigned count = 0;
  for (unsigned i = 0; i < second->count; ++i) {
    auto taken = std::find_if(remaining.begin(), remaining.end(), [&](char *e) {
      return e && std::strcmp(e, second->entries[i]) == 0;
    });
    if (taken != remaining.end()) {
      // The text moves over from the first list instead of being copied; clearing its place in
      // `remaining` keeps it from being added twice.
      entries[count++] = *taken;
      *taken = nullptr;
      continue;
    }
    char *copy = copyText(second->entries[i]);
    if (!copy) {  // leave the first list as it was
      // Only the new copies are freed: the texts taken over still belong to first->entries, which
      // has not been touched yet.
      for (char *c : copies) std::free(c);
      std::free(entries);
      return;
    }
    copies.push_back(copy);
    entries[count++] = copy;
  }
  for (char *e : remaining)
    if (e) entries[count++] = e;
  std::free(first->entries);
  first->entries = entries;
  first->count = count;
  first->capacity = capacity;
  // If either length is unknown the maximum would be too, so 0 asks for a new count.
  first->longest = first->longest && second->longest ? std::max(first->longest, second->longest) : 0;
}

// The text is malloc'd and passes to the caller; an empty list gives an empty text, a null list
// gives null.
char *pathListToString(const pathList *list) {
  if (!list) return nullptr;
  std::string text;
  for (unsigned i = 0; i < list->count; ++i) {
    if (i) text += ';';
    text += list->entries[i];
  }
  return copyText(text);
}

const char *pathListFindDir(const pathList *list, const char *name, int kind) {
  if (!list || !name) return nullptr;
  // An absolute name bypasses the list and is itself the result, so the pointer returned is either
  // the caller's name or an entry the list owns; neither is to be freed.
  if (!isRelative(name)) return isRegularFile(name) ? name : nullptr;
  if (list->longest == 0) {
    // A cache inside lists that pathListCreate made, never truly const.
    unsigned longest = 0;
    for (unsigned i = 0; i < list->count; ++i)
      longest = std::max(longest, static_cast<unsigned>(std::strlen(list->entries[i])));
    const_cast<pathList *>(list)->longest = longest;
  }
  std::string relative = pathToNative(name);
  for (unsigned i = 0; i < list->count; ++i)
    if (isRegularFile(std::string(list->entries[i]) + "/" + relative)) return list->entries[i];
  // The second search passes kind 0, so the fallback goes one level deep and cannot recurse
  // further.
  if (kind) return pathListFindDir(pathSetGet(kind, PATH_SOURCE_MERGED), name, 0);
  return nullptr;
}

// A relative name found nowhere has a null directory, for which pathJoin returns null. For an
// absolute name pathJoin does not look at the directory.
char *pathListFindFile(const pathList *list, const char *name, char *buffer, int kind) {
  return pathJoin(pathListFindDir(list, name, kind), name, buffer);
}

char *pathJoin(const char *directory, const char *name, char *buffer) {
  std::string joined;
  if (pathIsAbsolute(name))
    joined = name;
  else if (isRelative(name) && pathIsAbsolute(directory))
    joined = std::string(directory) + "/" + name;
  else
    return nullptr;
  joined = normalized(joined);
  // Without a buffer the result is malloc'd for the caller to free. A given buffer must have room
  // for the normalised text and its terminator, as no size is passed.
  if (!buffer) return copyText(joined);
  std::memcpy(buffer, joined.c_str(), joined.size() + 1);
  return buffer;
}

char *pathNormalize(char *path) {
  if (!path) return path;
  std::string p = path;
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\' && (p.size() == 2 || p[2] != '\\')) {
    // A network name keeps its backslashes; it only loses trailing separators.
    while (!p.empty() && isSeparator(p.back())) p.pop_back();
    std::memcpy(path, p.c_str(), p.size() + 1);
    return path;
  }
  // Steps by whole characters, so that a backslash byte inside a multibyte character is not taken
  // for a separator.
  for (std::size_t i = 0; i < p.size(); i += mbCharLength(p.data() + i, p.size() - i))
    if (p[i] == '\\') p[i] = '/';
  // Doubled separators must go before ".." is resolved: in "a//../b" the empty name between the
  // slashes would be removed instead of "a".
  std::string collapsed;
  for (char c : p)
    if (c != '/' || collapsed.empty() || collapsed.back() != '/') collapsed += c;
  p = collapsed;
  // Also before "..", or "/a/./../b" would lose the "." and become "/a/b" instead of "/b".
  replaceAll(p, "/./", "/");
  while (true) {
    // Leading groups are skipped because they have no name to remove, and erasing them here would
    // take the root's slash as well; the loop further down drops them and keeps it.
    std::size_t found = p.find("/../", leadingParentGroups(p));
    if (found == std::string::npos) break;
    std::size_t previous = found == 0 ? std::string::npos : p.rfind('/', found - 1);
    std::size_t start = previous == std::string::npos ? 0 : previous + 1;
    // Removes the name before the group and the group up to its last slash: in "/a/b/../c", found
    // is 4 and start is 3, so five characters go and "/a/c" remains.
    p.erase(start, found + 4 - start);
  }
  while (p.compare(0, 4, "/../") == 0) p.erase(0, 3);
  // "d:/" keeps its slash, since "d:" alone would mean the drive's current directory. A plain "/"
  // becomes empty text, which still works as a list entry because lookups add "/" before the name.
  bool driveRoot = p.size() == 3 && std::isalpha(static_cast<unsigned char>(p[0])) &&
                   p[1] == ':' && p[2] == '/';
  if (!driveRoot)
    while (!p.empty() && p.back() == '/') p.pop_back();
  std::memcpy(path, p.c_str(), p.size() + 1);
  return path;
}

// A drive letter with a colon is enough, so "d:name" counts as absolute even without a separator.
int pathIsAbsolute(const char *path) {
  if (!path) return 0;
  if (path[0] == '/' || path[0] == '\\') return 1;
  return (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') ? 1 : 0;
}

const char *pathFindFile(const char *pathText, const char *name) {
  // The result points into this one string, so it lasts only until the next successful search.
  static std::string found;
  if (!name || !*name) return nullptr;
  if (name[0] == '/' || name[0] == '\\') {
    if (!exists(name)) return nullptr;
    found = pathToNative(name);
    return found.c_str();
  }
  // A null pathText searches the current directory; an empty one has no pieces, which leaves only
  // the name itself. Folders are accepted too, unlike in pathListFindDir.
  std::vector<std::string> pieces = pathListSplit(pathText ? pathText : ".");
  pieces.push_back("");  // last, the name itself
  for (const std::string &piece : pieces) {
    std::string candidate = piece.empty() ? std::string(name) : piece + "/" + name;
    if (exists(candidate)) {
      found = pathToNative(candidate);
      return found.c_str();
    }
  }
  return nullptr;
}

// Works on the text alone: the file need not exist and links are not resolved. The result is empty
// for a null or empty path, or when a relative one needs a current directory that cannot be read.
std::string pathAbsolute(const char *path) {
  if (!path || !*path) return "";
  // A closing separator lets a last "." or ".." be resolved, and goes.
  if (pathIsAbsolute(path)) return normalized(std::string(path) + "/");
  bool known = false;
  const std::string cwd = currentDirectory(&known);
  return known ? normalized(cwd + "/" + path + "/") : "";
}

std::string pathRelativeTo(const char *path, const char *folder) {
  const std::string to = pathAbsolute(path), from = pathAbsolute(folder);
  if (to.empty() || from.empty()) return to;
  auto parts = [](const std::string &text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos <= text.size(); ++pos)
      if (pos == text.size() || text[pos] == '/') {
        if (pos > start) pieces.push_back(text.substr(start, pos - start));
        start = pos + 1;
      }
    return pieces;
  };
  const std::vector<std::string> target = parts(to), base = parts(from);
  std::size_t shared = 0;
  while (shared < target.size() && shared < base.size() && target[shared] == base[shared]) ++shared;
  // Only the root in common (or another drive): the whole name is all that stays true.
  if (shared == 0 || to.find("/../") != std::string::npos || from.find("/../") != std::string::npos) return to;
  std::string relative;
  // One "../" climbs out of each folder name not shared: "/a/b/c" seen from "/a/d" shares "a" and
  // gives "../b/c".
  for (std::size_t i = shared; i < base.size(); ++i) relative += "../";
  for (std::size_t i = shared; i < target.size(); ++i) relative += target[i] + (i + 1 < target.size() ? "/" : "");
  if (relative.empty()) return ".";
  // A slash is left at the end when the path is a parent of the folder: "/a" from "/a/d" gives
  // "../", returned as "..".
  if (relative.back() == '/') relative.pop_back();
  return relative;
}
