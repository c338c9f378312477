/*
 * Duplicates entities and blocks inside one model, so layers, attributes and placed blocks are
 * shared by pointer rather than looked up by name. Polygons are rebuilt vertex by vertex, while an
 * instance becomes a second placement of the same block. Copying a whole block combines its ring,
 * socket and lamp instances, then gives the new block a lamp under its own name. Block copies are
 * built completely before anything points to them, so a failure only has to delete the new block.
 */
#include "modelduplicate.h"

#include <string>

#include "blockcontents.h"
#include "blocktable.h"
#include "entity.h"
#include "entity_ring.h"
#include "instance.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "model.h"
#include "modelapi.h"
#include "polygon.h"
#include "polygontexture.h"

namespace {

entity *duplicatePolygon(model *m, block *b, entity *e) {
  polygon *source = e->geometry.polygon;
  int count = polygonVertexCount(source);
  bool normals = source->flags & POLYGON_NORMALS, uvs = source->flags & POLYGON_UVS;
  entity *copy = modelAddPolygon(m, b, count, normals, uvs, source->subdivision, e->attr, e->layer);
  if (!copy) return nullptr;
  // Texture coordinates take three floats per vertex, so those of vertex 2 start at index 6.
  for (int i = 0; i < count; ++i)
    modelSetPolygonVertex(copy, i, &polygonVertices(source)[i],
                          normals ? &polygonNormals(source)[i] : nullptr,
                          uvs ? &polygonUVs(source)[3 * i] : nullptr);
  // Both arguments are 0 so that the normals and coordinates copied above are kept rather than
  // derived anew.
  if (!modelFinishPolygon(copy, 0, 0)) {
    modelDeleteEntity(m, copy);
    return nullptr;
  }
  polygon *p = copy->geometry.polygon;
  // Only the POLYGON_CARRIED bits come from the source; the others stay as finishing the polygon
  // left them.
  p->flags = static_cast<uint16_t>((p->flags & ~POLYGON_CARRIED) | (source->flags & POLYGON_CARRIED));
  p->flags &= static_cast<uint16_t>(~POLYGON_TEXTURE_MAPPED);
  if (source->flags & POLYGON_TEXTURE_MAPPED) {
    // Only a mapping the hash holds is carried; without one the flag would lie.
    if (textureOrientation *o = texOrientHashFind(&m->orientations, source)) {
      // The lookup and the insertion use the same hash, so the mapping is copied out first and the
      // found pointer is not needed once the hash changes.
      textureOrientation mapping = *o;
      texOrientHashSet(&m->orientations, p, &mapping);
      p->flags |= POLYGON_TEXTURE_MAPPED;
    }
  }
  copy->flags |= e->flags & ENTITY_BYLAYER;
  return copy;
}

// The lamp of the new block: named like it, with the kind and fields of the source lamp.
lamp *copyLampFor(model *m, block *b, lamp *source) {
  lamp *l = modelAddLamp(m, b->base.name, source->kind);
  if (!l) return nullptr;
  // The name may already belong to the source lamp itself; then there is nothing to copy.
  if (l == source) return l;
  l->flags = source->flags;
  l->kind = source->kind;
  if (!lampSetDistribution(l, &source->filter, &source->color, &source->distribution)) return nullptr;
  return l;
}

// Moves one reference along with the pointer: an old lamp used 3 times drops to 2 and a new one
// rises from 0 to 1. The count does not go below 0, and setting the same lamp again changes
// nothing.
void setLamp(lampInstance *li, lamp *l) {
  if (li->lamp == l) return;
  if (li->lamp && li->lamp->referenceCount > 0) --li->lamp->referenceCount;
  li->lamp = l;
  if (l) ++l->referenceCount;
}

void redirect(lampInstance *list, block *from, block *to) {
  for (lampInstance *li = list; li; li = li->next)
    if (li->owner == from) li->owner = to;
}

// Copies the entities, socket and lamp instances of `from` into `to`.
bool copyContents(model *m, block *from, block *to) {
  // A failure here or below leaves the target partly filled; both callers then delete the whole
  // block.
  if (!modelDuplicateRing(m, to, from->entities, nullptr)) return false;
  if (from->socket) {
    to->socket = lampSocketCopy(m, from->socket);
    if (!to->socket) return false;
    to->flags |= BLOCK_DEFAULT_LAMP;
  }
  return lampInstancesCopy(m, &to->lampInstances, from->lampInstances) != 0;
}

}  // namespace

entity *modelDuplicateEntity(model *m, block *b, entity *e) {
  if (!e) return nullptr;
  if (e->flags & ENTITY_POLYGON) return duplicatePolygon(m, b, e);
  // An entity that is neither polygon nor instance gives null, which a ring duplication treats as
  // a failure.
  if (!(e->flags & ENTITY_INSTANCE)) return nullptr;
  instance *i = e->geometry.instance;
  entity *copy = modelAddInstance(m, b, i->block, &i->matrix, i->lampInstances, e->attr, e->layer);
  if (copy) copy->flags |= e->flags & ENTITY_BYLAYER;
  return copy;
}

int modelDuplicateRing(model *m, block *b, entity *ring, entity *except) {
  // Copies made before a failure stay in the block; undoing them is up to the caller.
  for (entity *e : entityRingOf(ring))
    if (e != except && !modelDuplicateEntity(m, b, e)) return 0;
  return 1;
}

int modelDuplicateSelected(model *m, block *b) {
  int duplicated = 0, failed = 0;
  bool partly = false;
  for (entity *e : entityRingOf(m->entities)) {
    if (e->flags & ENTITY_PARTLY_SELECTED) partly = true;
    if (!(e->flags & ENTITY_SELECTED)) continue;
    if (modelDuplicateEntity(m, b, e)) ++duplicated;
    else ++failed;
  }
  // A failure outranks the other results: with three selected and one failing the answer is -1,
  // though two copies exist.
  if (failed) return -1;
  if (duplicated) return partly ? -4 : 0;
  return partly ? -3 : -2;
}

block *modelDuplicateBlock(model *m, const char *name, const char *suffix) {
  if (!name || !suffix) return nullptr;
  block *source = modelFindBlock(m, name);
  if (!source) return nullptr;
  std::string newName = std::string(name) + " " + suffix;
  // For "Desk" and "copy" the names tried are "Desk copy", "Desk copy2" and so on to "Desk
  // copy99"; when that is taken too, n reaches 100 and the search gives up.
  for (int n = 2; modelFindBlock(m, newName.c_str()); ++n) {
    if (n > 99) return nullptr;
    newName = std::string(name) + " " + suffix + std::to_string(n);
  }
  block *b = modelAddBlock(m, newName.c_str());
  if (!b) return nullptr;
  if (!copyContents(m, source, b)) {
    blockDelete(m, b);
    return nullptr;
  }
  b->basePoint = source->basePoint;
  b->focusPoint = source->focusPoint;
  if (source->lampInstances && source->lampInstances->lamp) {
    lamp *l = copyLampFor(m, b, source->lampInstances->lamp);
    if (!l) {
      blockDelete(m, b);
      return nullptr;
    }
    // Only the first lamp instance switches to the new lamp; later ones keep the lamp they were
    // copied with. Owners are redirected through the whole list, so none still names the source
    // block.
    if (b->lampInstances) setLamp(b->lampInstances, l);
    redirect(b->lampInstances, source, b);
  }
  return b;
}

int modelMakeInstanceUnique(model *m, const char *name) {
  int level = m->pathLevel;
  entity *e = level >= 0 && level < MODEL_PATH_DEPTH ? m->path[level] : nullptr;
  if (!e || !(e->flags & ENTITY_INSTANCE) || !e->geometry.instance->block) return -1;
  // A null name is answered like a taken one.
  if (!name || modelFindBlock(m, name)) return -2;
  instance *i = e->geometry.instance;
  block *old = i->block;
  block *b = modelAddBlock(m, name);
  if (!b) return -3;
  if (!copyContents(m, old, b)) {
    blockDelete(m, b);
    return -4;
  }
  // Without the base point the instance would jump when it moves to the copy.
  b->basePoint = old->basePoint;
  b->focusPoint = old->focusPoint;
  // The instance's own lamp instances take precedence over the block's when choosing which lamp to
  // copy.
  lampInstance *first = i->lampInstances ? i->lampInstances : old->lampInstances;
  if (first && first->lamp) {
    lamp *l = copyLampFor(m, b, first->lamp);
    if (!l) {
      blockDelete(m, b);
      return -4;
    }
    if (b->lampInstances) setLamp(b->lampInstances, l);
    redirect(b->lampInstances, old, b);
    // The instance keeps its own list, whose owners may still name the old block, so it is
    // redirected as well.
    redirect(i->lampInstances, old, b);
  }
  // Nothing can fail from here on. The instance's reference moves from the old block to the new
  // one, and the old count is kept from going below 0.
  if (old->referenceCount > 0) --old->referenceCount;
  old->flags &= static_cast<uint16_t>(~BLOCK_WELD_WHOLE);
  i->block = b;
  ++b->referenceCount;
  b->flags |= BLOCK_WELD_WHOLE;
  return 0;
}
