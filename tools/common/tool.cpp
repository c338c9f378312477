// Start-up, the shared switches, the overwrite question and the ending.
#include "tool.h"

#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "envsetting.h"
#include "feedback.h"
#include "fileio.h"
#include "qvmessage.h"
#include "toolinterrupt.h"

namespace {

struct ToolState {
  std::string programName;
  int verbose = 0;
  int noRunningLine = 0;
  std::string toldError;  // the pending error's text once told
};

ToolState &state() {
  static ToolState s;
  return s;
}

// An error line begins with the program's name, once.
void tellNamed(const std::string &text) {
  const std::string prefix = state().programName + ": ";
  if (text.compare(0, prefix.size(), prefix) == 0) messageTellText(MSG_ERROR, text.c_str());
  else messageTell("qvmsg", MSG_ERROR, 308, toolProgramName(), text.c_str());
}

// The variable refused: told with its value and what it takes, and the end.
[[noreturn]] void refuseSetting(const char *name, int takes) {
  const std::string what = messageFormat("qvmsg", takes);
  messageTell("qvmsg", MSG_ERROR, 28400, state().programName.c_str(), name, envSettingText(name),
              what.c_str());
  std::exit(TOOL_EXIT_FAILURE);
}

void checkThreadSetting() {
  int threads = 0;
  switch (envThreadCount(&threads)) {
    case ENV_SETTING_UNSET:
    case ENV_SETTING_USED:
      return;
    case ENV_SETTING_CAPPED:
      messageTell("qvmsg", MSG_WARNING, 28401, state().programName.c_str(),
                  envSettingText("QV_THREADS"), threads);
      return;
    case ENV_SETTING_REFUSED:
      refuseSetting("QV_THREADS", 28403);
  }
}

// How far apart two signals must come to be two interrupts.
void checkInterruptWindow() {
  double seconds = 0;
  switch (envInterruptWindow(&seconds)) {
    case ENV_SETTING_UNSET:
    case ENV_SETTING_CAPPED:
      return;
    case ENV_SETTING_USED:
      toolSetInterruptWindow(seconds);
      return;
    case ENV_SETTING_REFUSED:
      refuseSetting("QV_INTERRUPT_WINDOW", 28406);
  }
}

}  // namespace

void toolCheckMeshMemorySetting(void) {
  double bytes = 0;
  if (envMeshMemory(&bytes) == ENV_SETTING_REFUSED) refuseSetting("QV_MESH_MEMORY", 28404);
}

void toolStart(int argc, char **argv) {
  std::setlocale(LC_ALL, "");
  toolStartKeepingLocale(argc, argv);
}

void toolStartKeepingLocale(int argc, char **argv) {
  // Numbers are "C" whatever the locale, in options, files and messages
  // alike: a command printed or scripted for one user runs for every other.
  std::setlocale(LC_NUMERIC, "C");
  messageClearError();
  state().toldError.clear();
  state().programName = argc > 0 && argv[0] ? argv[0] : "";
  // An interrupt ends the run with status 1, saying so, and leaves no
  // temporary file; each program tells more once it has work to keep.
  toolTellOnInterrupt(messageFormat("qvmsg", 27552, state().programName.c_str()));
  // The readers' warnings (a photometric file that cannot be used, ...) are
  // the program's lines too.
  if (auto *stream = dynamic_cast<QvStreamFeedbackHandler *>(&QvFeedbackHandler::GetDefault()))
    stream->SetPromptPrefix((state().programName + ": ").c_str());
  messageTell("qvmsg", MSG_INFO, 1, state().programName.c_str(), QV_TOOL_VERSION, QV_TOOL_NOTICE);
  checkThreadSetting();
  checkInterruptWindow();
  // The stop signals held since the program started (toolstarthold.cpp):
  // one that came while it loaded is taken now, as an interrupt.
  toolHoldInterrupts(0);
}

const char *toolProgramName(void) { return state().programName.c_str(); }

int toolWantsUsage(int argc, char **argv) {
  return argc <= 1 || (argc == 2 && std::strcmp(argv[1], "-h") == 0);
}

int toolStartOrUsage(int argc, char **argv, void (*usage)(void)) {
  toolStart(argc, argv);
  if (!toolWantsUsage(argc, argv)) return 0;
  toolTellUsage(usage);
  return 1;
}

void toolSetVerbose(int on) { state().verbose = on; }
int toolIsVerbose(void) { return state().verbose; }
void toolSetNoRunningLine(int on) { state().noRunningLine = on; }
int toolHasNoRunningLine(void) { return state().noRunningLine; }

void toolTellEmptyLine(int category) { messageTell("", category, 0); }

int toolTellPendingError(void) {
  if (!messageHasError()) return 0;
  tellNamed(messageGetLastError());
  state().toldError = messageGetLastError();
  return 1;
}

namespace {

void setErrorKeeping(const std::string &reason, int number, va_list args) {
  const std::string text = messageFormatArgs(args, "qvmsg", number);
  errno = 0;
  if (reason.empty()) messageSetLastError("qvmsg", 27006, text.c_str());
  else messageSetLastError("qvmsg", 308, text.c_str(), reason.c_str());
}

}  // namespace

void toolSetErrorKeepingReason(int number, ...) {
  const std::string reason = messageHasError() ? messageGetLastError() : "";
  va_list args;
  va_start(args, number);
  setErrorKeeping(reason, number, args);
  va_end(args);
}

void toolSetFileErrorKeepingReason(const char *file, int number, ...) {
  std::string reason = messageHasError() ? messageGetLastError() : "";
  const std::string name = file ? file : "";
  const size_t end = name.size();
  // "<file>, line n: why" or "<file>: why" from the reader.
  const bool named = !name.empty() && reason.size() > end + 2 &&
                     reason.compare(0, end, name) == 0 &&
                     (reason[end] == ':' || reason[end] == ',') && reason[end + 1] == ' ';
  if (named) reason.erase(0, end + 2);
  va_list args;
  va_start(args, number);
  setErrorKeeping(reason, number, args);
  va_end(args);
}

void toolTellOptionError(int category) {
  // One line: the refusal and what was wrong with the command line.
  const std::string line = std::string(messageFormat("qvmsg", 38, toolProgramName())) + " " + messageGetLastError();
  messageTellText(MSG_ERROR, line.c_str());
  toolTellEmptyLine(category);
}

void toolTellUnknownOption(const char *word) {
  const std::string refused = messageFormat("qvmsg", 38, toolProgramName());
  const std::string line = refused + " " + messageFormat("qvmsg", 36, word);
  messageTellText(MSG_ERROR, line.c_str());
}

void toolTellUsage(void (*usage)(void)) {
  static QvStreamFeedbackHandler toOutput(std::cout, std::cin);
  QvFeedbackHandler &previous = QvFeedbackHandler::GetDefault();
  QvFeedbackHandler::SetDefault(toOutput);
  usage();
  std::cout.flush();
  QvFeedbackHandler::SetDefault(previous);
}

int toolRefuseOptions(int category, void (*usage)(void)) {
  toolTellOptionError(category);
  usage();
  return TOOL_EXIT_FAILURE;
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

int toolEndRun(const char *temporary, int failed) {
  if (temporary && *temporary) unlink(temporary);
  return toolEndStatus(failed);
}

int toolEndStatus(int failed) {
  if (messageHasError()) {
    const std::string text = messageGetLastError();
    if (text != state().toldError) tellNamed(text);
    return TOOL_EXIT_FAILURE;
  }
  return failed ? TOOL_EXIT_FAILURE : TOOL_EXIT_SUCCESS;
}

void toolRaiseError(int failed) { std::exit(toolEndStatus(failed)); }
