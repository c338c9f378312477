// A visible OpenGL window over X11 and GLX: single-buffered RGB with a
// 16-bit depth buffer and an accumulation buffer where the display has
// one. The layer is a library of its own that programs load only when a
// window is asked for (glwindowload.h), so that the off-screen path never
// links libGL.
#pragma once

#include "qvapi.h"

QV_EXTERN_C_BEGIN

typedef struct glWindow glWindow;

// Why the last screenSize or open failed.
enum {
  GLWINDOW_OK = 0,
  GLWINDOW_NO_DISPLAY = 1,  // the X display cannot be opened
  GLWINDOW_NO_VISUAL = 2,   // the display offers no RGB visual with a depth buffer
  GLWINDOW_NO_WINDOW = 3,   // the window or its OpenGL context cannot be made
};

// The layer's operations, in one table for the loader.
typedef struct glWindowApi {
  // The X display's size in pixels; 0 when no display can be opened.
  int (*screenSize)(int *width, int *height);
  // A mapped window of the size at the position (top-left, screen pixels)
  // with its context made current; null when it cannot be made.
  glWindow *(*open)(const char *title, int x, int y, int width, int height);
  void (*setTitle)(glWindow *window, const char *title);
  // Moves and resizes the window's drawing area.
  void (*moveResize)(glWindow *window, int x, int y, int width, int height);
  // The drawing area's size; 0 for a null window.
  int (*size)(const glWindow *window, int *width, int *height);
  // Releases the context and closes the window and the display.
  void (*close)(glWindow *window);
  // Clears the drawing area to black.
  void (*clear)(glWindow *window);
  // Draws `width` RGBA bytes as one row, `row` counted from the bottom.
  void (*drawRow)(glWindow *window, int row, int width, const unsigned char *rgba);
  // GLWINDOW_...: why the last screenSize or open failed.
  int (*failure)(void);
} glWindowApi;

// The table; never null.
QV_API const glWindowApi *glWindowGetApi(void);

QV_EXTERN_C_END
