// Merging a solution file into the loaded solution: the file's tables are
// read into tables of their own, and only what its lights and surfaces use
// is copied into the solution's.
#include "attrfile.h"
#include "attrtable.h"
#include "defaults.h"
#include "lamptable.h"
#include "layertable.h"
#include "lightlists.h"
#include "natlight.h"
#include "qvmessage.h"
#include "solfile_private.h"
#include "texturetable.h"
#include "viewfile.h"

using namespace solfile;

namespace {

constexpr char kMergeLampTableName[] = "Rad Merge Source Table";

// The merged file's own tables, alive for the merge.
struct MergeTables {
  textureTable textures{};
  attrTable attrs{};
  layerTable layers{};
  lampTable lamps{};
  solFileTables tables{};

  MergeTables() {
    textureTableInit(&textures);
    tables = {nullptr, &attrs, &textures, &layers, &lamps};
  }
  ~MergeTables() {
    layerTableFree(&layers);
    attrTableFree(&attrs);
    textureTableFree(&textures);
    lampTableFree(&lamps);
  }
  MergeTables(const MergeTables &) = delete;
  MergeTables &operator=(const MergeTables &) = delete;
};

bool mergeSections(FILE *in, const solFileTables *tables, MergeTables &file) {
  const int version = readState().version;
  if (version >= kFirstDefaults) {
    if (!defaultsReadPathLists(in, version)) return failRead(in, 12805);
    view dropped = *tables->view;
    if (!viewRead(in, &dropped)) return failRead(in, 12806);
  }
  if (version >= kFirstTextures && !textureTableRead(in, &file.textures))
    return failRead(in, 12807);
  if (!attrReadTableBinary(in, &file.attrs, version >= kFirstTextures ? &file.textures : nullptr,
                           version < kFirstDefaults))
    return failRead(in, 12808);
  if (!layerReadTableBinary(in, &file.layers, &file.attrs)) return failRead(in, 12809);
  if (version >= kFirstNaturalLight) natLightReadBinary(in, 1);
  if (version < kFirstDefaults)
    lampTableInit(&file.lamps, kMergeLampTableName);
  else if (!lampReadTableBinary(in, &file.lamps, version))
    return failRead(in, 12810);
  attrTableSort(&file.attrs);
  layerTableSort(&file.layers);
  lampTableSort(&file.lamps);
  textureTableSort(&file.textures);
  if (!lampTableMerge(tables->lamps, &file.lamps)) return failRead(in, 12810);
  lightFileSetTables(tables->layers, tables->attrs, tables->textures);
  if (!lightListsRead(in, 1, &file.layers)) return failRead(in, 12811);
  return true;
}

}  // namespace

int solMergeStream(FILE *stream, const solFileTables *tables, progressFunc progress, int steps) {
  // The file's tables stay alive while its surfaces are read: their indices name them.
  MergeTables file;
  auto sections = [](FILE *in, const solFileTables *t, void *user) {
    MergeTables &source = *static_cast<MergeTables *>(user);
    readState().mergeSource = &source.tables;
    return mergeSections(in, t, source);
  };
  return readWholeStream(stream, tables, progress, steps, 1, sections, &file);
}
