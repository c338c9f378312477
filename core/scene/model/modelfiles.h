// Table files read into and written from a model: the attribute, layer and
// block files, and separate defaults files. A null, empty or "\n" name is
// the standard input or output.
#pragma once

#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// The model's texture and attribute tables as an attribute file; 1, or 0
// after message 6406.
QV_API int modelWriteAttrFile(const char *name, model *m);
// Replaces the model's texture and attribute tables by an attribute file's.
// Layers and entities keep their material by name (".Default Attr" when the
// file lacks it). 1; 0 after a reported error, the model unchanged.
QV_API int modelReadAttrFile(const char *name, model *m);
// The model's blocks with everything they use as a block file; 1, or 0
// after message 6406.
QV_API int modelWriteBlockFile(const char *name, model *m);
// Reads a block file (its directory searched for photometric files) into a
// model set up with modelInit, replacing its tables; 1, or 0 when the file
// cannot be read (the model is then left empty, as after modelInit).
QV_API int modelReadBlockFile(const char *name, model *m, progressFunc progress, int updates);
// The same, with the block file's directory searched only when useFileDirectory is set.
QV_API int modelReadBlockFileEx(const char *name, model *m, progressFunc progress, int updates,
                                int useFileDirectory);
// The model's layer table as a layer file; 1, or 0 after message 6406.
QV_API int modelWriteLayerFile(const char *name, model *m);
// Replaces the model's layer table by a layer file's (materials found in
// the model's attribute table). Entities and the current layer keep their
// layer by name (layer "0" when the file lacks it). 1; 0 when the file
// cannot be opened or read, the model unchanged.
QV_API int modelReadLayerFile(const char *name, model *m);

QV_EXTERN_C_END
