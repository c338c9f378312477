#include "zrvrml.h"

int main(int argc, char **argv) { return vrmlToolMain(argc, argv); }
