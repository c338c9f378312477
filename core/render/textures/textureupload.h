// Textures in OpenGL: reading a texture's file, scaling it to the display
// limit and uploading it with mipmaps into a texture object that a display
// list binds; and the table-wide load, upload, unload and reload.
#pragma once

#include "qvapi.h"
#include "texture.h"
#include "texturetable.h"

QV_EXTERN_C_BEGIN

// Called with a texture's name before a table operation handles it.
typedef void (*textureProgressFn)(const char *name);

// Whether the OpenGL copy (what has TEXTURE_RESIDENT) or the software-image
// request (what has TEXTURE_IMAGE_REQUESTED) is out of date; 0 for a null
// texture or one with a use count below 1.
QV_API int textureNeedsLoad(const texture *t, int what);
// Reads the texture's file and, when what has TEXTURE_RESIDENT, uploads it
// (what with TEXTURE_IMAGE_REQUESTED marks the software image requested);
// 1 on success or when nothing was needed, 0 for null or after message
// 19394 (not found), 19395 (cannot open), 19396 (cannot read), 19397 (bad
// arguments), 19398 (no pixels) or 19399 (other reader failure). The table
// is not used.
QV_API int textureLoadGL(textureTable *table, texture *t, int what);
// Uploads the texture's pixels to OpenGL (scaled down to the display limit
// when it is on) with mipmaps and compiles the list that binds them, then
// calls the upload hook; nothing without pixels or a current context; 1.
QV_API int textureUpload(texture *t);
// The display limit: a switch (off at start) and a size (128 x 128).
QV_API void textureSetLimitDispSize(int on);
QV_API int textureGetLimitDispSize(void);
QV_API void textureSetLimitDispWidth(int pixels);
QV_API int textureGetLimitDispWidth(void);
QV_API void textureSetLimitDispHeight(int pixels);
QV_API int textureGetLimitDispHeight(void);

// textureUpload for every texture that holds pixels, in sorted order; 1.
QV_API int textureTableUpload(textureTable *table);
// Deletes every texture's texture object and display list; the textures are
// no longer resident and upload again when next needed. 1.
QV_API int textureTableDeleteGL(textureTable *table);
// textureUnload for every texture; the texture count.
QV_API int textureTableUnloadAll(textureTable *table);
// textureReleaseImage for every texture.
QV_API void textureTableReleaseImages(textureTable *table);
// textureLoadGL for every texture that textureNeedsLoad says needs it; the
// texture count, negated when a load failed.
QV_API int textureTableLoadChanged(textureTable *table, int what, textureProgressFn progress);
// Called after a texture failed to load, with its name and the reason
// (the pending error's text, which names the file or where it was looked for).
typedef void (*textureFailureFn)(void *context, const char *name, const char *reason);
// textureTableLoadChanged that also tells each failure to `failed` (may be null).
QV_API int textureTableLoadChangedReporting(textureTable *table, int what, textureProgressFn progress,
                                            textureFailureFn failed, void *context);
// Reads and uploads every texture; the texture count, negated on any
// failure (19394, 19400 cannot open, 19396 to 19399 as textureLoadGL).
QV_API int textureTableLoadAll(textureTable *table, textureProgressFn progress);
// Drops software images and OpenGL copies whose files moved or vanished
// and, when reload is nonzero, loads moved and non-resident textures
// again; the texture count.
QV_API int textureTableReloadChanged(textureTable *table, textureProgressFn progress, int reload);

QV_EXTERN_C_END
