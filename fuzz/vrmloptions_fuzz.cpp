// libFuzzer target: the command line of zrvrml, one word a line. Options
// that parse are given to the VRML writer, which writes the world of the
// seed model's solution into scratch files, so that the lists of levels and
// distances reach the tree they shape. The target writes no reports
// (verbosity 0) and no texture pixels; the program itself may.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzzinput.h"
#include "geomvec.h"
#include "model.h"
#include "modelapi.h"
#include "options.h"
#include "qvmessage.h"
#include "seedmodel.h"
#include "setup.h"
#include "solapi.h"
#include "vrmlwriter.h"

namespace {

constexpr size_t kMostWords = 64;
bool solved = false;

std::string scratchFolder() { return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp"; }
std::string scratchBase() { return "qvfuzz." + std::to_string(getpid()) + ".world"; }

// Every file the writer made for the base (the world and its inline files).
void removeWorld() {
  const std::string folder = scratchFolder(), base = scratchBase();
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d))
      if (std::string(e->d_name).rfind(base, 0) == 0) unlink((folder + "/" + e->d_name).c_str());
    closedir(d);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::beQuiet();
  solInit(1);
  static model seed;
  modelInit(&seed);
  solved = fuzz::readSeedModel(&seed) && meshBuildFromModel(&seed, 0.001f, 1.0f, nullptr, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::CommandLine line("zrvrml", std::string(reinterpret_cast<const char *>(data), size), kMostWords);
  vrmlToolSettings s;
  messageClearError();
  if (!vrmlToolParseOptions(line.argc(), line.argv(), &s) || !solved) return 0;
  s.verbosity = 0;
  s.embedTextures = 0;
  vrmlWriter *writer = vrmlWriterCreate();
  if (!writer) return 0;
  vrmlToolApplySettings(writer, s);
  vrmlWriterWrite(writer, (scratchFolder() + "/" + scratchBase()).c_str(), nullptr);
  vrmlWriterDestroy(writer);
  removeWorld();
  return 0;
}
