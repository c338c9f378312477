// Pi for the whole system: kPi for double arithmetic, kPiF for float
// arithmetic (the float nearest pi, which every float spelling of pi gives).
#pragma once

namespace qvgeom {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr float kPiF = 3.14159265358979323846f;

}  // namespace qvgeom
