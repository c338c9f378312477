/*
 * Hands vrmlToolMain to toolRunMain and exits with what that returns.
 */
#include "zrvrml.h"
#include "toolmain.h"

int main(int argc, char **argv) { return toolRunMain(vrmlToolMain, argc, argv); }
