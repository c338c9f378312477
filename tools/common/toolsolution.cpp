// Writing the solution through a temporary file.
#include "toolsolution.h"

#include "toolinterrupt.h"

#include "qvmessage.h"
#include "solapi.h"
#include "tool.h"
#include "tooloutput.h"

bool toolSaveSolution(const char *temporary, const char *output, progressFunc progress,
                      int failureCategory, bool holdAfter) {
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 12, output);
  messageClearError();
  if (!solWriteFile(temporary, progress, 100, 0)) {
    if (toolIsVerbose()) toolTellEmptyLine(MSG_INFO);
    messageTell("qvmsg", failureCategory, 75, toolProgramName(), output);
    toolTellPendingError();
    return false;
  }
  // A warning the write left is told, not kept for the ending.
  toolTellPendingError();
  messageClearError();
  if (holdAfter) toolHoldInterrupts(1);
  if (!toolRenameOver(temporary, output)) {
    if (holdAfter) toolHoldInterrupts(0);
    messageSetLastError("qvmsg", 75, toolProgramName(), output);
    toolTellPendingError();
    return false;
  }
  progress(-1.0f);
  return true;
}
