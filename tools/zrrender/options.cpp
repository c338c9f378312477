// zrrender's option table: each entry names an option, its value words,
// the messages of a missing and a refused value, and how it changes the
// settings.
#include "options.h"

#include <cerrno>
#include <cstring>

#include "qvmessage.h"
#include "tool.h"
#include "tooloptiontable.h"
#include "tooloptions.h"

namespace {

// The settings point into this table, and its first entry is the mode used when no -dm is given.
// "hiddenmesh" and "hiddenline" share their second value and differ only in the third.
constexpr renderDisplayMode kDisplayModes[] = {
    {"shaded", 18, 2147483647}, {"wireframe", 197, 0}, {"mesh", 19, 2147483647},
    {"hiddenmesh", 75, 2147483647}, {"hiddenline", 75, 0},
};

// Pairs a word accepted after -fogf with the number stored in the settings.
struct FogWord {
  const char *word;
  int function;
};
constexpr FogWord kFogWords[] = {{"none", 0}, {"linear", 1}, {"fog", 2}, {"haze", 3}};

using Option = ToolOption<renderSettings>;
using S = renderSettings;

// An unknown word leaves fogFunction as it was. The message is recorded here because it quotes the
// word, which is why the -fogf entry has 0 for its refused value.
bool setFogFunction(S &s, ToolOptionWords &w) {
  const char *word = w.next();
  for (const FogWord &f : kFogWords)
    if (std::strcmp(word, f.word) == 0) {
      s.fogFunction = f.function;
      return true;
    }
  messageSetLastError("qvmsg", 161, word);
  return false;
}

bool setDisplayMode(S &s, ToolOptionWords &w) {
  const char *word = w.next();
  const renderDisplayMode *mode = renderFindDisplayMode(word);
  if (!mode) {
    messageSetLastError("qvmsg", 163, word);
    return false;
  }
  // Only an entry that was found is stored, so a refused word keeps the earlier mode and the
  // pointer does not become null.
  s.mode = mode;
  return true;
}

// The words after "-svf" up to "-evf" or the end.
bool setViewList(S &s, ToolOptionWords &w) {
  // Tells a list given by -svf from the single file of -vf, which clears this flag again.
  s.viewList = true;
  w.wordsUntil("-evf", &s.viewFiles);
  return true;
}

// The number readers are told the option's own message ("-aa" 149, ...).
const Option kOptions[] = {
    {"-aa", 1, 149, 149, toolInt<&S::passes, 1, 10>},
    {"-af", 1, 150, 0, toolText<&S::animationFile>},
    {"-fps", 1, 151, 151, toolFloat<&S::fps, kToolFpsRange>},
    {"-sf", 1, 152, 152, toolInt<&S::firstFrame, 0, kToolMaxFrame>},
    {"-ef", 1, 153, 153, toolInt<&S::lastFrame, 0, kToolMaxFrame>},
    {"-step", 1, 154, 154, toolInt<&S::step, 1, kToolMaxFrame>},
    {"-ff", 1, 221, 0, [](S &s, ToolOptionWords &w) {
       s.hasFrameList = true;
       return w.text(&s.frameListFile);
     }},
    {"-il", 0, 0, 0, [](S &s, ToolOptionWords &) { s.interlace = 1, s.fieldOrder = 1; return true; }},
    {"-odd", 0, 0, 0, [](S &s, ToolOptionWords &) { s.interlace = 1, s.fieldOrder = 0; return true; }},
    {"-x", 1, 170, 170, toolInt<&S::width, 1, kToolMaxSide>},
    {"-y", 1, 171, 171, toolInt<&S::height, 1, kToolMaxSide>},
    {"-bd", 1, 307, 307, [](S &s, ToolOptionWords &w) {
       // Set before the value is checked; this does no harm to a run, since a refused value makes
       // renderParseOptions return 0.
       s.hasBitsPerPixel = true;
       return w.integer(1, 64, &s.bitsPerPixel);
     }},
    {"-vf", 1, 168, 0, [](S &s, ToolOptionWords &w) {
       // Replaces whatever views were collected, so -vf after -svf leaves one file.
       s.viewFiles.assign(1, w.next());
       s.viewList = false;
       return true;
     }},
    {"-svf", 1, 169, 0, setViewList},
    {"-lf", 1, 167, 0, toolText<&S::layerFile>},
    {"-df", 1, 165, 0, toolText<&S::defaultsFile>},
    {"-dm", 1, 164, 0, setDisplayMode},
    {"-nt", 0, 0, 0, toolSet<&S::textures, 0>},
    {"-nc", 0, 0, 0, toolSet<&S::drawFlag, 0>},
    {"-blend", 0, 0, 0, toolSet<&S::blend, 1>},
    {"-la", 0, 0, 0, toolSet<&S::lineSmooth, 1>},
    {"-enh", 0, 0, 0, toolSet<&S::modelLighting, 1>},
    {"-alpha", 0, 0, 0, [](S &, ToolOptionWords &) { return true; }},
    {"-amb", 1, 155, 155, toolInt<&S::ambient, 0, 200>},
    {"-bri", 1, 156, 156, toolInt<&S::brightness, 0, 200>},
    {"-contr", 1, 157, 157, toolInt<&S::contrast, 0, 100>},
    {"-bg", 3, 158, 158, [](S &s, ToolOptionWords &w) {
       // Records that a colour was given, since black, 0 0 0, is also a valid choice.
       s.hasBackground = true;
       return w.integers(3, 0, 255, s.background);
     }},
    {"-fogc", 3, 159, 159, [](S &s, ToolOptionWords &w) {
       s.hasFogColor = true;
       return w.integers(3, 0, 255, s.fogColor);
     }},
    {"-fogd", 1, 160, 160, [](S &s, ToolOptionWords &w) {
       // The flag is set only once the density has been accepted, unlike the colour options above,
       // which set theirs first.
       if (!w.real(0.0, kToolMaxFogDensity, &s.fogDensity)) return false;
       s.hasFogDensity = true;
       return true;
     }},
    {"-fogf", 1, 162, 0, setFogFunction},
    {"-w", 0, 0, 0, toolSet<&S::window, 1>},
    {"-wp", 2, 166, 166, [](S &s, ToolOptionWords &w) {
       // A position implies a window, so -wp works without -w. The second coordinate is read only
       // if the first was accepted.
       s.window = 1;
       // From kToolCentredWindow up a coordinate asks for a centred window, as in zrray.
       return w.integer(-kToolMaxSide, 2147483647L, &s.windowX) &&
              w.integer(-kToolMaxSide, 2147483647L, &s.windowY);
     }},
    {"-v", 0, 0, 0, toolVerboseSwitch<S>},
    {"-nr", 0, 0, 0, toolNoRunningLineSwitch<S>},
    {"-time", 0, 0, 0, toolSet<&S::stopwatch, 1>},
};

// The usage lines, in the order they are printed after message 175.
constexpr int kUsageLines[] = {35,  176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186,
                               187, 230, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197,
                               198, 199, 200, 201, 202, 203, 204, 205, 206, 305, 306};

}  // namespace

// Starts with "shaded", so the mode is valid even before any option is read.
renderSettings::renderSettings() : mode(&kDisplayModes[0]) {}

// The match is exact and case-sensitive; a null or unknown word gives null, which setDisplayMode
// turns into message 163.
const renderDisplayMode *renderFindDisplayMode(const char *word) {
  for (const renderDisplayMode &m : kDisplayModes)
    if (word && std::strcmp(word, m.name) == 0) return &m;
  return nullptr;
}

// Returns 1 with both file names set, or 0 on an error. Options are applied to `settings` as they
// are scanned, so after a 0 it may already hold the values of earlier options and should not be
// used for rendering.
int renderParseOptions(int argc, char **argv, renderSettings *settings) {
  errno = 0;  // no system text follows an option error
  const ToolOptionScan<renderSettings> scan = toolScanOptions(kOptions, argc, argv, *settings);
  const int i = scan.at;
  switch (scan.problem) {
    case TOOL_OPTION_NONE:
      break;
    case TOOL_OPTION_UNKNOWN:
      messageSetLastError("qvmsg", 172, argv[i]);
      return 0;
    case TOOL_OPTION_MISSING:
      messageSetLastError("qvmsg", scan.option->missingMessage);
      return 0;
    // No message is recorded here, so one already set by an option's own function, such as 161
    // from setFogFunction, is not overwritten.
    case TOOL_OPTION_REPEATED:
    case TOOL_OPTION_REFUSED:
      return 0;
  }
  // Exactly two words must remain after the options. For "zrrender -x 640 in out" argc is 5 and i
  // is 3, which leaves 2; one word fewer gives message 173, one more gives 174.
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
  // Follows the table's order, not the numbers' order: 230 is printed between 187 and 188, so a
  // new line belongs at the place where it should appear.
  for (int number : kUsageLines) messageTell("qvmsg", MSG_INFO, number);
}
