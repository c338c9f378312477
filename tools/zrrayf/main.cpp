// zrrayf, the value ray tracer: a solution traced into files of pixel
// luminances or colours on the solution's own scale.
#include "raydriver.h"
#include "valuefile.h"
#include "toolmain.h"
#include "toolstartroom.h"

namespace {

const rayOutput kValueFiles = {rayfOutputBegin,       rayfOutputPixel, rayfOutputRow, rayfOutputEnd,
                               nullptr,               rayfOutputKeep,  rayfOutputWritingName,
                               nullptr,               nullptr};

}  // namespace

// Its initialisers and its usage took 1.0 MB beside the libraries loaded (the
// least limit that printed it, less the least that loaded them); 4 MB, for
// another locale's or machine's libraries.
TOOL_START_ROOM(4u << 20)

int main(int argc, char **argv) {
  return toolRunMain([](int n, char **words) -> int { rayRun(n, words, RAY_VALUES, kValueFiles); }, argc, argv);
}
