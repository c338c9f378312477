#include "zrrad.h"
#include "toolmain.h"
#include "toolstartroom.h"

// Its initialisers (the heap's first extents among them) and its usage took
// 8.0 MB beside the libraries loaded (the least limit that printed it, less
// the least that loaded them); twice that.
TOOL_START_ROOM(16u << 20)

int main(int argc, char **argv) { return toolRunMain(radMain, argc, argv); }
