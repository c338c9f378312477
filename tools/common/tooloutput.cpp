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

bool toolCheckOutput(const char *output) {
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
  if (stat(output, &existing) == 0) chmod(temporary, existing.st_mode & 07777);
  return std::rename(temporary, output) == 0;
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

bool toolCheckNotInput(const char *output) {
  for (const std::string &input : notedInputs())
    if (toolSameFile(output, input.c_str())) {
      errno = 0;  // not a system error: no system text follows
      messageSetLastError("qvmsg", 27050, toolProgramName(), output, input.c_str());
      return false;
    }
  return true;
}
