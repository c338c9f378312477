/*
 * Serialises a dragged text into one byte block and hands it to the drop target, with an empty
 * block meaning the text cannot be offered.
 */
#include "imgdrag.h"

#include <cstdint>

static void putLittleEndian(std::vector<unsigned char> *bytes, uint64_t value, int size) {
  // Lowest byte first; size must not exceed 8, the bytes in value.
  for (int i = 0; i < size; ++i) bytes->push_back(static_cast<unsigned char>(value >> (8 * i)));
}

std::vector<unsigned char> imgDragPayload(const std::string &text) {
  const uint64_t length = text.size();
  if (length > UINT32_MAX) return {};
  std::vector<unsigned char> bytes;
  // Eight fixed bytes plus the longest length prefix, 1 + 2 + 4.
  bytes.reserve(8 + 7 + text.size());
  putLittleEndian(&bytes, 1, 4);
  putLittleEndian(&bytes, 1, 4);
  // 0xFFFE and 0xFFFF are markers in the 16-bit slot, never lengths.
  if (length < 0xFF) {
    putLittleEndian(&bytes, length, 1);
  } else if (length < 0xFFFE) {
    putLittleEndian(&bytes, 0xFF, 1);
    // A 300-byte text gets FF 2C 01.
    putLittleEndian(&bytes, length, 2);
  } else {
    putLittleEndian(&bytes, 0xFF, 1);
    putLittleEndian(&bytes, 0xFFFF, 2);
    putLittleEndian(&bytes, length, 4);
  }
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

bool imgStartDrag(IQvImgDragTarget *target, const std::string &format, const std::string &text) {
  if (!target) return false;
  const std::vector<unsigned char> data = imgDragPayload(text);
  // An empty text still passes, as its payload is nine bytes.
  if (data.empty()) return false;
  return target->DoDragDrop(format, data, kQvImgDropEffectCopy) != 0;
}
