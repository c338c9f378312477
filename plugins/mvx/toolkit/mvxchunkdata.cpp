// A chunk's own data, read on first use from the stream the chunk lives in.
// Counts read from the file are checked against the chunk's length before
// anything is allocated for them.
#include <cstdlib>
#include <cstring>
#include <string>

#include "mvxtoolkit.h"

namespace {

// The kind found for a tag steers readData, FreeChunkDataMvx and CopyChunkDataMvx, so the three
// have to agree on it. A new kind needs a reader and a case in readData, a size in fixedSize if it
// is one flat block, or its own free and copy cases if it owns an inner array. The order of the
// first six values matters as well, because readPlain uses the kind as an index into kSizes.
enum DataKind {
  DATA_NONE, DATA_RAW, DATA_FLOATS, DATA_BYTES, DATA_SHORTS, DATA_LONGS, DATA_STRING, DATA_CHUNK_STRING,
  DATA_NODE_HEADER, DATA_VERTICES, DATA_VERTEX_FLAGS, DATA_TEXVERTS, DATA_FACES, DATA_MATERIAL_FACES,
  DATA_SMOOTHING, DATA_MAPPING, DATA_BOX_MAP, DATA_LAYERED_FOG, DATA_SHADOW, DATA_VIEW_ENTRY,
  DATA_AUTO_REFLECTION, DATA_KF_HEADER, DATA_TRACK
};

// Kinds with a reader of their own leave count at 0, since that reader knows the fields. Tracks
// are the exception: there count is the floats per key, and 0 is a real value meaning that a key
// carries no floats.
struct DataLayout {
  int first, last; // tag range, inclusive
  DataKind kind;
  int count;       // values of a plain run; a string's maximum; a track's floats per key
};

// Plain runs store no count in the file, so the number here decides how much is read: 0x7001
// yields seven 16-bit values and 0xB014 yields six floats. Changing a row also changes how data
// already in memory under that tag is copied and freed.
const DataLayout kLayouts[] = {
    {0x0010, 0x0010, DATA_FLOATS, 3}, {0x0011, 0x0012, DATA_BYTES, 3}, {0x0013, 0x0013, DATA_FLOATS, 3},
    {0x0030, 0x0030, DATA_SHORTS, 1}, {0x0031, 0x0031, DATA_FLOATS, 1}, {0x80F0, 0x80F0, DATA_STRING, 0},
    {0x0002, 0x0002, DATA_LONGS, 1}, {0x3D3E, 0x3D3E, DATA_LONGS, 1}, {0x0100, 0x0100, DATA_FLOATS, 1},
    {0x1400, 0x1400, DATA_FLOATS, 1}, {0x1410, 0x1410, DATA_FLOATS, 1}, {0x1450, 0x1450, DATA_FLOATS, 1},
    {0x1460, 0x1460, DATA_FLOATS, 1}, {0x1420, 0x1420, DATA_SHORTS, 1}, {0x1430, 0x1430, DATA_SHORTS, 1},
    {0x1440, 0x1440, DATA_LONGS, 1}, {0x1500, 0x1500, DATA_FLOATS, 3}, {0x1100, 0x1100, DATA_STRING, 12},
    {0x1300, 0x1300, DATA_FLOATS, 1}, {0x2200, 0x2200, DATA_FLOATS, 4}, {0x2300, 0x2300, DATA_FLOATS, 4},
    {0x2302, 0x2302, DATA_LAYERED_FOG, 0},
    {0x3010, 0x3010, DATA_FLOATS, 4}, {0x3020, 0x3020, DATA_FLOATS, 4}, {0x3030, 0x3030, DATA_FLOATS, 4},
    {0x3040, 0x3040, DATA_FLOATS, 4}, {0x3050, 0x3050, DATA_FLOATS, 4}, {0x3060, 0x3060, DATA_FLOATS, 4},
    {0x3070, 0x3070, DATA_FLOATS, 7}, {0x3080, 0x3080, DATA_STRING, 10},
    {0x4000, 0x4000, DATA_STRING, 10}, {0x4110, 0x4110, DATA_VERTICES, 0},
    {0x4111, 0x4111, DATA_VERTEX_FLAGS, 0}, {0x4120, 0x4120, DATA_FACES, 0},
    {0x4130, 0x4130, DATA_MATERIAL_FACES, 0}, {0x4140, 0x4140, DATA_TEXVERTS, 0},
    {0x4150, 0x4150, DATA_SMOOTHING, 0}, {0x4160, 0x4160, DATA_FLOATS, 12}, {0x4165, 0x4165, DATA_BYTES, 1},
    {0x4170, 0x4170, DATA_MAPPING, 0}, {0x4181, 0x4181, DATA_STRING, 12}, {0x4190, 0x4190, DATA_BOX_MAP, 0},
    {0x4600, 0x4600, DATA_FLOATS, 3}, {0x4610, 0x4610, DATA_FLOATS, 5}, {0x4641, 0x4641, DATA_SHADOW, 0},
    {0x4653, 0x4653, DATA_STRING, 12}, {0x4654, 0x4654, DATA_STRING, 10}, {0x4656, 0x4659, DATA_FLOATS, 1},
    {0x465A, 0x465B, DATA_FLOATS, 1}, {0x4700, 0x4700, DATA_FLOATS, 8}, {0x4720, 0x4720, DATA_FLOATS, 2},
    {0x7001, 0x7001, DATA_SHORTS, 7}, {0x7011, 0x7012, DATA_VIEW_ENTRY, 0}, {0x7020, 0x7020, DATA_SHORTS, 4},
    {0xA000, 0xA000, DATA_STRING, 16}, {0xA087, 0xA087, DATA_FLOATS, 1}, {0xA100, 0xA100, DATA_SHORTS, 1},
    {0xA252, 0xA252, DATA_SHORTS, 1}, {0xA300, 0xA300, DATA_STRING, 12},
    {0xA310, 0xA310, DATA_AUTO_REFLECTION, 0}, {0xA351, 0xA351, DATA_SHORTS, 1},
    {0xA353, 0xA353, DATA_FLOATS, 1}, {0xA354, 0xA354, DATA_FLOATS, 1}, {0xA356, 0xA356, DATA_FLOATS, 1},
    {0xA358, 0xA358, DATA_FLOATS, 1}, {0xA35A, 0xA35A, DATA_FLOATS, 1}, {0xA35C, 0xA35C, DATA_FLOATS, 1},
    {0xA360, 0xA360, DATA_BYTES, 3}, {0xA362, 0xA362, DATA_BYTES, 3}, {0xA364, 0xA364, DATA_BYTES, 3},
    {0xA366, 0xA366, DATA_BYTES, 3}, {0xA368, 0xA368, DATA_BYTES, 3},
    {0xB00A, 0xB00A, DATA_KF_HEADER, 0}, {0xB008, 0xB008, DATA_LONGS, 2}, {0xB009, 0xB009, DATA_LONGS, 1},
    {0xB010, 0xB010, DATA_NODE_HEADER, 0}, {0xB011, 0xB011, DATA_STRING, 10},
    {0xB013, 0xB013, DATA_FLOATS, 3}, {0xB014, 0xB014, DATA_FLOATS, 6}, {0xB015, 0xB015, DATA_FLOATS, 1},
    {0xB030, 0xB030, DATA_SHORTS, 1},
    {0xB020, 0xB020, DATA_TRACK, 3}, {0xB021, 0xB021, DATA_TRACK, 4}, {0xB022, 0xB022, DATA_TRACK, 3},
    {0xB023, 0xB023, DATA_TRACK, 1}, {0xB024, 0xB024, DATA_TRACK, 1}, {0xB025, 0xB025, DATA_TRACK, 3},
    {0xB026, 0xB026, DATA_TRACK, 0}, {0xB027, 0xB027, DATA_TRACK, 1}, {0xB028, 0xB028, DATA_TRACK, 1},
    {0xB029, 0xB029, DATA_TRACK, 0},
    {0x8002, 0x8003, DATA_CHUNK_STRING, 0},
    // flags and containers: no own data whatever their length says
    {0x4D4D, 0x4D4D, DATA_NONE, 0}, {0xC23D, 0xC23D, DATA_NONE, 0}, {0x3DAA, 0x3DAA, DATA_NONE, 0},
    {0x3D3D, 0x3D3D, DATA_NONE, 0}, {0x4100, 0x4100, DATA_NONE, 0}, {0xAFFF, 0xAFFF, DATA_NONE, 0},
    {0xB000, 0xB007, DATA_NONE, 0},
};

// Fallback for tags absent from kLayouts. Everything behind the header is kept as bytes, including
// the sub-chunks if the tag has some.
const DataLayout kRaw = {0, 0, DATA_RAW, 0};

// Linear search in which the first matching row wins, so ranges in the table should not overlap.
// The result depends on the tag alone, which is what lets the free and copy functions work without
// a stored type.
const DataLayout &layoutOf(int tag) {
  for (const DataLayout &layout : kLayouts)
    if (tag >= layout.first && tag <= layout.last) return layout;
  return kRaw;
}

// Blocks come zero-filled, and the readers rely on it: fields they do not reach stay 0 or null. A
// size of 0 still yields a one-byte block, so a null result means out of memory and not an empty
// array. Release with std::free.
void *allocate(size_t size) {
  void *block = std::calloc(1, size ? size : 1);
  if (!block) PushErrorMvx(MVX_ERR_NO_MEM);
  return block;
}

// The one extra byte carries the terminator along; a null text gives a null copy without an error.
char *copyText(const char *text) {
  if (!text) return nullptr;
  size_t length = std::strlen(text);
  char *copy = static_cast<char *>(allocate(length + 1));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

// Bytes of own data left before the chunk's end from the current position.
long remaining(const MvxChunk *node) { return long(node->position) + long(node->size) - TellMvx(); }

// A count whose elements cannot fit in what is left of the chunk is corrupt.
bool countFits(const MvxChunk *node, long count, long elementBytes) {
  // Call this after the count itself has been read, so that only the elements are measured. A
  // 0x4110 chunk of size 32 has 24 bytes left behind its header and count: 2 vertices of 12 bytes
  // fit exactly, while a count of 3 asks for 36 and is refused.
  if (count * elementBytes <= remaining(node)) return true;
  PushErrorMvx(MVX_ERR_INVALID_CHUNK);
  return false;
}

void readFloats(float *out, int count) {
  for (int i = 0; i < count; i++) out[i] = ReadFloatMvx();
}

// The caller must already stand behind the chunk header. Values are read one at a time through the
// stream functions, and the array carries no length, so users have to know the count from the tag.
void *readPlain(const DataLayout &layout) {
  // Bytes per value, indexed by DataKind: none, raw, floats, bytes, shorts, longs. The two leading
  // zeros only hold places.
  static const size_t kSizes[] = {0, 0, 4, 1, 2, 4};
  void *data = allocate(kSizes[layout.kind] * size_t(layout.count));
  if (!data) return nullptr;
  for (int i = 0; i < layout.count; i++) {
    switch (layout.kind) {
    case DATA_FLOATS: static_cast<float *>(data)[i] = ReadFloatMvx(); break;
    case DATA_BYTES: static_cast<uint8_t *>(data)[i] = ReadByteMvx(); break;
    case DATA_SHORTS: static_cast<uint16_t *>(data)[i] = ReadShortMvx(); break;
    default: static_cast<uint32_t *>(data)[i] = ReadLongMvx(); break;
    }
  }
  return data;
}

// Strings stop at the chunk's end; one longer than its field is cut and the
// fields after it are read from behind its own terminator.
long chunkEnd(const MvxChunk *node) { return long(node->position) + long(node->size); }

// The buffer must hold max + 1 characters, as the record fields do: 11 for a maximum of 10, 17 for
// 16 and 513 for 512.
int readName(const MvxChunk *node, char *out, int max) { return ReadChunkStringMvx(out, max, chunkEnd(node)); }

// The text is gathered in a temporary of the full maximum and then copied, so the block that is
// kept is only as long as the string found. A five-letter name with a maximum of 16 takes 6 bytes.
void *readString(const MvxChunk *node, int max) {
  std::string text(size_t(max) + 1, '\0');
  readName(node, text.data(), max);
  return copyText(text.c_str());
}

void *readRaw(const MvxChunk *node) {
  // Size includes the 6-byte header, so anything below 7 has no data at all. The null returned
  // here is not an error, and it keeps size - 6 from wrapping around below.
  if (node->size < 7) return nullptr;
  auto *raw = static_cast<MvxRawData *>(allocate(sizeof(MvxRawData)));
  if (!raw) return nullptr;
  raw->bytes = static_cast<unsigned char *>(allocate(node->size - 6));
  // A record without its bytes would be useless to the caller, so it is given back and the whole
  // load yields null.
  if (!raw->bytes) {
    std::free(raw);
    return nullptr;
  }
  raw->size = node->size - 6;
  ReadBytesMvx(raw->bytes, raw->size);
  return raw;
}

void *readNodeHeader(const MvxChunk *node) {
  auto *header = static_cast<MvxNodeHeader *>(allocate(sizeof(MvxNodeHeader)));
  if (!header) return nullptr;
  readName(node, header->name, 10);
  header->flags1 = ReadShortMvx();
  header->flags2 = ReadShortMvx();
  // The cast keeps the sign: 0xFFFF in the file becomes -1, the value for a node without a parent.
  header->parent = int16_t(ReadShortMvx());
  return header;
}

// Counted arrays: the record with its count, and the array it owns.
template <typename Record, typename Element>
Record *readCounted(const MvxChunk *node, long elementBytes, Element *Record::*array) {
  // From here on a failure returns the empty record instead of null: count is 0 and the array
  // null, which the callers' loops and FreeChunkDataMvx both handle.
  auto *record = static_cast<Record *>(allocate(sizeof(Record)));
  if (!record) return nullptr;
  uint16_t count = ReadShortMvx();
  if (!countFits(node, count, elementBytes)) return record;
  record->*array = static_cast<Element *>(allocate(sizeof(Element) * count));
  // The count is set only once the array exists, so a nonzero count can be relied on to have
  // memory behind it.
  if (record->*array) record->count = count;
  return record;
}

void *readVertices(const MvxChunk *node) {
  // Three floats of 4 bytes make the 12 bytes per element that are checked against the chunk.
  auto *list = readCounted(node, 12, &MvxVertexList::points);
  if (list)
    for (int i = 0; i < list->count; i++) readFloats(list->points[i], 3);
  return list;
}

void *readVertexFlags(const MvxChunk *node) {
  auto *list = readCounted(node, 2, &MvxShortList::values);
  if (list)
    for (int i = 0; i < list->count; i++) list->values[i] = int16_t(ReadShortMvx());
  return list;
}

void *readTexVerts(const MvxChunk *node) {
  auto *list = readCounted(node, 8, &MvxTexVertList::uv);
  if (list)
    for (int i = 0; i < list->count; i++) readFloats(list->uv[i], 2);
  return list;
}

void *readFaces(const MvxChunk *node) {
  // Each face takes four 16-bit values, hence 8 bytes. Sub-chunks may follow the array, so its
  // length has to come from the count and not from the chunk size.
  auto *list = readCounted(node, 8, &MvxFaceList::faces);
  if (!list) return nullptr;
  for (int i = 0; i < list->count; i++) {
    uint16_t *face = list->faces[i];
    // Every face starts out as corners 0, 1, 2 with no flags before ReadFaceMvx works on it.
    face[0] = 0, face[1] = 1, face[2] = 2, face[3] = 0;
    ReadFaceMvx(face);
  }
  return list;
}

void *readMaterialFaces(const MvxChunk *node) {
  auto *group = static_cast<MvxMaterialFaces *>(allocate(sizeof(MvxMaterialFaces)));
  if (!group) return nullptr;
  // The name precedes the count here, so readCounted, which expects the count first, cannot be
  // used. The same rule is kept by hand: the count is stored only after the check and the
  // allocation.
  readName(node, group->material, 16);
  uint16_t count = ReadShortMvx();
  if (!countFits(node, count, 2)) return group;
  group->faces = static_cast<uint16_t *>(allocate(2 * size_t(count)));
  if (!group->faces) return group;
  group->count = count;
  for (int i = 0; i < count; i++) group->faces[i] = ReadShortMvx();
  return group;
}

void *readSmoothing(const MvxChunk *node) {
  auto *smoothing = static_cast<MvxSmoothing *>(allocate(sizeof(MvxSmoothing)));
  if (!smoothing) return nullptr;
  // The file holds no count, so it follows from the size: 46 bytes less the 6-byte header make 10
  // masks. One to three leftover bytes are ignored, and a size below 6 counts as empty instead of
  // wrapping around.
  uint32_t count = node->size >= 6 ? (node->size - 6) / 4 : 0;
  if (count == 0) return smoothing;
  smoothing->masks = static_cast<uint32_t *>(allocate(4 * size_t(count)));
  if (!smoothing->masks) return smoothing;
  smoothing->count = count;
  for (uint32_t i = 0; i < count; i++) smoothing->masks[i] = ReadLongMvx();
  return smoothing;
}

void *readMapping() {
  auto *mapping = static_cast<MvxMapping *>(allocate(sizeof(MvxMapping)));
  if (!mapping) return nullptr;
  // The fields are read singly in file order, 86 bytes altogether. Reading the struct as one block
  // would go wrong, because the compiler pads after the 16-bit kind.
  mapping->kind = ReadShortMvx();
  readFloats(mapping->tiling, 2);
  readFloats(mapping->point, 3);
  mapping->scale = ReadFloatMvx();
  readFloats(mapping->matrix, 12);
  readFloats(mapping->sizes, 3);
  return mapping;
}

void *readBoxMap(const MvxChunk *node) {
  // The six names have no fixed width in the file; each starts right behind the terminator of the
  // one before, so they must be read in order.
  auto *box = static_cast<MvxBoxMap *>(allocate(sizeof(MvxBoxMap)));
  if (box)
    for (auto &name : box->names) readName(node, name, 16);
  return box;
}

void *readLayeredFog() {
  auto *fog = static_cast<MvxLayeredFog *>(allocate(sizeof(MvxLayeredFog)));
  if (!fog) return nullptr;
  fog->lower = ReadFloatMvx();
  fog->upper = ReadFloatMvx();
  fog->density = ReadFloatMvx();
  fog->flags = ReadLongMvx();
  return fog;
}

void *readShadow() {
  auto *shadow = static_cast<MvxShadow *>(allocate(sizeof(MvxShadow)));
  if (!shadow) return nullptr;
  readFloats(shadow->values, 2);
  shadow->size = int16_t(ReadShortMvx());
  return shadow;
}

// The record is read front to back without any seek, so the order of these statements is the file
// layout. Moving one shifts every value behind it.
void *readViewEntry() {
  auto *entry = static_cast<MvxViewEntry *>(allocate(sizeof(MvxViewEntry)));
  if (!entry) return nullptr;
  for (int16_t &value : entry->values) value = int16_t(ReadShortMvx());
  entry->zoom = ReadFloatMvx();
  readFloats(entry->centre, 3);
  entry->horizontalAngle = ReadFloatMvx();
  entry->verticalAngle = ReadFloatMvx();
  // The camera name goes through the fixed-string reader, which is not given the chunk's end as
  // readName is.
  ReadFixedStringMvx(entry->camera, 10);
  return entry;
}

void *readAutoReflection() {
  auto *values = static_cast<MvxAutoReflection *>(allocate(sizeof(MvxAutoReflection)));
  if (!values) return nullptr;
  values->flags[0] = ReadByteMvx();
  values->flags[1] = ReadByteMvx();
  values->value = int16_t(ReadShortMvx());
  values->values[0] = ReadLongMvx();
  values->values[1] = ReadLongMvx();
  return values;
}

void *readKfHeader(const MvxChunk *node) {
  auto *header = static_cast<MvxKfHeader *>(allocate(sizeof(MvxKfHeader)));
  if (!header) return nullptr;
  header->revision = int16_t(ReadShortMvx());
  // The length field lies behind the name's terminator, so its place in the file varies and the
  // name has to be read first.
  readName(node, header->file, 512);
  header->length = ReadLongMvx();
  return header;
}

// A key has a variable length: frame and flags take 6 bytes, then one float follows for each of
// the five low flag bits that is set.
void readKey(MvxKey *key) {
  key->frame = int(ReadLongMvx());
  key->flags = ReadShortMvx();
  // Flags of 0x05 mean that two floats follow, for spline[0] and spline[2], making 14 bytes before
  // the key's value. Entries whose bit is clear keep the 0 they were allocated with.
  for (int bit = 0; bit < 5; bit++)
    if (key->flags & (1 << bit)) key->spline[bit] = ReadFloatMvx();
}

// Reads a 14-byte head and then the keys, whose values and morph names go to parallel arrays:
// entry i of each belongs to key i. Every early return hands back a track with keyCount 0, and
// arrays already attached to it are released by FreeChunkDataMvx.
void *readTrack(const MvxChunk *node, const DataLayout &layout) {
  auto *track = static_cast<MvxTrack *>(allocate(sizeof(MvxTrack)));
  if (!track) return nullptr;
  track->flags = ReadShortMvx();
  track->reserved[0] = ReadLongMvx();
  track->reserved[1] = ReadLongMvx();
  uint32_t count = ReadLongMvx();
  track->valueFloats = layout.count;
  // Morph and hide tracks both have 0 floats per key, so only the tag tells whether names follow
  // the keys.
  bool morph = node->tag == 0xB026;
  // the shortest key is its 6-byte head and its value
  long minimum = 6 + 4L * layout.count + (morph ? 1 : 0);
  // The minimum is 18 bytes for a position key (6 + 3 floats), 6 for a hide key and 7 for a morph
  // key, whose name has at least a terminator. Spline floats come on top, so passing this check
  // bounds the allocation but does not prove that all keys are present.
  if (!countFits(node, long(count), minimum)) return track;
  track->keys = static_cast<MvxKey *>(allocate(sizeof(MvxKey) * count));
  if (!track->keys) return track;
  if (layout.count > 0) track->values = static_cast<float *>(allocate(sizeof(float) * layout.count * count));
  if (morph) track->morphNames = static_cast<char (*)[13]>(allocate(13 * size_t(count)));
  if ((layout.count > 0 && !track->values) || (morph && !track->morphNames)) return track;
  // Set only when every array the track needs exists, because users index them all by keyCount.
  track->keyCount = count;
  // When an error stops the loop early, keyCount stays at the full number and the keys not reached
  // remain zero.
  for (uint32_t i = 0; i < count && !StopOnErrorMvx(); i++) {
    readKey(&track->keys[i]);
    // Values lie end to end: with 3 floats per key, key 2 fills floats 6 to 8.
    if (layout.count > 0) readFloats(track->values + i * layout.count, layout.count);
    if (morph) readName(node, track->morphNames[i], 10);
  }
  return track;
}

// Expects the stream to be selected and positioned right behind the chunk's header, which
// LoadChunkDataMvx sees to. The block returned belongs to the caller.
void *readData(const MvxChunk *node) {
  const DataLayout &layout = layoutOf(node->tag);
  switch (layout.kind) {
  case DATA_NONE: return nullptr;
  case DATA_RAW: return readRaw(node);
  case DATA_FLOATS: case DATA_BYTES: case DATA_SHORTS: case DATA_LONGS: return readPlain(layout);
  case DATA_STRING: return readString(node, layout.count);
  // The limit comes from the chunk itself: all bytes behind the header, or 0 if the size does not
  // even cover the header.
  case DATA_CHUNK_STRING: return readString(node, int(node->size > 6 ? node->size - 6 : 0));
  case DATA_NODE_HEADER: return readNodeHeader(node);
  case DATA_VERTICES: return readVertices(node);
  case DATA_VERTEX_FLAGS: return readVertexFlags(node);
  case DATA_TEXVERTS: return readTexVerts(node);
  case DATA_FACES: return readFaces(node);
  case DATA_MATERIAL_FACES: return readMaterialFaces(node);
  case DATA_SMOOTHING: return readSmoothing(node);
  case DATA_MAPPING: return readMapping();
  case DATA_BOX_MAP: return readBoxMap(node);
  case DATA_LAYERED_FOG: return readLayeredFog();
  case DATA_SHADOW: return readShadow();
  case DATA_VIEW_ENTRY: return readViewEntry();
  case DATA_AUTO_REFLECTION: return readAutoReflection();
  case DATA_KF_HEADER: return readKfHeader(node);
  case DATA_TRACK: return readTrack(node, layout);
  }
  return nullptr;
}

// Size in memory of the kinds that are one flat block, which can differ from the size in the file:
// MvxShadow takes 10 bytes there but is normally padded to 12 here. Strings and records with owned
// arrays do not belong here, as their length is not known from the tag.
size_t fixedSize(const DataLayout &layout) {
  switch (layout.kind) {
  case DATA_FLOATS: case DATA_LONGS: return 4 * size_t(layout.count);
  case DATA_BYTES: return size_t(layout.count);
  case DATA_SHORTS: return 2 * size_t(layout.count);
  case DATA_NODE_HEADER: return sizeof(MvxNodeHeader);
  case DATA_MAPPING: return sizeof(MvxMapping);
  case DATA_BOX_MAP: return sizeof(MvxBoxMap);
  case DATA_LAYERED_FOG: return sizeof(MvxLayeredFog);
  case DATA_SHADOW: return sizeof(MvxShadow);
  case DATA_VIEW_ENTRY: return sizeof(MvxViewEntry);
  case DATA_AUTO_REFLECTION: return sizeof(MvxAutoReflection);
  case DATA_KF_HEADER: return sizeof(MvxKfHeader);
  default: return 0;
  }
}

bool isString(DataKind kind) { return kind == DATA_STRING || kind == DATA_CHUNK_STRING; }

void *duplicate(const void *source, size_t size) {
  void *copy = allocate(size);
  if (copy && size) std::memcpy(copy, source, size);
  return copy;
}

// Copies a record and replaces its owned array with a copy of its own.
template <typename Record, typename Element>
void *copyCounted(const Record *source, Element *Record::*array, size_t elements) {
  // The plain copy also takes over the source's array pointer. It is cleared at once, since
  // otherwise both records would free the same array.
  auto *copy = static_cast<Record *>(duplicate(source, sizeof(Record)));
  if (!copy) return nullptr;
  copy->*array = nullptr;
  if (source->*array && elements) {
    copy->*array = static_cast<Element *>(duplicate(source->*array, sizeof(Element) * elements));
    // An incomplete copy is not returned: the record goes too, and the caller sees null.
    if (!(copy->*array)) {
      std::free(copy);
      return nullptr;
    }
  }
  return copy;
}

void *copyTrack(const MvxTrack *source) {
  auto *copy = static_cast<MvxTrack *>(duplicate(source, sizeof(MvxTrack)));
  if (!copy) return nullptr;
  // All three pointers still refer to the source's arrays after the block copy and must be cleared
  // before anything else happens to the copy.
  copy->keys = nullptr, copy->values = nullptr, copy->morphNames = nullptr;
  // The arrays are sized from keyCount: 5 keys of 3 floats give 15 floats, or 60 bytes.
  size_t count = source->keyCount;
  if (source->keys) copy->keys = static_cast<MvxKey *>(duplicate(source->keys, sizeof(MvxKey) * count));
  if (source->values)
    copy->values = static_cast<float *>(duplicate(source->values, sizeof(float) * count * source->valueFloats));
  if (source->morphNames)
    copy->morphNames = static_cast<char (*)[13]>(duplicate(source->morphNames, 13 * count));
  return copy;
}

} // namespace

// The result stays owned by the node and is shared by later calls, so callers must not free it.
// Loading selects the node's stream and moves its file position; code that is walking the file has
// to seek again afterwards.
void *LoadChunkDataMvx(MvxChunk *node) {
  if (!node) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return nullptr;
  }
  // Data already present is returned as it is. A node without a stream was built in memory, so
  // there is nothing to read and null simply means that it has no data.
  if (node->data || node->stream == MVX_NO_STREAM) return node->data;
  MvxStream *stream = StreamAtMvx(node->stream);
  if (!stream || !stream->file) return nullptr;
  SelectStreamMvx(node->stream);
  NoteChunkMvx(node->tag, node->position);
  // Position is the start of the header; the 6 bytes skipped are the 16-bit tag and the 32-bit
  // size.
  if (!SeekMvx(long(node->position) + 6)) return nullptr;
  node->data = readData(node);
  return node->data;
}

// Gives memory back only where LoadChunkDataMvx can fetch the data again. Changes made to the data
// in memory are lost, because the next load reads the file.
void ReleaseChunkDataMvx(MvxChunk *node) {
  if (!node || node->stream == MVX_NO_STREAM || !node->data) return;
  MvxStream *stream = StreamAtMvx(node->stream);
  if (!stream || !stream->file) return; // it could not be read again
  FreeChunkDataMvx(node->tag, node->data);
  node->data = nullptr;
}

// The tag must be the one the data was loaded or built under, since it alone tells which inner
// arrays exist. Arrays that were never allocated are null, which std::free accepts.
void FreeChunkDataMvx(int tag, void *data) {
  if (!data) return;
  switch (layoutOf(tag).kind) {
  case DATA_RAW: std::free(static_cast<MvxRawData *>(data)->bytes); break;
  case DATA_VERTICES: std::free(static_cast<MvxVertexList *>(data)->points); break;
  case DATA_VERTEX_FLAGS: std::free(static_cast<MvxShortList *>(data)->values); break;
  case DATA_TEXVERTS: std::free(static_cast<MvxTexVertList *>(data)->uv); break;
  case DATA_FACES: std::free(static_cast<MvxFaceList *>(data)->faces); break;
  case DATA_MATERIAL_FACES: std::free(static_cast<MvxMaterialFaces *>(data)->faces); break;
  case DATA_SMOOTHING: std::free(static_cast<MvxSmoothing *>(data)->masks); break;
  case DATA_TRACK: {
    auto *track = static_cast<MvxTrack *>(data);
    std::free(track->keys);
    std::free(track->values);
    std::free(track->morphNames);
    break;
  }
  default: break;
  }
  std::free(data);
}

// Makes a deep copy that shares no memory with the source, so each can be freed on its own under
// the same tag.
void *CopyChunkDataMvx(int tag, const void *data) {
  if (!data) return nullptr;
  const DataLayout &layout = layoutOf(tag);
  // Strings are measured by their terminator, as neither the tag nor the block says how long they
  // are.
  if (isString(layout.kind)) return copyText(static_cast<const char *>(data));
  switch (layout.kind) {
  case DATA_RAW: {
    auto *source = static_cast<const MvxRawData *>(data);
    return copyCounted(source, &MvxRawData::bytes, source->size);
  }
  case DATA_VERTICES: {
    auto *source = static_cast<const MvxVertexList *>(data);
    return copyCounted(source, &MvxVertexList::points, source->count);
  }
  case DATA_VERTEX_FLAGS: {
    auto *source = static_cast<const MvxShortList *>(data);
    return copyCounted(source, &MvxShortList::values, source->count);
  }
  case DATA_TEXVERTS: {
    auto *source = static_cast<const MvxTexVertList *>(data);
    return copyCounted(source, &MvxTexVertList::uv, source->count);
  }
  case DATA_FACES: {
    auto *source = static_cast<const MvxFaceList *>(data);
    return copyCounted(source, &MvxFaceList::faces, source->count);
  }
  case DATA_MATERIAL_FACES: {
    auto *source = static_cast<const MvxMaterialFaces *>(data);
    return copyCounted(source, &MvxMaterialFaces::faces, source->count);
  }
  case DATA_SMOOTHING: {
    auto *source = static_cast<const MvxSmoothing *>(data);
    return copyCounted(source, &MvxSmoothing::masks, source->count);
  }
  case DATA_TRACK: return copyTrack(static_cast<const MvxTrack *>(data));
  default: return duplicate(data, fixedSize(layout));
  }
}
