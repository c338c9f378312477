// libFuzzer target: the smaller scene records. The first byte picks the
// reader, the rest is the input: natural light (text and binary), texture
// orientations (the solution record of each version and the preparation
// file's text block) and texture tables (text and binary). What was read
// is written again. With QV_FUZZ_SEEDS set to a folder the program writes
// the seeds of fuzz/seeds/scenefiles there and ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzzinput.h"
#include "model.h"
#include "natlight.h"
#include "polygontexture.h"
#include "seedmodel.h"
#include "texorientstore.h"
#include "texturetable.h"

namespace {

// Reads with the byte after the selector as a parameter where the reader
// takes one (a file version, a merge flag), from the stream after it.
struct Reader {
  const char *name;
  int (*read)(FILE *f, int parameter, textureTable *table, textureOrientation *record);
};

const vec3 kUp = {0, 0, 1};

const Reader kReaders[] = {
    {"natlight", [](FILE *f, int, textureTable *, textureOrientation *) {
       return natLightReadAscii(f);
     }},
    {"natlightbinary", [](FILE *f, int parameter, textureTable *, textureOrientation *) {
       return natLightReadBinary(f, parameter & 1);
     }},
    {"texorient", [](FILE *f, int parameter, textureTable *, textureOrientation *record) {
       return texOrientReadRecord(f, record, parameter % 16, &kUp);
     }},
    {"texorienttext", [](FILE *f, int parameter, textureTable *, textureOrientation *record) {
       return parameter & 1 ? texOrientReadAscii(f, record)
                            : texOrientReadAsciiVersion(f, record, parameter % 8);
     }},
    {"textures", [](FILE *f, int, textureTable *table, textureOrientation *) {
       return textureTableReadAscii(f, table);
     }},
    {"texturesbinary", [](FILE *f, int, textureTable *table, textureOrientation *) {
       return textureTableRead(f, table);
     }},
};
constexpr int kReaderCount = sizeof kReaders / sizeof kReaders[0];

void writeBack(int reader, FILE *f, textureTable *table, const textureOrientation *record) {
  switch (reader) {
    case 0: natLightWriteAscii(f); break;
    case 1: natLightWriteBinary(f); break;
    case 2: texOrientWriteRecord(f, record); break;
    case 3: texOrientWriteBlockAscii(f, record, "\t"); break;
    case 4: textureTableWriteAscii(f, table, 1); break;
    default: textureTableWrite(f, table); break;
  }
}

void writeSeeds(const std::string &folder) {
  model m;
  modelInit(&m);
  fuzz::readSeedModel(&m);
  textureOrientation record{};
  record.flags = 0x0800;
  record.v0 = {0, 0, 0};
  record.v1 = {1, 0, 0};
  record.v2 = {0, 1, 0};
  // The parameter byte: the newest version, or merge off.
  const char parameters[kReaderCount] = {0, 0, 9, 6, 0, 0};
  for (int r = 0; r < kReaderCount; ++r) {
    const std::string bytes = fuzz::written([&](FILE *f) { writeBack(r, f, &m.textures, &record); });
    fuzz::saveSeed(folder, kReaders[r].name, std::string{char(r), parameters[r]} + bytes);
  }
  modelFree(&m);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::beQuiet();
  texOrientInit();
  if (const char *folder = std::getenv("QV_FUZZ_SEEDS")) {
    writeSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const int reader = data[0] % kReaderCount;
  FILE *in = fuzz::streamOf(data + 2, size - 2);
  if (!in) return 0;
  natLightReset();
  textureTable table;
  textureTableInit(&table);
  textureOrientation record{};
  if (kReaders[reader].read(in, data[1], &table, &record)) {
    if (FILE *out = std::fopen("/dev/null", "wb")) {
      writeBack(reader, out, &table, &record);
      std::fclose(out);
    }
  }
  std::fclose(in);
  textureTableFree(&table);
  return 0;
}
