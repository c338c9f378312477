// QvPIMapNode: one node of the help-map command tree read from the registry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qvapi.h"

enum { MAP_KIND_FOLDER = 0, MAP_KIND_COMMAND = 1, MAP_KIND_SEPARATOR = 2 };
enum { MAP_FLAG_REPLACE = 1, MAP_FLAG_AFTER = 2 };

class QV_API QvPIMapNode {
 public:
  QvPIMapNode(int depth, std::string name, uint32_t flagsWord, int afterPos, int kind);

  // Reads the key of a root into this node: subkeys become folders (merged
  // with a same-named child), string and binary values become commands.
  void Read(int root, const std::string &key, int depth);
  // Sorts every level: by name, keeping the last created of equal names,
  // then by order key and creation.
  void Sort();
  // The command nodes (kind 1 and unknown kinds) below this node.
  int CountCommands() const;
  QvPIMapNode *FindChild(const std::string &name);
  // Moves all children of the other node to the end of this one's.
  void Adopt(QvPIMapNode &other);
  // A command node from a value's name and data (target, flags word, after
  // position, kind, message; each present when the bytes are).
  static std::unique_ptr<QvPIMapNode> FromValue(int depth, const std::string &name,
                                                const std::string &data);

  int depth;
  std::string name;
  std::string target;
  std::vector<std::unique_ptr<QvPIMapNode>> children;
  uint16_t orderKey;
  int afterPos;
  uint16_t flags;
  uint8_t kind;
  std::string message;
  int sequence;
};
