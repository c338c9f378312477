/*
 * Gives the translators' dialogs their strings, unit codes and file name checks. The strings come
 * from a given module's table, and unit list positions map to codes through one array read in both
 * directions. The two file checks talk to the user through AfxMessageBox and return the decision.
 */
#include "dialogtext.h"

#include <sys/stat.h>

#include "fileio.h"
#include "hostservices.h"

namespace {

// The position is the list index: index 3 gives code 11, and code 11 gives index 3.
const int kUnitCodes[kUnitListCount] = {1, 2, 3, 11, 5, 4, 12};

}  // namespace

std::string dialogLoadString(HINSTANCE module, unsigned id) {
  std::string text;
  moduleLoadString(module, id, text);
  return text;
}

bool dialogLoadStringInto(HINSTANCE module, unsigned id, char *buffer, std::size_t size) {
  if (!buffer || size == 0) return false;
  buffer[0] = 0;
  std::string text;
  if (!moduleLoadString(module, id, text)) return false;
  // One byte is kept for the terminator. With size 3 and the UTF-8 bytes 61 C3 A9, length starts
  // at 2; A9 is a continuation byte, so it drops to 1 and only 61 is copied.
  std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
  // Back off over continuation bytes so that a character is never cut.
  if (length < text.size())
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  text.copy(buffer, length);
  buffer[length] = 0;
  return true;
}

int unitListCode(int index) {
  if (index < 0 || index >= kUnitListCount) return kUnitCodes[kUnitListMetres];
  return kUnitCodes[index];
}

int unitListIndex(int code) {
  for (int i = 0; i < kUnitListCount; ++i)
    if (kUnitCodes[i] == code) return i;
  return -1;
}

int dialogCheckImportName(CString &fileName, HINSTANCE module, const char *const *extensions,
                          unsigned emptyMessage, unsigned extensionMessage) {
  fileName.TrimLeft();
  AfxResourceScope resources(module);
  if (fileName.IsEmpty()) {
    AfxMessageBox(emptyMessage);
    return 2;
  }
  CString extension(pathGetExtension(fileName));
  for (const char *const *known = extensions; *known; ++known)
    if (extension.CompareNoCase(*known) == 0) return 1;
  AfxMessageBox(extensionMessage);
  return 2;
}

bool dialogConfirmOverwrite(const char *fileName, const char *question) {
  struct stat info;
  // A null name or any failing stat counts as no file, so no question is asked.
  if (!fileName || stat(pathToNative(fileName).c_str(), &info) != 0) return true;
  return AfxMessageBox(question, MB_YESNO | MB_ICONWARNING) != IDNO;
}
