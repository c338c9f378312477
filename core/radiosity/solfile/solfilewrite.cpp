// Writing a solution file: the sections in order, the table of visible
// layers, the progress over the surfaces, and the named file that replaces
// an earlier one only once it is complete.
#include <cerrno>
#include <cmath>
#include <string>

#include "attrfile.h"
#include "attrtable.h"
#include "defaults.h"
#include "fileio.h"
#include "lamptable.h"
#include "layertable.h"
#include "lightlists.h"
#include "natlight.h"
#include "qvmessage.h"
#include "solfile_private.h"
#include "solnames.h"
#include "surflist.h"
#include "texturetable.h"
#include "viewfile.h"

using namespace solfile;

namespace {

// Copies of the layers that are visible or on, for a write of the visible
// layers only.
struct VisibleLayers {
  layerTable table{};
  bool used = false;

  VisibleLayers(const solFileTables *tables, int visibleOnly) {
    if (!visibleOnly) return;
    used = true;
    layerTableInit(&table);
    for (int i = 0, n = layerTableCount(tables->layers); i < n; ++i) {
      layer *l = layerTableGet(tables->layers, i);
      if (l && (l->flags & (LAYER_VISIBLE | LAYER_ON)))
        layerCopy(l, &table, tables->attrs, tables->textures);
    }
    layerTableSort(&table);
  }
  ~VisibleLayers() {
    if (used) layerTableFree(&table);
  }
  VisibleLayers(const VisibleLayers &) = delete;
  VisibleLayers &operator=(const VisibleLayers &) = delete;
};

bool writeTables(FILE *stream, const solFileTables *tables, layerTable *layers) {
  if (!defaultsWriteBinary(stream)) return false;
  if (!viewWrite(stream, tables->view)) return false;
  if (!textureTableWrite(stream, tables->textures)) return false;
  if (!attrWriteTableBinary(stream, tables->attrs, tables->textures)) return false;
  if (!layerWriteTableBinary(stream, layers)) return false;
  natLightWriteBinary(stream);  // a failed write shows in the stream's error state
  return lampWriteTableBinary(stream, tables->lamps) != 0;
}

bool finite(const color &c) {
  return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b);
}

bool elementFinite(const solElement *e) {
  if (!finite(e->unshot)) return false;
  for (const elementVertex *v : e->corners)
    if (v && !finite(v->colour)) return false;
  if (e->kind == ELEMENT_LEAF) {
    for (const elementVertex *v : e->midEdge)
      if (v && !finite(v->colour)) return false;
    return true;
  }
  for (const solElement *child : e->children)
    if (child && !elementFinite(child)) return false;
  return true;
}

// Every vertex colour and unshot colour of the mesh is a finite number.
bool colorsFinite() {
  for (const solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    for (const solPatch *p = s->patches; p; p = p->next)
      if (p->root && !elementFinite(p->root)) return false;
  return true;
}

// The file numbers textures in 16 bits, attributes and layers by 16-bit
// signed positions and lamps in a 16-bit count: a larger table would wrap
// and come back with other records, so it is refused with 12836 before
// anything is written.
bool tablesFit(const solFileTables *tables, layerTable *layers) {
  struct Limit {
    const char *table;
    int count, most;
  };
  const Limit limits[] = {
      {"texture", tables->textures ? textureTableCount(tables->textures) : 0, 32767},
      {"attribute", tables->attrs ? attrTableCount(tables->attrs) : 0, 32768},
      {"layer", layers ? layerTableCount(layers) : 0, 32768},
      {"lamp", tables->lamps ? lampTableCount(tables->lamps) : 0, 65535},
  };
  for (const Limit &l : limits)
    if (l.count > l.most) {
      errno = 0;
      messageSetLastError("qvmsg", 12836, l.table, l.count, l.most);
      return false;
    }
  return true;
}

bool isStandardName(const char *name) {
  return !name || !*name || (name[0] == '\n' && !name[1]);
}

}  // namespace

int solWriteStream(FILE *stream, const solFileTables *tables, progressFunc progress, int steps,
                   int visibleLayers) {
  if (!stream || !tables) return 0;
  // A colour that is not a number would be read back as a valid solution:
  // refused with 12834 before anything is written.
  if (!colorsFinite()) {
    errno = 0;  // not a system error: no reason text after the message
    messageSetLastError("qvmsg", 12834);
    return 0;
  }
  VisibleLayers visible(tables, visibleLayers);
  layerTable *layers = visible.used ? &visible.table : tables->layers;
  if (!tablesFit(tables, layers)) return 0;
  if (std::fprintf(stream, "%s\n!\n", SOL_FILE_MAGIC) < 0) return 0;
  solHeader header;
  buildHeader(visibleLayers, &header, true);
  struct Dropped {
    ~Dropped() { dropNumbering(); }
  } dropped;
  unsigned char bytes[kHeaderSize];
  solHeaderEncode(&header, bytes);
  if (!put(stream, bytes, sizeof bytes)) return 0;

  if (!writeTables(stream, tables, layers)) return 0;
  lightFileSetTables(tables->layers, tables->attrs, tables->textures);
  if (!lightListsWrite(stream, visibleLayers, visible.used ? &visible.table : nullptr)) return 0;

  const bool reporting = steps >= 1 && progress;
  const uint64_t total = solHeaderVertexTotal(&header);
  const double interval = double(total) / (steps >= 1 ? steps : 1);
  if (reporting) progress(0.0f);
  solFileTables written = *tables;
  written.layers = layers;
  uint64_t running = 0;
  uint32_t reports = 0;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    if (!isWritten(s, visibleLayers)) continue;
    uint32_t count = 0;
    if (!solWriteSurface(stream, &written, s, &count, visibleLayers)) {
      if (reporting) progress(1.0f);
      return 0;
    }
    running += count;
    if (reporting && double(running) > double(uint64_t(reports * interval))) {
      ++reports;
      progress(float(double(running) / double(total)));
    }
  }
  const bool trailWritten = writeDecisions(stream, visibleLayers) && writeBudget(stream);
  if (reporting) progress(1.0f);
  return trailWritten && !std::ferror(stream) ? 1 : 0;
}

int solWriteNamedFile(const solFileTables *tables, progressFunc progress, int steps,
                      int visibleLayers) {
  const char *name = solGetWriteName();
  FILE *file = fileOpen(name, "wb");
  if (!file) {
    messageSetLastError("qvmsg", 12800, isStandardName(name) ? "" : name);
    return 0;
  }
  const std::string shown = isStandardName(name) ? messageFormat("qvmsg", 5010) : name;
  int streamed = 0;
  FileFolderHold folder(name);
  try {
    streamed = solWriteStream(file, tables, progress, steps, visibleLayers);
  } catch (...) {
    // Memory running out in the middle leaves no unfinished file behind.
    fileDiscard(file);
    throw;
  }
  if (!streamed) {
    // A section that refused (a light's name, say) has told why; a failed
    // write has not.
    const bool writeFailed = std::ferror(file) != 0;
    const int reason = errno;
    fileDiscard(file);
    if (writeFailed) {
      errno = reason;
      messageSetLastError("qvmsg", 5009, shown.c_str());
    }
    return 0;
  }
  if (fileClose(file) != 0) {
    messageSetLastError("qvmsg", 5009, shown.c_str());
    return 0;
  }
  return 1;
}
