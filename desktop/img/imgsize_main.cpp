// imgsize: shows an image at a size through the size cache, or clears a
// cached copy; prints the control's result and the file it loaded.
//   imgsize FILE WIDTH HEIGHT        load at size
//   imgsize -clear FILE WIDTH HEIGHT remove the cached copy
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imgctrl.h"

int main(int argc, char **argv) {
  const bool clear = argc == 5 && std::strcmp(argv[1], "-clear") == 0;
  if (argc != 4 && !clear) {
    std::fprintf(stderr, "usage: imgsize [-clear] FILE WIDTH HEIGHT\n");
    return 2;
  }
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
