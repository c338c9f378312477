#include "shot.h"
