// zrray, the ray-trace driver: a solution traced into image files.
#include "raydriver.h"
#include "rayimage.h"
#include "rayrows.h"
#include "toolmain.h"

namespace {

const rayOutput kImageFiles = {rayOutputBegin, rayOutputPixel, rayOutputRow, rayOutputEnd,
                               rayRecoverRow, rayOutputKeep, rayOutputWritingName, rayOutputStamp,
                               rayOutputPartialStamp};

}  // namespace

int main(int argc, char **argv) {
  return toolRunMain([](int n, char **words) -> int { rayRun(n, words, RAY_IMAGES, kImageFiles); }, argc, argv);
}
