// Shared by the sun and sky sources; not exported.
#pragma once

namespace photo {

// The six sky parameters from the zenith luminance, the solar altitude
// (radians) and the sky class; all 0 when the sun is not above the horizon.
void skyParameters(float zenithLuminance, float altitude, int skyClass, float p[6]);

}  // namespace photo
