/*
 * Builds a command tree from registry keys and brings it into menu order. Read walks a key
 * recursively, making folders of subkeys and passing value data to FromValue; calling it again for
 * another root adds to the same tree. Same-named folders are merged while reading, but other
 * duplicates remain until Sort drops them, so Sort has to follow the last Read. The process-wide
 * creation number decides which duplicate survives and breaks ties in the order.
 */
#include "mapnode.h"

#include <algorithm>
#include <cstring>

#include "registry.h"

// Creation order across the process: later nodes override earlier ones of
// the same name, so user entries beat machine entries.
static int nextSequence = 0;

// Registry names and data are read up to this many bytes.
static constexpr size_t kNameLimit = 260;

// The high half of the flags word is the order key, the low half the flags: 0x00050002 gives key 5
// and MAP_FLAG_AFTER. The default 0xFFFF0000 gives key 65535, which sorts last, and no flags.
QvPIMapNode::QvPIMapNode(int depth_, std::string name_, uint32_t flagsWord, int afterPos_,
                         int kind_)
    : depth(depth_),
      name(std::move(name_)),
      orderKey(static_cast<uint16_t>(flagsWord >> 16)),
      afterPos(afterPos_),
      flags(static_cast<uint16_t>(flagsWord & 0xFFFF)),
      kind(static_cast<uint8_t>(kind_)),
      sequence(nextSequence++) {}

// For example, "a.exe", a zero byte, 02 00 05 00, 03 00, 01 and "Hi" give target a.exe, flags word
// 0x00050002, afterPos 3, kind 1 and message Hi. Numbers are little-endian, and data that ends
// early leaves the remaining defaults in place.
std::unique_ptr<QvPIMapNode> QvPIMapNode::FromValue(int depth, const std::string &name,
                                                    const std::string &data) {
  size_t at = data.find('\0');
  const std::string target = data.substr(0, at);
  // Keeps at no larger than data.size(), so the unsigned subtractions below cannot wrap.
  at = at == std::string::npos ? data.size() : at + 1;
  uint32_t flagsWord = 0xFFFF0000u;
  int afterPos = 0, kind = MAP_KIND_COMMAND;
  auto byte = [&](size_t i) { return static_cast<uint8_t>(data[i]); };
  if (data.size() - at >= 4) {
    flagsWord = byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | static_cast<uint32_t>(byte(at + 3)) << 24;
    at += 4;
    // The position bytes exist only with this flag; without it the next byte is already the kind.
    if ((flagsWord & MAP_FLAG_AFTER) && data.size() - at >= 2) {
      afterPos = byte(at) | byte(at + 1) << 8;
      at += 2;
    }
  }
  std::string message;
  if (data.size() - at >= 1) {
    kind = byte(at++);
    if (kind != MAP_KIND_SEPARATOR && at < data.size() && data[at] != '\0') {
      const size_t end = data.find('\0', at);
      message = data.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
  }
  auto node = std::make_unique<QvPIMapNode>(depth, name, flagsWord, afterPos, kind);
  node->target = target;
  node->message = message;
  return node;
}

// The folder's "_flags" (0xFFFF0000 when missing, 0 when not a number) and
// "_afterPos" (0 unless a number).
static void mapReadKeyFlags(int root, const std::string &key, uint32_t *flagsWord, int *afterPos) {
  *flagsWord = 0xFFFF0000u;
  const int type = registryValueType(root, key.c_str(), "_flags");
  if (type != REGISTRY_NONE) {
    uint32_t value = 0;
    *flagsWord = registryGetNumber(root, key.c_str(), "_flags", &value) ? value : 0;
  }
  uint32_t after = 0;
  *afterPos = registryGetNumber(root, key.c_str(), "_afterPos", &after) ? static_cast<int>(after) : 0;
}

void QvPIMapNode::Read(int root, const std::string &key, int readDepth) {
  if (!registryKeyExists(root, key.c_str())) return;
  std::string subkey;
  for (int i = 0; registryEnumSubkey(root, key.c_str(), i, subkey); ++i) {
    if (subkey.size() > kNameLimit) continue;
    if (readDepth == 0 && subkey == "Help") continue;
    const std::string path = key + "\\" + subkey;
    uint32_t flagsWord;
    int after;
    mapReadKeyFlags(root, path, &flagsWord, &after);
    auto folder = std::make_unique<QvPIMapNode>(readDepth, subkey, flagsWord, after, MAP_KIND_FOLDER);
    // The newer folder takes over the old one's children but keeps its own flags and position.
    // This comes before the recursive Read, so that deeper folders of the same name are merged
    // too.
    if (QvPIMapNode *old = FindChild(subkey)) {
      folder->Adopt(*old);
      children.erase(std::find_if(children.begin(), children.end(),
                                  [old](const auto &child) { return child.get() == old; }));
    }
    // The reference is taken before the move empties folder; the node itself stays where it is on
    // the heap.
    QvPIMapNode &added = *folder;
    children.push_back(std::move(folder));
    added.Read(root, path, readDepth + 1);
  }
  std::string value;
  int type = 0;
  // Values are created after the subkeys, so a command beats a folder of the same name from this
  // key in Sort.
  for (int i = 0; registryEnumValue(root, key.c_str(), i, value, &type); ++i) {
    if (type != REGISTRY_STRING && type != REGISTRY_BINARY) continue;
    if (value.size() > kNameLimit) continue;
    std::string data;
    if (!registryGetData(root, key.c_str(), value.c_str(), data, nullptr)) continue;
    if (data.size() > kNameLimit) data.resize(kNameLimit);
    children.push_back(FromValue(readDepth, value, data));
  }
}

QvPIMapNode *QvPIMapNode::FindChild(const std::string &childName) {
  for (auto &child : children)
    if (child->name == childName) return child.get();
  return nullptr;
}

void QvPIMapNode::Adopt(QvPIMapNode &other) {
  for (auto &child : other.children) children.push_back(std::move(child));
  other.children.clear();
}

void QvPIMapNode::Sort() {
  for (auto &child : children) child->Sort();
  std::stable_sort(children.begin(), children.end(), [](const auto &a, const auto &b) {
    const int order = std::strcmp(a->name.c_str(), b->name.c_str());
    return order != 0 ? order < 0 : a->sequence < b->sequence;
  });
  // Of equal names the last one created (sorted last) stays.
  std::vector<std::unique_ptr<QvPIMapNode>> kept;
  // Looks ahead rather than back, because earlier entries have already been moved out. Of two
  // nodes named "Open" with sequence 3 and 7, the one with 7 is kept.
  for (size_t i = 0; i < children.size(); ++i)
    if (i + 1 == children.size() || children[i + 1]->name != children[i]->name)
      kept.push_back(std::move(children[i]));
  std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
    return a->orderKey != b->orderKey ? a->orderKey < b->orderKey : a->sequence < b->sequence;
  });
  children = std::move(kept);
}

// A folder counts only for what it holds: two commands and a separator give 2.
int QvPIMapNode::CountCommands() const {
  if (kind == MAP_KIND_SEPARATOR) return 0;
  if (kind != MAP_KIND_FOLDER) return 1;
  int count = 0;
  for (const auto &child : children) count += child->CountCommands();
  return count;
}
