// Lamp instances: lamps bound to the sockets of blocks.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "blocktable.h"
#include "fileio.h"
#include "geompi.h"
#include "geomtri.h"
#include "lampinstancecopy.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "modelrecord.h"
#include "parse_error.h"
#include "scenefile.h"

namespace {

// Returns null when memory runs out. The copy comes from malloc because lampInstanceFree releases
// blockName with free.
char *copyText(const char *text) {
  std::size_t n = std::strlen(text) + 1;
  char *copy = static_cast<char *>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

}  // namespace

lampInstance *lampInstanceCreate(model *m, lamp *l, block *owner) {
  auto *li = static_cast<lampInstance *>(poolAlloc(&m->lampInstancePool));
  if (!li) return nullptr;
  std::memset(li, 0, sizeof *li);
  li->lamp = l;
  li->owner = owner;
  // Each instance holds one reference on its lamp, given back in lampInstanceFree. A null lamp is
  // allowed and counts nothing.
  if (l) ++l->referenceCount;
  return li;
}

void lampInstanceFree(model *m, lampInstance *li) {
  if (!li) return;
  if (li->lamp && li->lamp->referenceCount > 0) --li->lamp->referenceCount;
  std::free(li->blockName);
  poolFree(&m->lampInstancePool, li);
}

// Keeps at most one instance per owner in a list changed only through here. An existing one is
// rebound to l, or removed when l is null; a missing one is added at the front. Null comes back
// after a removal, when there was nothing to do, and when allocation fails.
lampInstance *lampInstanceListSet(model *m, lampInstance **list, lamp *l, block *owner) {
  // Points at the link rather than the instance, so removing the first entry needs no special
  // case.
  lampInstance **link = list;
  while (*link && (*link)->owner != owner) link = &(*link)->next;
  lampInstance *found = *link;
  if (found && l) {
    found->flags = 0;
    // Rebinding to the same lamp leaves its count as it was: 3 drops to 2 and returns to 3.
    if (found->lamp) --found->lamp->referenceCount;
    ++l->referenceCount;
    found->lamp = l;
    return found;
  }
  if (found) {
    *link = found->next;
    lampInstanceFree(m, found);
    return nullptr;
  }
  if (!l) return nullptr;
  lampInstance *created = lampInstanceCreate(m, l, owner);
  if (!created) return nullptr;
  created->next = *list;
  *list = created;
  return created;
}

void lampInstancesFree(model *m, lampInstance *list) {
  while (list) {
    // Read before the instance goes back to the pool, after which its fields must not be used.
    lampInstance *next = list->next;
    lampInstanceFree(m, list);
    list = next;
  }
}

int lampInstancesCopy(model *m, lampInstance **list, const lampInstance *source) {
  // Lamps and owners are looked up by name in m, so the copies refer to m's own records even when
  // the source list belongs to another model.
  return lampInstancesCopyWith(
      m, list, source,
      [m](const lampInstance *s) {
        return s->lamp ? lampTableFind(&m->lamps, s->lamp->base.name) : nullptr;
      },
      [m](const lampInstance *s) {
        return s->owner ? blockTableFind(&m->blocks, s->owner->base.name) : nullptr;
      });
}

void lampInstanceWriteAscii(FILE *f, const lampInstance *first, const char *prefix) {
  for (const lampInstance *li = first; li; li = li->next) {
    std::fprintf(f, "%sLamp Instance:\n", prefix);
    std::fprintf(f, "%s\tFlags: 0x%X\n", prefix, li->flags);
    std::fprintf(f, "%s\tLamp: %s\n", prefix, li->lamp ? li->lamp->base.name : "UNNAMED");
    // An instance read from a file has only the block's name until an owner is set, so that name
    // is written back.
    const char *owner = li->owner ? li->owner->base.name : (li->blockName ? li->blockName : "UNNAMED");
    std::fprintf(f, "%s\tBlock: %s\n", prefix, owner);
  }
}

int lampInstanceReadAscii(FILE *f, model *m, lampInstance **list) {
  for (;;) {
    long start = std::ftell(f);
    unsigned short flags = 0;
    // Blanks in the format match any white space, including the line break the writer puts after
    // "Lamp Instance:". No match is the normal end of the list: the stream is put back for the
    // caller and 1 is returned.
    if (std::fscanf(f, " Lamp Instance: Flags: 0x%hx", &flags) != 1) {
      std::fseek(f, start, SEEK_SET);
      return 1;
    }
    char word[32];
    if (!sceneReadWord(f, word, sizeof word) || std::strcmp(word, "Lamp:") != 0)
      return parseError(f, 0, 6514);
    char lampName[129];
    if (!sceneReadName(f, lampName, sizeof lampName, 6515)) return 0;
    if (!*lampName) std::strcpy(lampName, "UNNAMED");
    if (!sceneReadWord(f, word, sizeof word) || std::strcmp(word, "Block:") != 0)
      return parseError(f, 0, 6516);
    char blockName[129];
    if (!sceneReadName(f, blockName, sizeof blockName, 6517)) return 0;
    if (!*blockName) std::strcpy(blockName, "UNNAMED");
    // The lamp is looked up at once, so the lamp table must be filled before this is called. The
    // block is kept by name only, with no owner yet.
    lampInstance *li = lampInstanceCreate(m, lampTableFind(&m->lamps, lampName), nullptr);
    char *pending = li ? copyText(blockName) : nullptr;
    if (!pending) {
      // One branch serves both failures, since lampInstanceFree accepts null.
      lampInstanceFree(m, li);
      return parseError(f, 0, 6518);
    }
    li->flags = flags;
    li->blockName = pending;
    // Each instance goes to the front, so A then B in the file gives the list B, A.
    li->next = *list;
    *list = li;
  }
}

void lampInstanceOutput(const lampInstance *li, color *out) {
  colorSetGray(out, 0.0f);
  // Without a lamp, an owner or a socket the output stays black.
  if (!li || !li->lamp || !li->owner || !li->owner->socket) return;
  const lampSocket *s = li->owner->socket;
  const lamp *l = li->lamp;
  float flux = lidGetFlux(&l->distribution);
  switch (s->kind) {
    case SOCKET_POINT:
    case SOCKET_SPOT:
      colorScale(out, &l->color, flux * 88.41941678148665f);
      break;
    case SOCKET_LINE: {
      float dx = s->endPoint2.x - s->endPoint1.x, dy = s->endPoint2.y - s->endPoint1.y,
            dz = s->endPoint2.z - s->endPoint1.z;
      // Endpoints differing by (3, 4, 0) give length 5, and the output falls as the socket gets
      // longer.
      float length = std::sqrt(dx * dx + dy * dy + dz * dz);
      colorScale(out, &l->color, flux / (length * 0.5921762508291906f));
      break;
    }
    case SOCKET_POLYGON: {
      const vec3 *p = s->points;
      // Any count other than 4 is treated as a triangle, so the socket must have at least three
      // points.
      float area = s->pointCount == 4 ? geomQuadArea(&p[0], &p[1], &p[2], &p[3], nullptr)
                                      : geomTriArea(&p[0], &p[1], &p[2]);
      // Radiance of a diffuse surface: flux 314.16 over area 2 gives 314.16 / (2 * pi), a scale of
      // 50.
      colorScale(out, &l->color, flux / (area * qvgeom::kPiF));
      break;
    }
    case SOCKET_DIRECTIONAL:
      *out = l->color;
      break;
    default:
      break;
  }
}
