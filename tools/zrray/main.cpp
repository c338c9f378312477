// zrray, the ray-trace driver: a solution traced into image files.
#include "raydriver.h"
#include "rayimage.h"
#include "rayrows.h"
#include "toolmain.h"
#include "toolstartroom.h"

namespace {

const rayOutput kImageFiles = {rayOutputBegin, rayOutputPixel, rayOutputRow, rayOutputEnd,
                               rayRecoverRow, rayOutputKeep, rayOutputWritingName, rayOutputStamp,
                               rayOutputPartialStamp};

}  // namespace

// Its initialisers and its usage took 1.0 MB beside the libraries loaded (the
// least limit that printed it, less the least that loaded them); 4 MB, for
// another locale's or machine's libraries.
TOOL_START_ROOM(4u << 20)

int main(int argc, char **argv) {
  return toolRunMain([](int n, char **words) -> int { rayRun(n, words, RAY_IMAGES, kImageFiles); }, argc, argv);
}
