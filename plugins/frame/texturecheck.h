// The exporters' check of the loaded solution's textures: which of them
// the texture search path does not lead to, told in a host's terms.
#pragma once

#include <string>
#include <vector>

#include "qvapi.h"

// Why each texture of the loaded solution is not found as the display, the
// ray tracer and the VRML writer find textures (textureFindFile), in table
// order: its name, the folders looked in and how a folder is added in a
// host. Empty when every one is found or none is loaded. An error pending
// before stays pending.
QV_API std::vector<std::string> qvPlugInTexturesNotFound();
