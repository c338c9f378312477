#include "zrrender.h"
#include "toolmain.h"

int main(int argc, char **argv) {
  return toolRunMain([](int n, char **words) -> int { renderMain(n, words); }, argc, argv);
}
