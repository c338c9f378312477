// The process-wide path sets: built from the environment and the registry
// when the library loads, the user's registry lists written back at unload
// when a caller changed them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pathlist.h"
#include "registry.h"

namespace {

// The order here has to follow the kind numbers, because kRegistryKey, kEnvironmentVariable and
// the arrays in PathSets are all indexed by kind - 1.
const int kKinds = 2;
const int kSources = 3;
// The limit counts accepted string values before duplicates are dropped; values that
// readRegistryList skips do not use it up.
const int kMaxRegistryValues = 128;

const char *const kEnvironmentVariable[kKinds] = {"KIV_TEXTURE_PATH", "KIV_IES_PATH"};
const char *const kRegistryKey[kKinds] = {
    "Software\\Morvessa\\Helvantrix\\Texture Paths",
    "Software\\Morvessa\\Helvantrix\\Photometric Web Paths",
};

// What a registry list held when it was read, so that unload writes only a
// changed list, and writes each unchanged directory as its original text
// (say "%SystemRoot%\tex", not its expansion).
struct RegistrySnapshot {
  // The normalised entries as they stood after loading. They are compared in order at unload, so
  // merely swapping two directories counts as a change.
  std::vector<std::string> entries;
  std::map<std::string, std::string> originalText;  // entry -> registry text
};

// `lists` is indexed [kind - 1][source - 1], so source 0 has no slot there and lives in `merged`.
// A null in `merged` means the list is built at the next request.
struct PathSets {
  pathList *lists[kKinds][kSources] = {};
  pathList *merged[kKinds] = {};
  // The answer to a merged request with an unknown kind. destroyAll leaves it alone, so it
  // outlives a reload.
  pathList *empty = nullptr;
  RegistrySnapshot read[kKinds][2];  // [kind][user, machine]
};

// Heap-held and never destroyed: the unload writer runs after static
// destructors.
PathSets &sets() {
  static PathSets *state = new PathSets;
  return *state;
}

int registryRoot(int source) { return source == PATH_SOURCE_USER ? REGISTRY_USER : REGISTRY_MACHINE; }

std::vector<std::string> entriesOf(const pathList *list) {
  std::vector<std::string> entries;
  for (unsigned i = 0; i < pathListGetCount(list); ++i) entries.push_back(pathListGetEntry(list, i));
  return entries;
}

struct RegistryText {
  int number;
  std::string expanded;
  std::string original;
};

// One registry list as a ";"-separated text: string values named by
// numbers, expanded, each text once (at its lowest number), in number order.
std::string readRegistryList(int kind, int source, RegistrySnapshot &snapshot) {
  int root = registryRoot(source);
  const char *key = kRegistryKey[kind - 1];
  std::vector<RegistryText> texts;
  std::string name, original;
  int type = 0;
  for (int i = 0; registryEnumValue(root, key, i, name, &type); ++i) {
    if (type != REGISTRY_STRING || !registryGetString(root, key, name.c_str(), original)) continue;
    // A name that does not begin with a number gives 0 here and so sorts together with the value
    // named "0".
    texts.push_back({std::atoi(name.c_str()), pathExpandEnvironment(original.c_str()), original});
    if (static_cast<int>(texts.size()) == kMaxRegistryValues) break;
  }
  // std::unique drops only neighbours, so equal texts are first brought together with the lowest
  // number in front. With 0=C:/b, 1=C:/a and 2=C:/a this sort gives a(1), a(2), b(0); unique
  // leaves a(1), b(0); the sort by number then restores b, a.
  std::sort(texts.begin(), texts.end(), [](const RegistryText &a, const RegistryText &b) {
    int order = std::strcmp(a.expanded.c_str(), b.expanded.c_str());
    return order != 0 ? order < 0 : a.number < b.number;
  });
  texts.erase(std::unique(texts.begin(), texts.end(),
                          [](const RegistryText &a, const RegistryText &b) {
                            return a.expanded == b.expanded;
                          }),
              texts.end());
  std::stable_sort(texts.begin(), texts.end(),
                   [](const RegistryText &a, const RegistryText &b) { return a.number < b.number; });
  std::string joined;
  for (const RegistryText &text : texts) {
    if (!joined.empty()) joined += ';';
    joined += text.expanded;
    pathList *one = pathListCreate(text.expanded.c_str());
    // Only a text that yields exactly one entry can be traced back from that entry; one expanding
    // to "C:/a;C:/b" yields two and is not recorded. The key is the normalised entry, since that
    // is what the lists hold, and emplace keeps the lower-numbered text when two texts normalise
    // to the same directory.
    if (pathListGetCount(one) == 1) snapshot.originalText.emplace(pathListGetEntry(one, 0), text.original);
    pathListDestroy(one);
  }
  return joined;
}

// Replaces the key's values as a whole when the list differs from its snapshot: all old values are
// deleted, then the entries are written under the names "0", "1" and so on in list order.
void writeRegistryList(int kind, int source) {
  const pathList *list = sets().lists[kind - 1][source - 1];
  const RegistrySnapshot &snapshot = sets().read[kind - 1][source - 1];
  std::vector<std::string> entries = entriesOf(list);
  if (entries == snapshot.entries) return;
  int root = registryRoot(source);
  const char *key = kRegistryKey[kind - 1];
  if (!registryCreateKey(root, key)) return;
  std::vector<std::string> names;
  std::string name;
  // The names are gathered before the first deletion, so that the index does not run over a set of
  // values that is shrinking.
  for (int i = 0; registryEnumValue(root, key, i, name, nullptr); ++i) names.push_back(name);
  for (const std::string &old : names) registryDeleteValue(root, key, old.c_str());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto original = snapshot.originalText.find(entries[i]);
    // An entry added since loading has no recorded text and is written as it stands in the list.
    const std::string &text = original != snapshot.originalText.end() ? original->second : entries[i];
    registrySetString(root, key, std::to_string(i).c_str(), text.c_str());
  }
}

// Has to run before loadAll is called again: loadAll overwrites the list pointers without freeing
// them, and emplace would not replace an old text left in a snapshot.
void destroyAll() {
  PathSets &s = sets();
  for (int kind = 0; kind < kKinds; ++kind) {
    for (pathList *&list : s.lists[kind]) {
      pathListDestroy(list);
      list = nullptr;
    }
    pathListDestroy(s.merged[kind]);
    s.merged[kind] = nullptr;
    s.read[kind][0] = RegistrySnapshot();
    s.read[kind][1] = RegistrySnapshot();
  }
}

void loadAll() {
  PathSets &s = sets();
  // An unset variable makes getenv return null, which pathListCreate turns into an empty list.
  for (int kind = PATH_KIND_TEXTURE; kind <= PATH_KIND_PHOTOMETRIC; ++kind)
    s.lists[kind - 1][PATH_SOURCE_ENVIRONMENT - 1] =
        pathListCreate(std::getenv(kEnvironmentVariable[kind - 1]));
  for (int kind = PATH_KIND_TEXTURE; kind <= PATH_KIND_PHOTOMETRIC; ++kind)
    for (int source : {PATH_SOURCE_MACHINE, PATH_SOURCE_USER}) {
      RegistrySnapshot &snapshot = s.read[kind - 1][source - 1];
      pathList *list = pathListCreate(readRegistryList(kind, source, snapshot).c_str());
      // Taken from the finished list rather than the registry text, so that an untouched list
      // compares equal at unload.
      snapshot.entries = entriesOf(list);
      s.lists[kind - 1][source - 1] = list;
    }
}

bool validKind(int kind) { return kind == PATH_KIND_TEXTURE || kind == PATH_KIND_PHOTOMETRIC; }

__attribute__((constructor)) void pathSetsLoad() { loadAll(); }

// The machine's lists are never written: an ordinary program has no right
// to, and only a caller's change to the user's lists is worth keeping.
__attribute__((destructor)) void pathSetsUnload() {
  for (int kind = 0; kind < kKinds; ++kind) {
    pathListDestroy(sets().merged[kind]);
    sets().merged[kind] = nullptr;
  }
  writeRegistryList(PATH_KIND_TEXTURE, PATH_SOURCE_USER);
  writeRegistryList(PATH_KIND_PHOTOMETRIC, PATH_SOURCE_USER);
  // The lists and snapshots are still needed by the two writes above, so destroyAll comes last.
  registryFlush();
  destroyAll();
}

}  // namespace

pathList *pathSetGet(int kind, int source) {
  PathSets &s = sets();
  if (source == PATH_SOURCE_MERGED) {
    if (!validKind(kind)) {
      if (!s.empty) s.empty = pathListCreate(nullptr);
      return s.empty;
    }
    pathList *&merged = s.merged[kind - 1];
    if (!merged) {
      merged = pathListCreate(nullptr);
      // Each merge puts the second list in front, so the sources are merged from last to first: U,
      // then M U, then E M U for user, machine and environment.
      pathListMerge(merged, pathSetGet(kind, PATH_SOURCE_USER));
      pathListMerge(merged, pathSetGet(kind, PATH_SOURCE_MACHINE));
      pathListMerge(merged, pathSetGet(kind, PATH_SOURCE_ENVIRONMENT));
    }
    return merged;
  }
  if (!validKind(kind) || source < PATH_SOURCE_USER || source > PATH_SOURCE_ENVIRONMENT)
    return nullptr;
  pathList *&list = s.lists[kind - 1][source - 1];
  // A slot is null here when creating its list failed at load; the request then tries again with
  // an empty one.
  if (!list) list = pathListCreate(nullptr);
  return list;
}

// The source list keeps its address because the copy goes into it, but the kind's merged list is
// destroyed: a pointer to it must be fetched again with pathSetGet.
int pathSetSet(int kind, int source, const pathList *list) {
  if (source == PATH_SOURCE_MERGED) return 0;
  pathList *target = pathSetGet(kind, source);
  if (!target) return 1;
  // Copying comes before the merged list is destroyed, so the caller may pass that merged list
  // itself.
  pathListCopy(target, list);
  pathListDestroy(sets().merged[kind - 1]);
  sets().merged[kind - 1] = nullptr;
  return 1;
}

// Every list pointer obtained earlier for a known kind is invalid afterwards. The registry has to
// be read again before loadAll, which takes its values from it.
void pathSetReload(void) {
  destroyAll();
  registryReload();
  loadAll();
}

std::string pathExpandEnvironment(const char *text) {
  std::string out;
  if (!text) return out;
  const char *p = text;
  while (*p) {
    const char *close = *p == '%' ? std::strchr(p + 1, '%') : nullptr;
    if (!close) {
      out += *p++;
      continue;
    }
    std::string name(p + 1, close);
    const char *value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) {
      out += value;
      p = close + 1;
    } else {
      // With A unset and B set to "x", "%A%B%" first yields "%A", then reads "%B%" from the shared
      // '%' and ends as "%Ax". An empty name, as in "%%", goes the same way.
      out.append(p, close);  // unknown: kept, and its closing '%' may open the next
      p = close;
    }
  }
  return out;
}
