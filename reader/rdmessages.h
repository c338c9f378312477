// The reader's own string table: texts and report formats by id.
#pragma once

namespace rd {

enum MessageId {
  kMsgNewerFormat = 1,
  kMsgOldFormat = 2,      // %d: the format version
  kMsgInvalidFormat = 3,  // %d: the format version
  kMsgNotSolution = 4,
  kMsgHeaderLines = 5,
  kMsgIncompatible = 6,
  kMsgCannotRead = 7,
  kMsgCannotOpen = 8,
  kMsgDistribution = 9,
  kMsgWrongFileType = 10,
  kMsgUnexpectedEnd = 11,
  kMsgOutOfMemory = 12,
  kMsgDistributionType = 13,
  kMsgImportFailed = 14,
  kMsgHeaderInfo = 15,
  kMsgSunlight = 16,
  kMsgSkylight = 17,
};

// The text of a message; null for an id the table does not hold.
const char *message(int id);

}  // namespace rd
