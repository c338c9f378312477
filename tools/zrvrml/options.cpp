// The option table of zrvrml: each entry names an option, whether it takes
// the next word, whether it may be given once only, and what it sets.
#include "options.h"

#include <strings.h>

#include <cstring>

#include "geommat.h"
#include "qvmessage.h"
#include "tool.h"
#include "tooloptions.h"
#include "units.h"
#include "vrmllists.h"
#include "vrmlwriter.h"

namespace {

constexpr const char *kDefaultAxes = "x-zy";
constexpr int kUnitOrder[] = {1, 2, 3, 11, 5, 4, 12};

// Levels beyond the mesh's deepest keep every level; a scale is a float.
constexpr long kMaxMinLod = 2147483647;
constexpr double kLargestScale = 3.4e38;

bool tell(int number, const char *word) {
  messageTell("qvmsg", MSG_ERROR, number, toolProgramName(), word);
  return false;
}

// A number refused by the shared reader: its text names the option.
bool tellRefusedNumber() {
  messageTell("qvmsg", MSG_ERROR, 308, toolProgramName(), messageGetLastError());
  messageClearError();
  return false;
}

struct Option {
  const char *name;
  bool takesValue;
  bool once;
  bool (*apply)(vrmlToolSettings &s, const char *value);
};

const Option kOptions[] = {
    {"-a", false, true, [](vrmlToolSettings &s, const char *) { s.activeLayersOnly = 1; return true; }},
    {"-bf", true, true, [](vrmlToolSettings &s, const char *v) {
       return vrmlToolParseLodBreaks(v, &s.lodBreaks) ? true : tell(21173, v);
     }},
    {"-c", false, false, [](vrmlToolSettings &s, const char *) { s.compact = 0; return true; }},
    {"-iw", false, false, [](vrmlToolSettings &s, const char *) { s.inlineFiles = 0; return true; }},
    {"-ldc", true, true, [](vrmlToolSettings &s, const char *v) {
       return vrmlToolParseTransitions(v, &s.transitions) ? true : tell(21174, v);
     }},
    {"-ml", true, false, [](vrmlToolSettings &s, const char *v) {
       return toolReadInt("-ml", 0, v, 0, kMaxMinLod, &s.minLod) ? true : tellRefusedNumber();
     }},
    {"-nt", false, true, [](vrmlToolSettings &s, const char *) { s.textures = 0; return true; }},
    {"-o", true, true, [](vrmlToolSettings &s, const char *v) { s.output = v; return true; }},
    {"-s", true, true, [](vrmlToolSettings &s, const char *v) {
       if (!toolReadFloatAsFloat("-s", 0, v, -kLargestScale, kLargestScale, &s.scale))
         return tellRefusedNumber();
       return s.scale != 0.0f ? true : tell(358, v);
     }},
    {"-t", true, true, [](vrmlToolSettings &s, const char *v) {
       return geomMat4FromAxes(v, &s.axes, 0) ? true : tell(359, v);
     }},
    {"-tem", false, false, [](vrmlToolSettings &s, const char *) { s.embedTextures = 1; return true; }},
    {"-u", true, true, [](vrmlToolSettings &s, const char *v) {
       s.unitCode = vrmlToolParseUnits(v);
       return s.unitCode ? true : tell(360, v);
     }},
    {"-url", true, true, [](vrmlToolSettings &s, const char *v) {
       s.urlBase = v;
       s.urlGiven = true;
       return true;
     }},
};

// "-v" and "-vv...": the count of letters v; 0 for any other word.
int verbosityOf(const char *word) {
  if (std::strncmp(word, "-v", 2) != 0) return 0;
  int count = 0;
  for (const char *p = word + 1; *p; ++p) {
    if (*p != 'v') return 0;
    ++count;
  }
  return count;
}

const Option *findOption(const char *word) {
  for (const Option &o : kOptions)
    if (std::strcmp(word, o.name) == 0) return &o;
  // Any other word beginning "-i" asks before overwriting.
  static const Option ask{"-i", false, false, [](vrmlToolSettings &s, const char *) {
                            s.askOverwrite = 1;
                            return true;
                          }};
  if (std::strncmp(word, "-i", 2) == 0) return &ask;
  return nullptr;
}

constexpr int kUsageLines[] = {35,  338, 339, 340, 341, 342, 343, 344, 345, 346, 347,
                               348, 349, 350, 351, 352, 353, 354, 355, 356, 21153, 357};

}  // namespace

int vrmlToolParseUnits(const char *word) {
  for (int code : kUnitOrder) {
    const char *name = solUnitsLengthName(code);
    if (name && strcasecmp(word, name) == 0) return code;
    const char *abbreviation = solUnitsLengthAbbrev(code);
    if (abbreviation && strcasecmp(word, abbreviation) == 0) return code;
  }
  return 0;
}

bool vrmlToolParseLodBreaks(const char *text, std::vector<int> *breaks) {
  std::vector<int> values;
  if (!vrmlReadSplitCounts(text, &values)) return false;
  // A cell split fewer than once is no split.
  for (int v : values)
    if (v < 1) return false;
  values.push_back(2);
  *breaks = std::move(values);
  return true;
}

bool vrmlToolParseTransitions(const char *text, std::vector<float> *distances) {
  return vrmlReadFloatList(text, distances);
}

bool vrmlToolParseOptions(int argc, char **argv, vrmlToolSettings *settings) {
  geomMat4FromAxes(kDefaultAxes, &settings->axes, 0);
  std::vector<const Option *> given;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (int v = verbosityOf(argv[i])) {
      settings->verbosity += v;
      continue;
    }
    const Option *option = findOption(argv[i]);
    if (!option) return tell(21170, argv[i]);
    if (option->once) {
      for (const Option *seen : given)
        if (seen == option) return tell(21171, argv[i]);
      given.push_back(option);
    }
    const char *value = nullptr;
    if (option->takesValue) {
      if (i + 1 >= argc) return tell(21172, argv[i]);
      value = argv[++i];
    }
    if (!option->apply(*settings, value)) return false;
  }
  if (i < argc) settings->input = argv[i++];
  // A second file name, or an option after the file.
  if (i < argc) {
    messageTell("qvmsg", MSG_ERROR, 21175, toolProgramName(), argv[i], settings->input.c_str());
    return false;
  }
  if (settings->input.empty()) {
    messageTell("qvmsg", MSG_ERROR, 361, toolProgramName());
    return false;
  }
  if (settings->output.empty()) {
    messageTell("qvmsg", MSG_ERROR, 362, toolProgramName());
    return false;
  }
  return true;
}

void vrmlToolApplySettings(vrmlWriter *w, const vrmlToolSettings &s) {
  vrmlWriterSetActiveLayersOnly(w, s.activeLayersOnly);
  vrmlWriterSetLodBreaks(w, static_cast<int>(s.lodBreaks.size()), s.lodBreaks.data());
  vrmlWriterSetCompact(w, s.compact);
  vrmlWriterSetInline(w, s.inlineFiles);
  vrmlWriterSetTransitions(w, static_cast<int>(s.transitions.size()) + (s.transitions.empty() ? 0 : 1),
                           s.transitions.data());
  vrmlWriterSetMinLod(w, s.minLod);
  vrmlWriterSetTextures(w, s.textures);
  vrmlWriterSetScale(w, s.scale);
  vrmlWriterSetAxisTransform(w, &s.axes);
  vrmlWriterSetEmbedTextures(w, s.embedTextures);
  vrmlWriterSetUnits(w, s.unitCode);
  vrmlWriterSetVerbosity(w, s.verbosity);
  vrmlWriterSetFactor(w, 1.0f);
  vrmlWriterSetBrowser(w, nullptr);
}

void vrmlToolUsage(void) {
  messageTell("qvmsg", MSG_INFO, 374, toolProgramName());
  for (int number : kUsageLines) messageTell("qvmsg", MSG_INFO, number);
}
