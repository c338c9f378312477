// The text form of instances.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "entity.h"
#include "entity_read.h"
#include "fileio.h"
#include "instance.h"
#include "lampsocket.h"
#include "modelrecord.h"
#include "parse_error.h"
#include "prepstate.h"
#include "scenefile.h"

namespace {

// Keyed by address. Entries stay until instanceForgetPositions, even when an instance is freed, so
// they are meant for checks that follow a read directly.
std::unordered_map<const instance *, long> readPositions;

}  // namespace

long instancePosition(const instance *i) {
  auto found = readPositions.find(i);
  return found == readPositions.end() ? -1 : found->second;
}

void instanceForgetPositions() { readPositions.clear(); }

void instanceWriteAscii(FILE *f, instance *i, const char *indent) {
  std::fprintf(f, "%sInstance:\n", indent);
  std::fprintf(f, "%s\tFlags: 0x%X\n", indent, i->flags);
  std::fprintf(f, "%s\tBlock: %s\n", indent, i->block ? i->block->base.name : "UNNAMED");
  const float *m = i->matrix.m;
  for (int row = 0; row < 4; ++row) {
    std::fprintf(f, row == 0 ? "%s\tMatrix: " : "%s\t        ", indent);
    // Sixteen digits are more than a float needs to read back unchanged.
    std::fprintf(f, "%.16g %.16g %.16g %.16g\n", m[4 * row], m[4 * row + 1], m[4 * row + 2],
                 m[4 * row + 3]);
  }
  std::string inner = std::string(indent) + "\t";
  lampInstanceWriteAscii(f, i->lampInstances, inner.c_str());
}

int instanceReadAscii(FILE *f, model *m, entity *e) {
  long start = std::ftell(f);
  unsigned short flags = 0;
  // Files before version 4 have no flags line here; their instances start with flags 0.
  if (modelGetFileVersion() >= 4 && std::fscanf(f, " Flags: 0x%hx", &flags) != 1)
    return parseError(f, 0, 6519);
  char word[128];
  if (!sceneReadWord(f, word, sizeof word) || std::strcmp(word, "Block:") != 0)
    return parseError(f, 0, 6520);
  char name[129];
  if (!sceneReadName(f, name, sizeof name, 6521)) return 0;
  // The same name the writer gives an instance without a block.
  if (!*name) std::strcpy(name, "UNNAMED");
  mat4 matrix;
  float *v = matrix.m;
  if (std::fscanf(f, " Matrix: %g %g %g %g", &v[0], &v[1], &v[2], &v[3]) != 4)
    return parseError(f, 0, 6522);
  for (int row = 1; row < 4; ++row)
    if (std::fscanf(f, " %g %g %g %g", &v[4 * row], &v[4 * row + 1], &v[4 * row + 2],
                    &v[4 * row + 3]) != 4)
      return parseError(f, 0, 6522);
  // The lamps belong to this function until the instance takes them over, so the failure exits
  // from here on must free them.
  lampInstance *lamps = nullptr;
  if (!lampInstanceReadAscii(f, m, &lamps)) {
    lampInstancesFree(m, lamps);
    return 0;
  }
  // Made without a block, so no reference is counted yet; only the name is kept for the later
  // resolution.
  instance *i = instanceCreate(m, nullptr, &matrix);
  char *pending = static_cast<char *>(std::malloc(std::strlen(name) + 1));
  if (!i || !pending) {
    std::free(pending);
    // The instance has not been given the lamps yet, so freeing both releases them just once.
    if (i) instanceFree(m, i);
    lampInstancesFree(m, lamps);
    return parseError(f, 0, 6523);
  }
  std::strcpy(pending, name);
  i->flags = flags;
  i->blockName = pending;
  i->lampInstances = lamps;
  // The entity must come without geometry, or the instance would not be attached; the entity
  // reader passes one just allocated.
  instanceSetEntity(e, i);
  readPositions[i] = start;
  return 1;
}
