// The lamp table's binary form (solution files) and text form.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "byteorder.h"
#include "fileio.h"
#include "geompi.h"
#include "lamptable.h"
#include "lidformat.h"
#include "lidrecord.h"
#include "parse_error.h"
#include "pathlist.h"
#include "photoerror.h"
#include "qvmessage.h"
#include "scenefile.h"
#include "spotbeam.h"

namespace {

constexpr int kNewestVersion = 5;
constexpr int kNameField = 128;
constexpr double kDegrees = qvgeom::kPi / 180.0;

// Set by both table readers to the version they found; 0 means a text table without a recognized
// header line.
int lampReadVersion = kNewestVersion;

// The old records carry an intensity and spreads instead of a distribution.
struct OldLamp {
  float intensity = 1;
  // Cosines as spotHalfCos returns them, not angles. Only a spot uses them; the other kinds ignore
  // them in buildDistribution.
  float cosField = 0, cosBeam = 0;
};

// Builds the distribution of an old record by kind; a spot becomes a point.
void buildDistribution(int &kind, const OldLamp &old, lid *d) {
  switch (kind) {
    case LAMP_POINT:
    case LAMP_LINEAR:
      lidMakeIsotropic(d, 1.0f);
      lidSetIntensity(d, old.intensity);
      break;
    case LAMP_SPOT:
      // kind is changed in the caller's variable, so this function has to run before lampTableAdd,
      // which is given the kind.
      kind = LAMP_POINT;
      lidMakeSpot(d, 1.0f, old.cosField, old.cosBeam);
      lidSetIntensity(d, old.intensity);
      break;
    case LAMP_AREA: lidMakeDiffuse(d, old.intensity); break;
    case LAMP_DIRECTIONAL: lidMakeIsotropic(d, old.intensity); break;
    default: lidInit(d); break;
  }
}

color getColor(const unsigned char *p) {
  return {be::getF32(p), be::getF32(p + 4), be::getF32(p + 8)};
}

void putColor(unsigned char *p, const color &c) {
  be::putF32(p, c.r);
  be::putF32(p + 4, c.g);
  be::putF32(p + 8, c.b);
}

bool readRecord(FILE *f, int version, lampTable *table) {
  unsigned char record[184];
  // All layouts share the first 140 bytes. Version 5 adds two 12-byte colors (164). Versions 3 and
  // 4 add a 4-byte intensity and two 8-byte cosines after the colors (184). Versions 1 and 2 hold
  // an intensity, one color and two 8-byte spreads, the last ending at 176.
  int size = version >= 5 ? 164 : (version >= 3 ? 184 : 176);
  if (std::fread(record, static_cast<std::size_t>(size), 1, f) != 1) return false;
  char name[NAMED_MAX_NAME + 1];
  sceneFieldToName(record, kNameField, name);
  // Only the low 14 bits are taken from the file, the same mask that writeRecord applies. The
  // reference count at offset 136 is not read back.
  uint16_t flags = be::getU16(record + 128) & 0x3fff;
  int kind = be::getU16(record + 132);
  color filter = {1, 1, 1}, colour = {1, 1, 1};
  lid d;
  lidInit(&d);
  if (version >= 5) {
    filter = getColor(record + 140);
    colour = getColor(record + 152);
    // The distribution follows the fixed record in the stream, so it must be read here, before the
    // next record.
    if (!lidBinaryRead(&d, f)) {
      lidFree(&d);
      return false;
    }
  } else {
    OldLamp old;
    if (version >= 3) {
      filter = getColor(record + 140);
      colour = getColor(record + 152);
      old.intensity = be::getF32(record + 164);
      old.cosField = static_cast<float>(be::getF64(record + 168));
      old.cosBeam = static_cast<float>(be::getF64(record + 176));
    } else {
      // Here the single color is the filter, and colour stays white.
      old.intensity = be::getF32(record + 140);
      filter = getColor(record + 144);
      // The spreads are in degrees here, beam before field, while versions 3 and 4 store ready
      // cosines, field first. A spread of 90 becomes 90 * pi / 180 = 1.571 radians before
      // spotHalfCos.
      old.cosBeam = spotHalfCos(static_cast<float>(be::getF64(record + 160) * kDegrees));
      old.cosField = spotHalfCos(static_cast<float>(be::getF64(record + 168) * kDegrees));
    }
    buildDistribution(kind, old, &d);
  }
  lamp *l = lampTableAdd(table, name, kind);
  bool ok = l && lampSetDistribution(l, &filter, &colour, &d);
  // This replaces whatever flags the new lamp had. If the step before failed, the lamp stays in
  // the table and lampReadTableBinary frees the table as a whole.
  if (ok) l->flags = flags;
  lidFree(&d);
  return ok;
}

int writeRecord(FILE *f, lamp *l) {
  unsigned char record[164] = {};
  // At most 127 characters are copied into the zeroed record, so the name field keeps a
  // terminating zero and longer names are cut.
  std::strncpy(reinterpret_cast<char *>(record), l->base.name, kNameField - 1);
  be::putU16(record + 128, l->flags & 0x3fff);
  be::putU16(record + 132, l->kind);
  be::putI32(record + 136, l->referenceCount);
  putColor(record + 140, l->filter);
  putColor(record + 152, l->color);
  return std::fwrite(record, sizeof record, 1, f) == 1 && lidBinaryWrite(&l->distribution, f);
}

int kindOf(const char *word) {
  // Relies on the kinds being consecutive and not negative, since readLamp takes a negative result
  // as an unknown word. A new kind after LAMP_DIRECTIONAL needs this bound moved. Only the first
  // 30 characters are compared.
  for (int kind = LAMP_NONE; kind <= LAMP_DIRECTIONAL; ++kind)
    if (std::strncmp(word, lampKindName(kind), 30) == 0) return kind;
  return -1;
}

bool wordIs(FILE *f, const char *expected) {
  char word[128];
  return sceneReadWord(f, word, sizeof word) && std::strcmp(word, expected) == 0;
}

int readColor(FILE *f, const char *format, color *c) {
  // The format must hold exactly three float conversions; fewer matched numbers count as failure,
  // though the components already matched have been overwritten.
  return std::fscanf(f, format, &c->r, &c->g, &c->b) == 3;
}

// A distribution whose file could not be read: told once, with the line
// where the luminaire stands in the file being read (and that file's name
// when it is known), what stands in; the reader's error is told here, not
// again as pending.
// Where a photometric file found nowhere was looked for: the model's
// search list, then the process-wide photometric folders.
std::string foldersLookedIn(const pathList *paths) {
  std::string folders;
  for (const pathList *list : {paths, static_cast<const pathList *>(pathSetGet(PATH_KIND_PHOTOMETRIC, 0))})
    for (unsigned i = 0, count = pathListGetCount(list); i < count; ++i)
      folders += (folders.empty() ? "" : "; ") + std::string(pathListGetEntry(list, i));
  // When neither list has an entry, a fixed message stands in for the folder names, so the
  // caller's text does not end in nothing.
  return folders.empty() ? std::string(messageFormat("qvmsg", 29852)) : folders;
}

int tellStandIn(FILE *f, long lampStart, const char *lampName, const lid &standIn,
                const pathList *paths) {
  const char *photometric = photoGetError();
  std::string reason = photometric ? photometric : "";
  const char *pending = messageHasError() ? messageGetLastError() : nullptr;
  // Only a pending error that begins with the photometric reason is the same failure told at more
  // length; it is taken over and cleared. An unrelated pending error is left alone.
  if (pending && !reason.empty() && std::strncmp(pending, reason.c_str(), reason.size()) == 0) {
    reason = pending;  // whole, with the system's reason when there is one
    messageClearError();
  }
  photoClearError();
  // The readers' texts do not all name the file.
  const char *file = standIn.fileName;
  // For file "a.ies" and reason "bad header" the text becomes "a.ies: bad header"; a reason that
  // already contains the name is left as it is.
  if (file && *file && reason.find(file) == std::string::npos) reason = std::string(file) + ": " + reason;
  // The folders are worth listing only for a relative name that is still not found. The path
  // returned by lidFindFile is used just for that test and then freed.
  if (file && *file && !pathIsAbsolute(file)) {
    char *found = lidFindFile(file, paths, nullptr);
    if (!found) reason += std::string(" ") + messageFormat("qvmsg", 29851, foldersLookedIn(paths).c_str());
    std::free(found);
  }
  const char *model = parseErrorFileName();
  const std::string text = *model ? messageFormat("qvmsg", 27430, reason.c_str(), lampName, model)
                                  : messageFormat("qvmsg", 6452, reason.c_str(), lampName);
  errno = 0;
  // The line is the luminaire's, not the one its distribution ends on.
  const long here = std::ftell(f);
  const bool moved = lampStart >= 0 && here >= 0 && std::fseek(f, lampStart, SEEK_SET) == 0;
  const int goOn = parseError(f, 1, 0, text.c_str());
  // Puts the stream back behind the distribution; otherwise the table reader would go on from the
  // start of this lamp and meet its lines again.
  if (moved) std::fseek(f, here, SEEK_SET);
  return goOn;
}

// One lamp block, after its keyword.
int readLamp(FILE *f, lampTable *table, int version, const pathList *paths) {
  // Taken just after the keyword, so that tellStandIn can report the lamp's own place after the
  // distribution has moved the stream on.
  const long lampStart = std::ftell(f);
  char name[129];
  if (!sceneReadName(f, name, sizeof name, 6451)) return 0;
  if (!*name) std::strcpy(name, "UNNAMED");
  char word[32];
  if (std::fscanf(f, " Type: %31s", word) != 1) return parseError(f, 0, 6453);
  int kind = kindOf(word);
  if (kind < 0) return parseError(f, 0, 6454, word);
  unsigned short flags = 0;
  color filter = {1, 1, 1}, colour = {1, 1, 1};
  lid d;
  lidInit(&d);
  if (kind != LAMP_NONE) {
    // Version 0 text has no Flags line, so flags stays 0 there.
    if (version >= 1 && std::fscanf(f, " Flags: 0x%hx", &flags) != 1) return parseError(f, 0, 6455);
    // In files before version 5 this bit is discarded, whatever they say.
    if (version < 5) flags &= ~LAMP_OLD_0004;
    if (version == 5) {
      if (!readColor(f, " Filter: %g %g %g", &filter)) return parseError(f, 0, 6458);
      if (!readColor(f, " Color: %g %g %g", &colour)) return parseError(f, 0, 6457);
      if (!lidTextRead(&d, f, paths)) {
        lidFree(&d);
        // The message is copied into a string before parseError builds its own from it.
        const std::string reason = messageGetLastError();
        errno = 0;
        return parseError(f, 0, 6461, reason.c_str());
      }
      if (lidTextFellBack() && !tellStandIn(f, lampStart, name, d, paths)) {
        lidFree(&d);
        return 0;
      }
    } else {
      OldLamp old;
      // Versions 3 and 4 list filter, color and intensity. Earlier ones list the intensity first
      // and then a single Color line, which is read into filter while colour stays white.
      if (version >= 3) {
        if (!readColor(f, " Filter: %g %g %g", &filter)) return parseError(f, 0, 6458);
        if (!readColor(f, " Color: %g %g %g", &colour)) return parseError(f, 0, 6457);
        if (std::fscanf(f, " Intensity: %g", &old.intensity) != 1) return parseError(f, 0, 6456);
      } else {
        if (std::fscanf(f, " Intensity: %g", &old.intensity) != 1) return parseError(f, 0, 6456);
        if (!readColor(f, " Color: %g %g %g", &filter)) return parseError(f, 0, 6457);
      }
      // Only spots have spread lines, beam before field. They are in degrees and are turned into
      // radians for spotHalfCos, so 60 goes in as 1.047.
      if (kind == LAMP_SPOT) {
        float beam, field;
        if (std::fscanf(f, " Beam Spread: %g", &beam) != 1) return parseError(f, 0, 6459);
        if (std::fscanf(f, " Field Spread: %g", &field) != 1) return parseError(f, 0, 6460);
        old.cosBeam = spotHalfCos(static_cast<float>(beam * kDegrees));
        old.cosField = spotHalfCos(static_cast<float>(field * kDegrees));
      }
      // May turn a spot into a point, so the lamp added below gets the new kind.
      buildDistribution(kind, old, &d);
    }
  }
  lamp *l = lampTableAdd(table, name, kind);
  if (!l) {
    lidFree(&d);
    return parseError(f, 0, 6462);
  }
  if (kind != LAMP_NONE) {
    // The file's flags are merged with those lampTableAdd left on the lamp, where the binary
    // reader overwrites them.
    l->flags |= flags & 0x3fff;
    if (!lampSetDistribution(l, &filter, &colour, &d)) {
      lidFree(&d);
      // Takes the lamp out again, so that no lamp without its distribution stays in the table.
      lampTableDelete(table, l);
      return parseError(f, 0, 6462);
    }
  }
  lidFree(&d);
  return 1;
}

}  // namespace

int lampGetReadVersion(void) { return lampReadVersion; }
void lampSetReadVersion(int version) { lampReadVersion = version; }

int lampWriteTableBinary(FILE *f, lampTable *table) {
  // Two bytes of version, two of lamp count and 128 of name. Bytes behind a shorter name stay
  // zero.
  unsigned char header[132] = {};
  be::putU16(header, kNewestVersion);
  be::putU16(header + 2, static_cast<uint16_t>(lampTableCount(table)));
  // The field is zero-filled; a name of the full field width has no terminator.
  if (table->name)
    std::memcpy(header + 4, table->name, std::min(std::strlen(table->name), size_t(kNameField)));
  if (std::fwrite(header, sizeof header, 1, f) != 1) return 0;
  namedRecord *head = table->core.head;
  if (!head) return 1;
  namedRecord *r = head;
  // The records form a ring, so the walk ends on coming back to head rather than on null. An empty
  // table has no head and is complete with its header alone.
  do {
    if (!writeRecord(f, reinterpret_cast<lamp *>(r))) return 0;
    r = r->next;
  } while (r != head);
  return 1;
}

int lampReadTableBinary(FILE *f, lampTable *table, int solutionFormat) {
  unsigned char header[132];
  // Solution formats before 7 have no version field and are read as version 2. Their header is the
  // 128-byte name followed by the count, 130 bytes in all.
  int version = 2, count = 0;
  char name[NAMED_MAX_NAME + 1];
  if (solutionFormat >= 7) {
    if (std::fread(header, 132, 1, f) != 1) return 0;
    version = be::getU16(header);
    count = be::getU16(header + 2);
    sceneFieldToName(header + 4, kNameField, name);
  } else {
    if (std::fread(header, 130, 1, f) != 1) return 0;
    sceneFieldToName(header, kNameField, name);
    count = be::getU16(header + 128);
  }
  // Checked before lampTableInit, so a header with an unknown version leaves the caller's table
  // untouched.
  if (version < 1 || version > kNewestVersion) return 0;
  lampSetReadVersion(version);
  lampTableInit(table, name);
  for (int i = 0; i < count; ++i) {
    if (!readRecord(f, version, table)) {
      // All or nothing: one bad record discards the lamps read before it.
      lampTableFree(table);
      return 0;
    }
  }
  // Sorted once after the last record rather than at each addition.
  lampTableSort(table);
  return 1;
}

int lampWriteHeaderAscii(FILE *f, const char *name) {
  return std::fprintf(f, "Helvantrix Source Table (V5)\n\nSource Table: %s\nLight Units: SI\n",
                      name ? name : "");
}

int lampWriteAscii(FILE *f, lamp *l, const char *prefix) {
  std::fprintf(f, "%sSource: %s\n", prefix, l->base.name);
  std::fprintf(f, "%s\tType: %s\n", prefix, lampKindName(l->kind));
  int result = std::fprintf(f, "%s\tFlags: 0x%X\n", prefix, l->flags & 0x3fff);
  if (l->kind == LAMP_NONE) return result;
  std::fprintf(f, "%s\tFilter: ", prefix);
  colorPrint(f, &l->filter.r);
  std::fprintf(f, "\n%s\tColor: ", prefix);
  colorPrint(f, &l->color.r);
  // Leaves the line open after the indent, so lidTextWrite continues on it.
  std::fprintf(f, "\n%s\t", prefix);
  return lidTextWrite(&l->distribution, f);
}

int lampWriteTableAscii(FILE *f, lampTable *table, int all) {
  lampWriteHeaderAscii(f, table->name);
  int count = lampTableCount(table);
  for (int i = 0; i < count; ++i) {
    lamp *l = lampTableGet(table, i);
    // With all equal to 0, only lamps marked RECORD_WRITE are written. Writing clears the mark in
    // either mode, so a second call with 0 writes a lamp again only if it was marked in between.
    if (!all && !(l->flags & RECORD_WRITE)) continue;
    l->flags &= ~RECORD_WRITE;
    lampWriteAscii(f, l, "\t");
  }
  return std::fprintf(f, "\nTable End\n\n");
}

int lampReadTableAscii(FILE *f, lampTable *table, const pathList *paths) {
  // Remembered because the first line may turn out not to be a header and must then be read again.
  long start = std::ftell(f);
  if (std::fscanf(f, " ") == EOF || std::feof(f)) return parseError(f, 0, 6443);
  char line[129];
  long headerAt;
  if (!sceneReadHeaderLine(line, sizeof line, f, &headerAt)) return parseError(f, 0, 6444);
  // Version 1 was the lamp table; from 2 on it is the source table.
  int version = sceneHeaderVersion(line, "Helvantrix Lamp Table") == 1 ? 1 : 0;
  if (version == 0) {
    version = sceneHeaderVersion(line, "Helvantrix Source Table");
    if (!sceneRefuseNewerHeader(f, headerAt, line, version, kNewestVersion)) return 0;
    if (version < 2) version = 0;
  }
  // The line just read was not a header but may already be the "Lamp Table:" line, so the stream
  // goes back for the scan below.
  if (version == 0) std::fseek(f, start, SEEK_SET);
  lampSetReadVersion(version);
  char word[128];
  if (version >= 2) {
    if (std::fscanf(f, " Source %127s", word) != 1 || std::strcmp(word, "Table:") != 0)
      return parseError(f, 0, 6445);
  } else if (std::fscanf(f, " Lamp %127s", word) != 1 || std::strcmp(word, "Table:") != 0) {
    return parseError(f, 0, 6446);
  }
  char name[129];
  if (!sceneReadName(f, name, sizeof name, 6447)) return 0;
  if (version >= 1) {
    char units[16];
    // The units must be one of the two known words, but the choice is not kept and no value is
    // converted by it. Version 0 has no such line.
    if (std::fscanf(f, " Light Units: %15s", units) != 1) return parseError(f, 0, 6448);
    if (std::strcmp(units, "SI") != 0 && std::strcmp(units, "AS") != 0)
      return parseError(f, 0, 6449, units);
  }
  lampTableInit(table, name);
  const char *keyword = version >= 2 ? "Source:" : "Lamp:";
  int ok = 1;
  // Each pass reads one word and, if it is the keyword, one lamp. The first other word ends the
  // loop and stays in word, where the check for "Table End" below picks it up.
  while (ok && sceneReadWord(f, word, sizeof word) && std::strcmp(word, keyword) == 0)
    ok = readLamp(f, table, version, paths);
  lampTableSort(table);
  // A failure leaves the lamps read so far in the table, sorted, unlike the binary reader, which
  // frees them.
  if (!ok) return 0;
  if (std::strcmp(word, "Table") != 0 || !wordIs(f, "End")) return parseError(f, 0, 6450);
  return 1;
}
