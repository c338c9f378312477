// The record pools and creators every light kind shares.
#include "lightkindsetup.h"

#include "lightlists.h"

namespace kindcommon {

void registerPool(pool *records, bool *registered, unsigned recordSize, int perBlock) {
  // poolInit sets the pool up afresh, so the blocks of an earlier registration have to go back
  // first.
  if (*registered) poolFreeAll(records);
  *registered = true;
  poolInit(records, recordSize, perBlock);
}

light *createListed(void *record, const lightClass *kind, uint16_t flags, layer *onLayer) {
  if (!record) return nullptr;
  light *l = lightNew(record, kind);
  if (!l) {
    kind->freeRecord(record);
    return nullptr;
  }
  // The flags go on before the light is listed, because lightListsAdd reads LIGHT_SUN and
  // LIGHT_DELETED from them.
  l->flags |= flags;
  l->layer = onLayer;
  if (lightListsAdd(l)) return l;
  lightFree(l);
  return nullptr;
}

}  // namespace kindcommon
