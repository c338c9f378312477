// What the occluder modules share among themselves and nothing else.
#pragma once

// Bytes of the intersection record arrays.
double occlRecordsMemSize();
// Frees the engine's four trees (their leaves point into the record arrays)
// and marks them all for rebuilding.
void occlDropEngineTrees();
