/*
 * Reads the values that follow a keyword in the scene file. The readers share one signature so
 * that keyword tables can name them: each scans from the file's current position, stores through
 * an untyped target whose real type must match the cast inside, and returns 0 to go on or 2 to
 * stop. Bad input goes through reportBadValue, which turns the answer to the message into that
 * result. The skip readers follow the same syntax but drop the values, so that the next keyword is
 * found in the right place.
 */
#include "lwsreaders.h"

#include <strings.h>

#include "lwskeywords.h"

namespace {

// Channels of an item's motion: position, heading-pitch-bank, scale.
constexpr int kMotionChannels = 9;

// Scans `count` numbers into values (or drops them when values is null).
bool scanReals(LWSceneFile &file, int count, float *values) {
  // Values scanned before a failure stay stored, so a destination may be partly overwritten when
  // false comes back.
  float dropped;
  for (int i = 0; i < count; ++i)
    if (!file.ScanReal(values ? values + i : &dropped)) return false;
  return true;
}

bool scanInts(LWSceneFile &file, int count, int *values) {
  int dropped;
  for (int i = 0; i < count; ++i)
    if (!file.ScanInt(values ? values + i : &dropped)) return false;
  return true;
}

// The key line after a key's values: frame, span type, tension,
// continuity and bias; the frame is kept.
bool scanKeyLine(LWSceneFile &file, int *frame) {
  int span;
  float tcb[3];
  return file.ScanInt(frame) && file.ScanInt(&span) && scanReals(file, 3, tcb);
}

// The lines after an envelope's keys, up to "EndBehavior".
int parseEnvelopeEnd(LWSceneFile &file) {
  // The target is null, so the rows of lwEnvelopeMap must read without storing.
  return keywordMapParse(lwEnvelopeMap, nullptr, file) ? 0 : 2;
}

// An envelope of n channels; the values of its earliest key (key 1 unless
// a later key has a smaller frame) go to the destination.
int readEnvelope(LWSceneFile &file, const keywordEntry &entry, int channels, float *destination) {
  // The file's channel count must equal the caller's, which bounds what is written to the
  // destination. With zero keys the destination keeps the values it had.
  int count, keys;
  if (!file.ScanInt(&count) || !file.ScanInt(&keys) || count != channels)
    return reportBadValue(file, entry);
  // Holds one key of the widest envelope read here, the 9 channels of a motion; a caller with more
  // channels needs a larger array.
  float scratch[kMotionChannels];
  int firstFrame = 0;
  for (int key = 0; key < keys; ++key) {
    float *values = key == 0 ? destination : scratch;
    int frame;
    if (!scanReals(file, channels, values) || !scanKeyLine(file, &frame))
      return reportBadValue(file, entry);
    if (key == 0)
      firstFrame = frame;
    else if (frame < firstFrame)
      for (int i = 0; i < channels; ++i) destination[i] = scratch[i];
  }
  return parseEnvelopeEnd(file);
}

// An envelope of any channel count, read and dropped.
int skipEnvelope(LWSceneFile &file, const keywordEntry &entry) {
  int channels, keys, frame;
  if (!file.ScanInt(&channels) || !file.ScanInt(&keys)) return reportBadValue(file, entry);
  for (int key = 0; key < keys; ++key)
    if (!scanReals(file, channels, nullptr) || !scanKeyLine(file, &frame))
      return reportBadValue(file, entry);
  return parseEnvelopeEnd(file);
}

bool isEnvelopeWord(LWSceneFile &file) {
  std::string word;
  return file.ScanParenthesised(word) && strcasecmp(word.c_str(), "envelope") == 0;
}

// A number, or "(envelope)" and an envelope of n channels.
int readValueOrEnvelope(LWSceneFile &file, const keywordEntry &entry, int channels,
                        float *destination) {
  // With one channel the second scan asks for 0 numbers and succeeds at once. The word in
  // parentheses is looked for only when no number stands first.
  if (file.ScanReal(destination))
    return scanReals(file, channels - 1, destination + 1) ? 0 : reportBadValue(file, entry);
  if (isEnvelopeWord(file)) return readEnvelope(file, entry, channels, destination);
  return reportBadValue(file, entry);
}

int readInts(void *target, LWSceneFile &file, const keywordEntry &entry, int count) {
  return scanInts(file, count, static_cast<int *>(target)) ? 0 : reportBadValue(file, entry);
}

int readReals(void *target, LWSceneFile &file, const keywordEntry &entry, int count) {
  return scanReals(file, count, static_cast<float *>(target)) ? 0 : reportBadValue(file, entry);
}

}  // namespace

int reportBadValue(LWSceneFile &file, const keywordEntry &entry) {
  // The answer is nonzero to go on, while readers return 0 for that, so the sense is turned round
  // here.
  return file.ReportError(6, entry.messageNumber, entry.keyword) ? 0 : 2;
}

int readLine(LWSceneFile &file, const keywordEntry &entry, std::string *text, bool optional) {
  std::string line = file.RestOfLine();
  // Trailing blanks are cut: "Lamp  " becomes "Lamp". A line of blanks only has no last character
  // to find and is erased from 0, so it counts as empty and is refused unless optional.
  std::size_t end = line.find_last_not_of(" \t\v\f");
  line.erase(end == std::string::npos ? 0 : end + 1);
  if (line.empty() && !optional) return reportBadValue(file, entry);
  if (text) *text = line;
  return 0;
}

int readInt(void *target, LWSceneFile &file, const keywordEntry &entry) {
  return readInts(target, file, entry, 1);
}

int readReal(void *target, LWSceneFile &file, const keywordEntry &entry) {
  return readReals(target, file, entry, 1);
}

int readTriple(void *target, LWSceneFile &file, const keywordEntry &entry) {
  return readReals(target, file, entry, 3);
}

int readColor(void *target, LWSceneFile &file, const keywordEntry &entry) {
  // Scanned into a local array first, so a colour with a bad component leaves the target as it
  // was.
  int rgb[3];
  if (!scanInts(file, 3, rgb)) return reportBadValue(file, entry);
  float *color = static_cast<float *>(target);
  // The factor is about 1/255 and maps 0 to 255 onto 0 to 1: 128 becomes about 0.502.
  for (int i = 0; i < 3; ++i) color[i] = static_cast<float>(rgb[i]) * 0.003921569f;
  return 0;
}

int readName(void *target, LWSceneFile &file, const keywordEntry &entry) {
  return readLine(file, entry, static_cast<std::string *>(target), false);
}

int readValue(void *target, LWSceneFile &file, const keywordEntry &entry) {
  return readValueOrEnvelope(file, entry, 1, static_cast<float *>(target));
}

int readMotion(void *target, LWSceneFile &file, const keywordEntry &entry) {
  // The envelope's counts stand on the lines after the keyword, so the rest of its own line is
  // passed over.
  file.SkipToLineEnd();
  return readEnvelope(file, entry, kMotionChannels, static_cast<float *>(target));
}

int readCameraMotion(void *target, LWSceneFile &file, const keywordEntry &entry) {
  float *motion = static_cast<float *>(target);
  // Elements 6 to 8 are the scale. They are saved and put back, also after a failed read, so that
  // a camera's motion changes only position and angles.
  const float scale[3] = {motion[6], motion[7], motion[8]};
  int result = readMotion(target, file, entry);
  for (int i = 0; i < 3; ++i) motion[6 + i] = scale[i];
  return result;
}

int readVersion(void *target, LWSceneFile &file, const keywordEntry &entry) {
  int *version = static_cast<int *>(target);
  // The number is stored before it is compared, so a refused version remains in the target.
  if (!file.ScanInt(version) || *version != 1) return reportBadValue(file, entry);
  return 0;
}

// The null target travels down to scanInts, which then scans into a local; the fixed-count skip
// readers below work the same way through scanInts or scanReals.
int skipInt(void *, LWSceneFile &file, const keywordEntry &entry) {
  return readInts(nullptr, file, entry, 1);
}

int skipReal(void *, LWSceneFile &file, const keywordEntry &entry) {
  return readReals(nullptr, file, entry, 1);
}

int skipColor(void *, LWSceneFile &file, const keywordEntry &entry) {
  return readInts(nullptr, file, entry, 3);
}

int skipIntPair(void *, LWSceneFile &file, const keywordEntry &entry) {
  return readInts(nullptr, file, entry, 2);
}

int skipRealPair(void *, LWSceneFile &file, const keywordEntry &entry) {
  return readReals(nullptr, file, entry, 2);
}

int skipTriple(void *, LWSceneFile &file, const keywordEntry &entry) {
  return readReals(nullptr, file, entry, 3);
}

int skipQuad(void *, LWSceneFile &file, const keywordEntry &entry) {
  return readReals(nullptr, file, entry, 4);
}

// Accepts an envelope with any number of channels, whereas skipOneValue insists on exactly one.
int skipValue(void *, LWSceneFile &file, const keywordEntry &entry) {
  float dropped;
  if (file.ScanReal(&dropped)) return 0;
  if (isEnvelopeWord(file)) return skipEnvelope(file, entry);
  return reportBadValue(file, entry);
}

int skipOneValue(void *, LWSceneFile &file, const keywordEntry &entry) {
  float dropped;
  return readValueOrEnvelope(file, entry, 1, &dropped);
}

int skipString(void *, LWSceneFile &file, const keywordEntry &entry) {
  return readLine(file, entry, nullptr, false);
}

int skipOptionalString(void *, LWSceneFile &file, const keywordEntry &entry) {
  return readLine(file, entry, nullptr, true);
}

int skipPlugin(void *, LWSceneFile &file, const keywordEntry &entry) {
  // Remembered for the case that no "EndPlugin" follows: the search then runs to the end of the
  // file, and going back lets the lines it passed be read as ordinary keywords if the answer is to
  // go on.
  std::size_t start = file.Tell();
  file.SkipToLineEnd();
  std::string word;
  for (;;) {
    file.ScanWord(word, false);
    // An empty word alone may be just a blank line; only together with the end mark does it end
    // the search.
    if (word.empty() && file.AtEndMark()) break;
    if (strcasecmp(word.c_str(), "EndPlugin") == 0) return 0;
    file.SkipToLineEnd();
  }
  file.Seek(start);
  return reportBadValue(file, entry);
}
