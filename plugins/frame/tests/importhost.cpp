// A console host written after doc/plugin-host.md, for runs under limits:
//   importhost PLUGIN FILE [MODEL]
// loads lib/PLUGIN.so beside its bin/, confirms the importer's dialog with
// FILE, imports into a model and writes it to MODEL when given. It never
// calls solInit. Message boxes go out as "box: " lines, what the plug-ins
// tell as "told: " lines, then "Import = N"; "host: started" comes first,
// once the loader is done. Exits with 0 when imported, 1
// when Import returned 0, 2 when the plug-in cannot be loaded.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "dialogrunner.h"
#include "feedback.h"
#include "hostservices.h"
#include "model.h"
#include "plugintrans.h"
#include "prepfile.h"
#include "qvmessage.h"

namespace {

// Prints the message boxes and confirms the dialogs; quiet otherwise.
class ConsoleHost : public QvQuietHost {
 public:
  int MessageBox(const char *text, unsigned) override {
    std::printf("box: %s\n", text);
    return IDOK;
  }
  // The user confirms every dialog as it stands.
  int RunModal(QvDialogModel &dialog) override {
    return qvRunDialogHeadless(dialog, {[](QvDialogModel &d) { d.Click(IDOK); }});
  }
};

class ConsoleFeedback : public QvFeedbackHandler {
 public:
  void TellUser(Category, const QvMessage &message) override { std::printf("told: %s\n", message.Text().c_str()); }
  Response PromptUser(PromptType, const QvMessage &message) override {
    std::printf("asked: %s\n", message.Text().c_str());
    return Stop;
  }
};

std::string libraryFolder() {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path(exe, n > 0 ? static_cast<size_t>(n) : 0);
  path = path.substr(0, path.find_last_of('/'));
  return path.substr(0, path.find_last_of('/')) + "/lib/";
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: importhost PLUGIN FILE [MODEL]\n");
    return 2;
  }
  // Whatever ends the run after this line ended the host, not its loading.
  std::printf("host: started\n");
  std::fflush(stdout);
  ConsoleHost host;
  ConsoleFeedback feedback;
  QvFeedbackHandler::SetDefault(feedback);
  qvSetHostServices(&host);
  void *library = dlopen((libraryFolder() + argv[1] + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
  auto loader = library ? reinterpret_cast<PlugInLoaderFunc>(dlsym(library, QV_PLUGIN_LOADER_NAME)) : nullptr;
  QvPlugInTrans *plugIn = loader ? loader(0, library) : nullptr;
  if (!plugIn || !plugIn->InitImport()) {
    std::fprintf(stderr, "importhost: %s cannot be loaded: %s\n", argv[1], library ? "" : dlerror());
    return 2;
  }
  model scene;
  modelInit(&scene);
  CString name(argv[2]);
  int loadMode = 0, imported = 0;
  if (plugIn->DoImportDlg(name, &loadMode) == 1) imported = plugIn->Import(&scene, nullptr, 0);
  std::printf("Import = %d\n", imported);
  if (!imported && messageHasError()) std::printf("last error: %s\n", messageGetLastError());
  if (imported && argc > 3 && !modelWriteAscii(argv[3], &scene, nullptr, 0))
    std::printf("not written: %s\n", messageGetLastError());
  std::fflush(stdout);
  modelFree(&scene);
  delete plugIn;
  dlclose(library);
  qvSetHostServices(nullptr);
  return imported ? 0 : 1;
}
