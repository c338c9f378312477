#include <cstdio>
#include <new>

#include "imgswap.h"
#include "toolstartroom.h"

// Its start and its usage took 0.05 MB beside the libraries loaded (the
// least limit that printed it, less the least that loaded them); 1 MB.
TOOL_START_ROOM(1u << 20)

int main(int argc, char **argv) {
  // Memory running out ends it as its other failures do, not by an abort.
  try {
    return imgswapMain(argc, argv);
  } catch (const std::bad_alloc &) {
    std::fputs("imgswap: memory ran out\n", stderr);
    return 1;
  }
}
