// Start-up, the shared switches, the overwrite question and the ending.
#include "tool.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileio.h"
#include "qvmessage.h"

namespace {

struct ToolState {
  std::string programName;
  int verbose = 0;
  int noRunningLine = 0;
};

ToolState &state() {
  static ToolState s;
  return s;
}

}  // namespace

void toolStart(int argc, char **argv) {
  std::setlocale(LC_ALL, "");
  toolStartKeepingLocale(argc, argv);
}

void toolStartKeepingLocale(int argc, char **argv) {
  messageClearError();
  state().programName = argc > 0 && argv[0] ? argv[0] : "";
  messageTell("qvmsg", MSG_INFO, 1, state().programName.c_str(), QV_TOOL_VERSION, QV_TOOL_NOTICE);
}

const char *toolProgramName(void) { return state().programName.c_str(); }

int toolWantsUsage(int argc, char **argv) {
  return argc <= 1 || (argc == 2 && std::strcmp(argv[1], "-h") == 0);
}

void toolSetVerbose(int on) { state().verbose = on; }
int toolIsVerbose(void) { return state().verbose; }
void toolSetNoRunningLine(int on) { state().noRunningLine = on; }
int toolHasNoRunningLine(void) { return state().noRunningLine; }

void toolTellEmptyLine(int category) { messageTell("", category, 0); }

int toolTellPendingError(void) {
  if (!messageHasError()) return 0;
  messageTellText(MSG_ERROR, messageGetLastError());
  return 1;
}

void toolTellOptionError(int category) {
  messageTell("qvmsg", category, 38, toolProgramName());
  messageTellText(MSG_ERROR, messageGetLastError());
  toolTellEmptyLine(category);
}

int toolAskOverwrite(FILE *in, const char *output) {
  std::string answer;
  for (;;) {
    messageTell("qvmsg", MSG_INFO, 8, output);
    // End of input or a read error can never become a "yes".
    if (!fileReadWholeLine(in, answer)) return 0;
    char first = answer.empty() ? '\0' : answer[0];
    if (first == 'y' || first == 'Y') return 1;
    if (first == 'n' || first == 'N') return 0;
  }
}

int toolEndStatus(int failed) {
  if (messageHasError()) {
    if (toolIsVerbose()) messageTell("qvmsg", MSG_ERROR, 308, toolProgramName(), messageGetLastError());
    return TOOL_EXIT_FAILURE;
  }
  return failed ? TOOL_EXIT_FAILURE : TOOL_EXIT_SUCCESS;
}

void toolRaiseError(int failed) { std::exit(toolEndStatus(failed)); }
