// The toolkit's error list: twenty recorded codes, the last slot doubling as
// the overflow marker.
#include "mvxtoolkit.h"

#include <string>
#include <vector>

namespace {

struct ErrorText {
  int code;
  const char *text;
};

// Rows are matched by their code and not by position, so the codes may have gaps: 20 and 21 have
// no row, and ErrorTextMvx answers them with kUnknownError.
const ErrorText kErrorTexts[] = {
    {0, "NO_PLX_ERRORS: No errors are pending"},
    {1, "ERR_NO_MEM: Not enough memory to complete operation"},
    {2, "ERR_INVALID_ARG: The argument passed to the function is invalid.  Usually caused by a NULL pointer or an out of range numeric argument."},
    {3, "ERR_INVALID_DATA: The structure passed as an argument to the function has invalid or out of range data in its fields."},
    {4, "ERR_INVALID_CHUNK: An invalid chunk structure was encountered while reading the database. Usually caused by a corrupt database or file"},
    {5, "ERR_INVALID_DATABASE: The database passed as an argument has not be created yet."},
    {6, "ERR_WRONG_DATABASE: The database passed as an argument is the wrong kind of database for this function."},
    {7, "ERR_UNFOUND_CHUNK: The database is missing important file chunks needed to fill out the requested structure.  Usually caused by a corrupt database or file"},
    {8, "ERR_WRONG_OBJECT: The name passed to the functions exists, but is not the type of object asked for.  For example, asking for a mesh object with the GetCameraByNameMvx function."},
    {9, "ERR_NO_SUCH_FILE: The filename passed as an argument for reading does not exist"},
    {10, "ERR_INIT_FAILED: Failed to initialize structure passed as an argument"},
    {11, "ERR_OPENING_FILE: Could not open requested file"},
    {12, "ERR_CLOSING_FILE: Could not close requested file"},
    {13, "ERR_READING_FILE: Error occured while reading file"},
    {14, "ERR_CREATING_DATABASE: Error occured while creating database"},
    {15, "ERR_READING_DATABASE: Error occured while reading database"},
    {16, "ERR_WRITING_DATABASE: Error occured while writing database"},
    {17, "ERR_WRITING_FILE: Error occured while writing file"},
    {18, "ERR_STRING_TOO_LONG: String encountered in file, structure, or as an argument was longer than expected.  Possibly caused by an uninitialed pointer, corrupt file or database"},
    {19, "ERR_TOO_MANY_FILES: The toolkit has reached its maximum open file limit of 252 files."},
    {22, "N_ERRORS: More errors were reported then could be recorded."},
};
const char *const kUnknownError = "Unknown error code was encountered";

// Slots fill from the front, and code 0 marks a free one, which also ends the list for a reader
// walking it. When every slot is taken there is no such end, so a reader must stop at
// MVX_ERROR_ENTRIES too.
MvxError errorList[MVX_ERROR_ENTRIES];
std::vector<std::string> cutNames;
std::vector<std::string> heldShares;
// The chunk being read (-1: its header), where it starts, for the log.
int chunkTag = -1;
long chunkPosition = -1;
std::string objectName;
int errorPending = 0;
int continueAfterErrors = 0;

// The place comes from the latest NoteChunkMvx and NoteObjectMvx calls and from the file position
// at this moment, so an error has to be pushed before reading moves on. Code 0 resets the slot to
// the "nowhere" values printError tests for: -1 and an empty object name.
void store(int slot, int code) {
  errorList[slot].code = code;
  errorList[slot].text = ErrorTextMvx(code);
  errorList[slot].chunk = code ? chunkTag : -1;
  errorList[slot].chunkOffset = code ? chunkPosition : -1;
  errorList[slot].offset = code ? TellMvx() : -1;
  // A name longer than the field is cut to fit and still ends in a null byte.
  std::snprintf(errorList[slot].object, sizeof errorList[slot].object, "%s", code ? objectName.c_str() : "");
}

// The code's text, then where the file was read when it came: the chunk
// (its tag and start) and the byte reached.
void printError(FILE *out, const MvxError &error) {
  std::fprintf(out, "%s", ErrorTextMvx(error.code));
  // Each piece is printed only if known. Chunk 0x4600 at byte 120, object Lamp and offset 300 give
  // "(chunk 0x4600 at byte 120 of object Lamp, read up to byte 300)"; with none of them the line
  // ends in "(no file being read)".
  if (error.chunk >= 0)
    std::fprintf(out, " (chunk 0x%04X at byte %ld", unsigned(error.chunk), error.chunkOffset);
  else if (error.chunkOffset >= 0)
    std::fprintf(out, " (the chunk header at byte %ld", error.chunkOffset);
  else
    std::fprintf(out, " (");
  const bool where = error.chunk >= 0 || error.chunkOffset >= 0;
  if (error.object[0]) std::fprintf(out, "%sobject %s", where ? " of " : "", error.object);
  if (error.offset >= 0)
    std::fprintf(out, "%sread up to byte %ld)\n", where || error.object[0] ? ", " : "", error.offset);
  else
    std::fprintf(out, "%s)\n", where || error.object[0] ? "" : "no file being read");
}

} // namespace

void NoteObjectMvx(const char *name) { objectName = name ? name : ""; }

// The note stays in force for later errors until the next call; ClearErrListMvx does not reset it.
void NoteChunkMvx(int tag, long position) {
  chunkTag = tag;
  chunkPosition = position;
}

const char *ErrorTextMvx(int code) {
  for (const ErrorText &entry : kErrorTexts)
    if (entry.code == code) return entry.text;
  return kUnknownError;
}

// Code 0 is refused because a slot holding it would count as free. The pending flag stays up until
// ClearErrListMvx, however many errors follow.
void PushErrorMvx(int code) {
  if (code == 0) return;
  errorPending = 1;
  for (int slot = 0; slot < MVX_ERROR_ENTRIES - 1; slot++) {
    if (errorList[slot].code == 0) {
      store(slot, code);
      // Keeps the list ended by a zero entry right after the newest error.
      store(slot + 1, 0);
      return;
    }
  }
  const int last = MVX_ERROR_ENTRIES - 1;
  // Reached when all slots before the last are taken. The first error to come here is still
  // recorded as itself; the next one replaces it with the overflow code, and the slot stays that
  // way until the list is cleared.
  store(last, errorList[last].code == 0 ? code : MVX_N_ERRORS);
}

// Also drops the cut names and held shares, so pointers got from CutNameMvx and HeldShareMvx end
// here.
void ClearErrListMvx(void) {
  errorPending = 0;
  cutNames.clear();
  heldShares.clear();
  for (MvxError &entry : errorList) store(int(&entry - errorList), 0);
}

// Hands out the live array, not a copy: later pushes and clears show through the pointer.
const MvxError *ReturnErrorListMvx(void) { return errorList; }

void PrintErrorListMvx(FILE *out) {
  if (!out) return;
  // Walks backwards, so the newest error, or the overflow marker, is printed first.
  for (int slot = MVX_ERROR_ENTRIES - 1; slot >= 0; slot--)
    if (errorList[slot].code != 0) printError(out, errorList[slot]);
}

int ErrorPendingMvx(void) { return errorPending; }
void SetContinueAfterErrorsMvx(int on) { continueAfterErrors = on; }
int ContinueAfterErrorsMvx(void) { return continueAfterErrors; }
int StopOnErrorMvx(void) { return errorPending && !continueAfterErrors; }

// Notes the whole name with its kept start, each pair once: "LongCameraName" with kept 10 becomes
// "LongCameraName (LongCamera)". The name must not be null.
void NoteCutNameMvx(const char *whole, int kept) {
  const std::string name(whole), note = name + " (" + name.substr(0, size_t(kept)) + ")";
  for (const std::string &noted : cutNames)
    if (noted == note) return;
  cutNames.push_back(note);
}

int CutNameCountMvx(void) { return int(cutNames.size()); }

// The pointer lasts only until the next name is noted, since a growing vector may move its
// strings. An index out of range gives null.
const char *CutNameMvx(int i) { return i >= 0 && i < int(cutNames.size()) ? cutNames[size_t(i)].c_str() : nullptr; }

// Unlike cut names, equal notes are kept as often as they come. The text is copied, and must not
// be null.
void NoteHeldShareMvx(const char *note) { heldShares.emplace_back(note); }

int HeldShareCountMvx(void) { return int(heldShares.size()); }

const char *HeldShareMvx(int i) { return i >= 0 && i < int(heldShares.size()) ? heldShares[size_t(i)].c_str() : nullptr; }
