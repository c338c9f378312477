// What every light kind's module does alike: setting up its record pool at
// registration, and the last steps of the solution API's creators. Not
// exported.
#pragma once

#include <cstdint>

#include "light.h"
#include "pool.h"
#include "scenetypes.h"

namespace kindcommon {

// A kind's registration: the first call sets the pool up, every later call
// empties it first.
void registerPool(pool *records, bool *registered, unsigned recordSize, int perBlock);

// A new light of the kind for a record just set up (null gives null), its
// flags ORed with `flags`, on the layer and added to the pending list. Null
// when the light cannot be made (the kind frees the record) or listed (the
// light is freed).
light *createListed(void *record, const lightClass *kind, uint16_t flags, layer *onLayer);

}  // namespace kindcommon
