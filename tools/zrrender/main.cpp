#include "zrrender.h"

int main(int argc, char **argv) { renderMain(argc, argv); }
