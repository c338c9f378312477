/*
 * Hands targets to the desktop's opener and starts programs with no command shell in between, so
 * shell syntax in an argument stays plain text. Open tells URLs from paths and starts its helper
 * through Run, which reports failure through errno and does not wait for the child. Two free
 * functions prepare text for such calls: one fills in environment variables, the other cuts a line
 * into arguments.
 */
#include "mapshell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "fileio.h"

extern char **environ;

MapShell::~MapShell() = default;

static bool looksLikeUrl(const std::string &target) {
  const size_t colon = target.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i)
    if (!std::isalpha(static_cast<unsigned char>(target[i]))) return false;
  return true;
}

int MapPosixShell::Open(const std::string &target) {
  struct stat status;
  if (!looksLikeUrl(target) && ::stat(pathToNative(target).c_str(), &status) != 0) {
    errno = ENOENT;
    return 2;
  }
  const std::string native = looksLikeUrl(target) ? target : pathToNative(target);
  if (!Run({"xdg-open", native})) return 0;
  // Above 32 says only that xdg-open was started, not that it could open the target.
  return 33;
}

bool MapPosixShell::Run(const std::vector<std::string> &arguments) {
  if (arguments.empty()) {
    errno = ENOENT;
    return false;
  }
  std::vector<char *> argv;
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child;
  const int result = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  if (result != 0) {
    // posix_spawnp returns the error number instead of setting errno, where callers look for it.
    errno = result;
    return false;
  }
  // Not waited for by the caller; a detached reaper keeps it from staying a zombie.
  std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
  return true;
}

std::vector<std::string> mapSplitCommandLine(const std::string &line) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false, quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
      // Set by the quote itself, so that a pair of quotes with nothing inside gives an empty
      // argument.
      inArgument = true;
    } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
      if (inArgument) arguments.push_back(current);
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) arguments.push_back(current);
  return arguments;
}

std::string mapExpandEnvironment(const std::string &text) {
  std::string result;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find('%', at);
    const size_t close = open == std::string::npos ? open : text.find('%', open + 1);
    if (close == std::string::npos) {
      result += text.substr(at);
      break;
    }
    result += text.substr(at, open - at);
    const std::string name = text.substr(open + 1, close - open - 1);
    const char *value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) {
      result += value;
      at = close + 1;
    } else {
      // Unknown: keep the first % and look again from the second.
      result += '%';
      at = open + 1;
      if (name.empty()) {
        result += '%';
        at = close + 1;
      } else {
        result += name;
        // The second % may begin a real name: in "100% %HOME%" the first pair encloses a blank,
        // yet HOME is still found.
        at = close;
      }
    }
  }
  return result;
}
