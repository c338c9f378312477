// The texture record: an image file name with its filters, real-world
// size, OpenGL state and software image; use counts kept by the materials
// that refer to it; the replaceable image reader and the other hooks; and
// the texture search path.
#pragma once

#include <cstdint>

#include "named_table.h"
#include "pathlist.h"
#include "qvapi.h"
#include "textureimage.h"

QV_EXTERN_C_BEGIN

// Texture flags. Only TEXTURE_FILE_FLAGS are written to files.
enum {
  TEXTURE_SIZE_VALID = 0x1,
  TEXTURE_IMAGE_REQUESTED = 0x2,
  TEXTURE_RESIDENT = 0x4,
  TEXTURE_ALPHA = 0x8,
  TEXTURE_COPIED = 0x4000,
  TEXTURE_WRITE_MARK = 0x8000,
  TEXTURE_FILE_FLAGS = 0x3ff9,
};

// Filter indices: 0 nearest, 1 linear (both directions); minification only:
// 2 nearest-mipmap-nearest, 3 nearest-mipmap-linear, 4 linear-mipmap-nearest,
// 5 linear-mipmap-linear. -1 until set.
enum {
  TEXTURE_FILTER_NEAREST = 0,
  TEXTURE_FILTER_LINEAR = 1,
  TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST = 2,
  TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR = 3,
  TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST = 4,
  TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR = 5,
};

typedef struct texture {
  namedRecord base;         // name (the image file name, the table's key), sorted index, ring links
  uint16_t flags;           // TEXTURE_...
  char *path;               // where the last OpenGL read found the file, or null; owned
  uint32_t list;            // display list, also the texture object's name; 0 for none
  int32_t uses;             // materials that refer to the texture
  int32_t enabledUses;      // of those, the ones with texturing switched on
  int32_t width, height;    // pixels as read (after upload possibly the display limit)
  float size[2];            // real-world width and height of one repeat, -1 when unset
  int32_t minFilter;        // filter indices, -1 until set
  int32_t magFilter;
  int32_t loadedMinFilter;  // the indices in force when the OpenGL copy was made, -1 for none
  int32_t loadedMagFilter;
  textureImage image;       // the software image
  unsigned char *pixels;    // RGBA as last read, kept while resident; owned
} texture;

// What a reader hands back: 4 bytes per pixel whatever the channel count,
// first row at t = 0 (the bottom of the picture), from malloc; the library
// takes the pixels over.
typedef struct textureFileImage {
  int32_t width, height, channels;
  unsigned char *pixels;
} textureFileImage;

// Reader results.
enum {
  TEXTURE_READ_OK = 0,
  TEXTURE_READ_CANNOT_OPEN = 1,
  TEXTURE_READ_CANNOT_READ = 2,
  TEXTURE_READ_BAD_ARGUMENTS = 3,
};

// The widest and highest texture image that loads: the pyramid rounds level
// 0 up to powers of two, which must fit a texel grid's 16-bit sides.
enum { TEXTURE_LARGEST_SIDE = 16384 };

// Reads the image file at the path into out; one of TEXTURE_READ_..., or
// any other value for another failure.
typedef int (*textureReaderFn)(textureFileImage *out, const char *path);
// The after-upload and unload hooks.
typedef void (*textureHookFn)(texture *t);

struct textureTable;

// The texture of that name in the table, found or added, with the image
// named and both filter indices set and the sizes -1 (an existing texture's
// flags stay); null after message 19392 for a null or empty name, or when
// the table is full.
QV_API texture *textureNew(const char *name, struct textureTable *table, int minIndex,
                           int magIndex);
// Stores both filter indices (and the image's filter kinds); 1, 0 for null.
QV_API int textureSetFilters(texture *t, int minIndex, int magIndex);
// Stores both sizes; the size flag is set when valid and both are above 0,
// cleared otherwise. 1, 0 for null.
QV_API int textureSetSize(texture *t, int valid, float width, float height);
// Copies at most 255 bytes of the name (and a terminator) and the two
// indices; any output may be null. 1, 0 for null.
QV_API int textureGetInfo(const texture *t, char *name, int *minIndex, int *magIndex);
// uses + 1.
QV_API void textureRetain(texture *t);
// uses - 1 while above 0; at 0 the OpenGL copy and the software image go.
QV_API void textureRelease(texture *t);
// enabledUses + 1 / - 1 (never below 0).
QV_API void textureAddEnabledUse(texture *t);
QV_API void textureRemoveEnabledUse(texture *t);
// When resident: frees the pixels, deletes the texture object and display
// list, calls the unload hook, and clears the resident flag and list number.
QV_API void textureUnloadGL(texture *t);
// Releases the software image's levels and path; clears the request flag.
QV_API void textureReleaseImage(texture *t);
// textureUnloadGL, then textureReleaseImage.
QV_API void textureUnload(texture *t);

// Installs the reader (null: the default SGI reader); returns its argument.
QV_API textureReaderFn textureSetReader(textureReaderFn reader);
// The installed reader, or textureReadImage.
QV_API textureReaderFn textureGetReader(void);
// The default reader, for SGI RGB files; a TEXTURE_READ_... result.
QV_API int textureReadImage(textureFileImage *out, const char *path);
// The after-upload hook (null: none).
QV_API void textureSetUploadHook(textureHookFn hook);
QV_API textureHookFn textureGetUploadHook(void);
// The unload hook (null: none).
QV_API void textureSetUnloadHook(textureHookFn hook);
QV_API textureHookFn textureGetUnloadHook(void);
// The texture search path; on first use created from KIV_TEXTURE_PATH.
// The library owns it.
QV_API pathList *texturePathGet(void);
// Makes the library's list a copy of the given one; the caller keeps its list.
QV_API void texturePathSet(const pathList *list);
// The full path of the named file on the texture search path (then the
// process-wide texture path set), from malloc; null when no regular file
// of that name is found.
QV_API char *textureFindFile(const char *name);
// Records, as the pending error, that the named file is not on the texture
// search path: where it was looked for and how to add a folder.
QV_API void textureRecordNotFoundOnPath(const char *name);
// The message ("qvmsg", its one reference the folders looked in) that tells
// how to add a folder, for a program whose options differ: 28851 (the
// environment variable, or a defaults file given with -df) until set. The
// message it replaces, for a caller that puts it back.
QV_API int textureSetPathAdvice(int message);

QV_EXTERN_C_END
