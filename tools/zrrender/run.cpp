// The run of zrrender as a sequence of named steps: the input, the view and
// picture size, the drawing surface, then the pictures of a view, a list of
// view files or the frames of an animation.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileio.h"
#include "toolframes.h"
#include "imageformat.h"
#include "imagewriter.h"
#include "model.h"
#include "modelapi.h"
#include "options.h"
#include "photoerror.h"
#include "pathlist.h"
#include "qvmessage.h"
#include "solapi.h"
#include "tool.h"
#include "toolinput.h"
#include "toolinterrupt.h"
#include "toolpictures.h"
#include "tooloutput.h"
#include "toolprogress.h"
#include "toolsteps.h"
#include "toolstopwatch.h"
#include "view.h"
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
  std::vector<std::string> words;  // the command line after the program name
};

Run run;
model theModel;
toolProgress loadProgress{56, 57, 0, 0};

// Every failure before the drawing: the last error is pending.
[[noreturn]] void endRun() { toolRaiseError(0); }

// A picture whose saving failed with an error pending (a full disk) ends
// the run: the surface closed, the error told, then what is written and how
// to go on, as after an interrupt; status 1. A picture takes its name with
// the interrupts held (renderFrame), so that one never says that a picture
// written is not: the caller lets them through once it has told where the
// work now is (InterruptsHeldUntilTold).
void drawPicture(const view *v, const std::string &name) {
  if (renderFrame(v, name)) return;
  renderCloseWindow();
  toolTellPendingError();
  renderTellWhereStopped();
  std::exit(TOOL_EXIT_FAILURE);
}

struct InterruptsHeldUntilTold {
  ~InterruptsHeldUntilTold() { toolHoldInterrupts(0); }
};

[[noreturn]] void failWith(int message) {
  errno = 0;
  messageSetLastError("qvmsg", message);
  endRun();
}

bool chooseInputKind(Run &) {
  if (!toolCheckInputIsNoFolder(run.settings.input.c_str())) std::exit(TOOL_EXIT_FAILURE);  // told
  const toolInputKind kind = toolChooseInputKind(run.settings.input.c_str());
  if (kind == TOOL_INPUT_UNKNOWN) {
    errno = 0;
    messageSetLastError("qvmsg", 5, run.settings.input.c_str());
    endRun();
  }
  run.preparation = kind == TOOL_INPUT_PREPARATION;
  return true;
}

bool readInput(Run &) {
  const char *input = run.settings.input.c_str();
  run.modelMade = run.preparation;
  if (!toolReadInput(input, run.preparation ? TOOL_INPUT_PREPARATION : TOOL_INPUT_SOLUTION,
                     &theModel, renderProgress, &run.readResult)) {
    toolSetFileErrorKeepingReason(input, 41, toolProgramName(), input);
    endRun();
  }
  if (run.preparation && toolIsVerbose()) {
    const char *photometric = photoGetError();
    if (photometric && *photometric) messageTell("qvmsg", MSG_INFO, 31, toolProgramName(), photometric);
  }
  renderProgress(-1.0f);
  return true;
}

// Textures are searched along the input's own paths, then beside the input.
// A defaults file's texturePathList comes before a preparation's own paths.
bool prepareTextures(Run &) {
  if (!run.preparation) {
    toolPrepareTextures(run.settings.input.c_str(), solGetTexturePathList());
    return true;
  }
  pathList *paths = pathListCreate(nullptr);
  pathListCopy(paths, modelTexturePaths(&theModel));
  if (!run.settings.defaultsFile.empty()) pathListMerge(paths, solGetTexturePathList());
  toolPrepareTextures(run.settings.input.c_str(), paths ? paths : modelTexturePaths(&theModel));
  pathListDestroy(paths);
  return true;
}

// The textures and photometric files the scene reads are inputs too.
bool noteSceneFiles(Run &) {
  toolNoteSceneFiles(run.settings.input.c_str(), run.preparation ? &theModel : nullptr);
  if (!toolCheckNotInput(run.output.c_str())) endRun();
  return true;
}

bool chooseView(Run &) {
  const renderSettings &o = run.settings;
  const std::vector<std::string> &files = o.viewFiles;
  const view *stored = run.preparation ? modelGetView(&theModel) : solGetView();
  // An animation brings its own views.
  const char *storedIn = o.animationFile.empty() ? o.input.c_str() : nullptr;
  if (!toolChooseView(files, stored, storedIn, &run.camera)) {
    if (!files.empty() && !files[0].empty())
      toolSetFileErrorKeepingReason(files[0].c_str(), 22, files[0].c_str());
    endRun();
  }
  return true;
}

// An output no writer knows, or a folder, is refused before any work: a
// picture written under another name would be lost to the caller.
bool checkOutputName(Run &) {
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
  // Every picture goes beside the output: a folder that is missing or
  // cannot be written is told before the drawing, not after it.
  const std::string folder = pathGetDirectory(output);
  if (access(folder.c_str(), W_OK) != 0) {
    const std::string reason = std::strerror(errno);
    errno = 0;  // the reason is the message's own
    messageSetLastError("qvmsg", 7, toolProgramName(), folder.c_str(), output, reason.c_str());
    endRun();
  }
  return true;
}

// Options that the others make moot are told, not silently dropped: view
// files beside an animation, a frame list without one.
bool dropConflicts(Run &) {
  renderSettings &o = run.settings;
  if (!o.animationFile.empty() && !o.viewFiles.empty()) {
    messageTell("qvmsg", MSG_WARNING, 218);
    messageTell("qvmsg", MSG_WARNING, 219);
    o.viewFiles.clear();
    o.viewList = false;
  }
  if (o.animationFile.empty() && o.hasFrameList) {
    messageTell("qvmsg", MSG_WARNING, 27560, o.frameListFile.c_str());
    o.hasFrameList = false;
  }
  return true;
}

// Every file the run reads; no picture may replace one of them.
bool noteInputs(Run &) {
  const renderSettings &o = run.settings;
  for (const std::string *input : {&o.input, &o.animationFile, &o.layerFile, &o.defaultsFile})
    toolNoteInput(input->c_str());
  if (o.hasFrameList) toolNoteInput(o.frameListFile.c_str());
  for (const std::string &file : o.viewFiles) toolNoteInput(file.c_str());
  // No picture may replace one of them.
  if (!toolCheckNotInput(run.output.c_str())) endRun();
  return true;
}

// Two views of one name in a list would make one picture, the second over
// the first; an animation leaves the views aside.
bool refuseViewsOfOneName(Run &) {
  const renderSettings &o = run.settings;
  std::string first, second, picture;
  if (!o.animationFile.empty() || !o.viewList ||
      toolViewPicturesUnique(o.viewFiles, run.output, &first, &second, &picture))
    return true;
  errno = 0;
  messageSetLastError("qvmsg", 27460, first.c_str(), second.c_str(), picture.c_str());
  endRun();
}

// A view file that cannot be read or used, told at once naming the file.
void tellViewFileFailed(const std::string &file) {
  toolSetFileErrorKeepingReason(file.c_str(), 22, file.c_str());
  toolTellPendingError();
}

// A bad view of a list ends the run before the first picture, not after the others.
bool checkViewList(Run &) {
  const renderSettings &o = run.settings;
  if (toolCheckViewList(o.viewFiles, o.viewList, tellViewFileFailed)) return true;
  toolRaiseError(1);  // each told already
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
  renderCloseWindow();  // a view of a list comes after the surface is open
  endRun();
}

// A size the output's format cannot hold is refused before the drawing.
void checkPictureFormat(const std::string &name, int width, int height) {
  if (renderPictureFits(name.c_str(), width, height)) return;
  renderCloseWindow();
  endRun();
}

// The picture size; both given fix the view's aspect. One that cannot be
// drawn ends the run, naming the view's file.
void sizePicture(view &camera, int &width, int &height, const std::string &viewName) {
  width = run.settings.width;
  height = run.settings.height;
  if (!toolSizePicture(&camera, &width, &height, viewName.c_str())) {
    renderCloseWindow();
    endRun();
  }
  checkPictureSize(width, height);
}

// Where the run's first view comes from: a view file, else the input.
const std::string &cameraSource() {
  const std::vector<std::string> &files = run.settings.viewFiles;
  return files.empty() || files[0].empty() ? run.settings.input : files[0];
}

bool applyDefaultsFile(Run &) {
  const std::string &file = run.settings.defaultsFile;
  if (!file.empty()) {
    if (!solReadDefaultsFile(file.c_str())) {
      toolSetErrorKeepingReason(19, toolProgramName(), file.c_str());
      endRun();
    }
    // Its texturePathList is searched too.
    prepareTextures(run);
    return noteSceneFiles(run);
  }
  if ((run.readResult == -3 || run.readResult == -4) && toolIsVerbose())
    messageTell("qvmsg", MSG_INFO, 20);
  return true;
}

bool applyLayerFile(Run &) {
  const std::string &file = run.settings.layerFile;
  if (file.empty()) return true;
  if (!toolReadLayerFile(file, run.preparation ? &theModel : nullptr)) {
    toolSetFileErrorKeepingReason(file.c_str(), 133, file.c_str());
    endRun();
  }
  if (toolIsVerbose()) {
    toolTellEmptyLine(MSG_INFO);
    messageTell("qvmsg", MSG_INFO, 134);
  }
  return true;
}

// The writer's format from the output's extension, and its depth.
bool chooseOutputFormat(Run &) {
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
  checkPictureFormat(run.output, run.width, run.height);
  return true;
}

// The pictures of the views or of the animation's frames: whole, or
// as two fields of an interlaced picture. A view stands still: both of its
// fields would be one picture, which is drawn whole.
class Pictures : public ToolPictureHooks {
 public:
  void singlePicture() override {
    InterruptsHeldUntilTold told;
    renderInstallInterrupt(messageFormat("qvmsg", 27556, run.output.c_str()));
    renderBeginFrame(run.output, 0);
    drawPicture(&run.camera, run.output);
  }
  void viewsBegin() override {
    if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 137);
  }
  void viewFileNamed(const std::string &file) override {
    if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 138, file.c_str());
  }
  void viewFileFailed(const std::string &file) override {
    // A file changed since the check: the list goes on and the run fails.
    tellViewFileFailed(file);
  }
  void viewPicture(view *camera, size_t index, const std::string &file, const std::string &name) override {
    InterruptsHeldUntilTold told;
    // An interrupt names the views left, this one first.
    renderInstallInterrupt(withCommand(messageFormat("qvmsg", 27559, file.c_str(), name.c_str()), viewsFrom(index)));
    int width, height;
    sizePicture(*camera, width, height, file);
    checkPictureFormat(name, width, height);
    renderResizeForView(width, height);
    refuseOverInput(name);
    renderBeginFrame(name, 0);
    drawPicture(camera, name);
    const std::vector<std::string> &files = run.settings.viewFiles;
    if (index + 1 < files.size())
      renderInstallInterrupt(withCommand(messageFormat("qvmsg", 27565, files[index + 1].c_str()), viewsFrom(index + 1)));
    else
      renderInstallInterrupt(messageFormat("qvmsg", 27566));
  }
  void viewsEnd() override {
    if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 139);
  }
  void animationFailed(const std::string &file, int) override {
    toolSetErrorKeepingReason(304, file.c_str());
    endRun();
  }
  void framesBegin(bool listed) override {
    listed_ = listed;
    // The list of the frames left replaces no input but the list itself.
    const std::string &list = run.settings.frameListFile;
    if (listed && !toolCheckNotInputBut(toolFramesLeftName(run.output).c_str(), list.c_str())) endRun();
    if (listed) toolSignalFrameDone();
  }
  void framesListed(const std::vector<int> &frames) override { frames_ = frames; }
  // Between frames (a frame server waits for the next number here).
  void frameDone(int frame) {
    const int next = frame + std::max(run.settings.step, 1);
    const size_t after = static_cast<size_t>(framesMade_);
    if (!frames_.empty() && after < frames_.size()) {
      listFramesLeft(after, messageFormat("qvmsg", 28821, frame, toolFramesLeftName(run.output).c_str()));
      return;
    }
    toolWriteOnInterrupt("", "", "");
    toolContinuation at;
    if (!frames_.empty() || (!listed_ && next > lastFrame_))
      renderInstallInterrupt(messageFormat("qvmsg", 29960));  // nothing is left to go on with
    else if (listed_)  // a stream: the command reads the frames after it
      renderInstallInterrupt(withCommand(messageFormat("qvmsg", 27563, frame), at));
    else {
      at.frame = next;
      renderInstallInterrupt(withCommand(messageFormat("qvmsg", 27564, frame), at));
    }
  }
  void framePicture(int frame, view *camera, const view *second, const std::string &name) override {
    InterruptsHeldUntilTold told;
    // An interrupt says which frames are made and from which to go on: a
    // list file's frames left are listed for the command that goes on.
    if (!frames_.empty())
      listFramesLeft(static_cast<size_t>(framesMade_),
                     messageFormat("qvmsg", 28820, frame, name.c_str(), toolFramesLeftName(run.output).c_str()));
    else if (listed_)
      renderInstallInterrupt(withCommand(messageFormat("qvmsg", 27558, frame, name.c_str(), frame), {}));
    else
      renderInstallInterrupt(withCommand(messageFormat("qvmsg", 27557, frame, name.c_str()), framesFrom(frame)));
    ++framesMade_;
    if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 301, frame);
    refuseOverInput(name);
    if (!second) {
      renderBeginFrame(name, 0);
      drawPicture(camera, name);
    } else {
      renderBeginFrame(name, 1);
      drawPicture(camera, renderFieldName(name, 1));
      if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 147, frame);
      renderBeginFrame(name, 2);
      drawPicture(second, renderFieldName(name, 2));
    }
    frameDone(frame);
    toolSignalFrameDone();
  }
  // The view files of the list from the index on, with the first one's picture.
  static toolContinuation viewsFrom(size_t index) {
    const std::vector<std::string> &files = run.settings.viewFiles;
    toolContinuation at;
    at.viewsLeft.assign(files.begin() + static_cast<long>(index), files.end());
    at.imageName = toolViewPictureName(run.output, files[index]);
    return at;
  }
  static toolContinuation framesFrom(int frame) {
    toolContinuation at;
    at.frame = frame;
    return at;
  }
  // What is done, then the command that makes every picture not yet
  // written under the name the whole run would have given it.
  static std::string withCommand(const std::string &where, const toolContinuation &at) {
    const std::string command = toolShellLine(toolProgramName(), toolContinueWords(run.words, at));
    return where + "\n" + messageFormat("qvmsg", 742, command.c_str());
  }
  void framesUpTo(int last) override { lastFrame_ = last; }
  void framesEnd() override {
    toolWriteOnInterrupt("", "", "");
    renderInstallInterrupt(messageFormat("qvmsg", 29960));
  }

  // At an interrupt from now on: the list's frames from `from` on written
  // beside the output, what is done, and the command that makes the rest.
  void listFramesLeft(size_t from, const std::string &where) {
    const std::string list = toolFramesLeftName(run.output);
    std::string bytes;
    for (size_t i = from; i < frames_.size(); ++i) bytes += std::to_string(frames_[i]) + "\n";
    std::vector<std::string> words = run.words;
    for (size_t i = 0; i + 1 < words.size(); ++i)
      if (words[i] == "-ff") words[i + 1] = list;
    const std::string command = toolShellLine(toolProgramName(), words);
    toolHoldInterrupts(1);  // the file and the text change together
    toolWriteOnInterrupt(list, bytes, messageFormat("qvmsg", 27074, toolProgramName(), list.c_str()));
    renderInstallInterrupt(where + "\n" + messageFormat("qvmsg", 742, command.c_str()));
    toolHoldInterrupts(0);
  }

 private:
  bool listed_ = false;
  int framesMade_ = 0;
  int lastFrame_ = 2147483647;  // of a walk by the step
  std::vector<int> frames_;  // a list file's frames, known before the first
};

bool renderPictures(Run &) {
  Pictures pictures;
  toolMakePictures(run.settings, run.settings.interlace != 0, &run.camera, run.output, pictures);
  return true;
}

// A failing step ends the program at once, after telling why.
const ToolStep<Run> kSteps[] = {
    {"drop moot options", dropConflicts},
    {"choose the input kind", chooseInputKind},
    {"check the output name", checkOutputName},
    {"note the inputs", noteInputs},
    {"refuse views of one name", refuseViewsOfOneName},
    {"check the view files", checkViewList},
    {"create the solution", [](Run &) {
       if (!solInit(0)) failWith(127);
       return true;
     }},
    {"read the input", readInput},
    {"prepare textures", prepareTextures},
    {"note the scene's files", noteSceneFiles},
    {"choose the view", chooseView},
    {"size the picture", [](Run &r) {
       sizePicture(r.camera, r.width, r.height, cameraSource());
       return true;
     }},
    {"apply the defaults file", applyDefaultsFile},
    {"apply the layer file", applyLayerFile},
    {"open the drawing surface", [](Run &r) {
       renderUseSettings(&r.settings, r.preparation ? &theModel : nullptr);
       renderOpenWindow(r.width, r.height);
       if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 135);
       return true;
     }},
    {"choose the output format", chooseOutputFormat},
    {"render the pictures", [](Run &r) {
       if (r.settings.stopwatch) toolStopwatch(1);
       renderPictures(r);
       if (r.settings.stopwatch) toolTellElapsed(537);
       return true;
     }},
};

}  // namespace

void renderProgress(float fraction) { toolProgressShow(&loadProgress, fraction, nullptr); }

void renderMain(int argc, char **argv) {
  // One heap arena for every thread, before the first starts: each further
  // arena reserves 64 MB of address space, which a limit counts, for the
  // little the rasteriser's threads allocate.
  mallopt(M_ARENA_MAX, 1);
  if (toolStartOrUsage(argc, argv, renderUsage)) std::exit(TOOL_EXIT_SUCCESS);
  renderSettings &o = run.settings;
  if (!renderParseOptions(argc, argv, &o)) std::exit(toolRefuseOptions(MSG_ERROR, renderUsage));
  messageTell("qvmsg", MSG_INFO, 2);
  renderInstallInterrupt(messageFormat("qvmsg", 27562));
  run.output = o.output;
  run.words.assign(argv + 1, argv + argc);

  toolRunSteps(kSteps, run);

  renderCloseWindow();
  if (run.modelMade) modelFree(&theModel);
  solFree();
  toolRaiseError(0);
}
