// The control under the pointer: clicks that fire Click or follow a
// hyperlink, drags of the drag text, dropped files and the cursor.
#include "imgctrl.h"
#include "imgdrag.h"

void QvImgCtrl::OnLButtonDown(int32_t x, int32_t y) {
  capture_ = true;
  pressX_ = x;
  pressY_ = y;
}

void QvImgCtrl::OnMouseMove(bool leftButtonDown, int32_t x, int32_t y) {
  // Moves only count after a press on the control; the square reaches two
  // pixels either way from the press.
  if (!leftButtonDown || !capture_) return;
  const int64_t dx = static_cast<int64_t>(x) - pressX_, dy = static_cast<int64_t>(y) - pressY_;
  if (dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2) return;
  if (dndDataFlavourName_.empty() || dndDataStream_.empty()) return;
  // The modal drag takes the mouse: the button-up it ends with is no click.
  capture_ = false;
  imgStartDrag(dragTarget_, dndDataFlavourName_,
               dndDataStream_.substr(0, 1) + localFile_ + dndDataStream_);
}

void QvImgCtrl::OnLButtonUp(int32_t, int32_t) {
  if (!capture_) return;
  capture_ = false;
  if (navigateToOnClickURL_.empty()) {
    if (events_) events_->Click();
    return;
  }
  if (navigator_)
    navigator_->NavigateToString(navigateToOnClickURL_, navigateToOnClickFrameName_,
                                 kQvImgNavigateInternalJump);
}

void QvImgCtrl::OnDropFiles(const std::vector<std::string> &paths) {
  // Paths are passed whole: a cut path would name another file.
  if (!paths.empty() && events_) events_->DropFile(paths.front());
}
