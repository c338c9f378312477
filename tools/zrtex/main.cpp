// zrtex: bakes the lighting of a solution into texture images.
#include "zrtex.h"
#include "toolmain.h"
#include "toolstartroom.h"

// Its initialisers and its usage took 0.7 MB beside the libraries loaded (the
// least limit that printed it, less the least that loaded them); 4 MB, for
// another locale's or machine's libraries.
TOOL_START_ROOM(4u << 20)

int main(int argc, char **argv) { return toolRunMain(texMain, argc, argv); }
