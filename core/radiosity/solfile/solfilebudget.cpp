// The mesh budget after the hidden corners' decisions. A run under a memory
// limit sets its budget as its first shot begins; a run that goes on with
// the solution would set it again with the solution already in memory, and
// its mesh would stop elsewhere than that of one run made straight through.
// So the budget goes with the solution and the next run takes it.
//
// The section: the tag, then the budget in bytes as a big-endian IEEE double.
#include <cmath>
#include <cstring>

#include "byteorder.h"
#include "meshbudget.h"
#include "solfile_private.h"

using namespace solfile;

namespace {

constexpr unsigned char kTag[4] = {'M', 'B', 'D', 'G'};
constexpr size_t kSectionSize = 12;

}  // namespace

bool solfile::writeBudget(FILE *stream) {
  const double bytes = meshBudgetKept();
  if (!(bytes > 0.0)) return true;
  unsigned char section[kSectionSize];
  std::memcpy(section, kTag, sizeof kTag);
  be::putF64(section + 4, bytes);
  return put(stream, section, sizeof section);
}

void solfile::readBudget(FILE *stream) {
  meshBudgetKeep(0.0);
  unsigned char section[kSectionSize];
  if (!get(stream, section, sizeof section) || std::memcmp(section, kTag, sizeof kTag) != 0) return;
  const double bytes = be::getF64(section + 4);
  if (std::isfinite(bytes) && bytes > 0.0) meshBudgetKeep(bytes);
}
