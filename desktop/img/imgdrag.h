// The data a drag from the control offers, and the drag itself.
#pragma once

#include <string>
#include <vector>

#include "imghost.h"
#include "qvapi.h"

// The drag data for a text: two 32-bit little-endian integers, both 1, then
// the text as an archived string: its length in one byte below 255, else
// 0xFF and a 16-bit length below 0xFFFE, else 0xFF, 0xFFFF and a 32-bit
// length; then its bytes without a terminator. Empty for a text of 4 GB or
// more, whose length the form cannot hold.
QV_API std::vector<unsigned char> imgDragPayload(const std::string &text);
// Offers the text's drag data under the format to the target as a copy-only
// modal drag; true when the drag ended with an effect. False without a
// target or when the text cannot be offered.
QV_API bool imgStartDrag(IQvImgDragTarget *target, const std::string &format,
                         const std::string &text);
