// zrrayf, the value ray tracer: a solution traced into files of pixel
// luminances or colours on the solution's own scale.
#include "raydriver.h"
#include "valuefile.h"

namespace {

const rayOutput kValueFiles = {rayfOutputBegin,       rayfOutputPixel, rayfOutputRow, rayfOutputEnd,
                               nullptr,               rayfOutputKeep,  rayfOutputWritingName,
                               nullptr,               nullptr};

}  // namespace

int main(int argc, char **argv) { rayRun(argc, argv, RAY_VALUES, kValueFiles); }
