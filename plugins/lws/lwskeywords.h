// The keyword tables of the scene file: which keywords each kind of block
// may hold, how each value is read, where it is stored and which message
// reports a bad value. A block accepts the keywords of its class and of
// every ancestor; the nearer table's row wins.
#pragma once

#include "lwsfile.h"

extern const keywordMap lwItemMap;          // parent of the IK item, light and camera maps
extern const keywordMap lwIKItemMap;        // parent of the object and bone maps
extern const keywordMap lwObjectMap;        // "LoadObject" and "AddNullObject" blocks
extern const keywordMap lwBoneMap;          // "AddBone" blocks
extern const keywordMap lwLightMap;         // "AddLight" blocks
extern const keywordMap lwCameraMap;        // parent of the scene map
extern const keywordMap lwSceneMap;         // the whole file
extern const keywordMap lwTextureMap;       // parent of the two texture block maps
extern const keywordMap lwDisplacementMap;  // "DisplacementMap" blocks
extern const keywordMap lwClipMap;          // "ClipMap" blocks
extern const keywordMap lwEnvelopeMap;      // the lines after an envelope's keys

// "AddBone": a bone's block, read into a temporary bone and dropped.
int readBone(void *target, LWSceneFile &file, const keywordEntry &entry);
// "DisplacementMap" and "ClipMap": the texture kind on the keyword's line,
// then the texture block, all dropped.
int readDisplacementMap(void *target, LWSceneFile &file, const keywordEntry &entry);
int readClipMap(void *target, LWSceneFile &file, const keywordEntry &entry);
