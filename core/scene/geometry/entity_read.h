// Private to the readers of entity lists (the preparation file's top level
// and a block's entities): the layer and attr lookups of one list's read,
// which consecutive entities mostly share.
#pragma once

#include <cstdio>

#include "scenetypes.h"

// The names looked up last and what the tables gave for them (null when
// missing). Valid while the layer and attr tables stay as they are.
struct EntityNames {
  char layerName[129] = "";
  layer *layerFound = nullptr;
  bool haveLayer = false;
  char attrName[129] = "";
  attr *attrFound = nullptr;
  bool haveAttr = false;
};

// As entityReadAscii, with the lookups kept in names between calls.
int entityReadAsciiWith(FILE *f, model *m, entity **ring, EntityNames *names);
// An entity of the model without layer and attr (entityCreate without its
// lookups, for readers that set both); null when memory runs out.
entity *entityAllocate(model *m);

// Where in the stream each instance read since the last forget began, so
// that a check made after the whole table is read can name its line; -1
// for an instance not read from a stream.
long instancePosition(const instance *i);
void instanceForgetPositions();
