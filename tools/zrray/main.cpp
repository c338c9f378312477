// zrray, the ray-trace driver: a solution traced into image files.
#include "raydriver.h"
#include "rayimage.h"
#include "rayrows.h"

namespace {

const rayOutput kImageFiles = {rayOutputBegin, rayOutputPixel, rayOutputRow, rayOutputEnd,
                               rayRecoverRow, rayOutputKeep, rayOutputWritingName, rayOutputStamp,
                               rayOutputPartialStamp};

}  // namespace

int main(int argc, char **argv) { rayRun(argc, argv, RAY_IMAGES, kImageFiles); }
