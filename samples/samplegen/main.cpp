// samplegen: writes the sample models with the files they refer to.
//
//   samplegen room <out-dir>             room.zm, downlight.ies, floor.rgb
//   samplegen large <out-dir> [patches]  large.zm (about 50000 patches once
//                                        meshed), downlight.ies, floor.rgb
//   samplegen hall <out-dir>             hall.zm, downlight.ies, floor.rgb
//
// The files are written into <out-dir> (made when missing) under bare
// names, so that a model names its files relative to itself and the same
// command always writes the same bytes. Exit status 0, or 1 after an error.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "model.h"
#include "pathlist.h"
#include "prepfile.h"
#include "procparams.h"
#include "qvmessage.h"
#include "samplefiles.h"
#include "samplemodels.h"
#include "solapi.h"

namespace {

constexpr int kDefaultPatches = 50000;

enum Model { ROOM, LARGE, HALL };

struct Options {
  Model model = ROOM;
  const char *folder = nullptr;
  int patches = kDefaultPatches;
};

// 1 with the options, 0 for the usage, -1 after telling a bad argument.
int parseOptions(int argc, char **argv, Options &options) {
  if (argc < 3 || argc > 4) return 0;
  if (std::strcmp(argv[1], "room") != 0 && std::strcmp(argv[1], "large") != 0 &&
      std::strcmp(argv[1], "hall") != 0) {
    messageTell("samplegen", 6, 6, argv[1]);
    return 0;
  }
  if (std::strcmp(argv[1], "large") == 0) options.model = LARGE;
  else if (std::strcmp(argv[1], "hall") == 0 && argc == 3) options.model = HALL;
  else if (std::strcmp(argv[1], "room") != 0 || argc == 4) return 0;
  options.folder = argv[2];
  if (argc == 4) {
    char *end = nullptr;
    const long patches = std::strtol(argv[3], &end, 10);
    if (*end || end == argv[3] || patches < 100 || patches > 10000000) {
      messageTell("samplegen", 6, 4, argv[3]);
      return -1;
    }
    options.patches = static_cast<int>(patches);
  }
  return 1;
}

// Builds the model and writes it with its files into the working folder.
int writeSample(const Options &options) {
  const char *const names[] = {"room.zm", "large.zm", "hall.zm"};
  const char *name = names[options.model];
  if (!writeDownlightFile(kDownlightFile) || !writeFloorTexture(kFloorTexture)) return 0;
  model m{};
  modelInit(&m);
  const int built = options.model == LARGE  ? buildLargeModel(&m, options.patches)
                    : options.model == HALL ? buildHall(&m)
                                            : buildSampleRoom(&m);
  // The file's defaults carry the room's element sizes: 0.25 m keeps the
  // light of a point-lit room within about 1% of an independent reference
  // (bench/accuracy), where the defaults' 2 m elements (capped at the
  // room's 0.5 m patches) are 2 to 3% off; the large model and the hall
  // keep the defaults.
  if (options.model == ROOM) {
    solSetReceiverMaxElementSize(0.25f);
    solSetReceiverMinElementSize(0.125f);
  }
  const int written = built && modelWriteAscii(name, &m, nullptr, 0);
  modelFree(&m);
  if (written) messageTell("samplegen", 4, 2, name);
  return written;
}

// Makes the folder when it is missing and works inside it; tells why not.
bool enterFolder(const char *folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error && chdir(folder) == 0) return true;
  std::error_code ignored;
  const bool inTheWay = std::filesystem::exists(folder, ignored) && !std::filesystem::is_directory(folder, ignored);
  const std::string reason = inTheWay ? messageFormat("samplegen", 28750) : error ? error.message() : std::strerror(errno);
  messageTell("samplegen", 6, 3, folder, reason.c_str());
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  const int parsed = parseOptions(argc, argv, options);
  if (parsed <= 0) {
    const bool asked = argc == 1 || (argc == 2 && std::strcmp(argv[1], "-h") == 0);
    messageTell("samplegen", asked ? 4 : 6, 1);
    return asked ? 0 : 1;
  }
  if (!enterFolder(options.folder)) return 1;
  messageClearError();
  solInit(1);
  // The sample carries no search paths: the environment's are the user's.
  pathList *none = pathListCreate(nullptr);
  solSetLidPathList(none);
  solSetTexturePathList(none);
  pathListDestroy(none);
  const int ok = writeSample(options);
  if (!ok) messageTell("samplegen", 6, 28751, messageGetLastError());
  solFree();
  return ok ? 0 : 1;
}
