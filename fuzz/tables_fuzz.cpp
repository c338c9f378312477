// libFuzzer target: the attribute, layer, lamp and block tables, in text
// and binary, as the model holds them. The first byte picks the reader
// (and, for the binary attribute and lamp tables, the variant), the rest
// is the file. What was read is written again. With QV_FUZZ_SEEDS set to
// a folder the program writes the seeds of fuzz/seeds/tables there and ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "attrfile.h"
#include "blockfile.h"
#include "blocktable.h"
#include "fuzzinput.h"
#include "lamptable.h"
#include "layertable.h"
#include "model.h"
#include "seedmodel.h"
#include "texturetable.h"

namespace {

// Reads from the stream, or from the file by name; `variant` is the
// second bit of the selector. Like their callers, the reader frees the
// table it reads first: the readers set their tables up anew.
struct Reader {
  const char *name;
  int (*read)(model *m, FILE *f, const char *path, int variant);
  void (*write)(model *m, FILE *f);  // the text or record the reader takes
};

void writeAttrs(model *m, FILE *f) { attrWriteTableAscii(f, &m->attrs, 1); }
void writeAttrsBinary(model *m, FILE *f) { attrWriteTableBinary(f, &m->attrs, &m->textures); }
void writeLayers(model *m, FILE *f) { layerWriteTableAscii(f, &m->layers, 1); }
void writeLayersBinary(model *m, FILE *f) { layerWriteTableBinary(f, &m->layers); }
void writeLamps(model *m, FILE *f) { lampWriteTableAscii(f, &m->lamps, 1); }
void writeLampsBinary(model *m, FILE *f) { lampWriteTableBinary(f, &m->lamps); }
void writeBlocks(model *m, FILE *f) {
  std::fprintf(f, "\nBlock Table: seed\n\n");
  textureTableWriteAscii(f, &m->textures, 1);
  attrWriteTableAscii(f, &m->attrs, 1);
  layerWriteTableAscii(f, &m->layers, 1);
  lampWriteTableAscii(f, &m->lamps, 1);
  blockWriteTableAscii(f, &m->blocks, &m->orientations, 1, nullptr);
}
void writeAttrFile(model *m, FILE *f) {
  textureTableWriteAscii(f, &m->textures, 1);
  attrWriteTableAscii(f, &m->attrs, 1);
}

const Reader kReaders[] = {
    {"attrs", [](model *m, FILE *f, const char *, int) {
       attrTableFree(&m->attrs);
       return attrReadTableAscii(f, &m->attrs, &m->textures);
     }, writeAttrs},
    {"attrsbinary", [](model *m, FILE *f, const char *, int variant) {
       attrTableFree(&m->attrs);
       return attrReadTableBinary(f, &m->attrs, variant ? nullptr : &m->textures, variant);
     }, writeAttrsBinary},
    {"layers", [](model *m, FILE *f, const char *, int) {
       m->currentLayer = nullptr;
       layerTableFree(&m->layers);
       return layerReadTableAscii(f, &m->layers, &m->attrs);
     }, writeLayers},
    {"layersbinary", [](model *m, FILE *f, const char *, int) {
       m->currentLayer = nullptr;
       layerTableFree(&m->layers);
       return layerReadTableBinary(f, &m->layers, &m->attrs);
     }, writeLayersBinary},
    {"lamps", [](model *m, FILE *f, const char *, int) {
       lampTableFree(&m->lamps);
       return lampReadTableAscii(f, &m->lamps, nullptr);
     }, writeLamps},
    {"lampsbinary", [](model *m, FILE *f, const char *, int variant) {
       lampTableFree(&m->lamps);
       return lampReadTableBinary(f, &m->lamps, variant ? 6 : 7);
     }, writeLampsBinary},
    {"blocks", [](model *m, FILE *, const char *path, int variant) {
       modelFree(m);
       return blockReadTableAscii(path, m, nullptr, 0, variant);
     }, writeBlocks},
    {"attrfile", [](model *m, FILE *, const char *path, int) {
       attrTableFree(&m->attrs);
       return attrReadFile(path, &m->attrs, &m->textures);
     }, writeAttrFile},
};
constexpr int kReaderCount = sizeof kReaders / sizeof kReaders[0];

void writeSeeds(const std::string &folder) {
  model m;
  modelInit(&m);
  if (fuzz::readSeedModel(&m)) {
    for (int r = 0; r < kReaderCount; ++r) {
      const std::string bytes = fuzz::written([&](FILE *f) { kReaders[r].write(&m, f); });
      fuzz::saveSeed(folder, kReaders[r].name, std::string(1, char(r)) + bytes);
    }
  }
  modelFree(&m);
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
  const int selector = data[0];
  const Reader &reader = kReaders[selector % kReaderCount];
  const std::string path = fuzz::scratchFile(data + 1, size - 1, "tbl");
  FILE *in = fuzz::streamOf(data + 1, size - 1);
  if (path.empty() || !in) {
    if (in) std::fclose(in);
    return 0;
  }
  model m;
  modelInit(&m);
  if (reader.read(&m, in, path.c_str(), (selector / kReaderCount) & 1)) {
    if (FILE *out = std::fopen("/dev/null", "wb")) {
      reader.write(&m, out);
      std::fclose(out);
    }
  }
  std::fclose(in);
  modelFree(&m);
  return 0;
}
