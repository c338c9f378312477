// QvImgCtrl: the image-view control's state without a window: the name it
// was given, the local file, the image it holds, and the repaints it asked for.
#pragma once

#include <memory>
#include <string>

#include "imgholder.h"
#include "qvapi.h"

class QV_API QvImgCtrl {
 public:
  // Shows the image shrunk to wd x ht, through the size cache beside it:
  // 0 shown, -1 the image could not be loaded, -2 the local file does not exist.
  short LoadAtSize(const std::string &fileNameP, long wd, long ht);
  // Removes the cached copy for wd x ht and its side file: 0 removed, -1 none.
  short ClearCacheAtSize(const std::string &fileNameP, long wd, long ht);
  // The name of the file the holder loaded, or "An QvImg" without one.
  std::string GetTitle() const;

  const std::string &FileName() const { return fileName_; }
  const std::string &LocalFile() const { return localFile_; }
  const QvImgHolder *Holder() const { return holder_.get(); }
  int RepaintRequests() const { return repaintRequests_; }

 private:
  void DestroyHolder() { holder_.reset(); }
  void Repaint() { ++repaintRequests_; }

  std::string fileName_;
  std::string localFile_;
  std::unique_ptr<QvImgHolder> holder_;
  int repaintRequests_ = 0;
};
