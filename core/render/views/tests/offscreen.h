// An off-screen OpenGL context for the tests that read the viewport or the
// matrices that a view loads.
#pragma once

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <vector>

#include "viewmatrix.h"

class OffscreenContext {
 public:
  OffscreenContext(int width, int height)
      : pixels_(static_cast<size_t>(width) * height * 4) {
    context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (context_ && OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, width, height))
      current_ = true;
  }
  ~OffscreenContext() {
    if (!context_) return;
    // Released first, so that a later test starts without a current context.
    if (current_) OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(context_);
  }
  OffscreenContext(const OffscreenContext &) = delete;
  OffscreenContext &operator=(const OffscreenContext &) = delete;
  bool current() const { return current_; }

 private:
  std::vector<unsigned char> pixels_;
  OSMesaContext context_ = nullptr;
  bool current_ = false;
};

// Clears the projection offsets that an earlier load of the same process
// left behind (they move the eye that viewGetEyeTarget finds).
inline void resetViewOffsets() {
  OffscreenContext gl(4, 4);
  view any;
  viewInit(&any, VIEW_PERSPECTIVE, 1);
  viewLoadProjection(&any);
}
