#include "tooloutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fileio.h"
#include "qvmessage.h"
#include "tool.h"

bool toolCheckOutput(const char *output) {
  if (access(output, F_OK) == 0) {
    if (access(output, W_OK) == 0) return true;
    messageTell("qvmsg", MSG_ERROR, 6, toolProgramName(), output);
    return false;
  }
  std::string directory = pathGetDirectory(output);
  if (access(directory.c_str(), W_OK) == 0) return true;
  messageTell("qvmsg", MSG_ERROR, 7, toolProgramName(), directory.c_str(), output);
  return false;
}

bool toolRenameOver(const char *temporary, const char *output) {
  struct stat existing;
  if (stat(output, &existing) == 0) chmod(temporary, existing.st_mode & 07777);
  return std::rename(temporary, output) == 0;
}
