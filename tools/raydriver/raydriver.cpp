// The run of zrray and zrrayf as a sequence of named steps, from the
// command line to the last image.
#include "raydriver.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "feedback.h"
#include "fileio.h"
#include "fog.h"
#include "imageformat.h"
#include "noise.h"
#include "procparams.h"
#include "qvcolor.h"
#include "qvmessage.h"
#include "random.h"
#include "rayend.h"
#include "rayimage.h"
#include "rayinterrupt.h"
#include "rayrows.h"
#include "raystamp.h"
#include "raystate.h"
#include "raystop.h"
#include "toolinterrupt.h"
#include "shade.h"
#include "solapi.h"
#include "sunlight.h"
#include "texture.h"
#include "textureload.h"
#include "texturetable.h"
#include "tool.h"
#include "toolanim.h"
#include "toolframes.h"
#include "toolinput.h"
#include "toolpictures.h"
#include "tooloutput.h"
#include "toolsamefile.h"
#include "toolprogress.h"
#include "toolsteps.h"
#include "toolstopwatch.h"
#include "traceimage.h"
#include "view.h"

namespace {

using Run = rayRunState;
Run &run = rayState();
toolProgress loadProgress{56, 57, 0, 0};

[[noreturn]] void failWith(int message, bool tell) {
  errno = 0;
  messageSetLastError("qvmsg", message, toolProgramName());
  rayEndRecorded(tell);
}

// `reason` is the errno of the failed call, 0 when the system gave none.
[[noreturn]] void failNamed(int message, const char *name, bool tell, int reason = 0) {
  errno = reason;
  messageSetLastError("qvmsg", message, name);
  rayEndRecorded(tell);
}

const char *partialName() { return run.partial.empty() ? nullptr : run.partial.c_str(); }

// Animation and view files, when a ray file or an animation makes them moot.
bool dropConflicts(Run &) {
  raySettings &o = run.settings;
  if (!o.rayFile.empty() && !o.animationFile.empty()) {
    messageTell("qvmsg", MSG_INFO, 216);
    messageTell("qvmsg", MSG_INFO, 217);
    o.animationFile.clear();
  }
  if (!o.rayFile.empty() && !o.viewFiles.empty()) {
    // The rays serve one image, and their directions are the file's.
    messageTell("qvmsg", MSG_INFO, 27463);
    o.viewFiles.resize(1);
    o.viewList = false;
  } else if (o.rayFile.empty() && !o.animationFile.empty() && !o.viewFiles.empty()) {
    messageTell("qvmsg", MSG_INFO, 218);
    messageTell("qvmsg", MSG_INFO, 219);
    o.viewFiles.clear();
    o.viewList = false;
  }
  // Frames are numbers of an animation: without one the list is not read.
  if (o.animationFile.empty() && o.hasFrameList) {
    messageTell("qvmsg", MSG_WARNING, 27560, o.frameListFile.c_str());
    o.hasFrameList = false;
  }
  return true;
}

// zrrayf writes numbers, never a picture: an output named as a picture
// would hold text under an image's name.
bool refusePictureName(Run &) {
  const raySettings &o = run.settings;
  if (run.program != RAY_VALUES || imageFormatFromExtension(pathGetExtension(o.output.c_str())) < 0)
    return true;
  errno = 0;
  messageSetLastError("qvmsg", 28622, toolProgramName(), o.output.c_str());
  rayEndRecorded(1);
}

bool checkRecover(Run &) {
  const raySettings &o = run.settings;
  if (o.recoverFile.empty()) return true;
  if (strcasecmp(pathGetExtension(o.output.c_str()), "rgb") != 0) failWith(220, true);
  // The same file by identity: a link or another spelling of the output's name counts.
  const std::string asRgb = pathReplaceExtension(o.output.c_str(), "rgb");
  if (toolSameFile(o.recoverFile.c_str(), asRgb.c_str()) || o.recoverFile == asRgb) {
    errno = 0;
    messageSetLastError("qvmsg", 222, toolProgramName(), o.recoverFile.c_str(), o.output.c_str());
    rayEndRecorded(1);
  }
  run.partial = o.recoverFile;
  return true;
}

// An output about to be written that is one of the inputs ends the run.
void refuseOverInput(const std::string &name) {
  if (!toolCheckNotInput(name.c_str())) rayEndRecorded(1);
}

// A folder would take the whole trace, then refuse the image.
void refuseFolder(const std::string &name) {
  struct stat info;
  const bool folder = stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  if (!folder && !toolNamesFolder(name.c_str())) return;
  errno = 0;
  messageSetLastError("qvmsg", 27066, toolProgramName(), name.c_str());
  rayEndRecorded(1);
}

// A view file that cannot be read or used, with the reader's reason.
void tellViewFileFailed(const std::string &file) {
  toolSetFileErrorKeepingReason(file.c_str(), 22, file.c_str());
  toolTellPendingError();
  messageClearError();
}

// Two views of one name in a list would make one picture, the second over
// the first.
bool refuseViewsOfOneName(Run &) {
  const raySettings &o = run.settings;
  std::string first, second, picture;
  if (!o.viewList || toolViewPicturesUnique(o.viewFiles, run.outputName, &first, &second, &picture)) return true;
  errno = 0;
  messageSetLastError("qvmsg", 27460, first.c_str(), second.c_str(), picture.c_str());
  rayEndRecorded(1);
}

// A bad view of a list ends the run before the first image, not after the others.
bool checkViewList(Run &) {
  const raySettings &o = run.settings;
  if (toolCheckViewList(o.viewFiles, o.viewList, tellViewFileFailed)) return true;
  rayRaiseError(1);
}

// The digests of what the pixels come from, for the stamp of each image
// that can be continued (zrray's SGI-RGB images): each file's whole
// contents, the textures' too when they are used.
bool digestInputs(Run &) {
  const raySettings &o = run.settings;
  if (run.program != RAY_IMAGES || strcasecmp(pathGetExtension(run.outputName.c_str()), "rgb") != 0) return true;
  const std::string *given[] = {&o.input, &o.defaultsFile, &o.layerFile, &o.rayFile};
  std::vector<std::string> names(RAY_INPUT_COUNT);
  for (int i = 0; i < RAY_INPUT_TEXTURES; ++i) {
    names[i] = *given[i];
    if (!given[i]->empty()) run.inputs.digest[i] = rayFilesDigest({*given[i]});
  }
  textureTable *table = o.textures ? solGetTextureTable() : nullptr;
  std::vector<std::string> textures;
  for (int i = 0, count = table ? textureTableCount(table) : 0; i < count; ++i) {
    const char *name = textureTableGet(table, i)->base.name;
    char *found = textureFindFile(name);
    textures.push_back(found ? found : name);
    std::free(found);
    names[RAY_INPUT_TEXTURES] += (i ? ", " : "") + textures.back();
  }
  run.inputs.digest[RAY_INPUT_TEXTURES] = rayFilesDigest(textures);
  rayOutputNameInputs(names);
  return true;
}

// Every file the run reads; no output may replace one of them. The partial
// image of "-recover" has its own checks.
bool noteInputs(Run &) {
  const raySettings &o = run.settings;
  refuseFolder(run.outputName);
  for (const std::string *input : {&o.input, &o.animationFile, &o.layerFile, &o.defaultsFile, &o.rayFile})
    toolNoteInput(input->c_str());
  if (o.hasFrameList) toolNoteInput(o.frameListFile.c_str());
  for (const std::string &file : o.viewFiles) toolNoteInput(file.c_str());
  refuseOverInput(run.outputName);
  return true;
}


bool readSolution(Run &) {
  if (!solInit(0)) failWith(127, true);
  const char *input = run.settings.input.c_str();
  int readResult = 0;
  if (!toolReadInput(input, TOOL_INPUT_SOLUTION, nullptr, rayProgress, &readResult)) {
    if (!toolTellPendingError()) messageTell("qvmsg", MSG_ERROR, 41, toolProgramName(), input);
    rayRaiseError(1);
  }
  rayProgress(-1.0f);
  messageClearError();
  const std::string &defaults = run.settings.defaultsFile;
  if (!defaults.empty()) {
    if (!solReadDefaultsFile(defaults.c_str())) {
      toolSetErrorKeepingReason(19, toolProgramName(), defaults.c_str());
      toolTellPendingError();
      rayRaiseError(1);
    }
  } else if ((readResult == -3 || readResult == -4) && toolIsVerbose()) {
    messageTell("qvmsg", MSG_WARNING, 20);
  }
  toolTellPendingError();
  messageClearError();
  return true;
}

bool chooseView(Run &) {
  const raySettings &o = run.settings;
  const std::vector<std::string> &files = o.viewFiles;
  // An animation or a ray file brings its own rays.
  const char *storedIn = o.animationFile.empty() && o.rayFile.empty() ? o.input.c_str() : nullptr;
  if (!toolChooseView(files, solGetView(), storedIn, &run.camera)) {
    if (!files.empty() && !files[0].empty())
      toolSetFileErrorKeepingReason(files[0].c_str(), 22, files[0].c_str());
    toolTellPendingError();
    rayRaiseError(1);
  }
  return true;
}

// The ray lines of a seekable stream after its first line, counted up to
// the image's: every line up to the last that is not blank (a bad line
// inside the file stands for its ray). -1 for a stream that cannot seek
// (it is read once, as it is traced). The stream ends where it was.
double countRays(FILE *stream, double wanted) {
  const long start = std::ftell(stream);
  if (start < 0) return -1;
  double lines = 0, rays = 0;
  bool blank = true;
  for (int c; rays < wanted && (c = std::fgetc(stream)) != EOF;) {
    if (c == '\n') {
      lines += 1;
      if (!blank) rays = lines;
      blank = true;
    } else if (!std::isspace(c)) {
      blank = false;
    }
  }
  if (!blank) rays = lines + 1;  // the last line needs no newline
  const bool back = std::fseek(stream, start, SEEK_SET) == 0;
  std::clearerr(stream);
  return back ? rays : -1;
}

void openRayFile(const std::string &name, int *width, int *height) {
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 224, name.c_str());
  errno = 0;
  FILE *stream = fileOpen(name.c_str(), "r");
  if (!stream) failNamed(297, name.c_str(), true, errno);
  int w = 0, h = 0;
  if (!rayReadRayFileSize(stream, &w, &h)) {
    const int reason = std::ferror(stream) ? errno : 0;
    fileClose(stream);
    errno = reason;
    messageSetLastError("qvmsg", 298, toolProgramName(), name.c_str());
    rayEndRecorded(1);
  }
  // A file shorter than its first line says is refused before any tracing:
  // the rays it lacks would be made up.
  const double wanted = double(w) * h, rays = countRays(stream, wanted);
  if (rays >= 0 && rays < wanted) {
    fileClose(stream);
    errno = 0;
    messageSetLastError("qvmsg", 29866, toolProgramName(), name.c_str(), rays, wanted, w, h);
    rayEndRecorded(1);
  }
  if (!traceRayFileOpen(w, h, stream)) {
    errno = 0;
    messageSetLastError("qvmsg", 299, toolProgramName(), name.c_str());
    rayEndRecorded(1);
  }
  rayNoteRayFileOpen(1);
  traceSetUseRayFile(1);
  *width = w;
  *height = h;
  if (toolIsVerbose()) toolTellEmptyLine(MSG_INFO);
}

bool applyLayerFile(Run &) {
  const std::string &file = run.settings.layerFile;
  if (file.empty()) return true;
  if (!toolReadLayerFile(file, nullptr)) {
    toolSetFileErrorKeepingReason(file.c_str(), 133, file.c_str());
    toolTellPendingError();
    rayRaiseError(1);
  }
  toolTellPendingError();
  messageClearError();
  if (toolIsVerbose()) toolTellEmptyLine(MSG_INFO);
  return true;
}

bool applyDisplaySettings(Run &) {
  const raySettings &o = run.settings;
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 225);
  if (run.program == RAY_VALUES) {
    shadeSetMode(0);
    traceSetColorMapping(0);  // values stay on the radiometric scale
  } else {
    if (o.ambient >= 0 && o.ambient <= 200) solSetDisplayAmbient(static_cast<float>(o.ambient), 1);
    if (o.brightness >= 0 && o.brightness <= 200) solSetDisplayBrightness(static_cast<float>(o.brightness));
    if (o.contrast >= 0 && o.contrast <= 100) solSetDisplayContrast(static_cast<float>(2 * o.contrast));
    shadeSetMode(o.shadeMode);
    if (o.background[0] >= 0) solSetDisplayBackground(o.background[0], o.background[1], o.background[2]);
    if (o.hasFogColor) {
      const float scale = 0.003921569f;
      color fog{o.fogColor[0] * scale, o.fogColor[1] * scale, o.fogColor[2] * scale};
      fogSetColor(&fog);
    }
    if (o.hasFogDensity) fogSetDensity(o.fogDensity);
    if (o.fogFunction >= 0) fogSetFunction(o.fogFunction);
  }
  sunLightSetSoftShadows(o.softShadows);
  if (o.stopwatch) toolStopwatch(1);
  return true;
}

// The writer's format from the output's extension, and its depth.
void chooseOutputFormat() {
  int format = imageFormatFromExtension(pathGetExtension(run.outputName.c_str()));
  if (format == IMAGE_FORMAT_UNKNOWN) {
    messageTell("qvmsg", MSG_WARNING, 136, toolProgramName());
    format = IMAGE_FORMAT_BMP;
    run.outputName = pathReplaceExtension(run.outputName.c_str(), "bmp");
  }
  int bits = run.settings.bitsPerPixel;
  if (bits == 48 && format != IMAGE_FORMAT_TIF && format != IMAGE_FORMAT_RGB) {
    messageTell("qvmsg", MSG_INFO, 303);
    bits = 24;
  } else if (bits != 24 && bits != 48) {
    messageTell("qvmsg", MSG_INFO, 302);
    bits = 24;
  }
  rayOutputSetFormat(format, bits);
  // A size the format cannot hold is refused before any row is traced.
  if (!rayOutputFits(run.outputName.c_str(), run.width, run.height)) rayEndRecorded(1);
}

// The row number, overwritten by the next one on the same line.
void tellRow(int row) {
  QvFeedbackHandler &handler = QvFeedbackHandler::GetDefault();
  handler.SetEOLN(0);
  handler.TellUser(QvFeedbackHandler::Info, QvMessage("qvmsg", 214, row));
  handler.SetEOLN(1);
}

// The first row traced after the rows taken from a partial image goes on
// from where the random sequence stood after them, so that it picks the
// sample patterns of an uninterrupted run.
void resumeSequence() {
  const raySequence &at = run.resume;
  const bool afterAll = at.rows > 0 && run.rowsPassed == at.rows;
  const bool afterAllButOne = at.rows > 1 && run.rowsPassed == at.rows - 1;
  if (!afterAll && !afterAllButOne) return;
  if ((at.noise == 1 || (at.noise == 2 && afterAll)) && !noiseTableMade()) noiseInitTable();
  randomSeed(afterAll ? at.after : at.before);
  run.sequenceAfterRow = randomState();  // the row before, for the next stamp
  run.noiseAfterRow = noiseTableMade();
}

// The image's stamp with where the sequence stands after this row and
// after the one before; not known while rows are only copied, but at the
// end of the copied ones.
void stampRow() {
  const rayOutput &out = *run.output;
  const uint32_t before = run.sequenceAfterRow;
  const int noiseBefore = run.noiseAfterRow;
  run.sequenceAfterRow = randomState();
  run.noiseAfterRow = noiseTableMade();
  if (!out.stamp) return;
  raySequence at;
  if (run.rowsTraced > 0 || !partialName())
    at = {before, run.sequenceAfterRow, run.rowsPassed + 1, noiseBefore ? 1 : run.noiseAfterRow ? 2 : 0};
  else if (run.rowsPassed + 1 == run.resume.rows)
    at = run.resume;
  out.stamp(rayStampWithSequence(run.stamp, at).c_str());
}

// The row is written with the interrupts held, so that a second one finds
// the file's rows whole.
void writeRow(int row) {
  stampRow();
  toolHoldInterrupts(1);
  const bool written = run.output->row(row) != 0;
  const int reason = errno;
  toolHoldInterrupts(0);
  if (!written) rayRowNotWritten(reason);
  ++run.rowsPassed;
}

void traceLine(int row, int width, const rayRegion &region, bool verbose) {
  const rayOutput &out = *run.output;
  if (row < region.ymin || row > region.ymax) {
    for (int x = 0; x < width; ++x) {
      float colour[3] = {0, 0, 0};
      out.pixel(x, row, colour, 0.0f);
    }
    writeRow(row);
    return;
  }
  if (verbose) tellRow(row);
  if (!out.recoverRow || !out.recoverRow(row)) {
    if (run.rowsTraced++ == 0) {
      resumeSequence();
      rayPrepareSecondStop();
    }
    traceImageRow(row, region.xmin, region.xmax);
    for (int x = 0; x < width; ++x) {
      float colour[3] = {0, 0, 0}, transmission[3] = {1, 1, 1};
      const bool inside = x >= region.xmin && x <= region.xmax;
      if (inside) traceImagePixel(x, colour, transmission);
      out.pixel(x, row, colour, inside ? rayPixelAlpha(transmission) : 0.0f);
    }
  }
  writeRow(row);
}

void beginImage(const std::string &name, int height, const view *first, const view *second,
                const rayRegion &region) {
  const rayOutput &out = *run.output;
  run.imageName = name;
  // An interrupt taken in the last row of the image before, or after it, stops here.
  if (rayStopSignal() && !run.finished.empty()) rayStopBetweenImages();
  run.imageHeight = height;
  run.rowsWritten = run.rowsTraced = run.rowsPassed = 0;
  randomSeed(run.pictureSequence);
  run.sequenceAfterRow = randomState();
  run.noiseAfterRow = noiseTableMade();
  rayPrepareSecondStop();
  rayStopAfterRows();
  run.stamp = rayStamp(first, second, region, run.settings, run.inputs);
  if (out.stamp) out.stamp(rayStampWithSequence(run.stamp, raySequence{}).c_str());
  out.begin(name.c_str(), partialName());
  run.resume = out.partialStamp ? rayStampSequence(out.partialStamp()) : raySequence{};
}

void endRow() {
  ++run.rowsWritten;
  if (rayStopSignal() && run.rowsWritten < run.imageHeight) rayStopTracing();
}

// A texture that failed before the work was told then; the tracing, which
// looks for it again, leaves its failure pending, which ends no run.
void forgiveToldTextureFailures() {
  if (!messageHasError()) return;
  const std::string pending = messageGetLastError();
  for (const std::string &told : run.textureFailures)
    if (pending == told) messageClearError();
}

// Whether `partial` is the hidden file a killed run left while writing
// `image` (".room.rgb.PID.XXXXXX" beside "room.rgb", or ".room.rgb.XXXXXX"
// from an older run), which nobody else keeps.
bool hiddenTemporaryOf(const std::string &partial, const std::string &image) {
  const std::string folder = pathGetDirectory(image.c_str()), partialFolder = pathGetDirectory(partial.c_str());
  const std::string prefix = std::string(".") + pathGetFileName(image.c_str()) + ".";
  const std::string file = pathGetFileName(partial.c_str());
  if (folder != partialFolder || file.compare(0, prefix.size(), prefix) != 0) return false;
  std::string rest = file.substr(prefix.size());
  const std::size_t digits = rest.find_first_not_of("0123456789");
  if (digits != std::string::npos && digits > 0 && rest[digits] == '.') rest = rest.substr(digits + 1);
  return rest.size() == 6;
}

void endImage(const std::string &name) {
  if (toolIsVerbose()) toolTellEmptyLine(MSG_INFO);  // ends the row line, for the next view's name
  run.output->end(name.c_str());
  // The rows a killed run left are in the image now.
  if (!run.partial.empty() && hiddenTemporaryOf(run.partial, name)) std::remove(run.partial.c_str());
  run.finished.push_back(name);
  rayPrepareStopBetweenImages();
  forgiveToldTextureFailures();
}

void beginFrame(int width, int height, const view *camera) {
  if (!traceFrameBegin(width, height, camera)) failWith(215, true);
}

// An image's name is checked before the image is begun, as the output's is,
// and so is the name an interrupt keeps its rows under.
void refuseImageName(const std::string &name) {
  refuseFolder(name);
  refuseOverInput(name);
  refuseOverInput(rayKeptName(name));
  // What runs killed while writing it left is removed, unless it is the
  // partial image this run continues from.
  toolRemoveStaleTemporaries(name.c_str(), partialName());
}

void traceFrame(view *camera, int width, int height, const rayRegion &region,
                const std::string &name, bool verbose) {
  refuseImageName(name);
  beginImage(name, height, camera, nullptr, region);
  beginFrame(width, height, camera);
  for (int row = 0; row < height; ++row) {
    traceLine(row, width, region, verbose);
    endRow();
  }
  traceFrameEnd();
  endImage(name);
}

void traceFields(view *first, view *second, int width, int height, const rayRegion &region,
                 const std::string &name, bool verbose) {
  refuseImageName(name);
  beginImage(name, height, first, second, region);
  const int r0 = rayFirstFieldRow(height, run.settings.evenFirst);
  beginFrame(width, height, first);
  for (int row = r0; row < height; row += 2) {
    traceLine(row, width, region, verbose);
    endRow();
  }
  traceFrameEnd();
  beginFrame(width, height, second);
  for (int row = 1 - r0; row < height; row += 2) {
    traceLine(row, width, region, verbose);
    endRow();
  }
  traceFrameEnd();
  endImage(name);
}

// A region of interest that misses the image would trace nothing.
void checkRegion(int width, int height) {
  const rayRegion &r = run.settings.region;
  const rayRegion inside = rayClampRegion(r, width, height);
  if (inside.xmin <= inside.xmax && inside.ymin <= inside.ymax) return;
  errno = 0;
  messageSetLastError("qvmsg", 27011, r.xmin, r.ymin, r.xmax, r.ymax, width, height);
  rayEndRecorded(1);
}

// The images of the views or of the animation's frames: whole, or as two
// fields of an interlaced image.
class Images : public ToolPictureHooks {
 public:
  void viewsBegin() override {
    if (verbose_) messageTell("qvmsg", MSG_INFO, 227);
  }
  void singlePicture() override {
    traceFrame(&run.camera, run.width, run.height,
               rayClampRegion(run.settings.region, run.width, run.height), run.outputName, verbose_);
  }
  void viewFileNamed(const std::string &file) override {
    if (verbose_) messageTell("qvmsg", MSG_ERROR, 138, file.c_str());
    messageClearError();
  }
  void viewFileFailed(const std::string &file) override { tellViewFileFailed(file); }
  void viewPicture(view *camera, size_t index, const std::string &file, const std::string &name) override {
    const raySettings &o = run.settings;
    int width = o.width, height = o.height;
    if (!raySizeImage(camera, &width, &height, file.c_str())) rayEndRecorded(1);
    if (run.program == RAY_IMAGES && !rayOutputFits(name.c_str(), width, height)) rayEndRecorded(1);
    checkRegion(width, height);
    rayOutputResize(width, height, o.windowX, o.windowY);
    run.viewFile = file;
    run.viewIndex = index;
    traceFrame(camera, width, height, rayClampRegion(o.region, width, height), name, verbose_);
    run.partial.clear();
  }
  void viewsEnd() override {
    if (verbose_) messageTell("qvmsg", MSG_INFO, 228);
  }
  void animationFailed(const std::string &file, int problem) override {
    // The reader's reason (the line at fault, or the system's) follows.
    toolSetErrorKeepingReason(problem == TOOL_ANIMATION_NO_FILE ? 304 : 309, file.c_str());
    rayRaiseError(1);
  }
  void framesBegin(bool listed) override {
    run.frameList = listed;
    run.listName = listed ? run.settings.frameListFile : "";
    // The list of the frames left replaces no input but the list itself,
    // which is read whole or as it comes before it is written.
    if (listed && !toolCheckNotInputBut(toolFramesLeftName(run.outputName).c_str(), run.listName.c_str()))
      rayEndRecorded(1);
    toolSignalFrameDone();
  }
  void framesListed(const std::vector<int> &frames) override { run.listedFrames = frames; }
  void framePicture(int frame, view *camera, const view *second, const std::string &name) override {
    const rayRegion region = rayClampRegion(run.settings.region, run.width, run.height);
    run.frame = frame;
    if (second) {
      view secondField = *second;
      traceFields(camera, &secondField, run.width, run.height, region, name, verbose_);
    } else {
      traceFrame(camera, run.width, run.height, region, name, verbose_);
    }
    run.partial.clear();  // a partial image serves the first frame only
    ++run.listedAt;
  }
  void framesEnd() override { toolSignalFrameDone(); }

 private:
  const bool verbose_ = toolIsVerbose() != 0;
};

bool traceImages(Run &) {
  Images images;
  // zrrayf never traces fields.
  const bool fields = run.settings.interlace && run.program == RAY_IMAGES;
  toolMakePictures(run.settings, fields, &run.camera, run.outputName, images);
  return true;
}

// Where the run's first view comes from: a view file, else the solution.
const std::string &cameraSource(const raySettings &o) {
  return o.viewFiles.empty() || o.viewFiles[0].empty() ? o.input : o.viewFiles[0];
}

// The image size: a ray file's, else the options' and the view's aspect.
bool sizeImage(Run &r) {
  raySettings &o = r.settings;
  if (!o.rayFile.empty()) openRayFile(o.rayFile, &o.width, &o.height);
  r.width = o.width;
  r.height = o.height;
  if (!raySizeImage(&r.camera, &r.width, &r.height, cameraSource(o).c_str())) rayEndRecorded(1);
  checkRegion(r.width, r.height);
  return true;
}

// Textures are searched along the solution's paths, then beside the input.
bool prepareTextures(Run &r) {
  toolPrepareTextures(r.settings.input.c_str(), solGetTexturePathList());
  // The textures are inputs too: each image is checked against them before it is begun.
  toolNoteSceneFiles(r.settings.input.c_str(), nullptr);
  refuseOverInput(r.outputName);
  return true;
}

// Every texture is loaded before the work, so that one that cannot be is
// told first: its surfaces are traced without it, as zrrender draws them.
bool loadTextures(Run &r) {
  if (!r.settings.textures) return true;
  textureTable *table = solGetTextureTable();
  for (int i = 0, count = table ? textureTableCount(table) : 0; i < count; ++i) {
    texture *t = textureTableGet(table, i);
    messageClearError();
    if (textureLoadImage(&t->image)) continue;
    const std::string reason = messageHasError() ? messageGetLastError() : "";
    messageTell("qvmsg", MSG_WARNING, 212, toolProgramName(), t->base.name, reason.c_str());
    r.textureFailures.push_back(reason);
  }
  messageClearError();
  return true;
}

bool beginTracing(Run &r) {
  const raySettings &o = r.settings;
  // The noise table restarts the random sequence where it is made: made
  // here, never in the middle of a picture, and the patterns' seed comes after.
  if (!noiseTableMade()) noiseInitTable();
  if (!traceImageBegin(o.reflectionDepth, &o.antialias, o.cullBackFaces, o.shadowLights,
                       o.shadowLights, o.allLayers, o.textures, 0))
    failWith(300, true);
  r.pictureSequence = randomState();
  rayOutputOpen(r.width, r.height, o.windowX, o.windowY, o.window, o.alpha, o.binary,
                o.threeValues);
  if (r.program == RAY_IMAGES) chooseOutputFormat();
  return true;
}

// A failing step ends the program at once, after telling why.
const ToolStep<Run> kSteps[] = {
    {"drop conflicting options", dropConflicts},
    {"refuse a picture's name for values", refusePictureName},
    {"check the partial image", checkRecover},
    {"note the inputs", noteInputs},
    {"refuse views of one name", refuseViewsOfOneName},
    {"check the view files", checkViewList},
    {"read the solution", readSolution},
    {"choose the view", chooseView},
    {"size the image", sizeImage},
    {"apply the layer file", applyLayerFile},
    {"prepare textures", prepareTextures},
    {"digest the inputs", digestInputs},
    {"load the textures", loadTextures},
    {"apply the display settings", applyDisplaySettings},
    {"begin tracing", beginTracing},
    {"trace the images", traceImages},
};

}  // namespace

rayRunState &rayState() {
  static rayRunState state;
  return state;
}

void rayProgress(float fraction) { toolProgressShow(&loadProgress, fraction, nullptr); }

bool rayReadRayFileSize(FILE *stream, int *width, int *height) {
  int w = 0, h = 0;
  if (!traceRayFileReadSize(stream, &w, &h) || w < 1 || h < 1 || w > kRayMaxSide ||
      h > kRayMaxSide)
    return false;
  *width = w;
  *height = h;
  return true;
}

bool raySizeImage(view *camera, int *width, int *height, const char *viewName) {
  if (*width > kRayMaxSide || *height > kRayMaxSide) {
    errno = 0;
    messageSetLastError("qvmsg", 585, *width, *height, kRayMaxSide);
    return false;
  }
  return toolSizePicture(camera, width, height, viewName);
}

rayRegion rayClampRegion(rayRegion r, int width, int height) {
  if (r.xmin < 0) r.xmin = 0;
  if (r.ymin < 0) r.ymin = 0;
  if (r.xmax >= width) r.xmax = width - 1;
  if (r.ymax >= height) r.ymax = height - 1;
  return r;
}

int rayFirstFieldRow(int height, int evenFirst) {
  const int flag = evenFirst ? 1 : 0;
  return height % 2 ? flag : 1 - flag;
}

float rayPixelAlpha(const float t[3]) {
  return 1.0f - colorAbsLuminance(t[0], t[1], t[2]);
}

float rayLuminance(const float c[3]) {
  return colorAbsLuminance(c[0], c[1], c[2]);
}

void rayRun(int argc, char **argv, rayProgram program, const rayOutput &output) {
  void (*usage)(void) = program == RAY_IMAGES ? rayUsage : rayfUsage;
  if (toolStartOrUsage(argc, argv, usage)) std::exit(TOOL_EXIT_SUCCESS);
  run.program = program;
  run.output = &output;
  raySettings &o = run.settings;
  if (!rayParseOptions(argc, argv, &o, program)) {
    toolSetErrorKeepingReason(256, toolProgramName());
    toolTellPendingError();
    toolTellEmptyLine(MSG_ERROR);
    usage();
    std::exit(TOOL_EXIT_FAILURE);
  }
  messageTell("qvmsg", MSG_INFO, 2);
  run.outputName = o.output;
  run.words.assign(argv + 1, argv + argc);
  rayStopInstall(std::string(messageFormat("qvmsg", 27451, toolProgramName())) + "\n");

  toolRunSteps(kSteps, run);

  traceImageEnd();
  if (o.stopwatch) toolTellElapsed(537);
  rayOutputClose();
  solFree();
  rayRaiseError(0);
}
