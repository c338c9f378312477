// The run of zrtex as a sequence of named steps: the names checked, the
// solution read with its defaults and layers, the surfaces chosen, the
// bake with its images, and the solution written when it was changed.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "attrtable.h"
#include "fileio.h"
#include "named_table.h"
#include "procparams.h"
#include "qvmessage.h"
#include "solapi.h"
#include "solsel.h"
#include "tool.h"
#include "toolinput.h"
#include "toolinterrupt.h"
#include "tooloutput.h"
#include "toolprogress.h"
#include "toolsolution.h"
#include "texture.h"
#include "toolsteps.h"
#include "zrtex.h"

namespace {

struct Run {
  texSettings settings;
  std::string output;     // the solution file to write
  std::string temporary;  // written first, then renamed over the output
  std::vector<m2tSurfaceLink> links;
  bool failed = false;
  bool solutionMade = false;
};

toolProgress readProgress{56, 57, 0, 0};
toolProgress writeProgress{54, 55, 0, 0};

void texReadProgress(float fraction) { toolProgressShow(&readProgress, fraction, nullptr); }
void texWriteProgress(float fraction) { toolProgressShow(&writeProgress, fraction, nullptr); }

bool fail(Run &run) {
  run.failed = true;
  return false;
}

bool changesSolution(const texSettings &s) { return s.replace || s.reset || s.deleteSurfaces; }

// The input must be a solution; the output (the input unless -o) must be writable.
bool checkNames(Run &run) {
  const texSettings &s = run.settings;
  if (!toolCheckInputIsNoFolder(s.input.c_str())) return fail(run);
  if (toolChooseInputKind(s.input.c_str()) != TOOL_INPUT_SOLUTION) {
    messageTell("qvmsg", MSG_ERROR, 635, toolProgramName(), s.input.c_str(), ".zr");
    return fail(run);
  }
  if (!s.outputName.empty() && !toolCheckOutputName(s.outputName.c_str())) return fail(run);
  run.output = s.outputName.empty() ? s.input : pathReplaceExtension(s.outputName.c_str(), "zr");
  run.temporary = pathReplaceExtension(run.output.c_str(), "tzr");
  run.settings.solutionFolder = pathGetDirectory(run.output.c_str());
  // The solution is rewritten in place through the temporary file; the
  // defaults and layer files, and the solution for the images, stay as they were.
  toolNoteInput(s.defaultsFile.c_str());
  toolNoteInput(s.layerFile.c_str());
  // "-o room" completes to room.zr: the input rewritten in place.
  const bool inPlace = toolOutputIsInPlace(run.output.c_str(), s.input.c_str());
  if (!inPlace) toolNoteInput(s.input.c_str());
  if (!toolCheckNotInput(run.output.c_str()) || !toolCheckNotInput(run.temporary.c_str())) {
    run.temporary.clear();  // an input: the ending must not remove it
    return fail(run);
  }
  if (inPlace) toolNoteInput(s.input.c_str());
  if (!toolCheckOutput(run.output.c_str())) return fail(run);
  if (!s.outputName.empty() && run.output != s.outputName && changesSolution(s))
    messageTell("qvmsg", MSG_INFO, 27554, toolProgramName(), run.output.c_str(), s.outputName.c_str());
  if (s.askOverwrite && access(run.output.c_str(), F_OK) == 0 &&
      !toolAskOverwrite(stdin, run.output.c_str())) {
    messageTell("qvmsg", MSG_INFO, 634);
    return fail(run);
  }
  return true;
}

// The folders the images go to must take them, or every image of a long
// bake would fail at its end.
bool checkImageFolders(Run &run) {
  const texSettings &s = run.settings;
  std::vector<std::string> folders = {pathGetDirectory(s.nameTemplate.c_str())};
  if (s.sourceNames && !s.folder.empty()) folders.push_back(s.folder);
  for (const std::string &folder : folders) {
    struct stat status;
    if (stat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) errno = ENOTDIR;
    else if (access(folder.c_str(), W_OK) == 0) continue;
    messageTell("qvmsg", MSG_ERROR, 27123, toolProgramName(), folder.c_str(), std::strerror(errno));
    return fail(run);
  }
  return true;
}

bool readSolution(Run &run) {
  const char *input = run.settings.input.c_str();
  int result = 0;
  if (!toolReadInput(input, TOOL_INPUT_SOLUTION, nullptr, texReadProgress, &result)) {
    if (!toolTellPendingError()) messageTell("qvmsg", MSG_ERROR, 41, toolProgramName(), input);
    return fail(run);
  }
  texReadProgress(-1.0f);
  if (result == -2 || result == -4) {
    messageTell("qvmsg", MSG_ERROR, 32, toolProgramName(), input);
    return fail(run);
  }
  if ((result == -3 || result == -5) && toolIsVerbose()) messageTell("qvmsg", MSG_WARNING, 20);
  return true;
}

bool failedFile(Run &run, const std::string &file) {
  if (!toolTellPendingError()) messageTell("qvmsg", MSG_ERROR, 41, toolProgramName(), file.c_str());
  return fail(run);
}

bool applyDefaultsFile(Run &run) {
  const std::string &file = run.settings.defaultsFile;
  if (file.empty()) return true;
  messageClearError();
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 43, file.c_str());
  return solReadDefaultsFile(file.c_str()) ? true : failedFile(run, file);
}

bool applyLayerFile(Run &run) {
  const std::string &file = run.settings.layerFile;
  if (file.empty()) return true;
  messageClearError();
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 43, file.c_str());
  return toolApplyLayerFile(file.c_str(), nullptr) ? true : failedFile(run, file);
}

// Textures are searched along the solution's paths, then beside the input.
bool prepareTexturesAndDisplay(Run &run) {
  const texSettings &s = run.settings;
  toolPrepareTextures(s.input.c_str(), solGetTexturePathList());
  // No image replaces a texture the bake reads.
  toolNoteSceneFiles(s.input.c_str(), nullptr);
  if (s.ambient >= 0) solSetDisplayAmbient(s.ambient, 1);
  if (s.brightness >= 0) solSetDisplayBrightness(s.brightness);
  if (s.contrast >= 0) solSetDisplayContrast(2 * s.contrast);
  if (s.background[0] >= 0)
    solSetDisplayBackground(static_cast<int>(std::lround(s.background[0] * 255)),
                            static_cast<int>(std::lround(s.background[1] * 255)),
                            static_cast<int>(std::lround(s.background[2] * 255)));
  return true;
}

std::vector<solSurface *> selectedSurfaces() {
  std::vector<solSurface *> out;
  solSelLink *head = solSelGet();
  for (solSelLink *l = head; l; l = l->next) {
    if (l->item) out.push_back(l->item);
    if (l->next == head) break;
  }
  return out;
}

// Every surface on a layer that is on (baked whether seen or not), the
// user's selection left as it was.
bool chooseSurfaces(Run &run) {
  std::vector<solSurface *> saved = selectedSurfaces();
  solSelectNone();
  solSelectAll();
  std::vector<solSurface *> chosen = selectedSurfaces();
  solSelectNone();
  for (auto s = saved.rbegin(); s != saved.rend(); ++s) solSelAdd(*s);
  run.links.assign(chosen.size(), m2tSurfaceLink{});
  // Each new link goes in front: the list runs against the selection's order.
  for (size_t i = 0; i < chosen.size(); ++i) {
    m2tSurfaceLink &link = run.links[chosen.size() - 1 - i];
    link.surface = chosen[i];
    link.next = i == 0 ? &run.links[0] : &run.links[chosen.size() - i];
  }
  if (!run.links.empty()) run.links[chosen.size() - 1].next = &run.links[0];
  run.settings.surfaces = run.links.empty() ? nullptr : &run.links[0];
  return true;
}

// A relight bake makes one image of each texture, so that the places its
// repeats lay one texel at all show the light of one of them. Given back
// with -replace that is refused before any image, unless -sharedtexels
// asks for it; otherwise each image is told as it is written.
bool checkSharedTexels(Run &run) {
  const texSettings &s = run.settings;
  if (s.method != TEX_METHOD_RELIGHT || !s.replace || s.sharedTexels) return true;
  bool refused = false;
  for (const texSharedTexels &shared : texFindSharedTexels(s.surfaces)) {
    if (shared.places < 2) continue;
    if (shared.surfaces == 1)
      messageTell("qvmsg", MSG_ERROR, 29966, toolProgramName(), shared.source->base.name, shared.places);
    else
      messageTell("qvmsg", MSG_ERROR, 28941, toolProgramName(), shared.source->base.name, shared.places,
                  shared.surfaces);
    refused = true;
  }
  if (!refused) return true;
  messageTell("qvmsg", MSG_DETAIL, 634);
  return fail(run);
}

// The images the bake will write, named in its order before the first is
// baked: each surface's (convert), each texture's by the surfaces that use
// it, textures in the order first met (relight), or the one projected. A
// texture that cannot be loaded later writes no image: the names are then
// a few more than the images, never fewer.
std::vector<std::string> plannedImageNames(const texSettings &settings) {
  texSettings probe = settings;  // naming counts; the bake counts again from the start
  std::vector<std::string> names;
  if (probe.method == TEX_METHOD_PROJECT) {
    names.push_back(texNameImage(&probe, 0, nullptr).path);
    return names;
  }
  std::vector<solSurface *> surfaces;
  for (m2tSurfaceLink *l = settings.surfaces; l; l = l->next) {
    surfaces.push_back(l->surface);
    if (l->next == settings.surfaces) break;
  }
  if (probe.method == TEX_METHOD_CONVERT) {
    for (solSurface *surface : surfaces) names.push_back(texNameImage(&probe, 1, &surface).path);
    return names;
  }
  std::vector<const texture *> order;
  std::vector<std::vector<solSurface *>> users;
  for (solSurface *surface : surfaces) {
    const texture *t = surface->attr ? surface->attr->texture : nullptr;
    if (!t) continue;
    size_t at = 0;
    while (at < order.size() && order[at] != t) ++at;
    if (at == order.size()) order.push_back(t), users.emplace_back();
    users[at].push_back(surface);
  }
  for (std::vector<solSurface *> &group : users)
    names.push_back(texNameImage(&probe, static_cast<int>(group.size()), group.data()).path);
  return names;
}

// No image may replace an input: every name is checked before the first
// image is written, so that a refused run writes none. A run that rewrites
// the solution needs every image, so it neither leaves an existing one
// (without -overwrite) nor names one longer than a surface can store.
bool checkImageNames(Run &run) {
  const texSettings &s = run.settings;
  std::string firstExisting;
  int existing = 0;
  for (const std::string &name : plannedImageNames(s)) {
    if (!toolCheckNotInput(name.c_str())) {
      toolTellPendingError();
      return fail(run);
    }
    if (!changesSolution(s)) continue;
    const std::string stored = texStoredName(s, name);
    if (s.replace && stored.size() > NAMED_MAX_NAME) {
      messageTell("qvmsg", MSG_ERROR, 19442, stored.c_str(), NAMED_MAX_NAME);
      messageTell("qvmsg", MSG_DETAIL, 634);
      return fail(run);
    }
    if (!s.overwrite && access(name.c_str(), F_OK) == 0 && existing++ == 0) firstExisting = name;
  }
  if (existing == 0) return true;
  messageTell("qvmsg", MSG_ERROR, 28850, toolProgramName(), firstExisting.c_str(), existing, run.output.c_str());
  return fail(run);
}

// The bake goes on until an image finds no room to be written.
int keepBaking(void *data, float) { return static_cast<texSettings *>(data)->outOfRoom ? 0 : 1; }

void fillBakeSettings(texSettings &s, m2tSettings *m) {
  m2tInitSettings(m);
  m->width = s.width, m->height = s.height;
  m->texelsPerUnit = s.texelsPerUnit;
  m->autoSize = s.autoSize, m->powerOfTwo = s.powerOfTwo;
  const int kind = s.projection.flags & TEXORIENT_KIND_MASK;
  const bool round = kind == TEXORIENT_CYLINDRICAL || kind == TEXORIENT_SPHERICAL;
  m->inward = round ? s.inward : 1;
  m->edgeFill = s.edgeFill;
  if (s.fill) {
    m->blankStart = 1;
    for (int i = 0; i < 3; ++i) m->background[i] = s.fillColour[i];
  } else {
    m->blankStart = 0;
  }
  m->ignoreOwnCoordinates = s.ignoreOwnCoordinates;
  m->output = texWriteImage;
  m->projection = s.method == TEX_METHOD_RELIGHT ? nullptr : &s.projection;
  m->naturalLights = m->artificialLights = s.lights;
  m->allLayers = s.allLayers;
  m->textures = 1;
  m->softSunShadows = s.softShadows;
  m->shadeMode = s.glShading ? 1 : 0;
  m->illuminationOnly = s.illumination;
  m->samplesPerSide = s.samples;
  m->reflectionDepth = s.reflectionDepth;
  m->outputData = &s;
  m->progress = keepBaking;
  m->progressData = &s;
}

bool bake(Run &run) {
  texSettings &s = run.settings;
  m2tSettings m;
  fillBakeSettings(s, &m);
  s.failures = s.successes = s.writeFailures = 0;
  s.outOfRoom = false;
  s.failedNames.clear();
  s.firstFailure.clear();
  std::string told = messageFormat("qvmsg", 748, toolProgramName());
  if (changesSolution(s)) told += std::string("\n") + messageFormat("qvmsg", 634);
  toolTellOnInterrupt(told);
  int result = 0;
  switch (s.method) {
    case TEX_METHOD_CONVERT: result = m2tBakePerSurface(&m, s.surfaces); break;
    case TEX_METHOD_RELIGHT: result = m2tBakePerTexture(&m, s.surfaces); break;
    default: result = m2tBakeProjected(&m, s.surfaces); break;
  }
  s.textureCounters.clear();
  if (!result && messageHasError()) {
    // The bake itself could not go on (an image beyond its bounds or memory).
    toolTellPendingError();
    messageClearError();
    run.failed = true;
  }
  if (s.failures > 0) {
    if (s.successes == 1) messageTell("qvmsg", MSG_DETAIL, 29964, s.failures);
    else messageTell("qvmsg", MSG_DETAIL, 673, s.failures, s.successes);
    std::string heading = messageFormat("qvmsg", 637, s.failures);
    messageTell("qvmsg", MSG_DETAIL, 638, (heading + s.failedNames).c_str());
    if (!s.firstFailure.empty()) messageTellText(MSG_ERROR, s.firstFailure.c_str());
    // Any image not written (refused, left, or one the system could not
    // write) leaves the solution unwritten: a half-baked solution would
    // name its images as inputs and refuse the run that finishes the bake.
    if (changesSolution(s)) {
      if (s.writeFailures > 0) messageTell("qvmsg", MSG_ERROR, 28811, toolProgramName(), run.output.c_str());
      else messageTell("qvmsg", MSG_DETAIL, 634);
    }
    run.failed = true;  // the images asked for are not all there
  } else {
    // The count and its noun agree: "1 image baked".
    if (s.successes == 1) messageTell("qvmsg", MSG_DETAIL, result ? 29962 : 29963);
    else messageTell("qvmsg", MSG_DETAIL, result ? 671 : 672, s.successes);
  }
  return true;
}

// The solution written to the temporary file, which then takes the
// output's name in one rename.
bool saveSolution(Run &run) {
  if (run.settings.failures > 0) return fail(run);
  if (!changesSolution(run.settings)) return true;
  toolKeepInputFolder(run.settings.input.c_str(), run.output.c_str());
  toolListTemporaries({run.temporary});
  toolTellOnInterrupt(messageFormat("qvmsg", 749, toolProgramName(), run.output.c_str()));
  return toolSaveSolution(run.temporary.c_str(), run.output.c_str(), texWriteProgress, MSG_ERROR, true) ||
         fail(run);
}

const ToolStep<Run> kSteps[] = {
    {"check the names", checkNames},
    {"check the image folders", checkImageFolders},
    {"read the solution", readSolution},
    {"apply the defaults file", applyDefaultsFile},
    {"apply the layer file", applyLayerFile},
    {"prepare textures and the display", prepareTexturesAndDisplay},
    {"choose the surfaces", chooseSurfaces},
    {"check the shared texels", checkSharedTexels},
    {"check the image names", checkImageNames},
    {"bake", bake},
    {"save the solution", saveSolution},
};

}  // namespace

int texMain(int argc, char **argv) {
  if (toolStartOrUsage(argc, argv, texUsage)) return TOOL_EXIT_SUCCESS;
  Run run;
  if (!solInit(0)) {
    messageTell("qvmsg", MSG_ERROR, 11, toolProgramName());
    return toolEndStatus(1);
  }
  run.solutionMade = true;
  if (texParseOptions(argc, argv, &run.settings) != TEX_OPTIONS_OK) {
    toolTellOptionError(MSG_INFO);
    solFree();
    return TOOL_EXIT_FAILURE;
  }
  messageTell("qvmsg", MSG_INFO, 2);
  toolTellOnInterrupt(messageFormat("qvmsg", 27552, toolProgramName()));

  toolRunSteps(kSteps, run);

  int status = toolEndRun(run.temporary.c_str(), run.failed);
  if (run.solutionMade) solFree();
  return status;
}
