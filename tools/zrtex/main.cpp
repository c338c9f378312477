// zrtex: bakes the lighting of a solution into texture images.
#include "zrtex.h"

int main(int argc, char **argv) { return texMain(argc, argv); }
