/*
 * Guards the replacement of an output file: it tests the name given, whether the place can be
 * written and whether the file is an input of the run, then renames the finished temporary file
 * over it. The inputs sit in one list shared by the whole process. They must be noted before
 * toolCheckNotInput is called, as an empty list refuses nothing.
 */
#include "tooloutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fileio.h"
#include "qvmessage.h"
#include "tool.h"
#include "toolsamefile.h"

// "out/" is caught by its last character and "a/.." by its last name; null and an empty name count
// as no folder.
bool toolNamesFolder(const char *name) {
  if (!name || !*name) return false;
  const char last = name[std::strlen(name) - 1];
  const std::string file = pathGetFileName(name);
  return last == '/' || last == '\\' || file == "." || file == "..";
}

bool toolCheckOutputName(const char *named) {
  if (!toolNamesFolder(named)) return true;
  messageTell("qvmsg", MSG_ERROR, 27066, toolProgramName(), named);
  return false;
}

bool toolCheckOutput(const char *output) {
  // A folder would take the whole run and then refuse the rename.
  struct stat info;
  if (toolNamesFolder(output) || (stat(output, &info) == 0 && S_ISDIR(info.st_mode))) {
    messageTell("qvmsg", MSG_ERROR, 27066, toolProgramName(), output);
    return false;
  }
  if (access(output, F_OK) == 0) {
    if (access(output, W_OK) == 0) return true;
    messageTell("qvmsg", MSG_ERROR, 6, toolProgramName(), output, std::strerror(errno));
    return false;
  }
  std::string directory = pathGetDirectory(output);
  if (access(directory.c_str(), W_OK) == 0) return true;
  messageTell("qvmsg", MSG_ERROR, 7, toolProgramName(), directory.c_str(), output, std::strerror(errno));
  return false;
}

bool toolRenameOver(const char *temporary, const char *output) {
  struct stat existing;
  // The mode is set before the rename, so the output never shows under its name with the temporary
  // file's mode. The mask drops the file type and keeps the permission, set-id and sticky bits.
  if (stat(output, &existing) == 0) chmod(temporary, existing.st_mode & 07777);
  return std::rename(temporary, output) == 0;
}

void toolRemoveStaleTemporaries(const char *output, const char *kept) {
  for (const std::string &removed : fileRemoveStaleTemporaries(output, kept))
    messageTell("qvmsg", MSG_WARNING, 28320, toolProgramName(), removed.c_str());
}

namespace {

std::vector<std::string> &notedInputs() {
  static std::vector<std::string> inputs;
  return inputs;
}

}  // namespace

void toolNoteInput(const char *input) {
  if (input && *input && std::string(input) != "-") notedInputs().push_back(input);
}

void toolForgetInputs(void) { notedInputs().clear(); }

bool toolOutputIsInPlace(const char *output, const char *input) {
  return std::strcmp(output, input) == 0 || toolSameFile(output, input);
}

bool toolCheckNotInput(const char *output) { return toolCheckNotInputBut(output, nullptr); }

// An input that is the same file as both the output and `allowed` is passed over, even when it was
// noted under another name.
bool toolCheckNotInputBut(const char *output, const char *allowed) {
  for (const std::string &input : notedInputs())
    if (toolSameFile(output, input.c_str()) && !toolSameFile(output, allowed)) {
      errno = 0;  // not a system error: no system text follows
      messageSetLastError("qvmsg", 27050, toolProgramName(), output, input.c_str());
      return false;
    }
  return true;
}
