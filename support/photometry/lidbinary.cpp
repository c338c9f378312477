// The binary lid record, big-endian, written and read field by field.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "byteorder.h"
#include "fileio.h"
#include "lidinternal.h"
#include "lidrecord.h"
#include "photoerror.h"
#include "photofile.h"
#include "qvmessage.h"

using namespace photo;

namespace {

// Tag and version open every record written here. The reader refuses another tag and versions
// outside 1 to 5, so a changed layout needs a higher version and a matching test in the reader.
constexpr int kTag = 4900;
constexpr int kVersion = 5;

// Appends big-endian fields to a record.
class RecordWriter {
 public:
  void i16(int v) { be::putI16(grow(2), int16_t(v)); }
  void f32(float v) { be::putF32(grow(4), v); }
  void f64(double v) { be::putF64(grow(8), v); }
  void bytes(const char *p, std::size_t n) { std::memcpy(grow(n), p, n); }
  const std::vector<unsigned char> &data() const { return data_; }

 private:
  // Returns the address of n fresh bytes at the end. Resizing may move the storage, so the pointer
  // holds only until the next call.
  unsigned char *grow(std::size_t n) {
    data_.resize(data_.size() + n);
    return data_.data() + data_.size() - n;
  }
  std::vector<unsigned char> data_;
};

// Reads big-endian fields from a stream; any short read makes ok() false.
class RecordReader {
 public:
  explicit RecordReader(FILE *f) : file_(f) {}
  // Once a read has failed, this and the other getters return 0 without touching the stream, so a
  // run of fields can be read first and ok() tested once after it.
  int i16() { return read(2) ? be::getI16(buffer_) : 0; }
  float f32() { return read(4) ? be::getF32(buffer_) : 0.0f; }
  double f64() { return read(8) ? be::getF64(buffer_) : 0.0; }
  bool bytes(char *p, std::size_t n) {
    ok_ = ok_ && std::fread(p, 1, n, file_) == n;
    return ok_;
  }
  // Reads n bytes, the vector growing with what the stream holds, so that
  // counts the stream cannot back cost no more than the stream itself.
  bool block(std::vector<unsigned char> &out, std::uint64_t n) {
    // For n = 200000 the steps are three of 65536 bytes and one of 3392. A stream that ends during
    // the second step stops the loop with the vector at 131072 bytes.
    constexpr std::uint64_t kChunk = 1 << 16;
    out.clear();
    while (ok_ && out.size() < n) {
      const std::size_t at = out.size();
      const std::size_t step = std::size_t(std::min(kChunk, n - at));
      out.resize(at + step);
      ok_ = std::fread(out.data() + at, 1, step, file_) == step;
    }
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  bool read(std::size_t n) {
    ok_ = ok_ && std::fread(buffer_, 1, n, file_) == n;
    return ok_;
  }
  FILE *file_;
  // Sized for the widest field, the 8-byte double; read() does not check n against it.
  unsigned char buffer_[8];
  bool ok_ = true;
};

int shortRecord() {
  errno = 0;  // not a system error
  messageSetLastError("qvmsg", 19597);
  photoSetError(19597);
  return 0;
}

int badCounts() {
  errno = 0;  // not a system error
  messageSetLastError("qvmsg", 19606);
  photoSetError(19606);
  return 0;
}

// The table part of a kind-3 record, from the name length on.
int readTable(lid *l, RecordReader &in, int version, float flux) {
  // The order of these reads is the file layout. Symmetry exists from version 3 and the multiplier
  // from version 4; version 5 puts the identity flag, type code and nine frame values between
  // them.
  const int nameLength = in.i16();
  const int verticalCount = in.i16();
  const int horizontalCount = in.i16();
  int symmetry = version >= 3 ? in.i16() : LID_SYM_NONE;
  int identityFlag = 1, typeCode = 0;
  lidFrame frame = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  float multiplier = 0.0f;
  bool storedMultiplier = version >= 4;
  if (version >= 5) {
    identityFlag = in.i16();
    typeCode = in.i16();
    for (float &m : frame.m) m = in.f32();
  }
  if (storedMultiplier) multiplier = in.f32();
  if (!in.ok()) return shortRecord();
  // One column is axial whatever the record says, which also corrects the default for versions
  // before 3. With a single column the bilateral mapping in the evaluation would take a remainder
  // by 2 * 1 - 2 = 0. A count of 0 is still refused below.
  if (horizontalCount <= 1) symmetry = LID_SYM_AXIAL;
  // Counts come from the file: check them before they size anything.
  if (nameLength < 0 || verticalCount < 1 || horizontalCount < 1 || symmetry < LID_SYM_NONE ||
      symmetry > LID_SYM_AXIAL || (symmetry == LID_SYM_AXIAL && horizontalCount > 1))
    return badCounts();

  std::string name(std::size_t(nameLength), '\0');
  if (!in.bytes(name.data(), name.size())) return shortRecord();
  // The angles and intensities are read whole before the table is made: a
  // table the stream does not hold is a short record, not an allocation.
  const std::uint64_t values = std::uint64_t(verticalCount) * std::uint64_t(horizontalCount);
  std::vector<unsigned char> data;
  // Angles take 8 bytes and values 4: a table of 19 vertical by 5 horizontal angles needs 8 * 24 +
  // 4 * 95 = 572 bytes.
  if (!in.block(data, 8 * std::uint64_t(verticalCount + horizontalCount) + 4 * values))
    return shortRecord();
  TableHolder table;
  if (!lidTableCreate(table.get(), verticalCount, horizontalCount, symmetry, typeCode)) {
    photoSetError(19600);
    return 0;
  }
  lidTable *t = table.get();
  const unsigned char *p = data.data();
  // p runs through the block in the order the writer used: vertical angles, horizontal angles,
  // then the values column by column. Swapping these loops would misread the data without any
  // error.
  for (int i = 0; i < verticalCount; ++i, p += 8) lidTableSetVertical(t, i, float(be::getF64(p)));
  for (int j = 0; j < horizontalCount; ++j, p += 8) lidTableSetHorizontal(t, j, float(be::getF64(p)));
  for (int j = 0; j < horizontalCount; ++j)
    for (int i = 0; i < verticalCount; ++i, p += 4) lidTableSetIntensity(t, i, j, be::getF32(p));
  if (!lidTableFinish(t)) {
    photoSetError(19601);
    return 0;
  }
  // The flux is divided first because the scaling below multiplies it again: flux 1000 with
  // multiplier 250 makes a lid of flux 4, and 4 * 250 gives 1000. A multiplier of 0 must not
  // divide, so the maker then gets 0 and uses the table's integral.
  bool positive = storedMultiplier && multiplier > 0.0f;
  lidMakeGoniometric(l, positive ? flux / multiplier : 0.0f, identityFlag == 0 ? &frame : nullptr, t);
  if (storedMultiplier)
    lidScaleIntensity(l, multiplier);
  else
    lidSetFlux(l, flux);
  // The name is set last, since the maker releases what the record held before.
  if (!lidSetFileName(l, name.c_str())) {
    photoSetError(19600);
    return 0;
  }
  return 1;
}

}  // namespace

// The whole record is built in memory and written by a single fwrite, so a table too large for the
// 16-bit fields is refused before a byte reaches the stream. Isotropic and diffuse lids end after
// the 16-byte head.
int lidBinaryWrite(const lid *l, FILE *f) {
  RecordWriter out;
  out.i16(kTag);
  out.i16(kVersion);
  out.i16(l->kind);
  out.i16(0);
  out.f32(lidGetFlux(l));
  out.f32(0.0f);
  bool fits = true;
  if (l->kind == LID_SPOT) {
    out.f32(l->cosBeam);
    out.f32(l->cosField);
  } else if (l->kind == LID_GONIOMETRIC) {
    const lidTable &t = l->table;
    std::size_t nameLength = l->fileName ? std::strlen(l->fileName) : 0;
    // The record holds 16-bit lengths.
    fits = nameLength <= 32767 && t.verticalCount <= 32767 && t.horizontalCount <= 32767;
    out.i16(int(nameLength));
    out.i16(t.verticalCount);
    out.i16(t.horizontalCount);
    out.i16(t.symmetry);
    out.i16(l->identityFrame);
    out.i16(t.typeCode);
    for (float m : l->frame.m) out.f32(m);
    // The stored values are normalised, so this factor is what carries their absolute scale; the
    // reader takes it as the multiplier.
    out.f32(l->intensity);
    if (nameLength) out.bytes(l->fileName, nameLength);
    for (int i = 0; i < t.verticalCount; ++i) out.f64(t.verticalAngles[i]);
    for (int j = 0; j < t.horizontalCount; ++j) out.f64(t.horizontalAngles[j]);
    std::size_t values = std::size_t(t.verticalCount) * std::size_t(t.horizontalCount);
    for (std::size_t k = 0; k < values; ++k) out.f32(t.candela[k]);
  }
  const auto &data = out.data();
  if (!fits || std::fwrite(data.data(), 1, data.size(), f) != data.size()) {
    messageSetLastError("qvmsg", 19604);
    photoSetError(19605);
    return 0;
  }
  return 1;
}

int lidBinaryWriteFile(const lid *l, const char *name) {
  return writePhotometricFile(l, name, "wb", lidBinaryWrite, 19603, 19603);
}

// l must be initialised, because the makers release its contents. It stays unchanged on failure,
// except when the file name cannot be stored after the table has been made.
int lidBinaryRead(lid *l, FILE *f) {
  RecordReader in(f);
  const int tag = in.i16();
  const int version = in.i16();
  const int kind = in.i16();
  in.i16();
  const float flux = in.f32();
  if (in.ok() && version >= 2) in.f32();  // reserved; version 1 has a 12-byte head
  // Tested before the tag, so a file shorter than the head is reported as short even when its tag
  // is wrong.
  if (!in.ok()) {
    errno = 0;  // not a system error
    messageSetLastError("qvmsg", 19596);
    photoSetError(19597);
    return 0;
  }
  if (tag != kTag || version < 1 || version > kVersion) {
    errno = 0;  // not a system error
    messageSetLastError("qvmsg", 19598, tag);
    photoSetError(19599);
    return 0;
  }
  switch (kind) {
    case LID_ISOTROPIC:
      lidMakeIsotropic(l, flux);
      return 1;
    case LID_DIFFUSE:
      lidMakeDiffuse(l, flux);
      return 1;
    case LID_SPOT: {
      float cosBeam = in.f32();
      float cosField = in.f32();
      if (!in.ok()) return shortRecord();
      lidMakeSpot(l, flux, cosField, cosBeam);
      return 1;
    }
    case LID_GONIOMETRIC:
      return readTable(l, in, version, flux);
    default:
      photoSetError(19602, kind);
      return 0;
  }
}

// Unlike a failed read, a file that cannot be opened empties l.
int lidBinaryReadFile(lid *l, const char *name) {
  FILE *f = fileOpen(name, "rb");
  if (!f) {
    messageSetLastError("qvmsg", 19603, name ? name : "");
    photoSetError(19603, name ? name : "");
    lidFree(l);
    return 0;
  }
  int ok = lidBinaryRead(l, f);
  fileClose(f);
  return ok;
}

// After the swap the temporary holds what l held before.
int lidReplaceFromBinary(lid *l, FILE *f) {
  LidHolder read;
  if (!lidBinaryRead(read.get(), f)) return 0;
  lidSwap(l, read.get());
  return 1;
}

int lidReplaceFromBinaryFile(lid *l, const char *name) {
  LidHolder read;
  if (!lidBinaryReadFile(read.get(), name)) return 0;
  lidSwap(l, read.get());
  return 1;
}
