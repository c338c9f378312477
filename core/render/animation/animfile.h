// The animation file: the text form of an Animation, headed "QVA02A", with
// the playback settings, the path with one key a control point, and the two
// motions. Numbers are read and written in the "C" form whatever the locale.
#pragma once

#include <iosfwd>

#include "qvapi.h"

class Animation;

// Reads the rest of the stream into the animation, which changes only after
// a complete read. On failure the stream's fail flag is set, the animation
// keeps its contents and the reason is the pending error; on success the
// stream's state is good.
QV_API std::istream &operator>>(std::istream &in, Animation &animation);
// Writes the animation (the stream keeps 10 digits of precision and general
// floating format afterwards). The stream's state is good afterwards unless a
// write failed.
QV_API std::ostream &operator<<(std::ostream &out, const Animation &animation);
