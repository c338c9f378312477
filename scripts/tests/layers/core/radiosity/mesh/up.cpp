#include "low.h"
#include "up.h"
