/*
 * Counts a model's blocks, and the polygons and instances in its top-level ring and each block's
 * ring.
 */
#include "modelcontents.h"

#include "blocktable.h"
#include "entity.h"
#include "model.h"

namespace {

void countRing(entity *head, QvModelContents &contents) {
  if (!head) return;
  entity *e = head;
  // The ring closes on its head, so the test comes after the step; a null next also ends it.
  do {
    if (e->flags & ENTITY_POLYGON) ++contents.polygons;
    if (e->flags & ENTITY_INSTANCE) ++contents.instances;
    e = e->next;
  } while (e && e != head);
}

}  // namespace

QvModelContents qvModelContents(model *m) {
  QvModelContents contents;
  if (!m) return contents;
  countRing(m->entities, contents);
  contents.blocks = blockTableCount(&m->blocks);
  for (long i = 0; i < contents.blocks; ++i)
    if (block *b = blockTableGet(&m->blocks, static_cast<int>(i))) countRing(b->entities, contents);
  return contents;
}
