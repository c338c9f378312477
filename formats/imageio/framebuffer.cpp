// Frame-buffer read-back. The programs draw off screen with OSMesa, whose
// buffer size stands for the device resolution of a window.
#include "framebuffer.h"

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cstdlib>

namespace {

bool (*windowQuery)(int *width, int *height) = nullptr;

}  // namespace

void framebufferSetWindowQuery(bool (*query)(int *width, int *height)) { windowQuery = query; }

bool framebufferSize(int *width, int *height) {
  GLint w = 0, h = 0;
  // A window asks first: with its context current, OSMesa's "current
  // context" is the window's, whose OSMesa size means nothing.
  const bool window = windowQuery && windowQuery(&w, &h);
  if (!window && OSMesaGetCurrentContext()) {
    OSMesaGetIntegerv(OSMESA_WIDTH, &w);
    OSMesaGetIntegerv(OSMESA_HEIGHT, &h);
  }
  *width = w;
  *height = h;
  return w > 0 && h > 0;
}

void *framebufferRead(int x, int y, int width, int height, bool sixteen) {
  size_t bytes = static_cast<size_t>(width) * height * 4 * (sixteen ? 2 : 1);
  void *buffer = std::malloc(bytes ? bytes : 1);
  if (!buffer) return nullptr;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, sixteen ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE, buffer);
  return buffer;
}
