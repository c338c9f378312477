// Starting programs and opening targets for the help-map control, behind an
// interface so that tests put a recorder in its place. Targets come from
// the registry and help files: they are never handed to a command shell.
#pragma once

#include <string>
#include <vector>

#include "qvapi.h"

class QV_API MapShell {
 public:
  virtual ~MapShell();
  // Opens a file, folder or URL with the desktop's opener: above 32 when
  // started, 2 when the target is no file and no URL, else an error code
  // (errno is set).
  virtual int Open(const std::string &target) = 0;
  // Starts a program from an argument vector without waiting; false (errno
  // set) when it cannot be started.
  virtual bool Run(const std::vector<std::string> &arguments) = 0;
};

// The real one: posix_spawnp, the opener "xdg-open".
class QV_API MapPosixShell : public MapShell {
 public:
  int Open(const std::string &target) override;
  bool Run(const std::vector<std::string> &arguments) override;
};

// Splits a command line into arguments at blanks; double quotes group
// blanks into one argument and are removed.
QV_API std::vector<std::string> mapSplitCommandLine(const std::string &line);
// Replaces %NAME% by the environment variable's value; unknown names and a
// lone % stay as they are.
QV_API std::string mapExpandEnvironment(const std::string &text);
