#include "beam.h"
#include "element.h"
