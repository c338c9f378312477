// libFuzzer target: material map files. Each input is read as a map and,
// when it reads, written again. With QV_FUZZ_SEEDS set to a folder the
// program writes the seeds of fuzz/seeds/cmap there and ends: a map of
// attributes and blocks, and a map of the oldest form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "attrtable.h"
#include "blocktable.h"
#include "cmap.h"
#include "fuzzinput.h"
#include "model.h"
#include "modelapi.h"
#include "seedmodel.h"

namespace {

void writeSeeds(const std::string &folder) {
  model m;
  modelInit(&m);
  fuzz::readSeedModel(&m);
  cmap c;
  cmapInit(&c, 12);
  const int attrs = attrTableCount(&m.attrs);
  for (int i = 0; i < attrs && i < 4; ++i) cmapSetAttr(attrTableGet(&m.attrs, i), 2 * i, &c);
  const int blocks = blockTableCount(&m.blocks);
  for (int i = 0; i < blocks && i < 3; ++i) cmapSetBlock(&m, blockTableGet(&m.blocks, i), 2 * i + 1, &c);
  const std::string path = folder + "/.writing";
  if (cmapWriteFile(path.c_str(), &c)) {
    // The map names itself: a relative name, so that the seed holds no
    // folder of the machine that wrote it.
    std::string bytes = fuzz::fileBytes(path);
    const std::size_t at = bytes.find(path);
    if (at != std::string::npos) bytes.replace(at, path.size(), "map");
    fuzz::saveSeed(folder, "map", bytes);
  }
  std::remove(path.c_str());
  cmapFree(&c);
  modelFree(&m);
  fuzz::saveSeed(folder, "old",
                 "Color Map: old.map\nMap Size: 2\n"
                 "Attr: Red\n\tFlags: 0x20\n\tDiffuse: 1 0 0\n"
                 "Attr: Grey\n\tFlags: 0x0\n\tDiffuse: 0.5 0.5 0.5\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::beQuiet();
  if (const char *folder = std::getenv("QV_FUZZ_SEEDS")) {
    writeSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzz::scratchFile(data, size, "map");
  if (path.empty()) return 0;
  cmap c{};
  if (cmapReadFile(path.c_str(), &c, nullptr)) {
    const std::string copy = path + ".out";
    cmapWriteFile(copy.c_str(), &c);
    std::remove(copy.c_str());
  }
  cmapFree(&c);
  return 0;
}
