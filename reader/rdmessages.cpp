/*
 * Turns a message id into its text by searching a constant table from the top, so the rows may
 * stand in any order and a new message needs only an id and a row. The result points to a string
 * literal, which lasts for the whole run and must not be freed or written to. Texts containing %d
 * are returned unformatted, leaving the caller to supply the number.
 */
#include "rdmessages.h"

namespace rd {

namespace {

struct MessageText {
  int id;
  const char *text;
};

const MessageText kMessages[] = {
    {kMsgNewerFormat, "The solution file format is newer than this software."},
    {kMsgOldFormat, "Old solution file format (version %d)."},
    {kMsgInvalidFormat, "Invalid solution file format (version %d)."},
    {kMsgNotSolution, "Not a solution file."},
    {kMsgHeaderLines, "Cannot read the header lines of the solution file."},
    {kMsgIncompatible, "The solution reader and the importer are incompatible."},
    {kMsgCannotRead, "Cannot read the solution file."},
    {kMsgCannotOpen, "Cannot open the solution file."},
    {kMsgDistribution, "Cannot read the luminous intensity distribution."},
    {kMsgWrongFileType, "Wrong file type."},
    {kMsgUnexpectedEnd, "Unexpected end of file."},
    {kMsgOutOfMemory, "Out of memory."},
    {kMsgDistributionType, "Invalid distribution type."},
    {kMsgImportFailed, "Import of the solution file failed."},
    {kMsgHeaderInfo, "Cannot read the header information of the solution file."},
    {kMsgSunlight, "Sunlight"},
    {kMsgSkylight, "Skylight"},
};

}  // namespace

const char *message(int id) {
  for (const MessageText &m : kMessages) {
    if (m.id == id) return m.text;
  }
  return nullptr;
}

}  // namespace rd
