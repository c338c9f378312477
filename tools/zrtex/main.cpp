// zrtex: bakes the lighting of a solution into texture images.
#include "zrtex.h"
#include "toolmain.h"

int main(int argc, char **argv) { return toolRunMain(texMain, argc, argv); }
