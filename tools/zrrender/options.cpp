// The option table: each entry names an option, how many words of value it
// takes, the message recorded when they are missing, and how it changes
// the settings.
#include "options.h"

#include <cerrno>
#include <cstring>

#include "qvmessage.h"
#include "tool.h"
#include "tooloptions.h"

namespace {

constexpr renderDisplayMode kDisplayModes[] = {
    {"shaded", 18, 2147483647}, {"wireframe", 197, 0}, {"mesh", 19, 2147483647},
    {"hiddenmesh", 75, 2147483647}, {"hiddenline", 75, 0},
};

struct FogWord {
  const char *word;
  int function;
};
constexpr FogWord kFogWords[] = {{"none", 0}, {"linear", 1}, {"fog", 2}, {"haze", 3}};

// An option's value words are argv[at ...]; false after recording an error.
using Apply = bool (*)(renderSettings &s, char **value);

struct Option {
  const char *name;
  int values;          // words of value after the option
  int missingMessage;  // recorded when they are missing
  Apply apply;
};

bool setFogFunction(renderSettings &s, char **v) {
  for (const FogWord &f : kFogWords)
    if (std::strcmp(v[0], f.word) == 0) {
      s.fogFunction = f.function;
      return true;
    }
  messageSetLastError("qvmsg", 161, v[0]);
  return false;
}

bool setDisplayMode(renderSettings &s, char **v) {
  const renderDisplayMode *mode = renderFindDisplayMode(v[0]);
  if (!mode) {
    messageSetLastError("qvmsg", 163, v[0]);
    return false;
  }
  s.mode = mode;
  return true;
}

// Numbers: the whole word must be one, within the option's range.
bool readInt(const char *option, int message, const char *word, long min, long max, int *out) {
  return toolReadInt(option, message, word, min, max, out) != 0;
}

bool readColour(const char *option, int message, char **v, int out[3]) {
  return toolReadInts(option, message, v, 3, 0, 255, out) != 0;
}

const Option kOptions[] = {
    {"-aa", 1, 149, [](renderSettings &s, char **v) { return readInt("-aa", 149, v[0], 1, 10, &s.passes); }},
    {"-af", 1, 150, [](renderSettings &s, char **v) { s.animationFile = v[0]; return true; }},
    {"-fps", 1, 151, [](renderSettings &s, char **v) {
       double fps;
       if (!toolReadFloat("-fps", 151, v[0], 0.0, kToolMaxFps, &fps)) return false;
       s.fps = static_cast<float>(fps);
       return true;
     }},
    {"-sf", 1, 152, [](renderSettings &s, char **v) { return readInt("-sf", 152, v[0], 0, kToolMaxFrame, &s.firstFrame); }},
    {"-ef", 1, 153, [](renderSettings &s, char **v) { return readInt("-ef", 153, v[0], 0, kToolMaxFrame, &s.lastFrame); }},
    {"-step", 1, 154, [](renderSettings &s, char **v) { return readInt("-step", 154, v[0], 1, kToolMaxFrame, &s.step); }},
    {"-ff", 1, 221, [](renderSettings &s, char **v) {
       s.frameListFile = v[0];
       s.hasFrameList = true;
       return true;
     }},
    {"-il", 0, 0, [](renderSettings &s, char **) { s.interlace = 1, s.fieldOrder = 1; return true; }},
    {"-odd", 0, 0, [](renderSettings &s, char **) { s.interlace = 1, s.fieldOrder = 0; return true; }},
    {"-x", 1, 170, [](renderSettings &s, char **v) { return readInt("-x", 170, v[0], 0, kToolMaxSide, &s.width); }},
    {"-y", 1, 171, [](renderSettings &s, char **v) { return readInt("-y", 171, v[0], 0, kToolMaxSide, &s.height); }},
    {"-bd", 1, 307, [](renderSettings &s, char **v) {
       s.hasBitsPerPixel = true;
       return readInt("-bd", 307, v[0], 1, 64, &s.bitsPerPixel);
     }},
    {"-vf", 1, 168, [](renderSettings &s, char **v) {
       s.viewFiles.assign(1, v[0]);
       s.viewList = false;
       return true;
     }},
    {"-lf", 1, 167, [](renderSettings &s, char **v) { s.layerFile = v[0]; return true; }},
    {"-df", 1, 165, [](renderSettings &s, char **v) { s.defaultsFile = v[0]; return true; }},
    {"-dm", 1, 164, setDisplayMode},
    {"-nt", 0, 0, [](renderSettings &s, char **) { s.textures = 0; return true; }},
    {"-nc", 0, 0, [](renderSettings &s, char **) { s.drawFlag = 0; return true; }},
    {"-blend", 0, 0, [](renderSettings &s, char **) { s.blend = 1; return true; }},
    {"-la", 0, 0, [](renderSettings &s, char **) { s.lineSmooth = 1; return true; }},
    {"-enh", 0, 0, [](renderSettings &s, char **) { s.modelLighting = 1; return true; }},
    {"-alpha", 0, 0, [](renderSettings &, char **) { return true; }},
    {"-amb", 1, 155, [](renderSettings &s, char **v) { return readInt("-amb", 155, v[0], 0, 200, &s.ambient); }},
    {"-bri", 1, 156, [](renderSettings &s, char **v) { return readInt("-bri", 156, v[0], 0, 200, &s.brightness); }},
    {"-contr", 1, 157, [](renderSettings &s, char **v) { return readInt("-contr", 157, v[0], 0, 100, &s.contrast); }},
    {"-bg", 3, 158, [](renderSettings &s, char **v) {
       s.hasBackground = true;
       return readColour("-bg", 158, v, s.background);
     }},
    {"-fogc", 3, 159, [](renderSettings &s, char **v) {
       s.hasFogColor = true;
       return readColour("-fogc", 159, v, s.fogColor);
     }},
    {"-fogd", 1, 160, [](renderSettings &s, char **v) {
       double density;
       if (!toolReadFloat("-fogd", 160, v[0], 0.0, kToolMaxFogDensity, &density)) return false;
       s.fogDensity = static_cast<float>(density);
       s.hasFogDensity = true;
       return true;
     }},
    {"-fogf", 1, 162, setFogFunction},
    {"-w", 0, 0, [](renderSettings &s, char **) { s.window = 1; return true; }},
    {"-wp", 2, 166, [](renderSettings &s, char **v) {
       s.window = 1;
       return readInt("-wp", 166, v[0], -kToolMaxSide, kToolMaxSide, &s.windowX) &&
              readInt("-wp", 166, v[1], -kToolMaxSide, kToolMaxSide, &s.windowY);
     }},
    {"-v", 0, 0, [](renderSettings &, char **) { toolSetVerbose(1); return true; }},
    {"-nr", 0, 0, [](renderSettings &, char **) { toolSetNoRunningLine(1); return true; }},
    {"-time", 0, 0, [](renderSettings &s, char **) { s.stopwatch = 1; return true; }},
};

const Option *findOption(const char *word) {
  for (const Option &o : kOptions)
    if (std::strcmp(word, o.name) == 0) return &o;
  return nullptr;
}

// The words after "-svf" up to "-evf" or the end; the index after them.
int readViewList(int argc, char **argv, int at, renderSettings &s) {
  s.viewFiles.clear();
  s.viewList = true;
  for (; at < argc && std::strcmp(argv[at], "-evf") != 0; ++at) s.viewFiles.push_back(argv[at]);
  return at < argc ? at + 1 : at;
}

// The usage lines, in the order they are printed after message 175.
constexpr int kUsageLines[] = {35,  176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186,
                               187, 230, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197,
                               198, 199, 200, 201, 202, 203, 204, 205, 206, 305, 306};

}  // namespace

renderSettings::renderSettings() : mode(&kDisplayModes[0]) {}

const renderDisplayMode *renderFindDisplayMode(const char *word) {
  for (const renderDisplayMode &m : kDisplayModes)
    if (word && std::strcmp(word, m.name) == 0) return &m;
  return nullptr;
}

int renderParseOptions(int argc, char **argv, renderSettings *settings) {
  errno = 0;  // no system text follows an option error
  int i = 1;
  while (i < argc && argv[i][0] == '-') {
    if (std::strcmp(argv[i], "-svf") == 0) {
      if (i + 1 >= argc) {
        messageSetLastError("qvmsg", 169);
        return 0;
      }
      i = readViewList(argc, argv, i + 1, *settings);
      continue;
    }
    const Option *option = findOption(argv[i]);
    if (!option) {
      messageSetLastError("qvmsg", 172, argv[i]);
      return 0;
    }
    if (i + option->values >= argc) {
      messageSetLastError("qvmsg", option->missingMessage);
      return 0;
    }
    if (!option->apply(*settings, argv + i + 1)) return 0;
    i += 1 + option->values;
  }
  if (argc - i < 2) {
    messageSetLastError("qvmsg", 173);
    return 0;
  }
  if (argc - i > 2) {
    messageSetLastError("qvmsg", 174);
    return 0;
  }
  settings->input = argv[i];
  settings->output = argv[i + 1];
  return 1;
}

void renderUsage(void) {
  messageTell("qvmsg", MSG_INFO, 175, toolProgramName());
  for (int number : kUsageLines) messageTell("qvmsg", MSG_INFO, number);
}
