// QvImgCtrl: the image-view control without a window: the image it holds
// and how it is drawn, its six properties and their persistence, clicks,
// drags and dropped files. The container reaches it through these methods
// and hears from it through the interfaces of imghost.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imgcanvas.h"
#include "imghost.h"
#include "imgholder.h"
#include "imgpropbag.h"
#include "qvapi.h"

class QV_API QvImgCtrl {
 public:
  // The property-set version written and the oldest one read: 3.2.
  static constexpr uint32_t kPropertyVersion = 0x00030002;

  // Shows the file at its own size (shrunk only when drawn): 0 loaded, -1
  // it cannot be read as an image (the control is then without one).
  short Load(const std::string &fileNameP);
  // Shows the image shrunk to wd x ht, through the size cache beside it:
  // 0 shown, -1 the image could not be loaded or a size is negative or
  // beyond a bitmap's, -2 the local file does not exist.
  short LoadAtSize(const std::string &fileNameP, long wd, long ht);
  // Removes the cached copy for wd x ht and its side file: 0 removed, -1
  // none (or a size is negative or beyond a bitmap's).
  short ClearCacheAtSize(const std::string &fileNameP, long wd, long ht);
  // The name of the file the holder loaded, or "An QvImg" without one.
  std::string GetTitle() const;

  // Fits the rectangle to the bitmap in use: shrunk keeping proportions
  // when it is larger, never enlarged, centred. Unchanged without an image.
  void FitImageRect(ImgRect *rect) const;
  // Draws the fitted image into the bounds, or without one "???" centred
  // on the ambient background colour.
  void OnDraw(ImgCanvas *canvas, const ImgRect &bounds) const;
  // Draws as OnDraw into the rectangle, fitted when there is an image; the
  // rectangle drawn.
  ImgRect Render(ImgCanvas *canvas, int32_t left, int32_t top, int32_t right, int32_t bottom) const;

  // The properties; the FileName setter also loads the file. Setters mark
  // the control modified.
  std::string GetFileName() const { return fileName_; }
  void SetFileName(const std::string &value);
  std::string GetDnDDataFlavourName() const { return dndDataFlavourName_; }
  void SetDnDDataFlavourName(const std::string &value);
  std::string GetDnDDataStream() const { return dndDataStream_; }
  void SetDnDDataStream(const std::string &value);
  std::string GetNavigateToOnClickURL() const { return navigateToOnClickURL_; }
  void SetNavigateToOnClickURL(const std::string &value);
  std::string GetNavigateToOnClickFrameName() const { return navigateToOnClickFrameName_; }
  void SetNavigateToOnClickFrameName(const std::string &value);
  short GetDoSetCursor() const { return doSetCursor_; }
  void SetDoSetCursor(short value);
  long GetReadyState() const { return readyState_; }
  bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool modified) { modified_ = modified; }

  // Writes the version and the six properties into the bag, or reads them
  // back and loads FileName; a set older than 3.2 is not read at all.
  void DoPropExchange(QvImgPropertyBag *bag, bool loading);

  // The left button went down at x, y: the control takes the mouse.
  void OnLButtonDown(int32_t x, int32_t y);
  // The pointer moved; leaving the 5 x 5 square around the press with the
  // button held starts a drag when both drag properties are set.
  void OnMouseMove(bool leftButtonDown, int32_t x, int32_t y);
  // The left button came up: a click when the control held the mouse.
  void OnLButtonUp(int32_t x, int32_t y);
  // Files were dropped: DropFile fires with the first path.
  void OnDropFiles(const std::vector<std::string> &paths);
  // True when the control shows its hand cursor (DoSetCursor nonzero);
  // false leaves the cursor to the host.
  bool OnSetCursor() const { return doSetCursor_ != 0; }
  bool HasCapture() const { return capture_; }

  // The container's side; null pointers leave the matching events,
  // navigations and drags undone.
  void SetEventSink(IQvImgEvents *events) { events_ = events; }
  void SetNavigator(IQvImgNavigator *navigator) { navigator_ = navigator; }
  void SetDragTarget(IQvImgDragTarget *dragTarget) { dragTarget_ = dragTarget; }
  void SetAmbient(const QvImgAmbient &ambient) { ambient_ = ambient; }

  const std::string &LocalFile() const { return localFile_; }
  const QvImgHolder *Holder() const { return holder_.get(); }
  int RepaintRequests() const { return repaintRequests_; }

 private:
  void DestroyHolder() { holder_.reset(); }
  void Repaint() { ++repaintRequests_; }

  std::unique_ptr<QvImgHolder> holder_;
  std::string fileName_;
  std::string dndDataFlavourName_;
  std::string dndDataStream_;
  std::string navigateToOnClickURL_;
  std::string navigateToOnClickFrameName_;
  short doSetCursor_ = 0;
  std::string localFile_ = "???";
  int32_t pressX_ = 0, pressY_ = 0;  // centre of the 5 x 5 drag-start square
  bool capture_ = false;
  long readyState_ = 1;  // loading; the control never changes it
  bool modified_ = false;
  int repaintRequests_ = 0;
  IQvImgEvents *events_ = nullptr;
  IQvImgNavigator *navigator_ = nullptr;
  IQvImgDragTarget *dragTarget_ = nullptr;
  QvImgAmbient ambient_;
};
