#include "zrrender.h"
#include "toolmain.h"
#include "toolstartroom.h"

// Its initialisers and its usage took 1.1 MB beside the libraries loaded (the
// least limit that printed it, less the least that loaded them); 4 MB, for
// another locale's or machine's libraries.
TOOL_START_ROOM(4u << 20)

int main(int argc, char **argv) {
  return toolRunMain([](int n, char **words) -> int { renderMain(n, words); }, argc, argv);
}
