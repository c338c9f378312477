// The run of zrrad as a sequence of named steps, from the command line to
// the written solution. A step returns false to end the run; a step that
// fails tells why and marks the run failed.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>

#include "defaults.h"
#include "fileio.h"
#include "geomvec.h"
#include "model.h"
#include "modelapi.h"
#include "options.h"
#include "photoerror.h"
#include "procparams.h"
#include "progressive.h"
#include "qvmessage.h"
#include "setup.h"
#include "solapi.h"
#include "surflist.h"
#include "surftree.h"
#include "tool.h"
#include "toolinput.h"
#include "toolinterrupt.h"
#include "tooloutput.h"
#include "toolprogress.h"
#include "toolsolution.h"
#include "toolsteps.h"
#include "toolstopwatch.h"
#include "zrrad.h"

namespace {

constexpr int kNever = 2147483647;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kBytesPerMB = 1048576.0;

enum InputKind { PREPARATION_INPUT, SOLUTION_INPUT };

struct Run {
  radSettings settings;
  InputKind kind = PREPARATION_INPUT;
  std::string output;     // the solution file to make
  std::string temporary;  // written first, then renamed over the output
  int readResult = 0;     // solReadFile's, for a solution input
  double modelBytes = 0;  // what the emptied model still holds
  bool process = true;    // false when a limit of 0 asks for no step
  bool written = false;   // the last step has been written
  bool failed = false;    // a failure was told
  bool solutionMade = false;
  bool modelMade = false;
  int gridTold = 0;       // the visibility grid size last told as not used whole
};

// The program's model: the solution keeps using its tables after meshing.
model theModel;

toolProgress loadProgress{56, 57, 0, 0};
toolProgress writeProgress{54, 55, 0, 0};
toolProgress meshProgress{59, 60, 0, 0};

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

// The output and temporary names, and whether they can be written.
bool checkOutput(Run &run) {
  if (!toolCheckInputIsNoFolder(run.settings.input.c_str())) return fail(run);
  const std::string &named = run.settings.outputName.empty() ? run.settings.input
                                                             : run.settings.outputName;
  if (!toolCheckOutputName(named.c_str())) return fail(run);
  run.output = pathReplaceExtension(named.c_str(), "zr");
  run.temporary = pathReplaceExtension(run.output.c_str(), "tzr");
  // A solution is processed in place through the temporary file; every
  // other input stays as it was.
  const radSettings &s = run.settings;
  for (const std::string *input : {&s.layerFile, &s.defaultsFile}) toolNoteInput(input->c_str());
  if (run.kind == PREPARATION_INPUT || !toolOutputIsInPlace(run.output.c_str(), s.input.c_str()))
    toolNoteInput(s.input.c_str());
  if (!toolCheckNotInput(run.output.c_str()) || !toolCheckNotInput(run.temporary.c_str())) {
    run.temporary.clear();  // an input: the ending must not remove it
    return fail(run);
  }
  if (!toolCheckOutput(run.output.c_str())) return fail(run);
  // "-o x.zr.bak" writes x.zr.zr: the name written is always told.
  if (!s.outputName.empty() && run.output != s.outputName)
    messageTell("qvmsg", MSG_INFO, 27554, toolProgramName(), run.output.c_str(), s.outputName.c_str());
  return true;
}

// With "-i", an existing output is replaced only when the user says so.
bool askOverwrite(Run &run) {
  if (!run.settings.askOverwrite || access(run.output.c_str(), F_OK) != 0) return true;
  if (toolAskOverwrite(stdin, run.output.c_str())) return true;
  messageTell("qvmsg", MSG_INFO, 74, toolProgramName());
  return false;  // declined: not a failure
}

// From the reading on, a first interrupt is a stop rule: the work under way
// (reading, meshing or a step) is finished and the solution written.
bool installInterrupts(Run &run) {
  radInstallInterrupts(run.temporary.c_str());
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
  if (!toolReadInput(input, preparation ? TOOL_INPUT_PREPARATION : TOOL_INPUT_SOLUTION,
                     &theModel, radLoadProgress, &run.readResult)) {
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
  if (!toolCheckNotInput(run.output.c_str()) || !toolCheckNotInput(run.temporary.c_str())) {
    run.temporary.clear();  // an input: the ending must not remove it
    return fail(run);
  }
  const char *photometric = photoGetError();
  if (toolIsVerbose() && photometric && *photometric)
    messageTell("qvmsg", MSG_WARNING, 31, photometric);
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
    messageTell("qvmsg", MSG_ERROR, 17, toolProgramName(), file.c_str());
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
  float angle = static_cast<float>(geomGetAngleTol() * kDegreesPerRadian);
  if (!meshBuildFromModel(&theModel, geomGetDistanceTol(), angle, radMeshProgress, 100)) {
    if (toolIsVerbose()) toolTellEmptyLine(MSG_INFO);
    messageTell("qvmsg", MSG_ERROR, 44, toolProgramName());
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
  messageTell("qvmsg", MSG_ERROR, 19, toolProgramName(), run.settings.defaultsFile.c_str());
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
  toolPrepareTextures(run.settings.input.c_str(), solGetTexturePathList());
  run.written = false;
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
  solSetVisibilityMode(s.visibilityMode);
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

// A model without a light on (no luminaire, no daylight) solves to black:
// the steps would run without a word, so the user is told before them.
bool warnWithoutLight(Run &run) {
  if (run.process && solCountLightsOn() == 0)
    messageTell("qvmsg", MSG_WARNING, 87, toolProgramName(), run.settings.input.c_str());
  return true;
}

// The solution written to the temporary file, which then takes
// the output's name in one rename. An interrupt waits until both are done.
bool writeSolution(Run &run, bool checkpoint) {
  toolHoldInterrupts(1);
  const bool saved = toolSaveSolution(run.temporary.c_str(), run.output.c_str(), radWriteProgress,
                                      checkpoint ? MSG_INFO : MSG_ERROR);
  toolHoldInterrupts(0);
  return saved || fail(run);
}

int iterations() {
  solStatistics statistics;
  return solGetStatistics(&statistics) ? statistics.iterations : 0;
}

// Memory ran out in the step: no element is split any more, and a shot it
// broke off goes on where it stopped. The finished step is written, as
// after an interrupt; one that cannot be finished is not, since the shot
// it broke off holds part of its light.
bool endAfterMemoryRanOut(Run &run) {
  run.failed = true;
  if (solWasAborted() && solMemoryRanOut() == 1) solIterate();
  if (solWasAborted()) {
    messageTell("qvmsg", MSG_ERROR, 27203, toolProgramName(), iterations() + 1);
    return false;
  }
  if (!writeSolution(run, false)) return false;
  messageTell("qvmsg", MSG_ERROR, 27202, toolProgramName(), iterations(), run.output.c_str());
  return false;
}

// The radiosity steps under the limits, with checkpoints.
bool processSteps(Run &run) {
  const radSettings &s = run.settings;
  if (s.stopwatch) toolStopwatch(1);
  if (!run.process) return true;
  radReserveMemory();
  int64_t start = nowSeconds(), lastCheckpoint = start;
  for (int step = 0; step < s.stepLimit;) {
    if (nowSeconds() - start >= s.timeLimitSeconds || radStopRequested) break;
    if (s.directOnly && solLightsShot()) break;
    if (!solIterate()) break;
    if (solMemoryRanOut()) return endAfterMemoryRanOut(run);
    solStatistics statistics;
    if (toolIsVerbose() && solGetStatistics(&statistics))
      messageTell("qvmsg", MSG_INFO, 88, statistics.iterations,
                  static_cast<double>((1.0f - statistics.unshotRatio) * 100.0f),
                  statistics.displayElements, statistics.vertices,
                  static_cast<double>((solMemSize() + run.modelBytes) / kBytesPerMB));
    ++step;
    run.written = false;
    if (step % s.checkpointSteps == 0 || nowSeconds() - lastCheckpoint > s.checkpointSeconds) {
      if (!writeSolution(run, true)) return false;
      run.written = true;
      lastCheckpoint = nowSeconds();
    }
  }
  return true;
}

// The figures, and the final write unless the last step was just written.
bool finishSolution(Run &run) {
  if (run.settings.reportStatistics) radReportStatistics(run.modelBytes);
  if (run.settings.stopwatch) toolTellElapsed(537);
  return run.written || writeSolution(run, false);
}

// After an interrupt, where the solution went and how far it got.
bool tellInterrupted(Run &run) {
  if (!radStopRequested) return true;
  solStatistics statistics;
  const int steps = solGetStatistics(&statistics) ? statistics.iterations : 0;
  messageTell("qvmsg", MSG_INFO, 27080, toolProgramName(), run.output.c_str(), steps, toolProgramName(),
              run.output.c_str());
  return true;
}

const ToolStep<Run> kSteps[] = {
    {"choose the input kind", chooseInputKind},
    {"check the output", checkOutput},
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
    {"reset the radiosity", resetRadiosity},
    {"apply the processing settings", applyProcessingSettings},
    {"warn of a solution without light", warnWithoutLight},
    {"process", processSteps},
    {"finish the solution", finishSolution},
    {"tell where an interrupt left the solution", tellInterrupted},
};

}  // namespace

void radLoadProgress(float fraction) { toolProgressShow(&loadProgress, fraction, nullptr); }
void radWriteProgress(float fraction) { toolProgressShow(&writeProgress, fraction, nullptr); }
void radMeshProgress(float fraction) {
  const char *layerName = theModel.currentLayer ? theModel.currentLayer->base.name : "";
  toolProgressShow(&meshProgress, fraction, layerName);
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
    messageTell("qvmsg", MSG_ERROR, 27204, toolProgramName());
    run.failed = true;
  }

  int status = toolEndRun(run.temporary.c_str(), run.failed);
  if (run.solutionMade) solFree();
  if (run.modelMade) modelFree(&theModel);
  return status;
}
