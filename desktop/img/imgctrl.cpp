#include "imgctrl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

#include "fileio.h"
#include "imgfetch.h"
#include "sizecache.h"

static bool fileStatus(const std::string &name, struct stat *status) {
  return ::stat(pathToNative(name).c_str(), status) == 0;
}

// The widest side a kit bitmap can hold; larger sizes, and any beyond an
// int, are refused before they are converted.
static constexpr long kMaxSide = INT32_MAX / 4;

static bool sizeAcceptable(long side) { return side >= 0 && side <= kMaxSide; }

// A cached copy is usable when its folders are real ones, it and its side
// file are regular files, it is not older than the source and its side file
// records the source's time and size.
static bool cacheIsCurrent(const ImgCacheNames &names, int64_t modified, int64_t size) {
  if (!imgCacheFoldersUsable(names) || imgCacheEntryKind(names.cachedFile) != IMG_CACHE_FILE ||
      imgCacheEntryKind(names.sideFile()) != IMG_CACHE_FILE)
    return false;
  struct stat cached;
  if (!fileStatus(names.cachedFile, &cached)) return false;
  if (cached.st_mtime < modified) return false;
  int64_t recordedTime = 0, recordedSize = 0;
  if (!imgCacheReadSideFile(names.sideFile(), &recordedTime, &recordedSize)) return false;
  return recordedTime == modified && recordedSize == size;
}

// Failures here are not reported: the image is shown anyway and the next
// load finds the entry unusable and builds it again.
static void writeCacheEntry(const QvImgHolder &holder, const ImgCacheNames &names,
                            int64_t modified, int64_t size) {
  // The leading dot already hides the cache folder on this system. Nothing
  // is written through links or over what is not a regular file.
  if (!imgCacheMakeFolders(names)) return;
  for (const std::string &name : {names.cachedFile, names.sideFile()})
    if (const ImgCacheEntryKind kind = imgCacheEntryKind(name);
        kind != IMG_CACHE_MISSING && kind != IMG_CACHE_FILE)
      return;
  holder.SaveSized(names.cachedFile);
  imgCacheWriteSideFile(names.sideFile(), modified, size);
}

short QvImgCtrl::Load(const std::string &fileNameP) {
  fileName_ = fileNameP;
  localFile_ = imgResolveLocalFile(fileNameP);
  DestroyHolder();
  holder_ = std::make_unique<QvImgHolder>(true);
  if (!holder_->Load(localFile_)) {
    DestroyHolder();
    return -1;
  }
  Repaint();
  return 0;
}

short QvImgCtrl::LoadAtSize(const std::string &fileNameP, long wd, long ht) {
  if (!sizeAcceptable(wd) || !sizeAcceptable(ht)) return -1;
  fileName_ = fileNameP;
  localFile_ = imgResolveLocalFile(fileNameP);
  DestroyHolder();
  Repaint();

  struct stat source;
  if (!fileStatus(localFile_, &source)) return -2;
  holder_ = std::make_unique<QvImgHolder>(false);
  const int64_t modified = source.st_mtime;
  const int64_t size = source.st_size;

  ImgCacheNames names;
  const bool cacheable = imgCacheNames(localFile_, wd, ht, &names);
  if (cacheable && cacheIsCurrent(names, modified, size) &&
      holder_->LoadAtSize(names.cachedFile, static_cast<int>(wd), static_cast<int>(ht))) {
    Repaint();
    return 0;
  }
  if (!holder_->LoadAtSize(localFile_, static_cast<int>(wd), static_cast<int>(ht))) {
    DestroyHolder();
    return -1;
  }
  if (cacheable) writeCacheEntry(*holder_, names, modified, size);
  Repaint();
  return 0;
}

short QvImgCtrl::ClearCacheAtSize(const std::string &fileNameP, long wd, long ht) {
  if (!sizeAcceptable(wd) || !sizeAcceptable(ht)) return -1;
  localFile_ = imgResolveLocalFile(fileNameP);
  ImgCacheNames names;
  if (!imgCacheNames(localFile_, wd, ht, &names)) return -1;
  if (!imgCacheFoldersUsable(names) || imgCacheEntryKind(names.cachedFile) != IMG_CACHE_FILE)
    return -1;
  // unlink, not remove: a side-file name that is a folder stays.
  ::unlink(pathToNative(names.cachedFile).c_str());
  ::unlink(pathToNative(names.sideFile()).c_str());
  return 0;
}

std::string QvImgCtrl::GetTitle() const { return holder_ ? holder_->Name() : "An QvImg"; }
