// A host for tests: records message boxes, profile writes, status texts and
// help asked for, runs each dialog with the next script from its queue,
// answers open-file and save-file prompts from queues, and loads plug-in
// libraries from the build's lib/.
#pragma once

#include <dlfcn.h>

#include <deque>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dialogrunner.h"
#include "feedback.h"
#include "hostservices.h"
#include "module.h"
#include "plugintrans.h"

// Installs itself as the one host on construction and leaves none on destruction; an earlier host
// is not put back, so two of them should not overlap. Tests fill the queues before the call that
// uses them, and each use takes the front entry.
class TestHost : public QvHostServices {
 public:
  TestHost() { qvSetHostServices(this); }
  ~TestHost() override { qvSetHostServices(nullptr); }

  int MessageBox(const char *text, unsigned) override {
    messages.push_back(text);
    return IDOK;
  }
  int GetProfileInt(const char *section, const char *entry, int defaultValue) override {
    // The key joins section and entry, as in "Import/Units", so a test can seed or inspect the
    // profile map directly.
    auto it = profile.find(std::string(section) + "/" + entry);
    // Numbers are kept as text, so a stored value must start with a number: std::stoi throws on
    // text such as "mm".
    return it == profile.end() ? defaultValue : std::stoi(it->second);
  }
  CString GetProfileString(const char *section, const char *entry,
                           const char *defaultValue) override {
    auto it = profile.find(std::string(section) + "/" + entry);
    return it == profile.end() ? CString(defaultValue) : CString(it->second);
  }
  bool WriteProfileInt(const char *section, const char *entry, int value) override {
    profile[std::string(section) + "/" + entry] = std::to_string(value);
    return true;
  }
  bool WriteProfileString(const char *section, const char *entry, const char *value) override {
    profile[std::string(section) + "/" + entry] = value;
    return true;
  }
  void BeginWaitCursor() override { ++waitDepth; }
  void EndWaitCursor() override { --waitDepth; }
  void SetStatusText(const char *text) override { status = text; }
  int RunModal(QvDialogModel &dialog) override {
    // Noted before the script runs, which shows the resource module that was current when the
    // dialog opened.
    resourceWhileModal.push_back(AfxGetResourceHandle());
    std::vector<QvDialogStep> script;
    if (!scripts.empty()) {
      // Copied and removed before the dialog runs, so a dialog opened from within a step takes the
      // next script and not this one again.
      script = scripts.front();
      scripts.pop_front();
    }
    return qvRunDialogHeadless(dialog, script);
  }
  bool PromptFileOpen(const char *filter, CString &path) override {
    // The filter is recorded even when the queue is empty; an empty queue plays a user who cancels
    // and leaves the path unchanged.
    filters.push_back(filter);
    if (openAnswers.empty()) return false;
    path = openAnswers.front().c_str();
    openAnswers.pop_front();
    return true;
  }

  bool PromptFileSave(const char *filter, const char *defaultExtension, unsigned flags,
                      CString &path) override {
    // Recorded before the path is overwritten, so startPath is what the caller proposed.
    saves.push_back({filter, defaultExtension, flags, path.str()});
    if (saveAnswers.empty()) return false;
    path = saveAnswers.front().c_str();
    saveAnswers.pop_front();
    return true;
  }
  void ShowHelp(unsigned context) override { helpShown.push_back(context); }

  // Escape reads as held from poll number escapeFromPoll on (0: never).
  bool EscapePressed() override { return escapeFromPoll > 0 && ++escapePolls >= escapeFromPoll; }

  std::vector<std::string> messages;
  // With 3, polls one and two read false and the third and later ones true. At 0 the polls are not
  // even counted.
  int escapeFromPoll = 0;
  int escapePolls = 0;
  std::map<std::string, std::string> profile;
  std::string status;
  // Back at 0 when each begin has had its end.
  int waitDepth = 0;
  std::deque<std::vector<QvDialogStep>> scripts;
  std::vector<HINSTANCE> resourceWhileModal;
  std::deque<std::string> openAnswers;
  std::vector<std::string> filters;
  // What each save-file prompt was given.
  struct SavePrompt {
    std::string filter, defaultExtension;
    unsigned flags;
    std::string startPath;
    // Lets a test compare a whole recorded prompt in one expectation.
    bool operator==(const SavePrompt &) const = default;
  };
  std::vector<SavePrompt> saves;
  std::deque<std::string> saveAnswers;
  std::vector<unsigned> helpShown;
};

// A plug-in library loaded from the build's lib/ and its object.
class LoadedPlugIn {
 public:
  explicit LoadedPlugIn(const char *name, int flag = 1) {
    std::string path = std::string(QV_TEST_BINARY_DIR) + "/lib/" + name + ".so";
    // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL keeps
    // the library's symbols out of the lookups of libraries loaded later.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A failed load leaves loader and object null, so tests check the object before using it.
    if (!handle) return;
    loader = reinterpret_cast<PlugInLoaderFunc>(dlsym(handle, QV_PLUGIN_LOADER_NAME));
    if (loader) object = loader(flag, handle);
  }
  ~LoadedPlugIn() {
    // The object goes first, because its destructor lies in the library that dlclose may unmap.
    delete object;
    if (handle) dlclose(handle);
  }
  // A copy would delete the object and close the handle twice.
  LoadedPlugIn(const LoadedPlugIn &) = delete;
  LoadedPlugIn &operator=(const LoadedPlugIn &) = delete;
  // T has to be the symbol's real pointer type, as nothing checks the cast; the result is null
  // when the library has no such name.
  template <typename T>
  T symbol(const char *name) const {
    return reinterpret_cast<T>(dlsym(handle, name));
  }

  void *handle = nullptr;
  PlugInLoaderFunc loader = nullptr;
  QvPlugInTrans *object = nullptr;
};

// Collects what is told to the default feedback handler while it lives.
class ToldMessages {
 public:
  ToldMessages() : handler_(out_, in_), previous_(&QvFeedbackHandler::GetDefault()) {
    QvFeedbackHandler::SetDefault(handler_);
  }
  // Puts back the handler found at construction, so nested collectors must end in reverse order.
  ~ToldMessages() { QvFeedbackHandler::SetDefault(*previous_); }
  std::string text() const { return out_.str(); }
  int warnings() {
    int warnings = 0, errors = 0;
    handler_.GetStatus(warnings, errors);
    return warnings;
  }

 private:
  std::ostringstream out_;
  std::istringstream in_;
  // Declared after both streams because members are built in this order and the handler is
  // constructed from them.
  QvStreamFeedbackHandler handler_;
  QvFeedbackHandler *previous_;
};
