// The window layer over Xlib and GLX.
#include "glwindow.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Every member starts null or zero so that closeWindow can take apart a window at whatever stage
// openWindow gave up. The display is the shared connection, and the size is the one last asked
// for, not one read back from the server.
struct glWindow {
  Display *display = nullptr;
  Window window = 0;
  Colormap colormap = 0;
  GLXContext context = nullptr;
  int width = 0, height = 0;
};

namespace {

// One connection for the size query and the window: a server that resets
// when its last client leaves refuses connections for a moment afterwards.
Display *connection = nullptr;
// A successful openConnection resets this to GLWINDOW_OK, so openWindow records its own later
// failures after that call.
int lastFailure = GLWINDOW_OK;

Display *openConnection() {
  if (!connection) connection = XOpenDisplay(nullptr);
  lastFailure = connection ? GLWINDOW_OK : GLWINDOW_NO_DISPLAY;
  return connection;
}

int failure() { return lastFailure; }

// Clearing the pointer makes the next openConnection connect afresh instead of returning a closed
// display.
void closeConnection() {
  if (connection) XCloseDisplay(connection);
  connection = nullptr;
}

int screenSize(int *width, int *height) {
  Display *display = openConnection();
  if (!display) return 0;
  const int screen = DefaultScreen(display);
  *width = DisplayWidth(display, screen);
  *height = DisplayHeight(display, screen);
  return 1;
}

// Single-buffered RGB with a 16-bit depth buffer, with an accumulation
// buffer when the display offers one.
XVisualInfo *chooseVisual(Display *display, int screen) {
  int withAccum[] = {GLX_RGBA, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1,
                     GLX_DEPTH_SIZE, 16, GLX_ACCUM_RED_SIZE, 1, GLX_ACCUM_GREEN_SIZE, 1,
                     GLX_ACCUM_BLUE_SIZE, 1, None};
  int plain[] = {GLX_RGBA, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1,
                 GLX_DEPTH_SIZE, 16, None};
  // Leaving GLX_DOUBLEBUFFER out of both lists restricts the choice to single-buffered visuals;
  // the sizes are minimums, so a deeper buffer also matches.
  XVisualInfo *visual = glXChooseVisual(display, screen, withAccum);
  return visual ? visual : glXChooseVisual(display, screen, plain);
}

// Also the cleanup for each failed step of openWindow. The context is released before it is
// destroyed, since GLX puts off destroying a current one, and the connection goes last because the
// other calls need it.
void closeWindow(glWindow *w) {
  if (!w) return;
  if (w->display) {
    if (w->context) {
      glXMakeCurrent(w->display, None, nullptr);
      glXDestroyContext(w->display, w->context);
    }
    if (w->window) XDestroyWindow(w->display, w->window);
    if (w->colormap) XFreeColormap(w->display, w->colormap);
    closeConnection();
  }
  delete w;
}

void setTitle(glWindow *w, const char *title) {
  if (!w || !title) return;
  XStoreName(w->display, w->window, title);
  XFlush(w->display);
}

glWindow *openWindow(const char *title, int x, int y, int width, int height) {
  // X rejects a zero side, and a negative one would turn into a huge unsigned value in the casts
  // below.
  if (width < 1 || height < 1) {
    lastFailure = GLWINDOW_NO_WINDOW;
    return nullptr;
  }
  auto *w = new glWindow;
  w->display = openConnection();
  if (!w->display) {
    closeWindow(w);
    return nullptr;
  }
  const int screen = DefaultScreen(w->display);
  XVisualInfo *visual = chooseVisual(w->display, screen);
  if (!visual) {
    lastFailure = GLWINDOW_NO_VISUAL;
    closeWindow(w);
    return nullptr;
  }
  const Window root = RootWindow(w->display, screen);
  // The chosen visual may differ from the root window's, and a window can't use a colormap made
  // for another visual.
  w->colormap = XCreateColormap(w->display, root, visual->visual, AllocNone);
  XSetWindowAttributes attributes{};
  attributes.colormap = w->colormap;
  // MapNotify arrives only with this mask; without it the wait below would never end.
  attributes.event_mask = StructureNotifyMask;
  w->window = XCreateWindow(w->display, root, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, visual->depth, InputOutput,
                            visual->visual, CWColormap | CWEventMask, &attributes);
  w->context = glXCreateContext(w->display, visual, nullptr, True);
  // Freed before the check so that both outcomes release it; the window and context no longer need
  // it.
  XFree(visual);
  if (!w->window || !w->context) {
    lastFailure = GLWINDOW_NO_WINDOW;
    closeWindow(w);
    return nullptr;
  }
  w->width = width, w->height = height;
  XSizeHints hints{};
  // These flags mark the position and size as the user's own choice, which window managers usually
  // respect over their own placement.
  hints.flags = USPosition | USSize;
  hints.x = x, hints.y = y, hints.width = width, hints.height = height;
  XSetWMNormalHints(w->display, w->window, &hints);
  setTitle(w, title);
  XMapWindow(w->display, w->window);
  // Drawing starts once the window is on the screen.
  for (XEvent event;;) {
    XWindowEvent(w->display, w->window, StructureNotifyMask, &event);
    if (event.type == MapNotify) break;
  }
  if (!glXMakeCurrent(w->display, w->window, w->context)) {
    lastFailure = GLWINDOW_NO_WINDOW;
    closeWindow(w);
    return nullptr;
  }
  return w;
}

void moveResize(glWindow *w, int x, int y, int width, int height) {
  if (!w || width < 1 || height < 1) return;
  XMoveResizeWindow(w->display, w->window, x, y, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  // Waits until the server has handled the request, so later drawing meets the resized window.
  XSync(w->display, False);
  w->width = width, w->height = height;
}

int windowSize(const glWindow *w, int *width, int *height) {
  if (!w) return 0;
  *width = w->width;
  *height = w->height;
  return 1;
}

// Raster positions are the pixels of the area, (0, 0) its bottom left.
void usePixelProjection(const glWindow *w) {
  glViewport(0, 0, w->width, w->height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one pixel: in a 640 by 480 window, x runs from 0 to 640 and row 479 is the top
  // one.
  glOrtho(0, w->width, 0, w->height, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void clearWindow(glWindow *w) {
  if (!w) return;
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glFlush();
}

void drawRow(glWindow *w, int row, int width, const unsigned char *rgba) {
  // A raster position outside the view is invalid and OpenGL would drop the row silently.
  if (!w || !rgba || row < 0 || row >= w->height || width < 1) return;
  usePixelProjection(w);
  glRasterPos2i(0, row);
  // Four bytes a pixel keep any row a multiple of the default 4-byte unpack alignment, so no
  // padding is expected: 3 pixels are 12 bytes.
  glDrawPixels(width, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glFlush();
}

// Filled by position, so the order must match the fields of glWindowApi.
const glWindowApi kApi = {screenSize,  openWindow,  setTitle, moveResize, windowSize,
                          closeWindow, clearWindow, drawRow,  failure};

}  // namespace

const glWindowApi *glWindowGetApi(void) { return &kApi; }
