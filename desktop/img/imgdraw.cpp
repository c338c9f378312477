// Drawing of the control: the image fitted into its bounds, or the
// placeholder without one.
#include "imgctrl.h"

void QvImgCtrl::FitImageRect(ImgRect *rect) const {
  const kitBitmap *bitmap = holder_ ? holder_->InUse() : nullptr;
  if (!rect || !bitmap) return;
  int64_t imageWidth = bitmap->width, imageHeight = bitmap->height;
  const int64_t width = rect->Width(), height = rect->Height();
  if (imageWidth > width) {
    imageHeight = width * imageHeight / imageWidth;
    imageWidth = width;
  }
  // A very wide picture may have lost all its height above; nothing to divide by then.
  if (imageHeight > height) {
    imageWidth = imageHeight ? height * imageWidth / imageHeight : 0;
    imageHeight = height;
  }
  auto halfDown = [](int64_t value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); };
  const int64_t left = rect->left + halfDown(width - imageWidth);
  const int64_t top = rect->top + halfDown(height - imageHeight);
  rect->left = static_cast<int32_t>(left);
  rect->top = static_cast<int32_t>(top);
  rect->right = static_cast<int32_t>(left + imageWidth);
  rect->bottom = static_cast<int32_t>(top + imageHeight);
}

void QvImgCtrl::OnDraw(ImgCanvas *canvas, const ImgRect &bounds) const {
  if (!canvas) return;
  if (holder_) {
    ImgRect fitted = bounds;
    FitImageRect(&fitted);
    holder_->Paint(canvas, fitted);
    return;
  }
  imgCanvasFill(canvas, bounds, ambient_.backColor);
  imgCanvasDrawTextCentred(canvas, bounds, "???", ambient_.buttonTextColor);
}

ImgRect QvImgCtrl::Render(ImgCanvas *canvas, int32_t left, int32_t top, int32_t right,
                          int32_t bottom) const {
  ImgRect rect{left, top, right, bottom};
  if (holder_) FitImageRect(&rect);
  OnDraw(canvas, rect);
  return rect;
}
