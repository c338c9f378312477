#include "lowlib.h"
#include "tool.h"
