// The record kinds of the scene database, declared once so that the headers
// of each concern can refer to one another's records.
#pragma once

typedef struct model model;
typedef struct attr attr;
typedef struct attrTable attrTable;
typedef struct layer layer;
typedef struct layerTable layerTable;
typedef struct lamp lamp;
typedef struct lampTable lampTable;
typedef struct lampSocket lampSocket;
typedef struct lampInstance lampInstance;
typedef struct block block;
typedef struct blockTable blockTable;
typedef struct entity entity;
typedef struct polygon polygon;
typedef struct instance instance;
typedef struct selectionLink selectionLink;
typedef struct texture texture;
typedef struct textureTable textureTable;
typedef struct texOrientHash texOrientHash;
typedef struct textureOrientation textureOrientation;

// Copy flags of every copy-to-model and merge operation: an existing record
// of the same name is overwritten once (and marked copied) only with its bit.
enum {
  COPY_LAYERS = 0x01,
  COPY_ATTRS = 0x02,
  COPY_BLOCKS = 0x04,
  COPY_LAMPS = 0x08,
  COPY_KEEP_FOCUS = 0x20,
  COPY_TEXTURES = 0x40,
};

// Flags shared by the table records.
enum {
  RECORD_COPIED = 0x4000,  // overwritten once by a merge
  RECORD_WRITE = 0x8000,   // written by a table writer that is not told to write all
};

// Progress callback of long operations: a fraction from 0 to 1.
typedef void (*progressFunc)(float fraction);
