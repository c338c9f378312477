/*
 * Builds, reads back and compares a fixed-length text that identifies what an image was traced
 * with. rayStamp hashes the views, region and shading options, adds the input digests the caller
 * got from rayFilesDigest, and lets rayStampWithSequence append an empty sequence, which later
 * calls replace as rows are written. The reading functions all go through parse, which accepts a
 * text only as a whole, so a damaged stamp yields no partial result. Writer and parser must agree
 * on the order and digit count of each field.
 */
#include "raystamp.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "view.h"

namespace {

// FNV-1a over the bytes of the values.
struct Hash {
  uint32_t value = 2166136261u;
  void addBytes(const void *data, size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 16777619u;
  }
  // Hashes the bytes in memory, so the type's size counts as well as its value, and 0.0 differs
  // from -0.0. A type with padding bytes would give unstable hashes.
  template <class T>
  void add(const T &v) {
    unsigned char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    addBytes(bytes, sizeof bytes);
  }
};

// The fields that place the picture; navigation settings do not.
void addView(Hash &h, const view &v) {
  h.add(v.aspect);
  h.add(v.zoom);
  h.add(v.projection);
  h.add(v.kind);
  h.add(v.distance);
  // The kind decides which of the two fields counts; a change in the other one leaves the stamp
  // the same.
  if (v.kind == VIEW_KIND_PARALLEL) h.add(v.intersectionAngle);
  else h.add(v.pan);
  for (float w : v.window) h.add(w);
  h.add(v.nearClip);
  h.add(v.farClip);
  h.add(v.center);
  h.add(v.azimuth);
  h.add(v.inclination);
  h.add(v.twist);
}

// The antialias record is hashed instead of the separate "-aa" and "-aaa" settings, so it must be
// filled before a stamp is made. Adding, removing or reordering a field changes the hash, and
// partial images stamped before then will be reported as differing in shading.
uint32_t shadingHash(const raySettings &o) {
  Hash h;
  const traceAntialias &aa = o.antialias;
  h.add(aa.contrast);
  h.add(aa.level);
  h.add(aa.spread);
  h.add(aa.fields);
  h.add(aa.gridPattern);
  h.add(aa.jitter);
  for (int v : {o.reflectionDepth, o.cullBackFaces, o.shadowLights, o.allLayers, o.softShadows,
                o.textures, o.shadeMode, o.ambient, o.brightness, o.contrast, o.background[0],
                o.background[1], o.background[2], o.hasFogColor ? 1 : 0, o.fogColor[0], o.fogColor[1],
                o.fogColor[2], o.hasFogDensity ? 1 : 0, o.fogFunction})
    h.add(v);
  h.add(o.fogDensity);
  return h.value;
}

uint32_t regionHash(const rayRegion &r) {
  Hash h;
  for (int bound : {r.xmin, r.xmax, r.ymin, r.ymax}) h.add(bound);
  return h.value;
}

// SHA-256 over what is added; its first 36 bits.
class Digest {
 public:
  Digest() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (context_) EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr);
  }
  void add(const void *data, size_t size) {
    if (context_) EVP_DigestUpdate(context_.get(), data, size);
  }
  // Five bytes give 40 bits, and dropping the last four leaves 36, which fill six base-64 digits.
  // Bytes 12 34 56 78 80 (hex) give 0x123456788, and the forced low bit makes it 0x123456789.
  // Finalising ends the digest, so nothing may be added after this.
  uint64_t first36Bits() {
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context_ || !EVP_DigestFinal_ex(context_.get(), sum, &length) || length < 5) return 1;
    uint64_t bits = 0;
    for (int i = 0; i < 5; ++i) bits = bits << 8 | sum[i];
    return (bits >> 4) | 1;  // never 0, which is no file
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> context_;
};

// A file's whole contents, or its name when it cannot be read.
void addFile(Digest &d, const std::string &name) {
  FILE *file = name.empty() ? nullptr : std::fopen(name.c_str(), "rb");
  // The tag keeps a file whose contents happen to spell a name apart from an unreadable file of
  // that name, and also marks where each file begins.
  const char kind = file ? 'c' : 'n';
  d.add(&kind, 1);
  if (!file) {
    d.add(name.data(), name.size());
    return;
  }
  std::vector<unsigned char> buffer(1 << 20);
  for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) d.add(buffer.data(), got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  // Keeps a file whose reading broke off from counting the same as a shorter file holding just the
  // bytes read.
  if (failed) d.add("unreadable", 10);
}

// The stamp's fixed places: each value in base-64 digits of 6 bits.
constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr const char *kStampStart = "zrray";
// The sum of the fields: 5 for the start, 8 each for view, region and shading, 2 + 5 x 6 = 32 for
// the inputs, and 2 + 6 + 6 + 3 + 1 = 18 for the sequence.
constexpr size_t kStampLength = 79;

// Writes the highest digit first and drops bits that do not fit. For 65535 in three digits the
// values are 15, 63 and 63, written "P//".
void putDigits(std::string &out, uint64_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) out += kDigits[(value >> (6 * i)) & 63];
}

bool takeDigits(const char *&in, int digits, uint64_t *value) {
  uint64_t v = 0;
  for (int i = 0; i < digits; ++i, ++in) {
    // strchr also finds the terminating zero of kDigits, so the end of the text must be ruled out
    // first or it would count as digit 64.
    const char *at = *in ? std::strchr(kDigits, *in) : nullptr;
    if (!at) return false;
    v = v << 6 | static_cast<uint64_t>(at - kDigits);
  }
  *value = v;
  return true;
}

bool takeText(const char *&in, const char *text) {
  const size_t n = std::strlen(text);
  if (std::strncmp(in, text, n) != 0) return false;
  in += n;
  return true;
}

struct Parsed {
  uint64_t viewHash = 0, region = 0, shading = 0;
  rayInputs inputs;
  raySequence sequence;
};

// The whole stamp and nothing more; false for anything else.
bool parse(const char *text, Parsed *p) {
  if (!text || std::strlen(text) != kStampLength) return false;
  const char *in = text;
  uint64_t before = 0, after = 0, rows = 0, noise = 0;
  bool ok = takeText(in, kStampStart) && takeText(in, " v") && takeDigits(in, 6, &p->viewHash) &&
            takeText(in, " r") && takeDigits(in, 6, &p->region) && takeText(in, " s") &&
            takeDigits(in, 6, &p->shading) && takeText(in, " i");
  for (int i = 0; ok && i < RAY_INPUT_COUNT; ++i) ok = takeDigits(in, 6, &p->inputs.digest[i]);
  ok = ok && takeText(in, " g") && takeDigits(in, 6, &before) && takeDigits(in, 6, &after) &&
       takeDigits(in, 3, &rows) && takeDigits(in, 1, &noise) && !*in;
  // Six digits can carry 36 bits, but the sequence values are 32-bit, so larger ones are refused
  // instead of being cut off by the casts below.
  if (!ok || before > 0xffffffffu || after > 0xffffffffu || noise > 2) return false;
  if (rows > 0) p->sequence = raySequence{static_cast<uint32_t>(before), static_cast<uint32_t>(after),
                                          static_cast<int>(rows), static_cast<int>(noise)};
  return true;
}

}  // namespace

uint64_t rayFilesDigest(const std::vector<std::string> &files) {
  if (files.empty()) return 0;
  Digest d;
  for (const std::string &file : files) addFile(d, file);
  return d.first36Bits();
}

std::string rayStamp(const view *first, const view *second, const rayRegion &region,
                     const raySettings &settings, const rayInputs &inputs) {
  Hash views;
  addView(views, *first);
  if (second) addView(views, *second);
  std::string text = kStampStart;
  text += " v";
  putDigits(text, views.value, 6);
  text += " r";
  putDigits(text, regionHash(region), 6);
  text += " s";
  putDigits(text, shadingHash(settings), 6);
  text += " i";
  for (uint64_t digest : inputs.digest) putDigits(text, digest, 6);
  return rayStampWithSequence(text, raySequence{});
}

std::string rayStampWithSequence(const std::string &stamp, const raySequence &at) {
  // Digits contain no space, so the first " g" is the sequence field itself. A text without one,
  // as rayStamp passes, is kept whole and extended.
  const size_t place = stamp.find(" g");
  std::string text = stamp.substr(0, place);
  text += " g";
  putDigits(text, at.before, 6);
  putDigits(text, at.after, 6);
  putDigits(text, static_cast<uint64_t>(at.rows < 0 ? 0 : at.rows), 3);
  putDigits(text, static_cast<uint64_t>(at.noise), 1);
  return text;
}

raySequence rayStampSequence(const char *stored) {
  Parsed had;
  if (!parse(stored, &had)) return raySequence{};
  return had.sequence;
}

// The sequence is not compared, since it changes as rows are written while the picture stays the
// same. Differences add up: another view and another region give 1 | 2 = 3.
int rayStampDiffers(const char *stored, const std::string &wanted) {
  Parsed had, want;
  if (!parse(stored, &had) || !parse(wanted.c_str(), &want)) return RAY_STAMP_UNREADABLE;
  int differs = RAY_STAMP_SAME;
  if (had.viewHash != want.viewHash) differs |= RAY_STAMP_VIEW;
  if (had.region != want.region) differs |= RAY_STAMP_REGION;
  if (had.shading != want.shading) differs |= RAY_STAMP_SHADING;
  if (rayStampChangedInput(stored, wanted) >= 0) differs |= RAY_STAMP_INPUTS;
  return differs;
}

// Returns -1 for an unreadable stamp as well as for equal inputs; rayStampDiffers tells the two
// apart.
int rayStampChangedInput(const char *stored, const std::string &wanted) {
  Parsed had, want;
  if (!parse(stored, &had) || !parse(wanted.c_str(), &want)) return -1;
  for (int i = 0; i < RAY_INPUT_COUNT; ++i)
    if (had.inputs.digest[i] != want.inputs.digest[i]) return i;
  return -1;
}
