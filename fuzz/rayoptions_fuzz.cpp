// libFuzzer target: the command lines of zrray and zrrayf. The first byte
// picks the program; the bytes up to a NUL are the words, one a line, and
// those after it the ray file that the word "@rays" names. Options that
// parse go through the set-up a run makes before tracing: the sample
// patterns of the antialias record, the frames of a camera animation, the
// image size and region, and the ray file's first rows, at a size this
// target caps (the program itself takes up to 65535 a side). The bytes
// after the NUL are also read as the name field of a partial image, whose
// stamp "-recover" compares.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fileio.h"
#include "fuzzinput.h"
#include "qvmessage.h"
#include "raydriver.h"
#include "rayoptions.h"
#include "raystamp.h"
#include "sample.h"
#include "toolanim.h"
#include "toolframes.h"
#include "traceimage.h"
#include "view.h"

namespace {

constexpr size_t kMostWords = 64;
constexpr long kMostPixels = 64 * 64;  // the cap of this target, not of the programs
constexpr int kMostFrames = 1000;

// Ten seconds at 30 frames per second along a short path.
const char kAnimation[] =
    "QVA02A\n\nfps\t30\nstart\t0s\nend\t10s\nloop\tfalse\n"
    "path {\n  {\n    1 1 1.5\n    along\n  }\n  {\n    3 3 1.5\n    along\n  }\n}\n"
    "motion {\n  {\n    0 0\n  }\n  {\n    10 2.8\n  }\n}\n";

toolAnimation *animation = nullptr;

void walkFrames(const raySettings &s) {
  if (!animation) return;
  // The programs end at frames the animation does not have.
  if (!toolAnimationFramesAsked(animation, s.fps, s.firstFrame, s.lastFrame, s.step)) return;
  toolAnimationFrames frames = toolAnimationFramesFor(animation, s.fps, s.firstFrame, s.lastFrame, s.step);
  toolFrameWalk walk = toolFrameWalkBegin(frames.range, s.step, nullptr);
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 1.0f);
  int frame = 0;
  for (int n = 0; n < kMostFrames && toolFrameWalkNext(&walk, &frame); ++n)
    toolAnimationView(animation, static_cast<float>(frame) / frames.rate, &v);
  toolFrameWalkEnd(&walk);
}

void makePatterns(const traceAntialias &aa) {
  samplePatternSet set{};
  if (samplePatternInit(&set, aa.level, aa.spread, aa.fields, aa.jitter, aa.gridPattern))
    samplePatternFree(&set);
}

void sizeImage(raySettings &s) {
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 1.0f);
  int width = s.width, height = s.height;
  if (!raySizeImage(&v, &width, &height, "fuzz.vw")) return;
  const rayRegion region = rayClampRegion(s.region, width, height);
  (void)region;
  rayFirstFieldRow(height, s.evenFirst);
}

void openRays(const raySettings &s, const std::string &rays) {
  if (s.rayFile.empty() || rays.empty()) return;
  FILE *stream = fileOpen(rays.c_str(), "r");
  if (!stream) return;
  int width = 0, height = 0;
  if (!rayReadRayFileSize(stream, &width, &height) || long(width) * height > kMostPixels) {
    fileClose(stream);
    return;
  }
  traceSetUseRayFile(1);
  traceRayFileOpen(width, height, stream);
  traceRayFileClose();  // closes the stream
  traceSetUseRayFile(0);
}

// An SGI header's name field: 79 bytes at most and a terminator.
void readStamp(const std::string &bytes) {
  char field[80] = {};
  std::memcpy(field, bytes.data(), bytes.size() < sizeof field - 1 ? bytes.size() : sizeof field - 1);
  rayStampSequence(field);
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 1.0f);
  const std::string wanted = rayStamp(&v, nullptr, rayRegion{}, raySettings{}, rayInputs{});
  rayStampDiffers(field, wanted);
  rayStampChangedInput(field, wanted);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::beQuiet();
  const std::string file = fuzz::scratchFile(reinterpret_cast<const uint8_t *>(kAnimation),
                                             sizeof kAnimation - 1, "qva");
  animation = toolAnimationRead(file.c_str(), nullptr);
  std::remove(file.c_str());  // read whole: the scratch file is done with
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const rayProgram program = data[0] & 1 ? RAY_VALUES : RAY_IMAGES;
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  const size_t nul = text.find('\0');
  std::string words = text.substr(0, nul);
  std::string rays;
  if (nul != std::string::npos) {
    const std::string bytes = text.substr(nul + 1);
    readStamp(bytes);
    rays = fuzz::scratchFile(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), "rays");
  }
  for (size_t at; (at = words.find("@rays")) != std::string::npos;) words.replace(at, 5, rays);
  fuzz::CommandLine line(program == RAY_IMAGES ? "zrray" : "zrrayf", words, kMostWords);
  raySettings s;
  messageClearError();
  if (rayParseOptions(line.argc(), line.argv(), &s, program)) {
    makePatterns(s.antialias);
    walkFrames(s);
    sizeImage(s);
    openRays(s, rays);
  }
  if (!rays.empty()) std::remove(rays.c_str());  // the scratch ray file is done with
  return 0;
}
