// imgsize: shows an image at a size through the size cache, clears a cached
// copy, or draws the control into a PNG file so that its drawing can be
// looked at; prints the control's result and what it shows.
//   imgsize FILE WIDTH HEIGHT               load at size
//   imgsize -clear FILE WIDTH HEIGHT        remove the cached copy
//   imgsize -render OUT WIDTH HEIGHT [FILE] draw a WIDTH x HEIGHT control
//                                           showing FILE (none: the placeholder)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imgctrl.h"

static int usage() {
  std::fprintf(stderr,
               "usage: imgsize [-clear] FILE WIDTH HEIGHT\n"
               "       imgsize -render OUT.png WIDTH HEIGHT [FILE]\n");
  return 2;
}

// Loads FILE (when given) at its own size, renders the control over the
// whole canvas and saves it; prints the load result and the drawn rectangle.
static int render(const char *output, const char *widthText, const char *heightText,
                  const char *file) {
  const long width = std::strtol(widthText, nullptr, 10);
  const long height = std::strtol(heightText, nullptr, 10);
  ImgCanvas canvas;
  if (width < 1 || height < 1 || width > 16384 || height > 16384 ||
      !imgCanvasCreate(&canvas, static_cast<int>(width), static_cast<int>(height))) {
    std::fprintf(stderr, "imgsize: the canvas must be 1 to 16384 pixels each way\n");
    return 2;
  }
  QvImgCtrl control;
  const short result = file ? control.Load(file) : -1;
  const ImgRect drawn = control.Render(&canvas, 0, 0, canvas.width, canvas.height);
  if (imgCanvasSavePng(canvas, output) != KIT_SUCCESS) {
    std::fprintf(stderr, "imgsize: cannot write %s\n", output);
    return 1;
  }
  std::printf("%d %s %d,%d-%d,%d\n", result, control.GetTitle().c_str(), drawn.left, drawn.top,
              drawn.right, drawn.bottom);
  return file && result != 0 ? 1 : 0;
}

int main(int argc, char **argv) {
  if (argc >= 2 && std::strcmp(argv[1], "-render") == 0) {
    if (argc != 5 && argc != 6) return usage();
    return render(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
  }
  const bool clear = argc == 5 && std::strcmp(argv[1], "-clear") == 0;
  if (argc != 4 && !clear) return usage();
  char **args = argv + (clear ? 2 : 1);
  const long width = std::strtol(args[1], nullptr, 10);
  const long height = std::strtol(args[2], nullptr, 10);
  QvImgCtrl control;
  if (clear) {
    const short result = control.ClearCacheAtSize(args[0], width, height);
    std::printf("%d\n", result);
    return result == 0 ? 0 : 1;
  }
  const short result = control.LoadAtSize(args[0], width, height);
  std::printf("%d %s", result, control.GetTitle().c_str());
  if (const QvImgHolder *holder = control.Holder(); holder && holder->Sized())
    std::printf(" %dx%d", holder->Sized()->width, holder->Sized()->height);
  std::printf("\n");
  return result == 0 ? 0 : 1;
}
