// libFuzzer target: the drawing-exchange reader. The first input byte picks
// the way in and the options; the rest is the drawing, written to a scratch
// file. Even first bytes read it with ktbReadFile and reader options from
// the second byte; odd ones run the importer plug-in's dialog with a script
// that sets its fields from the second and third bytes, then its Import.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "dialogrunner.h"
#include "feedback.h"
#include "hostservices.h"
#include "ktb.h"
#include "ktbimportdlg.h"
#include "ktbplugin.h"
#include "model.h"

namespace {

// Tells nothing and lets every question go on.
class Quiet : public QvFeedbackHandler {
 public:
  void TellUser(Category, const QvMessage &) override {}
  Response PromptUser(PromptType, const QvMessage &) override { return GoOn; }
};

// A quiet host whose dialogs run the one script it holds.
class ScriptHost : public QvQuietHost {
 public:
  int RunModal(QvDialogModel &dialog) override { return qvRunDialogHeadless(dialog, script); }

  std::vector<QvDialogStep> script;
};

std::string scratchPath() {
  std::string directory = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return directory + "/ktb_fuzz." + std::to_string(getpid()) + ".ktb";
}

void progress(float) {}

void readDirectly(const std::string &path, uint8_t options) {
  ktbFunctionTable.setCap(options & 1);
  ktbFunctionTable.setSmoothing((options >> 1) & 1);
  ktbFunctionTable.setArcSegments(3 + ((options >> 2) & 7) * 6);
  ktbFunctionTable.setBlockMode((options >> 5) % 5, (options & 2) ? nullptr : "TOP");
  mat4 axes = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  if (options & 0x80) axes.m[0] = -1;
  ktbFunctionTable.setScale(1.0f, 3, &axes);
  model m;
  modelInit(&m);
  ktbFunctionTable.readFile(&m, path.c_str(), nullptr, 0, nullptr, 0, progress, 20);
  modelFree(&m);
}

void importThroughPlugIn(const std::string &path, uint8_t fields, uint8_t more) {
  static ScriptHost host;
  qvSetHostServices(&host);
  QvPlugInTrans *plugIn = PlugInLoader(1, nullptr);
  if (!plugIn) return;
  host.script = {[&](QvDialogModel &d) {
    d.Control(IDC_KTB_FILE).text = path;
    d.Control(IDC_KTB_UNITS).selection = fields % 7;
    d.Control(IDC_KTB_MIRROR_X).check = (fields >> 3) & 1;
    d.Control(IDC_KTB_MIRROR_Z).check = (fields >> 4) & 1;
    d.Control(IDC_KTB_AXES).selection = (more & 7) % 6;
    d.Control(IDC_KTB_CAP).check = (fields >> 5) & 1;
    d.Control(IDC_KTB_SMOOTHING).check = (fields >> 6) & 1;
    d.Control(IDC_KTB_SEGMENTS).text = std::to_string(1 + (more >> 3) % 40);
    d.Control(IDC_KTB_BLOCKMODE).selection = (more >> 5) % 5;
    d.Control(IDC_KTB_BLOCKNAME).text = (fields & 0x80) ? "Top" : "";
    d.Click(IDOK);
  }};
  CString name(path.c_str());
  int loadMode = 0;
  if (plugIn->DoImportDlg(name, &loadMode) == 1) {
    model m;
    modelInit(&m);
    plugIn->Import(&m, progress, 20);
    modelFree(&m);
  }
  delete plugIn;
  qvSetHostServices(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Quiet quiet;
  static const std::string path = scratchPath();
  QvFeedbackHandler::SetDefault(quiet);
  if (size < 3) return 0;
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 3, 1, size - 3, f);
  std::fclose(f);
  if (data[0] & 1)
    importThroughPlugIn(path, data[1], data[2]);
  else
    readDirectly(path, data[1]);
  return 0;
}
