// libFuzzer target: the photometric readers. The first byte picks the
// reader, the rest is the file: detection over every format, then IES,
// TM14 and QVLI on their own, and the binary and text lid records. A
// distribution read is written again as a binary record. With
// QV_FUZZ_SEEDS set to a folder the program writes the seeds of
// fuzz/seeds/photometry there and ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzzinput.h"
#include "geompi.h"
#include "ies.h"
#include "lid.h"
#include "lidformat.h"
#include "lidrecord.h"
#include "qvli.h"
#include "tm14.h"

namespace {

struct Reader {
  const char *name;
  int (*read)(lid *l, FILE *f);
  int (*write)(const lid *l, FILE *f);  // the writer of its seeds
};

int readAny(lid *l, FILE *f) { return lidReadAnyStream(l, f, nullptr); }
int readIes(lid *l, FILE *f) { return iesReadStream(l, f, nullptr); }
int readText(lid *l, FILE *f) { return lidTextRead(l, f, nullptr); }

const Reader kReaders[] = {
    {"any", readAny, iesWriteStream},       {"ies", readIes, iesWriteStream},
    {"tm14", cibseReadStream, cibseWriteStream}, {"qvli", qvliReadStream, qvliWriteStream},
    {"binary", lidBinaryRead, lidBinaryWrite}, {"text", readText, lidTextWrite},
};
constexpr int kReaderCount = sizeof kReaders / sizeof kReaders[0];

// A table of each symmetry, and a spot.
void makeSeedLid(lid *l, int kind) {
  using qvgeom::kPiF;
  if (kind == 3) {
    lidMakeSpot(l, 1200.0f, 0.7f, 0.9f);
    return;
  }
  const int symmetry = kind == 0 ? LID_SYM_AXIAL : kind == 1 ? LID_SYM_BILATERAL : LID_SYM_NONE;
  const int horizontal = kind == 0 ? 1 : 3;
  const float range = kind == 1 ? kPiF : 1.5f * kPiF;
  lidTable t{};
  lidTableCreate(&t, 5, horizontal, symmetry, 0);
  for (int i = 0; i < 5; ++i) lidTableSetVertical(&t, i, i * kPiF / 4);
  for (int j = 0; j < horizontal; ++j) lidTableSetHorizontal(&t, j, horizontal > 1 ? j * range / 2 : 0);
  for (int j = 0; j < horizontal; ++j)
    for (int i = 0; i < 5; ++i) lidTableSetIntensity(&t, i, j, 100.0f * (5 - i) + 10.0f * j);
  lidTableFinish(&t);
  lidMakeGoniometric(l, 1000.0f, nullptr, &t);
}

void writeSeeds(const std::string &folder) {
  for (int r = 0; r < kReaderCount; ++r) {
    for (int kind = 0; kind < 4; ++kind) {
      lid l;
      lidInit(&l);
      makeSeedLid(&l, kind);
      std::string bytes(1, char(r));
      bytes += fuzz::written([&](FILE *f) { kReaders[r].write(&l, f); });
      fuzz::saveSeed(folder, std::string(kReaders[r].name) + std::to_string(kind), bytes);
      lidFree(&l);
    }
  }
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
  if (size == 0) return 0;
  const Reader &reader = kReaders[data[0] % kReaderCount];
  FILE *in = fuzz::streamOf(data + 1, size - 1);
  if (!in) return 0;
  lid l;
  lidInit(&l);
  if (reader.read(&l, in)) {
    if (FILE *out = std::fopen("/dev/null", "wb")) {
      lidBinaryWrite(&l, out);
      std::fclose(out);
    }
  }
  std::fclose(in);
  lidFree(&l);
  return 0;
}
