// zrrayf, the value ray tracer: a solution traced into files of pixel
// luminances or colours on the solution's own scale.
#include "raydriver.h"
#include "valuefile.h"
#include "toolmain.h"

namespace {

const rayOutput kValueFiles = {rayfOutputBegin,       rayfOutputPixel, rayfOutputRow, rayfOutputEnd,
                               nullptr,               rayfOutputKeep,  rayfOutputWritingName,
                               nullptr,               nullptr};

}  // namespace

int main(int argc, char **argv) {
  return toolRunMain([](int n, char **words) -> int { rayRun(n, words, RAY_VALUES, kValueFiles); }, argc, argv);
}
