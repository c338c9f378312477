#include "zrrad.h"

int main(int argc, char **argv) { return radMain(argc, argv); }
