// Loading texture images for software lookups: under the texture lock, once
// per load pass for a file that cannot be found, then the mip pyramid.
#pragma once

#include "qvapi.h"
#include "textureimage.h"

QV_EXTERN_C_BEGIN

// The texture lock exists from library load to process exit; kept so that
// start-up code written for an explicit set-up still links.
QV_API void textureLockInit(void);
// Starts a new load pass and sets the once flag: with it, an image whose
// load failed is not tried again within the pass.
QV_API void textureNewLoadPass(int once);
// The once flag.
QV_API int textureGetLoadPassOnce(void);
// Loads the image when needed (searching the texture path, reading through
// the installed reader) and builds its pyramid; 1 when the image is ready,
// 0 after message 5105 (not found), 5106 (no name), 5107 (unreadable or of
// unusable size) or 5108 (no memory), or at once without a message when
// it already failed in this pass under the once flag.
QV_API int textureLoadImage(textureImage *image);
// Finds and reads the named image as textureLoadImage would, keeping
// nothing: 1 when it would load, else 0 with the reason pending (5105 with
// the folders looked in, 5106 or 5107).
QV_API int textureCheckImage(const char *name);
// Releases the levels and the resolved path; the image stays named and
// loads again on its next use.
QV_API void textureFreeImage(textureImage *image);
// Frees a loaded image whose file now resolves to another path or is no
// longer a regular file.
QV_API void textureImageCheckReload(textureImage *image);

QV_EXTERN_C_END
