#include "raystop.h"

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "fileio.h"
#include "tempfiles.h"
#include "tool.h"
#include "toolinterrupt.h"

namespace {

volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t afterRows = 0;  // the first interrupt waits for the row

// Ready for a handler that ends at once, which may only rename and write.
char atOnceText[8192];
char writingFile[4096];
char keptFile[4096];
char secondText[8192];

void copyInto(char *buffer, size_t size, const char *text) {
  if (!text || std::strlen(text) >= size) {
    buffer[0] = '\0';
    return;
  }
  std::memcpy(buffer, text, std::strlen(text) + 1);
}

// Changes what the handler reads with both signals held.
template <class Change>
void whileHeld(Change change) {
  sigset_t held, previous;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  sigprocmask(SIG_BLOCK, &held, &previous);
  change();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

[[noreturn]] void endAtOnce(const char *text) {
  toolWriteSignalSafe(text);
  toolRemoveTemporaries();
  tempFilesRemoveAll();
  _exit(TOOL_EXIT_FAILURE);
}

void onSignal(int signal) {
  if (!afterRows) endAtOnce(atOnceText);
  if (stopSignal) {
    if (writingFile[0] && keptFile[0]) rename(writingFile, keptFile);
    endAtOnce(secondText);
  }
  stopSignal = signal;
}

}  // namespace

void rayStopInstall(const char *text) {
  rayStopAtOnce(text);
  // Each signal held while the handler of either runs: a second interrupt
  // always finds the first one's stop recorded.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESTART;  // as the shared handlers: a write interrupted goes on
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void rayStopAtOnce(const char *text) {
  whileHeld([text] {
    copyInto(atOnceText, sizeof atOnceText, text);
    afterRows = 0;
  });
}

void rayStopAfterRows(void) { afterRows = 1; }

int rayStopSignal(void) { return stopSignal; }

void rayStopPrepare(const char *writing, const char *kept, const char *text) {
  whileHeld([=] {
    copyInto(writingFile, sizeof writingFile, writing);
    copyInto(keptFile, sizeof keptFile, kept);
    copyInto(secondText, sizeof secondText, text);
  });
}

void rayStopEnd(void) {
  whileHeld([] {
    toolRemoveTemporaries();
    tempFilesRemoveAll();
  });
  std::exit(TOOL_EXIT_FAILURE);
}

std::string rayPartialName(const std::string &output, const char *extension) {
  return std::string(pathStripExtension(output.c_str())) + ".partial." + extension;
}

std::string rayFramesLeftName(const std::string &output) { return rayPartialName(output, "ff"); }

std::vector<std::string> rayContinueWords(const std::vector<std::string> &words,
                                          const rayContinuation &at) {
  std::vector<std::string> out;
  if (!at.partial.empty()) out = {"-recover", at.partial};
  const bool listed = !at.framesLeft.empty(), views = !at.viewsLeft.empty();
  const size_t names = words.size() >= 2 ? words.size() - 2 : 0;
  for (size_t i = 0; i < names; ++i) {
    const std::string &word = words[i];
    const bool replaced = word == "-recover" || (listed && word == "-ff") ||
                          (!listed && at.frame >= 0 && word == "-sf") || (views && word == "-vf");
    if (replaced) {
      ++i;  // and its value
      continue;
    }
    if (views && word == "-svf") {
      while (i + 1 < names && words[i + 1] != "-evf") ++i;
      if (i + 1 < names) ++i;  // "-evf"
      continue;
    }
    out.push_back(word);
  }
  if (listed) {
    out.push_back("-ff");
    out.push_back(at.framesLeft);
  } else if (at.frame >= 0) {
    out.push_back("-sf");
    out.push_back(std::to_string(at.frame));
  }
  const bool oneView = at.viewsLeft.size() == 1;
  if (oneView) {
    out.push_back("-vf");
    out.push_back(at.viewsLeft[0]);
  } else if (views) {
    out.push_back("-svf");
    out.insert(out.end(), at.viewsLeft.begin(), at.viewsLeft.end());
    out.push_back("-evf");
  }
  if (words.size() >= 2) {
    out.push_back(words[names]);
    // One view alone is traced under the output's own name, so it is given its image's.
    out.push_back(oneView ? at.imageName : words[names + 1]);
  }
  return out;
}

std::string rayShellLine(const std::string &program, const std::vector<std::string> &words) {
  return toolShellLine(program, words);
}
