/*
 * Stores lamps by name and copies them between tables and models, each lamp owning its light
 * distribution. New lamps come from lampTableAdd, which gives them a working distribution at once;
 * later changes go through lampSetDistribution, which copies the new one before it frees the old.
 * Copying into a model relies on the RECORD_COPIED mark: lampTableClearMarks takes it off first,
 * then lampCopyToModel overwrites a lamp of the same name once and leaves it alone afterwards.
 */
#include "lamptable.h"

#include <cstdlib>
#include <cstring>

#include "modelrecord.h"
#include "table_walk.h"

namespace {

// The cast holds only while base is the first member of lamp.
lamp *asLamp(namedRecord *r) { return reinterpret_cast<lamp *>(r); }

// Indexed by kind, so the order must follow the LAMP_ enum from 0 to 5.
const char *const kKindNames[] = {"None", "Point", "Spot", "Linear", "Area", "Directional"};

char *duplicate(const char *text) {
  std::size_t n = std::strlen(text) + 1;
  char *copy = static_cast<char *>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

int normalisedKind(int kind) {
  if (kind == LAMP_LINEAR || kind == LAMP_AREA || kind == LAMP_DIRECTIONAL) return kind;
  return LAMP_POINT;
}

// Replaces the flags as a whole, so a caller that wants RECORD_COPIED sets it afterwards.
// referenceCount stays, as it counts the instances on dst.
void copyLampFields(lamp *dst, const lamp *src) {
  dst->flags = src->flags;
  dst->kind = src->kind;
  lampSetDistribution(dst, &src->filter, &src->color, &src->distribution);
}

}  // namespace

const char *lampKindName(int kind) {
  return kind >= 0 && kind <= LAMP_DIRECTIONAL ? kKindNames[kind] : kKindNames[0];
}

void lampTableInit(lampTable *table, const char *name) {
  char generated[NAMED_MAX_NAME + 1];
  if (!name) name = namedGenerateName(nullptr, "LT%08x", generated);
  table->name = duplicate(name);
  namedTableInit(&table->core, sizeof(lamp), 16, "L%08x");
  const struct {
    const char *name;
    int kind;
  } builtIns[] = {{".PointDefault", LAMP_POINT},
                  {".LinearDefault", LAMP_LINEAR},
                  {".AreaDefault", LAMP_AREA}};
  for (const auto &b : builtIns)
    if (lamp *l = lampTableAdd(table, b.name, b.kind)) l->flags |= LAMP_BUILT_IN;
}

void lampTableFree(lampTable *table) {
  // The distributions go first, while the records that hold them still exist.
  tableForEach<lamp>(table->core, [](lamp *l) { lidFree(&l->distribution); });
  namedTableFree(&table->core);
  std::free(table->name);
  table->name = nullptr;
}

void lampTableSort(lampTable *table) { namedTableSort(&table->core); }

lamp *lampTableFind(lampTable *table, const char *name) {
  return asLamp(namedTableFind(&table->core, name));
}

lamp *lampTableAdd(lampTable *table, const char *name, int kind) {
  int created = 0;
  lamp *l = asLamp(namedTableAdd(&table->core, name, &created));
  // A lamp that already has the name comes back untouched and kind is ignored: asking for an area
  // lamp can return a point lamp.
  if (!l || !created) return l;
  l->kind = static_cast<uint16_t>(normalisedKind(kind));
  // Must precede lampSetDistribution, which frees the distribution it replaces.
  lidInit(&l->distribution);
  lid d;
  lidInit(&d);
  if (l->kind == LAMP_AREA) lidMakeDiffuse(&d, 1.0f);
  else lidMakeIsotropic(&d, 1.0f);
  color white;
  colorSetGray(&white, 1.0f);
  lampSetDistribution(l, &white, &white, &d);
  lidFree(&d);
  return l;
}

int lampTableDelete(lampTable *table, lamp *l) {
  if (!l || l->referenceCount > 0) return 0;
  lidFree(&l->distribution);
  namedTableRemove(&table->core, &l->base);
  namedTableSort(&table->core);
  return 1;
}

int lampRename(lampTable *table, lamp *l, const char *name) {
  if (!l || !namedTableRename(&table->core, &l->base, name)) return 0;
  namedTableSort(&table->core);
  return 1;
}

int lampTableCount(lampTable *table) { return namedTableCount(&table->core); }
lamp *lampTableGet(lampTable *table, int i) { return asLamp(namedTableGet(&table->core, i)); }
int32_t lampGetIndex(lampTable *table, lamp *l) {
  return l ? namedTableIndexOf(&table->core, &l->base) : -1;
}

unsigned lampTableMemSize(lampTable *table) {
  unsigned nameBytes = table->name ? static_cast<unsigned>(std::strlen(table->name) + 1) : 0;
  return static_cast<unsigned>(sizeof(lampTable)) + nameBytes + namedTableMemSize(&table->core);
}

void lampTableClearMarks(lampTable *table, int copyFlags) {
  if (!(copyFlags & COPY_LAMPS)) return;
  tableForEach<lamp>(table->core, [](lamp *l) { l->flags &= ~RECORD_COPIED; });
}

int lampSetDistribution(lamp *l, const color *filter, const color *colour, const lid *d) {
  if (!l) return 0;
  // When d is the lamp's own distribution, freeing the old one would destroy the source, so only
  // the colours are set. Otherwise the copy is made first, and a failed copy leaves the lamp as it
  // was.
  if (d != &l->distribution) {
    lid copy;
    lidInit(&copy);
    if (!lidCopy(&copy, d)) return 0;
    lidFree(&l->distribution);
    // Hands what copy holds over to the lamp, so copy is not freed here.
    l->distribution = copy;
  }
  l->filter = *filter;
  l->color = *colour;
  return 1;
}

lamp *lampCopyToModel(model *m, lamp *l, int copyFlags) {
  if (!l) return nullptr;
  lamp *existing = lampTableFind(&m->lamps, l->base.name);
  if (existing == l) return existing;
  if (!existing) {
    lamp *copy = lampTableAdd(&m->lamps, l->base.name, l->kind);
    if (!copy) return nullptr;
    copyLampFields(copy, l);
    if (copyFlags & COPY_LAMPS) copy->flags |= RECORD_COPIED;
    return copy;
  }
  // Without COPY_LAMPS the model's own lamp wins. With it, the first copy overwrites and marks,
  // and a second lamp of that name changes nothing.
  if ((copyFlags & COPY_LAMPS) && !(existing->flags & RECORD_COPIED)) {
    copyLampFields(existing, l);
    existing->flags |= RECORD_COPIED;
  }
  return existing;
}

int lampTableMergeModel(model *m, lampTable *table, int copyFlags) {
  tableForEach<lamp>(table->core, [&](lamp *l) { lampCopyToModel(m, l, copyFlags); });
  return 1;
}

int lampTableMerge(lampTable *dst, lampTable *src) {
  int ok = 1;
  tableForEach<lamp>(src->core, [&](lamp *l) {
    if (lampTableFind(dst, l->base.name)) return;
    lamp *added = lampTableAdd(dst, l->base.name, l->kind);
    if (!added) {
      ok = 0;
      return;
    }
    // A lamp that did not get its distribution is taken out again, and the walk goes on with the
    // next one.
    if (!lampSetDistribution(added, &l->filter, &l->color, &l->distribution)) {
      lampTableDelete(dst, added);
      ok = 0;
    }
  });
  namedTableSort(&dst->core);
  return ok;
}

lamp *lampCopy(lampTable *table, lamp *l) {
  if (!l) return nullptr;
  lamp *copy = lampTableAdd(table, l->base.name, l->kind);
  // Unlike lampTableMerge, this overwrites a lamp of the same name. When table already holds l
  // itself, the add returns l and there is nothing to copy.
  if (copy && copy != l) copyLampFields(copy, l);
  return copy;
}

void lampDump(FILE *f, lamp *l) {
  std::fprintf(f, "Lamp %s (type=%s , flags=0x%X, filter=(", l->base.name, lampKindName(l->kind),
               l->flags);
  colorPrint(f, &l->filter.r);
  std::fprintf(f, "), color=(");
  colorPrint(f, &l->color.r);
  std::fprintf(f, ")\n");
}
