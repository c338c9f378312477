// Mesh object records, taken over from a private copy of the object's chunks.
#include <cstdlib>
#include <cstring>

#include "mvxmesh.h"
#include "mvxsettings.h"

namespace {

// Copies named objects of a mesh database into records that the caller owns. A cached object list,
// rebuilt when stale, supplies both the mesh index order and the camera name lookup. A mesh is
// filled from a private copy of its chunk tree: the large arrays move from the copy into the
// record, small values are copied, and the rest goes when the copy is freed. Cameras hold no
// arrays and are read straight from the database tree.
const int kFlagTags[8] = {0x4010, 0x4011, 0x4013, 0x4012, 0x4014, 0x4017, 0x4016, 0x4015};

void freeList(MvxNameList *list) {
  for (int i = 0; i < list->count; i++) std::free(list->entries[i].name);
  std::free(list->entries);
  *list = MvxNameList{0, nullptr};
}

MvxChunk *child(MvxChunk *parent, int tag) { return parent ? SearchSiblingMvx(parent->children, tag) : nullptr; }

// Takes a node's data away from it: the record owns it from now on.
template <typename T> T *take(MvxChunk *node) {
  if (!node) return nullptr;
  T *data = static_cast<T *>(LoadChunkDataMvx(node));
  // Clearing the pointer hands the block over, since freeing the private copy can no longer reach
  // it. Used on a database chunk, this would strip the database of its own data.
  node->data = nullptr;
  return data;
}

MvxChunk *nthMesh(MvxDatabase *database, int index) {
  for (int i = 0; i < database->objects.count; i++) {
    MvxChunk *object = database->objects.entries[i].chunk;
    // The index drops only on objects holding 0x4100, because && skips the decrement for others.
    // With a camera, mesh A and mesh B listed and index 1, the camera is passed over, A takes the
    // index to 0 and B is returned.
    if (child(object, 0x4100) && index-- == 0) return object;
  }
  return nullptr;
}

// Does not reset the pointers, so the record must be cleared or freed straight afterwards. Each
// group's face list goes before the array that points to it.
void freeArrays(MvxMeshObject *mesh) {
  std::free(mesh->vertices);
  std::free(mesh->vertexFlags);
  std::free(mesh->texVerts);
  std::free(mesh->faces);
  for (int i = 0; i < mesh->groupCount; i++) std::free(mesh->groups[i].faces);
  std::free(mesh->groups);
  std::free(mesh->smoothing);
  std::free(mesh->extraData);
}

void fillFaces(MvxMeshObject *mesh, MvxChunk *faceChunk) {
  if (auto *list = take<MvxFaceList>(faceChunk)) {
    mesh->faceCount = list->count;
    mesh->faces = list->faces;
    // Frees just the wrapper; the face array it pointed to now belongs to the record. The other
    // lists taken here and in fillMesh follow the same pattern.
    std::free(list);
  }
  int groups = 0;
  // Counted first so the array is allocated once. A group without data is skipped later, so
  // groupCount can end below this number.
  for (MvxChunk *c = faceChunk->children; c; c = c->next) groups += c->tag == 0x4130;
  if (groups > 0) {
    mesh->groups = static_cast<MvxMaterialGroup *>(std::calloc(size_t(groups), sizeof(MvxMaterialGroup)));
    if (!mesh->groups) {
      PushErrorMvx(MVX_ERR_NO_MEM);
      return;
    }
  }
  for (MvxChunk *c = faceChunk->children; c; c = c->next) {
    if (c->tag == 0x4130) {
      if (auto *group = take<MvxMaterialFaces>(c)) {
        MvxMaterialGroup &out = mesh->groups[mesh->groupCount++];
        std::memcpy(out.name, group->material, sizeof out.name);
        out.faceCount = group->count;
        out.faces = group->faces;
        std::free(group);
      }
    } else if (c->tag == 0x4150 && !mesh->smoothing) { // the first one, as for every other chunk
      if (auto *smoothing = take<MvxSmoothing>(c)) {
        mesh->smoothingCount = smoothing->count;
        mesh->smoothing = smoothing->masks;
        std::free(smoothing);
      }
    } else if (c->tag == 0x4190) {
      if (auto *box = static_cast<MvxBoxMap *>(LoadChunkDataMvx(c))) {
        mesh->hasBoxMap = 1;
        std::memcpy(mesh->boxMap, box->names, sizeof mesh->boxMap);
      }
    }
  }
}

// Expects a zeroed record: an absent chunk leaves its field at 0 or null, and the strncpy calls
// rely on the zero in the last byte to end the text.
void fillMesh(MvxMeshObject *mesh, MvxChunk *object) {
  if (auto *name = static_cast<const char *>(LoadChunkDataMvx(object))) std::strncpy(mesh->name, name, 10);
  // Names the object for errors from here on, including those met after this call returns;
  // RelMeshObjMvx clears it.
  NoteObjectMvx(mesh->name);
  for (int i = 0; i < 8; i++) mesh->flags[i] = child(object, kFlagTags[i]) ? 1 : 0;
  MvxChunk *tri = child(object, 0x4100);
  if (auto *vertices = take<MvxVertexList>(child(tri, 0x4110))) {
    mesh->vertexCount = vertices->count;
    mesh->vertices = vertices->points;
    std::free(vertices);
  }
  if (auto *flags = take<MvxShortList>(child(tri, 0x4111))) {
    mesh->vertexFlagCount = flags->count;
    mesh->vertexFlags = flags->values;
    std::free(flags);
  }
  if (auto *uv = take<MvxTexVertList>(child(tri, 0x4140))) {
    mesh->texVertCount = uv->count;
    mesh->texVerts = uv->uv;
    std::free(uv);
  }
  if (MvxChunk *mappingChunk = child(tri, 0x4170))
    if (auto *mapping = static_cast<const MvxMapping *>(LoadChunkDataMvx(mappingChunk))) {
      mesh->hasMapping = 1;
      mesh->mapping = *mapping;
    }
  if (MvxChunk *matrix = child(tri, 0x4160))
    if (auto *values = static_cast<const float *>(LoadChunkDataMvx(matrix))) std::memcpy(mesh->matrix, values, sizeof mesh->matrix);
  if (MvxChunk *faces = child(tri, 0x4120)) fillFaces(mesh, faces);
  if (MvxChunk *index = child(tri, 0x4165))
    if (auto *value = static_cast<const uint8_t *>(LoadChunkDataMvx(index))) mesh->colourIndex = *value;
  if (MvxChunk *extra = child(tri, 0x4181))
    if (auto *name = static_cast<const char *>(LoadChunkDataMvx(extra))) std::strncpy(mesh->extraName, name, 12);
  if (auto *raw = take<MvxRawData>(child(tri, 0x4182))) {
    mesh->extraSize = int(raw->size);
    mesh->extraData = raw->bytes;
    std::free(raw);
  }
}

} // namespace

void UpdateObjectListMvx(MvxDatabase *database) {
  if (!database || !database->objectsStale) return;
  freeList(&database->objects);
  MvxChunk *data = database->root ? child(database->root, 0x3D3D) : nullptr;
  int count = 0;
  // Counts with the same test as the fill loop, so the array is large enough. If the allocation
  // fails, the list stays empty and objectsStale stays set, so the next call tries again.
  for (MvxChunk *c = data ? data->children : nullptr; c; c = c->next) count += c->tag == 0x4000;
  if (count > 0) {
    database->objects.entries = static_cast<MvxNamedChunk *>(std::calloc(size_t(count), sizeof(MvxNamedChunk)));
    if (!database->objects.entries) {
      PushErrorMvx(MVX_ERR_NO_MEM);
      return;
    }
  }
  for (MvxChunk *c = data ? data->children : nullptr; c; c = c->next) {
    if (c->tag != 0x4000) continue;
    auto *name = static_cast<const char *>(LoadChunkDataMvx(c));
    MvxNamedChunk &entry = database->objects.entries[database->objects.count++];
    entry.name = strdup(name ? name : "");
    entry.chunk = c;
    if (!entry.name) PushErrorMvx(MVX_ERR_NO_MEM);
  }
  database->objectsStale = 0;
}

int GetMeshCountMvx(MvxDatabase *database) {
  if (!CheckDatabaseMvx(database, 0)) return 0;
  UpdateObjectListMvx(database);
  int count = 0;
  // Uses the same test as nthMesh, so valid indexes run from 0 to this count less one; listed
  // objects without a triangle mesh are left out.
  for (int i = 0; i < database->objects.count; i++) count += child(database->objects.entries[i].chunk, 0x4100) != nullptr;
  return count;
}

void GetMeshByIndexMvx(MvxDatabase *database, int index, MvxMeshObject **record) {
  if (!record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  if (!CheckDatabaseMvx(database, 0)) return;
  UpdateObjectListMvx(database);
  MvxChunk *object = index >= 0 ? nthMesh(database, index) : nullptr;
  // An index outside the list ends here with no error and the caller's record untouched.
  if (!object) return;
  if (!*record) *record = static_cast<MvxMeshObject *>(std::calloc(1, sizeof(MvxMeshObject)));
  if (!*record) {
    PushErrorMvx(MVX_ERR_NO_MEM);
    return;
  }
  // Releases the arrays of a reused record before the reset drops their pointers; a new record
  // holds just nulls.
  freeArrays(*record);
  **record = MvxMeshObject{};
  // The record takes the arrays of a private copy, so the database keeps its
  // own data (or reads it again) and nothing is freed twice.
  MvxChunk *copy = CopyChunkTreeMvx(object);
  if (!copy) return;
  fillMesh(*record, copy);
  FreeChunkTreeMvx(copy);
}

void RelMeshObjMvx(MvxMeshObject **record) {
  // Errors met while the caller worked on the record named its object.
  NoteObjectMvx(nullptr);
  if (!record || !*record) return;
  freeArrays(*record);
  std::free(*record);
  *record = nullptr;
}

void GetCameraByNameMvx(MvxDatabase *database, const char *name, MvxCamera **record) {
  if (!name || !record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  if (!CheckDatabaseMvx(database, 0)) return;
  UpdateObjectListMvx(database);
  MvxChunk *object = nullptr;
  // The first exact match ends the search, so if that object has no 0x4700 the call fails even
  // when a camera of the same name follows.
  for (int i = 0; i < database->objects.count && !object; i++)
    if (std::strcmp(database->objects.entries[i].name, name) == 0) object = database->objects.entries[i].chunk;
  if (!object) return;
  MvxChunk *camera = child(object, 0x4700);
  if (!camera) {
    PushErrorMvx(MVX_ERR_WRONG_OBJECT);
    return;
  }
  if (!*record) *record = static_cast<MvxCamera *>(std::malloc(sizeof(MvxCamera)));
  if (!*record) {
    PushErrorMvx(MVX_ERR_NO_MEM);
    return;
  }
  MvxCamera &out = **record;
  // A camera owns no arrays, so a reused record can simply be overwritten.
  out = MvxCamera{};
  std::strncpy(out.name, name, 10);
  out.target[0] = out.target[1] = out.target[2] = 1.0f;
  out.fov = 45.0f;
  out.ranges[0] = 10.0f;
  out.ranges[1] = 1000.0f;
  // Position is in floats 0 to 2, target in 3 to 5, roll in 6 and the lens in 7. A lens of 48
  // gives 2400 / 48 = 50 degrees.
  if (auto *values = static_cast<const float *>(LoadChunkDataMvx(camera))) {
    std::memcpy(out.position, values, sizeof out.position);
    std::memcpy(out.target, values + 3, sizeof out.target);
    out.roll = values[6];
    if (values[7] != 0.0f) out.fov = 2400.0f / values[7]; // a zero lens keeps the default
  }
  out.optionFlag = child(camera, 0x4710) ? 1 : 0;
  if (MvxChunk *ranges = child(camera, 0x4720))
    if (auto *values = static_cast<const float *>(LoadChunkDataMvx(ranges))) std::memcpy(out.ranges, values, sizeof out.ranges);
}

void ReleaseCameraMvx(MvxCamera **record) {
  if (!record) return;
  std::free(*record);
  *record = nullptr;
}
