// zrtex's command line: the option table, the file names and the usage.
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fileio.h"
#include "qvmessage.h"
#include "tool.h"
#include "tooloptiontable.h"
#include "zrtex.h"

namespace {

// Format numbers are what texNameImage and the image writer take; an extension is looked up here
// as a whole word without its dot.
struct ExtensionFormat {
  const char *extension;
  int format;
};
constexpr ExtensionFormat kFormats[] = {{"rgb", 0}, {"bmp", 1}, {"tga", 2}, {"gif", 3},
                                        {"tif", 4}, {"jpg", 5}, {"eps", 6}, {"png", 7}};
// Known to the table but refused for the name template; an image named after a source texture
// still gets its format straight from the lookup.
constexpr int kGif = 3;

struct MethodWord {
  const char *word;
  int method;
};
// Matched exactly and with case: "relight" is taken, "Relight" and "rel" are refused with 658.
constexpr MethodWord kMethods[] = {
    {"convert", TEX_METHOD_CONVERT}, {"relight", TEX_METHOD_RELIGHT}, {"project", TEX_METHOD_PROJECT}};

// Words of "-proj": the leading characters compared, and the kind they choose.
struct ProjectionWord {
  const char *prefix;
  uint16_t kind;
};
// Only the prefix is compared, ignoring case, so "Spherical" chooses "sph". No prefix here begins
// another, so the order of the rows does not matter.
constexpr ProjectionWord kProjections[] = {{"uv", TEXORIENT_PER_VERTEX},
                                           {"sph", TEXORIENT_SPHERICAL},
                                           {"ortho", TEXORIENT_PLANAR},
                                           {"cyl", TEXORIENT_CYLINDRICAL}};

// Just under the largest float (about 3.4e38), so a value within the bound stays finite when
// stored as a float.
constexpr float kLargest = 3.0e38f;

// Percentages of "-amb", "-bri" and "-contr".
constexpr ToolRealRange kAmbientRange = {0.0, 200.0};
// The range must not reach below 0: prepareTexturesAndDisplay takes a negative brightness, ambient
// or contrast as not given and leaves the display's own value.
constexpr ToolRealRange kBrightnessRange = {0.0, 200.0};
// Doubled when it is handed to the display, so 50 here becomes 100 there.
constexpr ToolRealRange kContrastRange = {0.0, 100.0};

using Option = ToolOption<texSettings>;
using S = texSettings;

// A value that passed the reader's range but is refused all the same.
bool refuse(int message) {
  // A refused word is no system failure, so errno is cleared before the message is recorded.
  errno = 0, messageSetLastError("qvmsg", message);
  return false;
}

bool setBitDepth(S &s, ToolOptionWords &w) {
  int n;
  if (!w.integer(24, 48, &n)) return false;
  // The reader lets through everything from 24 to 48, so 32 gets this far and is turned away here.
  // With -alpha, texNameImage later raises 24 to 32 and 48 to 64 where the format allows it.
  if (n != 24 && n != 48) return refuse(645);
  s.bitDepth = n;
  return true;
}

bool setFrame(S &s, ToolOptionWords &w) {
  vec3 *points[3] = {&s.projection.v0, &s.projection.v1, &s.projection.v2};
  // Nine numbers fill v0, v1 and v2 in turn, x y z each: "0 0 0 2 0 0 0 2 0" gives v1 = (2,0,0)
  // and v2 = (0,2,0). A bad number leaves the earlier ones stored, which does no harm because the
  // run ends on bad options.
  for (vec3 *p : points)
    if (!w.real(-kLargest, kLargest, &p->x) || !w.real(-kLargest, kLargest, &p->y) ||
        !w.real(-kLargest, kLargest, &p->z))
      return false;
  return true;
}

bool setMethod(S &s, ToolOptionWords &w) {
  const char *word = w.next();
  if (!word) return false;
  for (const MethodWord &m : kMethods)
    if (!std::strcmp(word, m.word)) return (s.method = m.method), true;
  // The option table holds 0 as this option's refused message, so the number has to come from
  // here; setProjection does the same with 669.
  return refuse(658);
}

bool setTexelsPerUnit(S &s, ToolOptionWords &w) {
  float value;
  if (!w.real(0, kLargest, &value)) return false;
  // The reader's range includes its lower bound, so 0 is refused here. The negated test also
  // catches a NaN, which "value <= 0" would let pass.
  if (!(value > 0)) return refuse(661);
  s.texelsPerUnit = value;
  return true;
}

bool setProjection(S &s, ToolOptionWords &w) {
  const char *word = w.next();
  if (!word) return false;
  for (const ProjectionWord &p : kProjections)
    if (!strncasecmp(word, p.prefix, std::strlen(p.prefix))) {
      // Only the kind bits are replaced; other bits of the flags keep their values.
      s.projection.flags = (s.projection.flags & ~TEXORIENT_KIND_MASK) | p.kind;
      return true;
    }
  return refuse(669);
}

// Each option has its messages of a missing and a refused value; values are
// read one by one, so a refused word is told before a missing one.
const Option kOptions[] = {
    {"-aa", 1, 640, 641, toolInt<&S::samples, 1, 10>},
    {"-alls", 0, 0, 0, toolSet<&S::allLayers, true>},
    {"-alpha", 0, 0, 0, toolSet<&S::alpha, true>},
    {"-amb", 1, 642, 643, toolFloat<&S::ambient, kAmbientRange>},
    {"-autosize", 0, 0, 0, toolSet<&S::autoSize, true>},
    {"-bd", 1, 644, 645, setBitDepth},
    {"-bg", 3, 646, 647, [](S &s, ToolOptionWords &w) { return w.reals(3, 0.0, 1.0, s.background); }},
    {"-bri", 1, 648, 649, toolFloat<&S::brightness, kBrightnessRange>},
    {"-contr", 1, 650, 651, toolFloat<&S::contrast, kContrastRange>},
    {"-delete", 0, 0, 0, toolSet<&S::deleteSurfaces, true>},
    {"-df", 1, 652, 0, toolText<&S::defaultsFile>},
    {"-dir", 1, 653, 0, toolText<&S::folder>},
    {"-fill", 3, 654, 655, [](S &s, ToolOptionWords &w) {
       // Tells fillBakeSettings to start images blank in this colour; without it the colour is not
       // used.
       s.fill = true;
       return w.reals(3, 0.0, 1.0, s.fillColour);
     }},
    {"-frame", 9, 670, 670, setFrame},
    {"-gl", 0, 0, 0, toolSet<&S::glShading, true>},
    {"-i", 0, 0, 0, toolSet<&S::askOverwrite, true>},
    {"-illum", 0, 0, 0, toolSet<&S::illumination, true>},
    {"-inward", 0, 0, 0, toolSet<&S::inward, true>},
    {"-lf", 1, 656, 0, toolText<&S::layerFile>},
    {"-method", 1, 657, 0, setMethod},
    {"-newnames", 0, 0, 0, toolSet<&S::sourceNames, false>},
    {"-o", 1, 659, 0, toolText<&S::outputName>},
    {"-overwrite", 0, 0, 0, toolSet<&S::overwrite, true>},
    {"-pad", 0, 0, 0, toolSet<&S::edgeFill, true>},
    {"-pix", 1, 660, 661, setTexelsPerUnit},
    {"-pow", 0, 0, 0, toolSet<&S::powerOfTwo, true>},
    {"-proj", 1, 668, 0, setProjection},
    {"-rb", 1, 662, 663, toolInt<&S::reflectionDepth, 0, 2147483647>},
    {"-replace", 0, 0, 0, toolSet<&S::replace, true>},
    {"-reset", 0, 0, 0, toolSet<&S::reset, true>},
    {"-sh", 0, 0, 0, toolSet<&S::lights, true>},
    {"-sharedtexels", 0, 0, 0, toolSet<&S::sharedTexels, true>},
    {"-soft", 0, 0, 0, toolSet<&S::softShadows, true>},
    {"-useUV", 0, 0, 0, toolSet<&S::ignoreOwnCoordinates, false>},
    {"-v", 0, 0, 0, toolVerboseSwitch<S>},
    {"-x", 1, 664, 665, toolInt<&S::width, 1, M2T_MAX_SIDE>},
    {"-y", 1, 666, 667, toolInt<&S::height, 1, M2T_MAX_SIDE>},
};

}  // namespace

// Returns -1 for a null or unknown extension. "TGA" gives 2, but "jpeg" and "tiff" give -1 since
// the whole word must match. texWriteImage counts an image with a negative format as a failed
// save.
int texImageFormatFromExtension(const char *extension) {
  if (!extension) return -1;
  for (const ExtensionFormat &f : kFormats)
    if (!strcasecmp(extension, f.extension)) return f.format;
  return -1;
}

// Sets the default projection, scans the options, then requires exactly two names after them: the
// solution and the image name template. On TEX_OPTIONS_BAD the settings may be partly filled, so
// the caller must not bake with them.
texParseResult texParseOptions(int argc, char **argv, texSettings *s) {
  // The defaults, a unit frame in the xy plane, must be set before the scan, or they would
  // overwrite what -frame and -proj stored.
  s->projection.flags = 0;
  s->projection.v0 = vec3{0, 0, 0};
  s->projection.v1 = vec3{1, 0, 0};
  s->projection.v2 = vec3{0, 1, 0};
  ToolOptionRules rules;
  rules.countFirst = false;
  const ToolOptionScan<texSettings> scan = toolScanOptions(kOptions, argc, argv, *s, rules);
  // Index of the word the scan stopped at: the unknown option, or after a good scan the first file
  // name.
  const int at = scan.at;
  switch (scan.problem) {
    case TOOL_OPTION_NONE:
      break;
    case TOOL_OPTION_UNKNOWN:
      errno = 0, messageSetLastError("qvmsg", 36, argv[at]);
      return TEX_OPTIONS_BAD;
    case TOOL_OPTION_MISSING:
      errno = 0, messageSetLastError("qvmsg", scan.option->missingMessage);
      return TEX_OPTIONS_BAD;
    case TOOL_OPTION_REPEATED:
    case TOOL_OPTION_REFUSED:
      // No message is set here, since it would replace the more exact one a setter recorded, such
      // as 645 from setBitDepth.
      return TEX_OPTIONS_BAD;
  }
  // For "zrtex -x 4 room.zr Mt.bmp" argc is 5 and the scan stops at 3, which leaves 2 names.
  const int names = argc - at;
  if (names < 2) {
    errno = 0;
    // Quotes the last word of the command line, which is an option or its value when no name was
    // given at all.
    messageSetLastError("qvmsg", 37, argv[argc - 1]);
    return TEX_OPTIONS_BAD;
  }
  if (names > 2) {
    // A third file, or an option after the template ("room.zr Mt.bmp -x 4").
    errno = 0;
    // In that example argv[at + 2] is "-x", the first word too many, and argv[at + 1] is the
    // template "Mt.bmp" it follows.
    messageSetLastError("qvmsg", 76, argv[at + 2], argv[at + 1]);
    return TEX_OPTIONS_BAD;
  }
  s->input = argv[at];
  s->nameTemplate = argv[at + 1];
  s->format = texImageFormatFromExtension(pathGetExtension(s->nameTemplate.c_str()));
  // Checked before anything is read, so an unusable template ends the run early. The format found
  // here serves the images numbered from the template; those named after a source texture take
  // theirs from that texture's extension.
  if (s->format < 0 || s->format == kGif) {
    errno = 0, messageSetLastError("qvmsg", 636);
    return TEX_OPTIONS_BAD;
  }
  return TEX_OPTIONS_OK;
}

void texUsage(void) {
  struct Line {
    int number;
    int intArgument;  // -1: none
  };
  // The lines follow the options' alphabetical order.
  const Line kLines[] = {{35, -1},  {599, -1}, {600, 1},   {601, -1}, {602, -1}, {603, -1},
                         {604, -1}, {605, 24}, {606, -1}, {607, -1}, {608, -1}, {609, -1},
                         {610, -1}, {611, -1}, {612, -1}, {633, -1}, {613, -1}, {614, -1},
                         {615, -1}, {631, -1}, {616, -1}, {617, -1}, {618, -1}, {619, -1},
                         {686, -1}, {620, -1}};
  messageTell("qvmsg", MSG_INFO, 598, toolProgramName());
  // The argument is passed only to lines that have one. A new line without an argument needs -1,
  // as 0 would count as a value to print.
  for (const Line &l : kLines) {
    if (l.intArgument >= 0) messageTell("qvmsg", MSG_INFO, l.number, l.intArgument);
    else messageTell("qvmsg", MSG_INFO, l.number);
  }
  // This line takes a floating-point argument, which Line cannot hold, so it is told on its own
  // and splits the list in two.
  messageTell("qvmsg", MSG_INFO, 621, 1000.0);
  // Continues the list after 621; a line for a new option belongs in whichever half keeps the
  // alphabetical order.
  const Line kRest[] = {{622, -1}, {632, -1}, {623, 10}, {624, -1}, {625, -1}, {626, -1},
                        {28942, -1}, {627, -1}, {685, -1}, {628, -1}, {629, 128}, {630, 128}};
  for (const Line &l : kRest) {
    if (l.intArgument >= 0) messageTell("qvmsg", MSG_INFO, l.number, l.intArgument);
    else messageTell("qvmsg", MSG_INFO, l.number);
  }
}
