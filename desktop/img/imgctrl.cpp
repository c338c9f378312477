#include "imgctrl.h"

#include <sys/stat.h>

#include <cstdio>

#include "fileio.h"
#include "imgfetch.h"
#include "sizecache.h"

static bool fileStatus(const std::string &name, struct stat *status) {
  return ::stat(pathToNative(name).c_str(), status) == 0;
}

static bool isDirectory(const std::string &name) {
  struct stat status;
  return fileStatus(name, &status) && S_ISDIR(status.st_mode);
}

// A cached copy is usable when it is not older than the source and its side
// file records the source's time and size.
static bool cacheIsCurrent(const ImgCacheNames &names, int64_t modified, int64_t size) {
  struct stat cached;
  if (!fileStatus(names.cachedFile, &cached) || !S_ISREG(cached.st_mode)) return false;
  if (cached.st_mtime < modified) return false;
  int64_t recordedTime = 0, recordedSize = 0;
  if (!imgCacheReadSideFile(names.sideFile(), &recordedTime, &recordedSize)) return false;
  return recordedTime == modified && recordedSize == size;
}

// Failures here are not reported: the image is shown anyway and the next
// load finds the entry unusable and builds it again.
static void writeCacheEntry(const QvImgHolder &holder, const ImgCacheNames &names,
                            int64_t modified, int64_t size) {
  // The leading dot already hides the cache folder on this system.
  if (!isDirectory(names.cacheFolder)) ::mkdir(pathToNative(names.cacheFolder).c_str(), 0777);
  if (!isDirectory(names.sizeFolder)) ::mkdir(pathToNative(names.sizeFolder).c_str(), 0777);
  holder.SaveSized(names.cachedFile);
  imgCacheWriteSideFile(names.sideFile(), modified, size);
}

short QvImgCtrl::LoadAtSize(const std::string &fileNameP, long wd, long ht) {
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
  localFile_ = imgResolveLocalFile(fileNameP);
  ImgCacheNames names;
  if (!imgCacheNames(localFile_, wd, ht, &names)) return -1;
  struct stat cached;
  if (!fileStatus(names.cachedFile, &cached)) return -1;
  std::remove(pathToNative(names.cachedFile).c_str());
  std::remove(pathToNative(names.sideFile()).c_str());
  return 0;
}

std::string QvImgCtrl::GetTitle() const { return holder_ ? holder_->Name() : "An QvImg"; }
