#include "table.h"
#include "assembly.h"
