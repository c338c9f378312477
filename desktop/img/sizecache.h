// The size cache: shrunk copies of an image kept in a hidden folder beside
// it, one sub-folder per requested size, each with a side file recording
// the modification time and size of the source it was made from.
#pragma once

#include <cstdint>
#include <string>

#include "qvapi.h"

struct ImgCacheNames {
  std::string cacheFolder;  // folder of the image + ".kiv_img_cache" + separator
  std::string sizeFolder;   // cache folder + "WxH" + separator
  std::string cachedFile;   // size folder + file name of the image
  std::string sideFile() const { return cachedFile + ".info"; }
};

// The cache names of a local path for a requested width and height; false
// when the path has no folder separator ('\\', else '/').
QV_API bool imgCacheNames(const std::string &localPath, long width, long height,
                          ImgCacheNames *names);
// What a cache name stands for on disk, not following symbolic links.
enum ImgCacheEntryKind {
  IMG_CACHE_MISSING,
  IMG_CACHE_FOLDER,
  IMG_CACHE_FILE,   // a regular file
  IMG_CACHE_OTHER,  // a symbolic link, device, pipe or socket, or unreadable status
};
// The kind of the named item; a trailing separator is ignored.
QV_API ImgCacheEntryKind imgCacheEntryKind(const std::string &name);
// Whether an entry can be read or written here: the cache and size folders
// are real folders (never links) and the cached file lies directly in the
// size folder. False when either folder is missing or anything else.
QV_API bool imgCacheFoldersUsable(const ImgCacheNames &names);
// Makes the missing cache and size folders, writable by their owner only
// (umask further narrows them); then imgCacheFoldersUsable.
QV_API bool imgCacheMakeFolders(const ImgCacheNames &names);
// Reads a side file: a number, one non-blank separator, a number (leading
// white space allowed before each). False when it cannot be opened or does
// not hold that form; only its first few bytes are read.
QV_API bool imgCacheReadSideFile(const std::string &name, int64_t *modified, int64_t *size);
// Writes "<modified>Q<size>" with no line end; false when the file cannot
// be created or written.
QV_API bool imgCacheWriteSideFile(const std::string &name, int64_t modified, int64_t size);
