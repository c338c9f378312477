// The run of zrrad as a sequence of named steps, from the command line to
// the written solution. A step returns false to end the run; a step that
// fails tells why and marks the run failed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "daylightcheck.h"
#include "defaults.h"
#include "fileio.h"
#include "geomvec.h"
#include "mesh.h"
#include "model.h"
#include "modelapi.h"
#include "options.h"
#include "photoerror.h"
#include "prepfile.h"
#include "procparams.h"
#include "progressive.h"
#include "qvmessage.h"
#include "setup.h"
#include "shoot.h"
#include "solapi.h"
#include "surflist.h"
#include "surftree.h"
#include "texture.h"
#include "textureload.h"
#include "texturetable.h"
#include "tool.h"
#include "toolinput.h"
#include "toolinterrupt.h"
#include "tooloutput.h"
#include "toolprogress.h"
#include "toolsteps.h"
#include "toolstopwatch.h"
#include "units.h"
#include "vertex.h"
#include "zrrad.h"

namespace {

constexpr int kNever = 2147483647;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kBytesPerMB = 1048576.0;

enum InputKind { PREPARATION_INPUT, SOLUTION_INPUT };

struct Run {
  radSettings settings;
  InputKind kind = PREPARATION_INPUT;
  std::string output;     // the solution file to make, written whole or not at all
  int readResult = 0;     // solReadFile's, for a solution input
  double modelBytes = 0;  // what the emptied model still holds
  bool process = true;    // false when a limit of 0 asks for no step
  bool written = false;   // the last step has been written
  bool outputExisted = false;
  int outputStep = -1;    // the step the output holds once this run wrote it
  int stepsDone = 0;      // whole steps of this run
  int abandonedStep = 0;  // the step an interrupt or the time limit left out
  bool workLeft = false;  // an interrupt ended the steps before a stop rule did
  int64_t start = 0;      // when the steps began, in seconds
  bool failed = false;    // a failure was told
  bool solutionMade = false;
  bool modelMade = false;
  int gridTold = 0;       // the visibility grid size last told as not used whole
  std::vector<radWindow> windows;  // the preparation's, for the daylight checks
};

// The program's model: the solution keeps using its tables after meshing.
model theModel;

toolProgress loadProgress{56, 57, 0, 0};
toolProgress writeProgress{54, 55, 0, 0};
toolProgress meshProgress{59, 60, 0, 0};
toolProgress stepProgress{28317, 28316, 0, 0};

int64_t nowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

bool fail(Run &run) {
  run.failed = true;
  return false;
}

// The input's extension chooses its kind.
bool chooseInputKind(Run &run) {
  switch (toolChooseInputKind(run.settings.input.c_str())) {
    case TOOL_INPUT_PREPARATION:
      run.kind = PREPARATION_INPUT;
      return true;
    case TOOL_INPUT_SOLUTION:
      run.kind = SOLUTION_INPUT;
      return true;
    case TOOL_INPUT_UNKNOWN:
      break;
  }
  messageTell("qvmsg", MSG_ERROR, 40, toolProgramName(), run.settings.input.c_str());
  return fail(run);
}

// The output's name, and whether it can be written. The solution goes out
// under a hidden temporary name beside it (fileOpen), which takes the
// output's name once the whole file is written.
bool checkOutput(Run &run) {
  if (!toolCheckInputIsNoFolder(run.settings.input.c_str())) return fail(run);
  const std::string &named = run.settings.outputName.empty() ? run.settings.input
                                                             : run.settings.outputName;
  if (!toolCheckOutputName(named.c_str())) return fail(run);
  run.output = pathReplaceExtension(named.c_str(), "zr");
  // A solution is processed in place; every other input stays as it was.
  const radSettings &s = run.settings;
  for (const std::string *input : {&s.layerFile, &s.defaultsFile}) toolNoteInput(input->c_str());
  if (run.kind == PREPARATION_INPUT || !toolOutputIsInPlace(run.output.c_str(), s.input.c_str()))
    toolNoteInput(s.input.c_str());
  if (!toolCheckNotInput(run.output.c_str())) return fail(run);
  if (!toolCheckOutput(run.output.c_str())) return fail(run);
  run.outputExisted = access(run.output.c_str(), F_OK) == 0;
  // "-o x.zr.bak" writes x.zr.zr: the name written is always told.
  if (!s.outputName.empty() && run.output != s.outputName)
    messageTell("qvmsg", MSG_INFO, 27554, toolProgramName(), run.output.c_str(), s.outputName.c_str());
  return true;
}

// Unfinished solutions that runs killed while writing this output left
// beside it (today's name, and the older checkpoint file's) are removed
// and told.
bool removeStaleTemporaries(Run &run) {
  const std::string older = pathReplaceExtension(run.output.c_str(), "tzr");
  for (const std::string &target : {run.output, older}) toolRemoveStaleTemporaries(target.c_str(), nullptr);
  return true;
}

// With "-i", an existing output is replaced only when the user says so.
bool askOverwrite(Run &run) {
  if (!run.settings.askOverwrite || access(run.output.c_str(), F_OK) != 0) return true;
  if (toolAskOverwrite(stdin, run.output.c_str())) return true;
  messageTell("qvmsg", MSG_INFO, 74, toolProgramName());
  return false;  // declined: not a failure
}

// From the reading on, a first interrupt is a stop rule: a step under way
// is abandoned and the last whole step written; before the first step,
// the output is left as it was.
bool installInterrupts(Run &run) {
  radInstallInterrupts(run.output.c_str());
  return true;
}

bool createSolution(Run &run) {
  if (solInit(0)) return run.solutionMade = true;
  messageTell("qvmsg", MSG_ERROR, 11, toolProgramName());
  return fail(run);
}

// A visibility grid larger than the sampling takes is told once, with the
// file that asks for it.
void tellGridInUse(Run &run, const std::string &file) {
  const int asked = solGetVisibilityGridSize(), used = solGetVisibilityGridSizeInUse();
  if (used >= asked || asked == run.gridTold) return;
  messageTell("qvmsg", MSG_WARNING, 27250, toolProgramName(), file.c_str(), asked, used);
  run.gridTold = asked;
}

// The input read, its warnings told.
bool readInput(Run &run) {
  const char *input = run.settings.input.c_str();
  const bool preparation = run.kind == PREPARATION_INPUT;
  run.modelMade = run.modelMade || preparation;
  // The preparation is meshed here: lengths near its size are refused.
  modelSetLengthsBoundByModel(1);
  if (!toolReadInput(input, preparation ? TOOL_INPUT_PREPARATION : TOOL_INPUT_SOLUTION,
                     &theModel, radLoadProgress, &run.readResult)) {
    radLoadProgress(-1.0f);
    if (!toolTellPendingError()) messageTell("qvmsg", MSG_ERROR, 41, toolProgramName(), input);
    return fail(run);
  }
  radLoadProgress(-1.0f);
  tellGridInUse(run, run.settings.input);
  return true;
}

// A preparation's photometric files are inputs too, its photometric
// warnings and counts told.
bool reportModel(Run &run) {
  if (run.kind != PREPARATION_INPUT) return true;
  toolNoteSceneFiles(run.settings.input.c_str(), &theModel);
  if (!toolCheckNotInput(run.output.c_str())) return fail(run);
  // A model drawn in another unit is read in metres all the same: its
  // lamps would light a model of another size without a word.
  const int unit = unitsGetLength();
  if (unit != UNIT_METERS && unit != UNIT_NONE)
    messageTell("qvmsg", MSG_WARNING, 29857, toolProgramName(), run.settings.input.c_str(), unitsLengthName(unit));
  const char *photometric = photoGetError();
  if (toolIsVerbose() && photometric && *photometric)
    messageTell("qvmsg", MSG_WARNING, 31, toolProgramName(), photometric);
  if (run.settings.reportStatistics) {
    int faces = 0, second = 0;
    modelCountFaces(&theModel, &faces, &second, 1);
    messageTell("qvmsg", MSG_INFO, 42, theModel.polygonCount, theModel.instanceCount, faces);
  }
  return true;
}

// An old solution must bring its processing defaults before it is processed.
bool checkSolutionDefaults(Run &run) {
  if (run.kind != SOLUTION_INPUT || !run.settings.defaultsFile.empty() ||
      run.settings.stepLimit <= 0 || run.settings.timeLimitSeconds <= 0)
    return true;
  if (run.readResult == -2 || run.readResult == -4) {
    messageTell("qvmsg", MSG_ERROR, 32, toolProgramName(), run.settings.input.c_str());
    return fail(run);
  }
  if ((run.readResult == -3 || run.readResult == -5) && toolIsVerbose())
    messageTell("qvmsg", MSG_WARNING, 20);
  return true;
}

// The layers of a layer file copied into the model's or the solution's tables.
bool applyLayerFile(Run &run) {
  const std::string &file = run.settings.layerFile;
  if (file.empty()) return true;
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 16, file.c_str());
  if (!toolApplyLayerFile(file.c_str(), run.kind == PREPARATION_INPUT ? &theModel : nullptr)) {
    toolSetFileErrorKeepingReason(file.c_str(), 17, toolProgramName(), file.c_str());
    toolTellPendingError();
    return fail(run);
  }
  toolTellPendingError();
  if (toolIsVerbose()) toolTellEmptyLine(MSG_INFO);
  return true;
}

// A preparation meshed into the solution; the model emptied.
bool buildMesh(Run &run) {
  if (run.kind != PREPARATION_INPUT) {
    if (run.settings.reportStatistics) radReportStatistics(run.modelBytes);
    return true;
  }
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 78, run.settings.input.c_str());
  if (run.settings.stopwatch) toolStopwatch(1);
  run.windows = radCollectWindows(&theModel);
  float angle = static_cast<float>(geomGetAngleTol() * kDegreesPerRadian);
  if (!meshBuildFromModel(&theModel, geomGetDistanceTol(), angle, radMeshProgress, 100)) {
    if (toolIsVerbose()) toolTellEmptyLine(MSG_INFO);
    toolSetErrorKeepingReason(44, toolProgramName());
    toolTellPendingError();
    return fail(run);
  }
  if (run.settings.stopwatch) toolTellElapsed(536);
  radMeshProgress(-1.0f);
  solSetLidPathList(modelLidPaths(&theModel));
  solSetTexturePathList(modelTexturePaths(&theModel));
  modelClear(&theModel);
  run.modelBytes = modelMemSize(&theModel);
  if (run.settings.reportStatistics) radReportStatistics(run.modelBytes);
  return true;
}

bool refuseDefaultsFile(Run &run) {
  toolSetErrorKeepingReason(19, toolProgramName(), run.settings.defaultsFile.c_str());
  toolTellPendingError();
  return fail(run);
}

// The geometry length tolerance and the ray offset a defaults file sets are
// judged against the size of the model being solved.
void boundDefaultsByModel(const Run &run) {
  box3 extent;
  const bool measured = run.kind == PREPARATION_INPUT ? modelMeasureBox(&theModel, &extent) != 0
                                                      : surfListExtent(&extent) != 0;
  if (measured) defaultsSetModelExtent(&extent);
}

// A defaults file is applied after meshing, so that it overrides the
// preparation's own defaults; a bad one is refused before that work. A
// pipe can be read once only: it is checked as it is applied.
bool checkDefaultsFile(Run &run) {
  messageClearError();
  const std::string &file = run.settings.defaultsFile;
  if (!file.empty()) boundDefaultsByModel(run);
  struct stat status;
  if (file.empty() || (stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) ||
      solCheckDefaultsFile(file.c_str()))
    return true;
  return refuseDefaultsFile(run);
}

bool applyDefaultsFile(Run &run) {
  messageClearError();
  const std::string &file = run.settings.defaultsFile;
  if (file.empty()) return true;
  if (!solReadDefaultsFile(file.c_str())) return refuseDefaultsFile(run);
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 45, file.c_str());
  toolTellPendingError();
  tellGridInUse(run, file);
  return true;
}

// Textures are searched along the solution's paths, then beside
// the input, and read by the image file input.
bool prepareTextures(Run &run) {
  toolKeepInputFolder(run.settings.input.c_str(), run.output.c_str());
  toolPrepareTextures(run.settings.input.c_str(), solGetTexturePathList());
  run.written = false;
  return true;
}

// A texture that cannot be found or read leaves its surfaces with their
// material's own colour, which changes the light they pass on: each is told
// once, with the reason and where it was looked for, and the run goes on.
bool tellUnusableTextures(Run &) {
  textureTable *textures = solGetTextureTable();
  for (int i = 0, count = textures ? textureTableCount(textures) : 0; i < count; ++i) {
    const texture *t = textureTableGet(textures, i);
    if (t->uses < 1 || t->enabledUses < 1) continue;
    messageClearError();
    if (textureCheckImage(t->base.name)) continue;
    const std::string reason = messageGetLastError();
    messageTell("qvmsg", MSG_WARNING, 29850, toolProgramName(), t->base.name, reason.c_str());
  }
  messageClearError();
  return true;
}

bool resetRadiosity(Run &run) {
  if (!run.settings.reset) return true;
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 46);
  solReset();
  return true;
}

// The processing settings, and whether a changes request can be met.
bool applyProcessingSettings(Run &run) {
  const radSettings &s = run.settings;
  if (s.stepLimit == 0 || s.timeLimitSeconds == 0) {
    run.process = false;
    return true;
  }
  if (s.visibilityMode >= 0) {
    // A given -sh wins over the visibilityMode of the settings.
    if (toolIsVerbose() && s.visibilityMode != solGetVisibilityMode())
      messageTell("qvmsg", MSG_INFO, 28520, toolProgramName(), s.visibilityMode,
                  solGetVisibilityMode());
    solSetVisibilityMode(s.visibilityMode);
  }
  solSetTermination(kNever, 1.0f - s.shootFraction);
  if (s.boundedSubdivision >= 0) solSetReceiverBoundedSubdivision(s.boundedSubdivision);
  if (s.changesRequest >= 0) {
    solStatistics statistics;
    bool unprocessed = run.kind == PREPARATION_INPUT ||
                       (solGetStatistics(&statistics) && statistics.iterations <= 0);
    if (unprocessed) {
      solSetReceiverCumulativeSubdivision(s.changesRequest ? 0 : 1);
    } else if (s.changesRequest == solGetReceiverCumulativeSubdivision()) {
      // A processed solution keeps the subdivision it was processed with.
      if (s.changesRequest) {
        messageTell("qvmsg", MSG_INFO, 81, toolProgramName());
        messageTell("qvmsg", MSG_INFO, 82, toolProgramName());
      } else {
        messageTell("qvmsg", MSG_INFO, 80, toolProgramName());
        messageTell("qvmsg", MSG_INFO, 83, toolProgramName());
      }
      return fail(run);
    }
  }
  if (toolIsVerbose()) {
    messageTell("qvmsg", MSG_INFO, solGetReceiverCumulativeSubdivision() ? 85 : 84);
    messageTell("qvmsg", MSG_INFO, 61);
  }
  return true;
}

// A stored solution is read whatever its lengths; one whose tolerance or ray
// offset is large for its model is still processed, and the user told once.
bool warnOfLargeStoredLengths(Run &run) {
  box3 extent;
  if (!run.process || run.kind != SOLUTION_INPUT || !surfListExtent(&extent)) return true;
  const struct {
    const char *key;
    float meters;
  } lengths[] = {{"geometryLengthTolerance", geomGetDistanceTol()},
                 {"visibilityRayOffset", solGetVisibilityRayOffset()}};
  for (const auto &length : lengths) {
    defaultsExtentExcess excess;
    if (defaultsLengthBeyond(length.key, length.meters, &extent, &excess))
      messageTell("qvmsg", MSG_WARNING, 28521, toolProgramName(), run.settings.input.c_str(),
                  length.key, double(length.meters), double(excess.limit));
  }
  return true;
}

// A model without a light on that can reach it (no luminaire, no daylight
// that a window or an exterior model lets in) solves to black: the steps
// would run without a word, so the user is told before them; so is
// daylight that no window lets in, or that a sun below the horizon denies.
bool warnWithoutLight(Run &run) {
  if (!run.process) return true;
  radTellDaylightThatCannotEnter(run.settings.input.c_str(), run.windows);
  radTellSunBelowHorizon(run.settings.input.c_str());
  if (radCountLightsThatEnter() == 0)
    messageTell("qvmsg", MSG_WARNING, 87, toolProgramName(), run.settings.input.c_str());
  return true;
}

// A long step's running line, when one was shown, is ended before
// anything else is told.
void endStepLine() {
  if (stepProgress.shownLength > 0) radStepProgress(-1.0f);
}

// The step count alone: the whole statistics walk every surface, twice a
// step on a model of many.
int iterations() { return solIsValid() ? solGetIterationCount() : 0; }

// Where the output stands, as the end of a message: the step this run
// wrote into it, else as it was before the run, else not there at all.
std::string outputState(const Run &run) {
  if (run.outputStep >= 0) return messageFormat("qvmsg", 28310, run.output.c_str(), run.outputStep);
  if (run.outputExisted) return messageFormat("qvmsg", 28311, run.output.c_str());
  return messageFormat("qvmsg", 28312);
}

// What the write takes besides the file: the writer numbers a surface's
// vertices and patches in tables of its own (48 and about 40 bytes each;
// every vertex counts, since one surface may hold them all), and the
// stream and tables want a few megabytes.
// Asked after every step: the counts alone, not the statistics, whose
// display elements are counted leaf by leaf over the whole model.
std::size_t writeNeedBytes() {
  if (!solIsValid()) return 0;
  std::size_t vertices = 0;
  for (int kind = 0; kind < VERTEX_KINDS; ++kind)
    vertices += static_cast<std::size_t>(vertexCount(kind));
  return vertices * 48u + static_cast<std::size_t>(surfListPatchCount()) * 40u + (16u << 20);
}

// The pending error's text, taken: a failure is told on one line.
std::string takePendingError() {
  std::string reason = messageHasError() ? messageGetLastError() : "";
  messageClearError();
  return reason;
}

// The solution of the last whole step written under a hidden temporary
// name that takes the output's name once the file is whole; an interrupt
// in the middle leaves the output as it was. A failure is told with the
// step, the file, the reason and what the output still holds.
bool writeSolution(Run &run, bool checkpoint) {
  const int step = iterations();
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 12, run.output.c_str());
  messageClearError();
  radSetWriting(1);
  bool written = false, memoryRanOut = false;
  try {
    written = solWriteFile(run.output.c_str(), radWriteProgress, 100, 0) != 0;
  } catch (const std::bad_alloc &) {
    memoryRanOut = true;
  }
  radSetWriting(0);
  radWriteProgress(-1.0f);
  if (memoryRanOut) {
    messageClearError();
    messageTell("qvmsg", MSG_ERROR, 28307, toolProgramName(), run.output.c_str(), step,
                outputState(run).c_str());
    return fail(run);
  }
  if (!written) {
    const std::string reason = takePendingError();
    messageTell("qvmsg", checkpoint ? MSG_INFO : MSG_ERROR, checkpoint ? 28314 : 28315,
                toolProgramName(), step, run.output.c_str(), reason.c_str(), outputState(run).c_str());
    return fail(run);
  }
  // A warning the write left is told, not kept for the ending.
  toolTellPendingError();
  messageClearError();
  run.outputStep = step;
  radOutputHolds(run.output.c_str(), step);
  return true;
}

// Memory ran out in the step after `before`: no element is split any
// more, and the step is tried once more (a shot it broke off goes on where
// it stopped). A step so finished is written, as after an interrupt; one
// that cannot be finished is left out, and the last whole step is written
// instead.
bool endAfterMemoryRanOut(Run &run, int before) {
  endStepLine();
  run.failed = true;
  if (iterations() == before && solMemoryRanOut() == 1) solIterate();
  if (iterations() > before) {
    ++run.stepsDone;
    if (!writeSolution(run, false)) return false;
    messageTell("qvmsg", MSG_ERROR, 27202, toolProgramName(), iterations(), run.output.c_str());
    return false;
  }
  const int broken = before + 1;
  if (run.stepsDone > 0 && !run.written && !writeSolution(run, false)) return false;
  messageTell("qvmsg", MSG_ERROR, 28306, toolProgramName(), broken, outputState(run).c_str());
  return false;
}

std::atomic<int64_t> stepDeadline{INT64_MAX};

// Polled by the shots: an interrupt, or the time limit passed, abandons the
// step under way; the solution then holds the last whole step.
int abortStep(int) {
  return radStopRequested.load() || nowSeconds() >= stepDeadline.load() ? 1 : 0;
}

void tellStep(const Run &run) {
  endStepLine();
  solStatistics statistics;
  if (!toolIsVerbose() || !solGetStatistics(&statistics)) return;
  messageTell("qvmsg", MSG_INFO, 88, statistics.iterations,
              static_cast<double>((1.0f - statistics.unshotRatio) * 100.0f),
              statistics.displayElements, statistics.vertices,
              static_cast<double>((solMemSize() + run.modelBytes) / kBytesPerMB));
}

// The radiosity steps under the limits, with checkpoints.
bool processSteps(Run &run) {
  const radSettings &s = run.settings;
  if (s.stopwatch) toolStopwatch(1);
  if (!run.process) return true;
  // Every thread the steps use starts now, while memory is there: one that
  // starts in a step may find none left for its own state.
  radStartThreads();
  // The write's reserve first: the step's takes what is left beside it, so
  // that a limit that leaves room for both never fails where a smaller one,
  // which leaves the step none, solved.
  if (!radKeepWriteReserve(writeNeedBytes())) {
    messageTell("qvmsg", MSG_ERROR, 28309, toolProgramName(), outputState(run).c_str());
    return fail(run);
  }
  radReserveMemory();
  run.start = nowSeconds();
  int64_t lastCheckpoint = run.start;
  stepDeadline = s.timeLimitSeconds >= kNever ? INT64_MAX : run.start + s.timeLimitSeconds;
  solSetAbortCallback(abortStep);
  radSetShotProgressCallback(radStepProgress);  // the running line of a long step
  struct CallbackGone {
    ~CallbackGone() {
      solSetAbortCallback(nullptr);
      radSetShotProgressCallback(nullptr);
    }
  } gone;
  while (run.stepsDone < s.stepLimit) {
    if (nowSeconds() >= stepDeadline) break;
    if (radStopRequested) {
      run.workLeft = true;
      break;
    }
    if (s.directOnly && solLightsShot()) break;
    const int before = iterations();
    const int stepped = solIterate();
    if (solMemoryRanOut()) return endAfterMemoryRanOut(run, before);
    if (!stepped) break;
    if (solWasAborted()) {
      endStepLine();
      run.abandonedStep = iterations() + 1;
      run.workLeft = radStopRequested && nowSeconds() < stepDeadline;
      if (!radStopRequested && toolIsVerbose())
        messageTell("qvmsg", MSG_INFO, 28313, toolProgramName(), run.abandonedStep);
      break;
    }
    tellStep(run);
    ++run.stepsDone;
    radStepWhole();
    run.written = false;
    if (!radKeepWriteReserve(writeNeedBytes())) {
      solSetMemoryRanOut(1);
      if (writeSolution(run, false))
        messageTell("qvmsg", MSG_ERROR, 28308, toolProgramName(), iterations(), outputState(run).c_str());
      return fail(run);
    }
    if (run.stepsDone % s.checkpointSteps == 0 || nowSeconds() - lastCheckpoint > s.checkpointSeconds) {
      if (!writeSolution(run, true)) return false;
      run.written = true;
      lastCheckpoint = nowSeconds();
    }
  }
  return true;
}

// An interrupt before the first whole step of the run leaves the output
// as it was: the run ends with status 1 and says so.
bool keepOutputWithoutAStep(Run &run) {
  if (!radStopRequested || run.stepsDone > 0) return true;
  messageTell("qvmsg", MSG_INFO, run.outputExisted ? 28304 : 28305, toolProgramName(),
              run.output.c_str());
  return fail(run);
}

// The figures, and the final write unless the last step was just written.
bool finishSolution(Run &run) {
  if (run.settings.reportStatistics) radReportStatistics(run.modelBytes);
  if (run.settings.stopwatch) toolTellElapsed(537);
  return run.written || writeSolution(run, false);
}

// The options of an interrupted run that still apply to the rest of it:
// the stop rules (what is left of the step and time limits), the
// checkpoints and how the run reports. What the solution now stores (the
// defaults and layer files, the subdivision request) and what would undo
// it ("-r") are left out.
std::vector<std::string> continuationWords(const Run &run) {
  const radSettings &s = run.settings;
  std::vector<std::string> words;
  auto add = [&words](std::initializer_list<std::string> more) { words.insert(words.end(), more); };
  if (toolIsVerbose()) add({"-v"});
  if (toolHasNoRunningLine()) add({"-nr"});
  if (s.reportStatistics) add({"-q"});
  if (s.stopwatch) add({"-time"});
  if (s.stepLimit < kNever) add({"-term", std::to_string(std::max(s.stepLimit - run.stepsDone, 0))});
  if (s.timeLimitSeconds < kNever) {
    const int64_t left = std::max<int64_t>(s.timeLimitSeconds - (nowSeconds() - run.start), 0);
    add({"-termt", toolNumberWord(static_cast<double>(left) / 60.0)});
  }
  if (s.shootFraction < 1.0f) add({"-termp", toolNumberWord(s.shootFraction * 100.0)});
  if (s.directOnly) add({"-do"});
  if (s.checkpointSteps < kNever) add({"-cp", std::to_string(s.checkpointSteps)});
  if (s.checkpointSeconds < kNever)
    add({"-cpt", toolNumberWord(static_cast<double>(s.checkpointSeconds) / 60.0)});
  static const char *const kModes[] = {"all", "direct", "none"};
  // -1: no -sh was given, and the settings' mode goes on from the solution.
  if (s.visibilityMode >= 0) add({"-sh", kModes[s.visibilityMode]});
  if (s.boundedSubdivision >= 0) add({s.boundedSubdivision ? "-pm" : "-nopm"});
  words.push_back(run.output);
  return words;
}

// After an interrupt, what the output holds and the command that goes on.
bool tellInterrupted(Run &run) {
  if (!radStopRequested) return true;
  // Interrupted once the stop rules had ended the steps (in the last
  // write): a command to go on with would have nothing to do.
  if (!run.workLeft) {
    messageTell("qvmsg", MSG_INFO, 29961, toolProgramName(), run.output.c_str(), run.outputStep);
    return true;
  }
  const std::string command = toolShellLine(toolProgramName(), continuationWords(run));
  if (run.abandonedStep > 0)
    messageTell("qvmsg", MSG_INFO, 28300, toolProgramName(), run.abandonedStep, run.output.c_str(),
                run.outputStep, command.c_str());
  else
    messageTell("qvmsg", MSG_INFO, 28303, toolProgramName(), run.outputStep, run.output.c_str(),
                command.c_str());
  return true;
}

const ToolStep<Run> kSteps[] = {
    {"choose the input kind", chooseInputKind},
    {"check the output", checkOutput},
    {"remove what killed runs left", removeStaleTemporaries},
    {"ask before overwriting", askOverwrite},
    {"install the interrupt handlers", installInterrupts},
    {"create the solution", createSolution},
    {"read the input", readInput},
    {"report the model", reportModel},
    {"check the solution's defaults", checkSolutionDefaults},
    {"check the defaults file", checkDefaultsFile},
    {"apply the layer file", applyLayerFile},
    {"build the mesh", buildMesh},
    {"apply the defaults file", applyDefaultsFile},
    {"prepare textures", prepareTextures},
    {"tell the textures that cannot be used", tellUnusableTextures},
    {"reset the radiosity", resetRadiosity},
    {"apply the processing settings", applyProcessingSettings},
    {"warn of large stored lengths", warnOfLargeStoredLengths},
    {"warn of a solution without light", warnWithoutLight},
    {"process", processSteps},
    {"keep the output when no step was done", keepOutputWithoutAStep},
    {"finish the solution", finishSolution},
    {"tell where an interrupt left the solution", tellInterrupted},
};

}  // namespace

namespace {

void showProgress(toolProgress &progress, float fraction, const char *extra) {
  toolProgressShow(&progress, fraction, extra);
}

}  // namespace

void radLoadProgress(float fraction) { showProgress(loadProgress, fraction, nullptr); }
void radWriteProgress(float fraction) { showProgress(writeProgress, fraction, nullptr); }
void radMeshProgress(float fraction) {
  const char *layerName = theModel.currentLayer ? theModel.currentLayer->base.name : "";
  showProgress(meshProgress, fraction, layerName);
}

void radStepProgress(float share) {
  const std::string step = std::to_string(radNextIterationNumber());
  showProgress(stepProgress, share, step.c_str());
}

void radReportStatistics(double modelBytes) {
  messageTell("qvmsg", MSG_INFO, 109);
  surfTreeGet();
  solStatistics statistics;
  if (!solGetStatistics(&statistics)) return;
  messageTell("qvmsg", MSG_INFO, 110, statistics.surfaces, statistics.displayElements,
              statistics.vertices, static_cast<double>((solMemSize() + modelBytes) / kBytesPerMB));
  messageTell("qvmsg", MSG_INFO, 111, statistics.iterations,
              static_cast<double>(statistics.unshotRatio * 100.0f));
}

int radMain(int argc, char **argv) {
  if (toolStartOrUsage(argc, argv, radUsage)) return TOOL_EXIT_SUCCESS;
  toolCheckMeshMemorySetting();
  Run run;
  switch (radParseOptions(argc, argv, &run.settings)) {
    case RAD_OPTIONS_OK:
      break;
    case RAD_OPTIONS_BAD:
      return toolRefuseOptions(MSG_INFO, radUsage);
    case RAD_OPTIONS_UNKNOWN:
      radUsage();
      return TOOL_EXIT_FAILURE;
  }
  messageTell("qvmsg", MSG_INFO, 2);
  toolTellOnInterrupt(messageFormat("qvmsg", 27552, toolProgramName()));

  try {
    toolRunSteps(kSteps, run);
  } catch (const std::bad_alloc &) {
    // The running line it broke off is ended first.
    for (toolProgress *progress : {&loadProgress, &meshProgress, &writeProgress, &stepProgress})
      if (progress->shownLength > 0) toolProgressShow(progress, -1.0f, nullptr);
    messageTell("qvmsg", MSG_ERROR, 27204, toolProgramName());
    run.failed = true;
  }

  radEndReserves();
  int status = toolEndRun(nullptr, run.failed);
  if (run.solutionMade) solFree();
  if (run.modelMade) modelFree(&theModel);
  return status;
}
