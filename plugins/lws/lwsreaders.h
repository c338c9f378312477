// The field readers of the keyword tables. Each reads the value of its
// row's keyword from the scene file and stores it through the target its
// row's dispatch hands it (a member's address for member rows); a bad or
// missing value is reported with the row's message. Each returns 0 to go
// on, 1 to end the block, 2 to abort.
#pragma once

#include <string>

#include "lwsfile.h"

// Stores into an int, a float, three floats, or a std::string member.
int readInt(void *target, LWSceneFile &file, const keywordEntry &entry);        // "%d"
int readReal(void *target, LWSceneFile &file, const keywordEntry &entry);       // "%f"
int readTriple(void *target, LWSceneFile &file, const keywordEntry &entry);     // "%f %f %f"
int readColor(void *target, LWSceneFile &file, const keywordEntry &entry);      // "%d %d %d" / 255
int readName(void *target, LWSceneFile &file, const keywordEntry &entry);       // the rest of the line
int readValue(void *target, LWSceneFile &file, const keywordEntry &entry);      // a number or an envelope
int readMotion(void *target, LWSceneFile &file, const keywordEntry &entry);     // a 9-channel envelope
int readCameraMotion(void *target, LWSceneFile &file, const keywordEntry &entry);  // keeps the scale
int readVersion(void *target, LWSceneFile &file, const keywordEntry &entry);    // "%d", must be 1

// Read and dropped.
int skipInt(void *target, LWSceneFile &file, const keywordEntry &entry);
int skipReal(void *target, LWSceneFile &file, const keywordEntry &entry);
int skipColor(void *target, LWSceneFile &file, const keywordEntry &entry);
int skipIntPair(void *target, LWSceneFile &file, const keywordEntry &entry);
int skipRealPair(void *target, LWSceneFile &file, const keywordEntry &entry);
int skipTriple(void *target, LWSceneFile &file, const keywordEntry &entry);
int skipQuad(void *target, LWSceneFile &file, const keywordEntry &entry);
int skipValue(void *target, LWSceneFile &file, const keywordEntry &entry);     // any envelope
int skipOneValue(void *target, LWSceneFile &file, const keywordEntry &entry);  // as readValue
int skipString(void *target, LWSceneFile &file, const keywordEntry &entry);
int skipOptionalString(void *target, LWSceneFile &file, const keywordEntry &entry);
int skipPlugin(void *target, LWSceneFile &file, const keywordEntry &entry);    // up to "EndPlugin"

// Reports the row's message with its keyword: 0 when the answer is to go
// on, 2 when it is to stop.
int reportBadValue(LWSceneFile &file, const keywordEntry &entry);
// The rest of the keyword line without the white space around it, into
// `text` (may be null); an empty rest is reported unless `optional`.
// 0 or 2 as a reader.
int readLine(LWSceneFile &file, const keywordEntry &entry, std::string *text, bool optional);
