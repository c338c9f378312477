// The two roots of the registry, each read lazily from its file and
// written back whole, only when something in it changed.
#include "registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "registry_tree.h"

namespace {

using registry::Key;
using registry::Tree;
using registry::Value;

// Holds two trees of typed values in memory, one for each root, and moves them between memory and
// their text files. Lookups go through hive, which finds and parses a root's file on first use.
// Setters meet in setValue and typed readers in getValue, and both find their key with lookup. A
// change only marks its root dirty; registryFlush writes dirty roots out, and registryReload drops
// both roots, so changes not flushed before it are lost.
struct Hive {
  bool loaded = false;
  bool dirty = false;
  // Fixed when the root is loaded, so a flush goes to the file that was read even if the
  // environment has changed since.
  std::string file;
  Tree tree;
};

// Heap-held and never destroyed: other libraries read and write the
// registry from their own unload code, after static destructors have run.
Hive *hives() {
  static Hive *all = new Hive[2];
  return all;
}

bool isDirectory(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string defaultFile(int root) {
  if (root == REGISTRY_MACHINE) return "/etc/helvantrix/machine.reg";
  const char *config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && *config) {
    base = config;
  } else {
    const char *home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/helvantrix/user.reg";
}

std::string locateFile(int root) {
  const char *variable = root == REGISTRY_MACHINE ? "QV_REGISTRY_MACHINE" : "QV_REGISTRY_USER";
  const char *leaf = root == REGISTRY_MACHINE ? "machine.reg" : "user.reg";
  const char *value = std::getenv(variable);
  if (!value || !*value) return defaultFile(root);
  std::string path = value;
  // A trailing slash means a directory even before it exists: "/tmp/reg/" gives
  // "/tmp/reg/user.reg", while "/tmp/reg" does so only if it is a directory now and otherwise
  // names the file itself.
  if (path.back() == '/') return path + leaf;
  if (isDirectory(path)) return path + "/" + leaf;
  return path;
}

bool readFile(const std::string &path, std::string &text) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  char buffer[8192];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  // The loop ends on 0 at the end of the file or on -1 for an error; after an error, text may hold
  // a part that hive does not parse.
  return n == 0;
}

bool writeAll(int fd, const std::string &text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A short write goes round the loop again with the rest; a result of 0 counts as failure,
    // since retrying it could loop forever.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Written beside the target and renamed over it, so that a failed write
// never leaves half a registry behind.
bool writeFile(const std::string &path, const std::string &text, bool makeDirectory) {
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  // Makes the last directory level only. A failure is not tested here because mkstemp then fails
  // too.
  if (makeDirectory && !isDirectory(dir)) mkdir(dir.c_str(), 0755);
  // In the target's own directory, as rename cannot cross file systems. mkstemp replaces the X's
  // in this string, so it names the real file afterwards.
  std::string temporary = path + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  struct stat st;
  // mkstemp creates the file for its owner alone; without this step the rename would change the
  // permissions of an existing registry file.
  fchmod(fd, stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  // The data must be on disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  bool ok = writeAll(fd, text) && fsync(fd) == 0;
  // close stands first so that the descriptor is closed even when writing has failed.
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

Hive *hive(int root) {
  if (root != REGISTRY_USER && root != REGISTRY_MACHINE) return nullptr;
  Hive &h = hives()[root - 1];
  if (!h.loaded) {
    h = Hive();
    // Set before reading, so a missing file counts as a loaded, empty root and is not looked for
    // on each access.
    h.loaded = true;
    h.file = locateFile(root);
    std::string text;
    if (readFile(h.file, text)) registry::parseText(text, h.tree);
  }
  return &h;
}

std::string text(const char *s) { return s ? s : ""; }

// Names end up on one line of the file.
bool validName(const std::string &name) { return name.find_first_of("\r\n") == std::string::npos; }

Key *lookup(int root, const char *key, bool create, Hive **owner = nullptr) {
  Hive *h = hive(root);
  if (!h) return nullptr;
  std::string path = text(key);
  // A ']' or line break would spoil the "[key path]" line. Plain searches skip the test, and a bad
  // name finds nothing.
  if (create && (!validName(path) || path.find(']') != std::string::npos)) return nullptr;
  // Searched without creating first, so that the root turns dirty only when a key is really added.
  Key *found = registry::findKey(h->tree.root, path, false);
  if (!found && create) {
    found = registry::findKey(h->tree.root, path, true);
    h->dirty = true;
  }
  if (owner) *owner = h;
  return found;
}

// The result points into the key's vector and is invalid once a value is added or erased. A null
// key gives null, so a failed lookup can be passed straight in.
Value *findValue(Key *key, const char *name) {
  if (!key) return nullptr;
  std::string wanted = text(name);
  for (Value &value : key->values)
    if (registry::sameName(value.name, wanted)) return &value;
  return nullptr;
}

const Value *getValue(int root, const char *key, const char *name) {
  return findValue(lookup(root, key, false), name);
}

int setValue(int root, const char *key, const char *name, int type, std::string data) {
  // Tested before lookup, which would otherwise create the key and then fail on the value.
  if (!validName(text(name))) return 0;
  Hive *h = nullptr;
  Key *k = lookup(root, key, true, &h);
  if (!k) return 0;
  Value *value = findValue(k, name);
  if (!value) {
    k->values.push_back(Value());
    value = &k->values.back();
    value->name = text(name);
  } else if (value->type == type && value->data == data) {
    return 1;  // unchanged: nothing to write back
  }
  value->type = type;
  value->data = std::move(data);
  value->line.clear();
  h->dirty = true;
  return 1;
}

}  // namespace

int registryKeyExists(int root, const char *key) { return lookup(root, key, false) ? 1 : 0; }

int registryCreateKey(int root, const char *key) { return lookup(root, key, true) ? 1 : 0; }

int registryDeleteKey(int root, const char *key) {
  Hive *h = hive(root);
  std::string path = text(key);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  // An empty path, or one of backslashes alone, means the root itself, which cannot be deleted.
  if (!h || path.find_first_not_of('\\') == std::string::npos) return 0;
  // "A\B\C" splits into the parent "A\B" and the leaf "C"; a path without a separator has the root
  // as its parent.
  std::size_t sep = path.rfind('\\');
  Key *parent = sep == std::string::npos ? &h->tree.root
                                         : registry::findKey(h->tree.root, path.substr(0, sep), false);
  if (!parent) return 0;
  std::string leaf = sep == std::string::npos ? path : path.substr(sep + 1);
  for (auto it = parent->subkeys.begin(); it != parent->subkeys.end(); ++it)
    if (registry::sameName((*it)->name, leaf)) {
      parent->subkeys.erase(it);
      h->dirty = true;
      return 1;
    }
  return 0;
}

int registryValueType(int root, const char *key, const char *name) {
  const Value *value = getValue(root, key, name);
  return value ? value->type : REGISTRY_NONE;
}

int registryGetNumber(int root, const char *key, const char *name, uint32_t *number) {
  const Value *value = getValue(root, key, name);
  if (!value || value->type != REGISTRY_NUMBER || value->data.size() != 4) return 0;
  uint32_t result = 0;
  // Lowest byte first in storage, so the loop starts at the top: bytes 01 02 00 00 give 2 << 8 | 1
  // = 513. The unsigned cast stops bytes from 80 up from spreading their sign bit.
  for (int i = 3; i >= 0; --i) result = result << 8 | static_cast<unsigned char>(value->data[i]);
  if (number) *number = result;
  return 1;
}

int registrySetNumber(int root, const char *key, const char *name, uint32_t number) {
  std::string data;
  for (int i = 0; i < 4; ++i) data += static_cast<char>((number >> (8 * i)) & 0xff);
  return setValue(root, key, name, REGISTRY_NUMBER, data);
}

int registrySetString(int root, const char *key, const char *name, const char *value) {
  return setValue(root, key, name, REGISTRY_STRING, text(value));
}

int registrySetExpandString(int root, const char *key, const char *name, const char *value) {
  return setValue(root, key, name, REGISTRY_EXPAND_STRING, text(value));
}

int registrySetBinary(int root, const char *key, const char *name, const void *data,
                      unsigned size) {
  if (!data && size) return 0;
  // Null data with size 0 is allowed and stores an empty value; the null pointer never reaches the
  // string constructor.
  std::string bytes = size ? std::string(static_cast<const char *>(data), size) : std::string();
  return setValue(root, key, name, REGISTRY_BINARY, bytes);
}

int registryDeleteValue(int root, const char *key, const char *name) {
  Hive *h = nullptr;
  Key *k = lookup(root, key, false, &h);
  Value *value = findValue(k, name);
  if (!value) return 0;
  k->values.erase(k->values.begin() + (value - k->values.data()));
  h->dirty = true;
  return 1;
}

int registryCountSubkeys(int root, const char *key) {
  Key *k = lookup(root, key, false);
  return k ? static_cast<int>(k->subkeys.size()) : -1;
}

int registryCountValues(int root, const char *key) {
  Key *k = lookup(root, key, false);
  return k ? static_cast<int>(k->values.size()) : -1;
}

int registryFlush(void) {
  int ok = 1;
  for (int root : {REGISTRY_USER, REGISTRY_MACHINE}) {
    Hive &h = hives()[root - 1];
    // Reads the hives directly, not through hive(), so a flush does not load a root nobody has
    // used.
    if (!h.loaded || !h.dirty) continue;
    bool isDefault = h.file == defaultFile(root);
    if (writeFile(h.file, registry::formatText(h.tree), isDefault))
      h.dirty = false;
    else
      ok = 0;
  }
  return ok;
}

void registryReload(void) {
  for (int i = 0; i < 2; ++i) hives()[i] = Hive();
}

bool registryGetString(int root, const char *key, const char *name, std::string &value) {
  const Value *v = getValue(root, key, name);
  if (!v || (v->type != REGISTRY_STRING && v->type != REGISTRY_EXPAND_STRING)) return false;
  value = v->data;
  return true;
}

bool registryGetBinary(int root, const char *key, const char *name, std::string &bytes) {
  const Value *v = getValue(root, key, name);
  if (!v || v->type != REGISTRY_BINARY) return false;
  bytes = v->data;
  return true;
}

bool registryGetData(int root, const char *key, const char *name, std::string &bytes, int *type) {
  const Value *v = getValue(root, key, name);
  if (!v) return false;
  bytes = v->data;
  // Added to the caller's copy alone: a stored "ab" comes back as 3 bytes.
  if (v->type == REGISTRY_STRING || v->type == REGISTRY_EXPAND_STRING) bytes += '\0';
  if (type) *type = v->type;
  return true;
}

// Deleting a subkey moves the later ones down by one, so a loop that deletes while enumerating
// should run from the last index to 0.
bool registryEnumSubkey(int root, const char *key, int index, std::string &name) {
  Key *k = lookup(root, key, false);
  if (!k || index < 0 || static_cast<std::size_t>(index) >= k->subkeys.size()) return false;
  name = k->subkeys[static_cast<std::size_t>(index)]->name;
  return true;
}

bool registryEnumValue(int root, const char *key, int index, std::string &name, int *type) {
  Key *k = lookup(root, key, false);
  if (!k || index < 0 || static_cast<std::size_t>(index) >= k->values.size()) return false;
  const Value &value = k->values[static_cast<std::size_t>(index)];
  name = value.name;
  if (type) *type = value.type;
  return true;
}

std::string registryFilePath(int root) {
  Hive *h = hive(root);
  return h ? h->file : std::string();
}
