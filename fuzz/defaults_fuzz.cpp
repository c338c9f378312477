// libFuzzer target: standalone defaults files. The first byte picks the
// reader, the second is a parameter, the rest is the input: the key/value
// form (either form, as defaults files are read), the same with paths only,
// the check against a model's box, the old fixed-line form, a named file,
// and the binary record of a solution file (the parameter its version).
// Whatever a read accepts must come back: the settings are written in both
// forms, and a written number that is not finite, or a record that does
// not read back, stops the run, since a program would write files that no
// reader takes. What the key/value form accepted must also read back in
// that form (the old form and the record take values as stored, which the
// key/value form may refuse). With QV_FUZZ_SEEDS set to a
// folder the program writes the seeds of fuzz/seeds/defaults there and ends.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "defaults.h"
#include "fuzzinput.h"
#include "procparams.h"
#include "solapi.h"
#include "units.h"

namespace {

// A room of 5 x 4 x 2.7 m, as the sample.
const box3 kRoom = {{0, 0, 0}, {5, 4, 2.7f}};

struct Reader {
  const char *name;
  bool (*read)(const uint8_t *data, size_t size, int parameter);  // true when accepted
  bool keyValue;  // the key/value form's own checks stood between the input and the settings
};

bool fromStream(const uint8_t *data, size_t size, bool (*read)(FILE *, int), int parameter) {
  FILE *in = fuzz::streamOf(data, size);
  if (!in) return false;
  const bool accepted = read(in, parameter);
  std::fclose(in);
  return accepted;
}

const Reader kReaders[] = {
    {"keyvalue", [](const uint8_t *d, size_t n, int p) {
       return fromStream(d, n, [](FILE *f, int) { return defaultsReadAscii(f, 0, 1) != -1; }, p);
     }, true},
    {"pathsonly", [](const uint8_t *d, size_t n, int p) {
       return fromStream(d, n, [](FILE *f, int) { return defaultsReadAscii(f, 1, 0) != -1; }, p);
     }, true},
    {"withinroom", [](const uint8_t *d, size_t n, int p) {
       return fromStream(
           d, n, [](FILE *f, int) { return defaultsCheckAsciiWithin(f, &kRoom) != -1; }, p);
     }, true},
    {"oldform", [](const uint8_t *d, size_t n, int p) {
       return fromStream(d, n, [](FILE *f, int q) { return defaultsReadOld(f, q & 1) != -1; }, p);
     }, false},
    {"file", [](const uint8_t *d, size_t n, int) {
       const std::string path = fuzz::scratchFile(d, n, "df");
       return !path.empty() && defaultsReadFile(path.c_str()) != -1;
     }, true},
    {"record", [](const uint8_t *d, size_t n, int p) {
       return fromStream(d, n, [](FILE *f, int q) { return defaultsReadBinary(f, q % 16) == 1; }, p);
     }, false},
};
constexpr int kReaderCount = sizeof kReaders / sizeof kReaders[0];

// The settings as each form writes them, read back; false when what was
// written holds a number that is not finite or is refused.
bool readsBack(bool keyValue) {
  const std::string text = fuzz::written([](FILE *f) { defaultsWriteAscii(f); });
  // printf's "inf" and "nan", on any line but the two path lists'.
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.rfind("lidPathList:", 0) == 0 || line.rfind("texturePathList:", 0) == 0) continue;
    if (line.find("inf") != std::string::npos || line.find("nan") != std::string::npos)
      return false;
  }
  bool accepted = true;
  if (keyValue) {
    FILE *in = fuzz::streamOf(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    if (!in) return true;
    accepted = defaultsCheckAsciiWithin(in, nullptr) != -1;
    std::fclose(in);
  }
  FILE *record = std::tmpfile();
  if (!record) return accepted;
  accepted = defaultsWriteBinary(record) == 1 && std::fseek(record, 0, SEEK_SET) == 0 &&
             defaultsReadBinary(record, 11) == 1 && accepted;
  std::fclose(record);
  return accepted;
}

void writeSeeds(const std::string &folder) {
  solSetDefaults();
  const std::string meters = fuzz::written([](FILE *f) { defaultsWriteAscii(f); });
  solSetUnitsLength(UNIT_MILES);
  solSetUnitsLight(UNIT_AMERICAN);
  const std::string miles = fuzz::written([](FILE *f) { defaultsWriteAscii(f); });
  const std::string record = fuzz::written([](FILE *f) { defaultsWriteBinary(f); });
  solSetDefaults();
  const std::string old =
      "Helvantrix Defaults (V7)\nUnits : Feet\nLighting Units : AS\nTime Units : Minutes\n"
      "Ambient : 40 On\nBrightness : 55\nContrast : 30\nRay Offset : 0.01\n"
      "Length Tolerance : 0.002\nReceiver Size Bounds : 1 4\nSource Size Bounds : 0.5 2\n"
      "Receiver Contrast Threshold : 0.6\nSource Accuracy : 0.7\nAllow Solution Changes : Off\n"
      "Speed : 3\nBackground : 10 20 30\nFog: 2 0.3 0.1 0.2 0.4\nShadow Testing: 1\n"
      "Analysis Grid: 1 4 1 2 3 4 5 6\nTextured Emitters : Off\nTextured Occluders : On\n"
      "Exterior Shadows : On\n";
  const struct {
    const char *name;
    int reader;
    const std::string &bytes;
  } seeds[] = {{"keyvalue", 0, meters}, {"keyvalue-miles", 0, miles}, {"pathsonly", 1, meters},
               {"withinroom", 2, meters}, {"oldform", 3, old},       {"file", 4, miles},
               {"record", 5, record}};
  for (const auto &s : seeds)
    fuzz::saveSeed(folder, s.name, std::string{char(s.reader), char(11)} + s.bytes);
}

// The settings each input starts from: those of solSetDefaults with the
// display's own, which solSetDefaults leaves as an earlier input set them.
std::string startingForm;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::beQuiet();
  if (const char *folder = std::getenv("QV_FUZZ_SEEDS")) {
    writeSeeds(folder);
    std::exit(0);
  }
  solSetDefaults();
  defaultsResetDisplayLimits();
  startingForm = fuzz::written([](FILE *f) { defaultsWriteAscii(f); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  solSetDefaults();
  FILE *start = fuzz::streamOf(reinterpret_cast<const uint8_t *>(startingForm.data()),
                               startingForm.size());
  if (!start) return 0;
  const int started = defaultsReadAscii(start, 0, 1);
  std::fclose(start);
  if (started == -1) __builtin_trap();
  const Reader &reader = kReaders[data[0] % kReaderCount];
  if (reader.read(data + 2, size - 2, data[1]) && !readsBack(reader.keyValue)) __builtin_trap();
  return 0;
}
