#include "imgswap.h"

int main(int argc, char **argv) { return imgswapMain(argc, argv); }
