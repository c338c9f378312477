// The run of zrrender: options, the input, the view and picture size, the
// drawing surface, then the pictures of a view, a list of view files or
// the frames of an animation.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fileio.h"
#include "toolframes.h"
#include "imageformat.h"
#include "imagewriter.h"
#include "model.h"
#include "modelapi.h"
#include "options.h"
#include "photoerror.h"
#include "qvmessage.h"
#include "solapi.h"
#include "tool.h"
#include "toolanim.h"
#include "toolinput.h"
#include "tooloutput.h"
#include "toolprogress.h"
#include "toolstopwatch.h"
#include "view.h"
#include "viewfile.h"
#include "zrrender.h"

namespace {

struct Run {
  renderSettings settings;
  bool preparation = true;  // else a solution
  int readResult = 0;       // solReadFile's
  view camera{};
  int width = 0, height = 0;
  std::string output;
  bool modelMade = false;
};

Run run;
model theModel;
toolProgress loadProgress{56, 57, 0, 0};

// Every failure before the drawing: the last error is pending.
[[noreturn]] void endRun() { toolRaiseError(0); }

// A picture whose saving failed with an error pending ends the run: the
// surface closed, the error told, status 1.
void drawPicture(const view *v, const std::string &name) {
  if (renderFrame(v, name)) return;
  renderCloseWindow();
  toolTellPendingError();
  std::exit(TOOL_EXIT_FAILURE);
}

[[noreturn]] void failWith(int message) {
  errno = 0;
  messageSetLastError("qvmsg", message);
  endRun();
}

void chooseInputKind() {
  const toolInputKind kind = toolChooseInputKind(run.settings.input.c_str());
  if (kind == TOOL_INPUT_UNKNOWN) {
    errno = 0;
    messageSetLastError("qvmsg", 5, run.settings.input.c_str());
    endRun();
  }
  run.preparation = kind == TOOL_INPUT_PREPARATION;
}

void readInput() {
  const char *input = run.settings.input.c_str();
  run.modelMade = run.preparation;
  if (!toolReadInput(input, run.preparation ? TOOL_INPUT_PREPARATION : TOOL_INPUT_SOLUTION,
                     &theModel, renderProgress, &run.readResult)) {
    toolSetErrorKeepingReason(41, toolProgramName(), input);
    endRun();
  }
  if (run.preparation && toolIsVerbose()) {
    const char *photometric = photoGetError();
    if (photometric && *photometric) messageTell("qvmsg", MSG_INFO, 31, photometric);
  }
  renderProgress(-1.0f);
}

// Textures are searched along the input's own paths, then beside the input.
void prepareTextures() {
  toolPrepareTextures(run.settings.input.c_str(),
                      run.preparation ? modelTexturePaths(&theModel) : solGetTexturePathList());
}

void chooseView() {
  const std::vector<std::string> &files = run.settings.viewFiles;
  if (!files.empty() && !files[0].empty()) {
    if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 21, files[0].c_str());
    if (!viewReadFile(files[0].c_str(), &run.camera)) {
      toolSetErrorKeepingReason(22, files[0].c_str());
      endRun();
    }
    return;
  }
  run.camera = *(run.preparation ? modelGetView(&theModel) : solGetView());
}

// An output no writer knows, or a folder, is refused before any work: a
// picture written under another name would be lost to the caller.
void checkOutputName() {
  const char *output = run.output.c_str();
  struct stat info;
  if (stat(output, &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    messageSetLastError("qvmsg", 27006, output);
    endRun();
  }
  if (QvImageWriter::FormatFromExtension(pathGetExtension(output)) == IMAGE_FORMAT_UNKNOWN) {
    errno = 0;
    messageSetLastError("qvmsg", 27003, output, imageWrittenExtensions());
    endRun();
  }
}

// Every file the run reads; no picture may replace one of them.
void noteInputs() {
  const renderSettings &o = run.settings;
  for (const std::string *input : {&o.input, &o.animationFile, &o.layerFile, &o.defaultsFile})
    toolNoteInput(input->c_str());
  if (o.hasFrameList) toolNoteInput(o.frameListFile.c_str());
  for (const std::string &file : o.viewFiles) toolNoteInput(file.c_str());
}

// A picture about to be written that is one of the inputs ends the run.
void refuseOverInput(const std::string &name) {
  if (toolCheckNotInput(name.c_str())) return;
  renderCloseWindow();
  endRun();
}

// A picture whose pixels cannot be held is refused before the drawing
// starts: each side fits the image files, and the read-back pixels and the
// writer's copy fit in half of the memory, and in 8 GB at most.
void checkPictureSize(int width, int height) {
  constexpr long kMaxSide = 65535;
  constexpr double kMaxBytes = 8.0 * 1024 * 1048576;
  const double pageBytes = static_cast<double>(sysconf(_SC_PAGESIZE));
  const double memoryBytes = pageBytes * static_cast<double>(sysconf(_SC_PHYS_PAGES));
  const double allowed = memoryBytes > 0 ? std::min(memoryBytes / 2, kMaxBytes) : kMaxBytes;
  const double needed = 8.0 * width * height;
  if (width <= kMaxSide && height <= kMaxSide && needed <= allowed) return;
  errno = 0;
  messageSetLastError("qvmsg", 27004, width, height, static_cast<int>(kMaxSide),
                      static_cast<int>(allowed / 1048576.0));
  endRun();
}

// The picture size; both given fix the view's aspect.
void sizePicture(view &camera, int &width, int &height) {
  width = run.settings.width;
  height = run.settings.height;
  if (width > 0 && height > 0) viewSetAspect(&camera, static_cast<float>(width) / height, 0);
  else toolPictureSize(camera.aspect, &width, &height);
}

void applyDefaultsFile() {
  const std::string &file = run.settings.defaultsFile;
  if (!file.empty()) {
    if (!solReadDefaultsFile(file.c_str())) {
      toolSetErrorKeepingReason(19, toolProgramName(), file.c_str());
      endRun();
    }
    return;
  }
  if ((run.readResult == -3 || run.readResult == -4) && toolIsVerbose())
    messageTell("qvmsg", MSG_INFO, 20);
}

void applyLayerFile() {
  const std::string &file = run.settings.layerFile;
  if (file.empty()) return;
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 132, file.c_str());
  if (!toolApplyLayerFile(file.c_str(), run.preparation ? &theModel : nullptr)) {
    toolSetErrorKeepingReason(133, file.c_str());
    endRun();
  }
  if (toolIsVerbose()) {
    toolTellEmptyLine(MSG_INFO);
    messageTell("qvmsg", MSG_INFO, 134);
  }
}

// The writer's format from the output's extension, and its depth.
void chooseOutputFormat() {
  const int format = QvImageWriter::FormatFromExtension(pathGetExtension(run.output.c_str()));
  int bits = 24;
  const int asked = run.settings.bitsPerPixel;
  if (run.settings.hasBitsPerPixel) {
    if (asked != 24 && asked != 48)
      messageTell("qvmsg", MSG_INFO, 302);
    else if (asked == 48 && format != IMAGE_FORMAT_TIF && format != IMAGE_FORMAT_RGB)
      messageTell("qvmsg", MSG_INFO, 303);
    else
      bits = asked;
  }
  renderSetOutputFormat(format, bits);
}

// One frame, whole or as two fields.
void renderAnimationFrame(const toolAnimation *animation, int frame, int rate) {
  const renderSettings &o = run.settings;
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 301, frame);
  toolAnimationView(animation, static_cast<float>(frame) / rate, &run.camera);
  const std::string name = toolFrameName(run.output, frame);
  refuseOverInput(name);
  if (!o.interlace) {
    renderBeginFrame(name, 0);
    drawPicture(&run.camera, name);
  } else {
    renderBeginFrame(name, 1);
    drawPicture(&run.camera, name + "_tmp_1i");
    if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 147, frame);
    view second = run.camera;
    toolAnimationView(animation, (frame + o.step * 0.5f) / rate, &second);
    renderBeginFrame(name, 2);
    drawPicture(&second, name + "_tmp_2i");
  }
  toolSignalFrameDone();
}

void renderAnimationFrames() {
  const renderSettings &o = run.settings;
  toolAnimation *animation = toolAnimationRead(o.animationFile.c_str(), nullptr);
  if (!animation) {
    toolSetErrorKeepingReason(304, o.animationFile.c_str());
    endRun();
  }
  const std::string *frameList = o.hasFrameList ? &o.frameListFile : nullptr;
  toolAnimationWalk frames =
      toolAnimationWalkBegin(animation, o.fps, o.firstFrame, o.lastFrame, o.step, frameList);
  const int rate = frames.rate;
  toolFrameWalk &walk = frames.walk;
  if (walk.list) toolSignalFrameDone();
  for (int frame; toolFrameWalkNext(&walk, &frame);) renderAnimationFrame(animation, frame, rate);
  toolFrameWalkEnd(&walk);
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 148);
  toolAnimationFree(animation);
}

void renderViews() {
  const renderSettings &o = run.settings;
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 137);
  if (!o.viewList || o.viewFiles.size() <= 1) {
    renderBeginFrame(run.output, o.interlace ? 1 : 0);
    drawPicture(&run.camera, run.output);
    return;
  }
  for (size_t i = 0; i < o.viewFiles.size(); ++i) {
    const std::string &file = o.viewFiles[i];
    if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 138, file.c_str());
    if (!viewReadFile(file.c_str(), &run.camera)) {
      // Told at once, naming the file; the list goes on and the run fails.
      toolSetErrorKeepingReason(22, file.c_str());
      toolTellPendingError();
      continue;
    }
    int width, height;
    sizePicture(run.camera, width, height);
    renderResizeForView(width, height, static_cast<int>(i));
    const std::string name = toolViewPictureName(run.output, file);
    refuseOverInput(name);
    renderBeginFrame(name, o.interlace ? 1 : 0);
    drawPicture(&run.camera, name);
  }
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 139);
}

}  // namespace

void renderProgress(float fraction) { toolProgressShow(&loadProgress, fraction, nullptr); }

void renderMain(int argc, char **argv) {
  if (toolStartOrUsage(argc, argv, renderUsage)) std::exit(TOOL_EXIT_SUCCESS);
  renderSettings &o = run.settings;
  if (!renderParseOptions(argc, argv, &o)) std::exit(toolRefuseOptions(MSG_ERROR, renderUsage));
  messageTell("qvmsg", MSG_INFO, 2);
  run.output = o.output;

  chooseInputKind();
  checkOutputName();
  noteInputs();
  if (!toolCheckNotInput(run.output.c_str())) endRun();
  if (!solInit(0)) failWith(127);
  readInput();
  prepareTextures();
  chooseView();
  sizePicture(run.camera, run.width, run.height);
  checkPictureSize(run.width, run.height);
  applyDefaultsFile();
  applyLayerFile();

  renderUseSettings(&o, run.preparation ? &theModel : nullptr);
  renderOpenWindow(run.width, run.height);
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 135);
  renderInstallInterrupt();
  chooseOutputFormat();

  if (o.stopwatch) toolStopwatch(1);
  if (!o.animationFile.empty()) renderAnimationFrames();
  else renderViews();
  if (o.stopwatch) toolTellElapsed(537);
  renderCloseWindow();
  if (run.modelMade) modelFree(&theModel);
  solFree();
  toolRaiseError(0);
}
