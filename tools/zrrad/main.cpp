#include "zrrad.h"
#include "toolmain.h"

int main(int argc, char **argv) { return toolRunMain(radMain, argc, argv); }
