// The run of zrvrml as named steps: options, output checks, the solution
// read with its texture paths, the world written, advice on textures.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileio.h"
#include "options.h"
#include "qvmessage.h"
#include "solapi.h"
#include "texture.h"
#include "texturetable.h"
#include "tool.h"
#include "toolinput.h"
#include "toolinterrupt.h"
#include "tooloutput.h"
#include "toolsteps.h"
#include "vrmlwriter.h"
#include "zrvrml.h"

namespace {

struct Run {
  vrmlToolSettings settings;
  std::string base;    // the output name without ".wrl"
  std::string output;  // the main file
  vrmlWriter *writer = nullptr;
  bool solutionMade = false;
  int status = TOOL_EXIT_SUCCESS;
};

bool fail(Run &run) {
  run.status = TOOL_EXIT_FAILURE;
  return false;
}

bool nameOutput(Run &run) {
  if (!toolCheckOutputName(run.settings.output.c_str())) return fail(run);
  run.base = run.settings.output;
  if (run.base.size() >= 4 && strcasecmp(run.base.c_str() + run.base.size() - 4, ".wrl") == 0)
    run.base.erase(run.base.size() - 4);
  run.output = run.base + ".wrl";
  // The world is written whole or not at all: an interrupt leaves nothing of it.
  toolTellOnInterrupt(messageFormat("qvmsg", 27550, toolProgramName(), run.output.c_str()));
  return true;
}

// An output that cannot be made, or that is the solution read, is a failure of the run.
bool checkOutput(Run &run) {
  toolNoteInput(run.settings.input.c_str());
  if (!toolCheckNotInput(run.output.c_str())) {
    toolTellPendingError();
    return fail(run);
  }
  return toolCheckOutput(run.output.c_str()) || fail(run);
}

bool askOverwrite(Run &run) {
  if (!run.settings.askOverwrite || access(run.output.c_str(), F_OK) != 0) return true;
  if (toolAskOverwrite(stdin, run.output.c_str())) return true;
  messageTell("qvmsg", MSG_INFO, 21152, toolProgramName());
  return false;  // declined: not a failure
}

bool createWriter(Run &run) {
  const vrmlToolSettings &s = run.settings;
  if (!solInit(0)) {
    messageTell("qvmsg", MSG_ERROR, 363, toolProgramName());
    return fail(run);
  }
  run.solutionMade = true;
  vrmlWriter *w = run.writer = vrmlWriterCreate();
  if (!w) {
    messageTell("qvmsg", MSG_ERROR, 363, toolProgramName());
    return fail(run);
  }
  vrmlToolApplySettings(w, s);
  // An empty base stays empty: a lone "/" would make every name absolute.
  if (s.urlGiven && !s.urlBase.empty() && s.urlBase.back() != '/') run.settings.urlBase += '/';
  return true;
}

bool readSolution(Run &run) {
  const char *input = run.settings.input.c_str();
  if (run.settings.verbosity >= 1) messageTell("qvmsg", MSG_INFO, 364, input);
  int version = 0;
  if (toolReadInput(input, TOOL_INPUT_SOLUTION, nullptr, vrmlToolNoProgress, &version)) return true;
  // The pending error says why, the message which file.
  toolTellPendingError();
  messageTell("qvmsg", MSG_ERROR, 365, toolProgramName(), input);
  return fail(run);
}

// A texture the world cannot name or embed is told, with where it was
// looked for; the world is written without it.
void tellTexturesNotFound(const vrmlToolSettings &s) {
  textureTable *table = solGetTextureTable();
  if (!s.textures || !table) return;
  for (int i = 0, count = textureTableCount(table); i < count; ++i) {
    const char *name = textureTableGet(table, i)->base.name;
    char *found = textureFindFile(name);
    if (found) {
      std::free(found);
      continue;
    }
    textureRecordNotFoundOnPath(name);
    const std::string reason = messageGetLastError();
    messageTell("qvmsg", MSG_WARNING, 28852, toolProgramName(), name, reason.c_str());
    messageClearError();
  }
}

// Textures are searched along the solution's paths, then beside the input.
bool setTexturePath(Run &run) {
  toolPrepareTextures(run.settings.input.c_str(), solGetTexturePathList());
  // zrvrml takes no defaults file: the advice names what it takes.
  textureSetPathAdvice(28853);
  // The textures are inputs too.
  toolNoteSceneFiles(run.settings.input.c_str(), nullptr);
  tellTexturesNotFound(run.settings);
  if (toolCheckNotInput(run.output.c_str())) return true;
  toolTellPendingError();
  return fail(run);
}

// Every file of the world is checked as the main file is: none may replace
// an input or a folder.
int checkWorldFile(void *, const char *path) {
  return toolCheckNotInput(path) && toolCheckOutput(path);
}

// Called with interrupts held, once the world has its names.
void worldCommitted(void *data) {
  const Run &run = *static_cast<const Run *>(data);
  toolTellOnInterrupt(messageFormat("qvmsg", 27551, toolProgramName(), run.output.c_str()));
}

bool writeWorld(Run &run) {
  if (run.settings.verbosity >= 1) messageTell("qvmsg", MSG_INFO, 366);
  messageClearError();
  run.writer->checkName = checkWorldFile;
  run.writer->committed = worldCommitted;
  run.writer->hookData = &run;
  const char *url = run.settings.urlGiven ? run.settings.urlBase.c_str() : nullptr;
  if (vrmlWriterWrite(run.writer, run.base.c_str(), url)) return true;
  toolTellPendingError();
  messageTell("qvmsg", MSG_INFO, 367, toolProgramName());
  return fail(run);
}

// Texture files that the world only names must travel with it.
bool adviseOnTextures(Run &run) {
  const vrmlToolSettings &s = run.settings;
  textureTable *table = solGetTextureTable();
  if (!s.textures || s.embedTextures || !table || textureTableCount(table) < 1) return true;
  const int withUrl[] = {368, 369}, withoutUrl[] = {370, 371, 372, 373};
  if (s.urlGiven)
    for (int number : withUrl) messageTell("qvmsg", MSG_INFO, number);
  else
    for (int number : withoutUrl) messageTell("qvmsg", MSG_INFO, number);
  return true;
}

const ToolStep<Run> kSteps[] = {
    {"name the output", nameOutput},
    {"check the output", checkOutput},
    {"ask before overwriting", askOverwrite},
    {"create the writer", createWriter},
    {"read the solution", readSolution},
    {"set the texture path", setTexturePath},
    {"write the world", writeWorld},
    {"advise on textures", adviseOnTextures},
};

}  // namespace

void vrmlToolNoProgress(float) {}

int vrmlToolMain(int argc, char **argv) {
  toolStartKeepingLocale(argc, argv);
  // "-h" alone is a question, answered with the usage as by every program;
  // no arguments at all still tell what is missing.
  if (argc == 2 && std::strcmp(argv[1], "-h") == 0) {
    toolTellUsage(vrmlToolUsage);
    return TOOL_EXIT_SUCCESS;
  }
  Run run;
  if (!vrmlToolParseOptions(argc, argv, &run.settings)) {
    vrmlToolUsage();
    return TOOL_EXIT_FAILURE;
  }
  messageTell("qvmsg", MSG_INFO, 2);
  toolTellOnInterrupt(messageFormat("qvmsg", 27552, toolProgramName()));
  toolRunSteps(kSteps, run);
  vrmlWriterDestroy(run.writer);
  if (run.solutionMade) solFree();
  return run.status;
}
