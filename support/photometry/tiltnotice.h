// The notice that an IES file's tilt table is read but not applied; not exported.
#pragma once

#include <cstdio>

#include "ies.h"

namespace photo {

// Warns, once per file in the process, that the tilt table of the record
// read from `f` is kept but not applied: the luminaire shines as measured.
// Nothing for TILT=NONE. A stream without a file (a pipe) is told each time.
void tellTiltNotApplied(const iesData *d, FILE *f);

}  // namespace photo
