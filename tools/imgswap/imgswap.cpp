// The copy goes row by row and channel by channel through the utility
// library, which writes the output big-endian.
#include "imgswap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sgiimage.h"
#include "toolsamefile.h"

namespace {

// The library's last report, told after the program's own text.
std::string lastReport;

int keepReport(char *text) {
  lastReport = text ? text : "";
  return 0;
}

// One of the program's fixed texts on standard error; its length is the status.
int tell(const char *text) {
  std::fputs(text, stderr);
  return static_cast<int>(std::strlen(text));
}

// Why the last call failed: the library's report and the system's reason,
// whichever there are.
std::string reasonOf(int error) {
  const std::string system = error ? std::strerror(error) : "";
  if (lastReport.empty()) return error ? system : "the file is not complete";
  if (!error || lastReport.find(system) != std::string::npos) return lastReport;
  return lastReport + ": " + system;
}

void tellReason(const char *file, const std::string &reason) {
  std::fprintf(stderr, "imgswap: %s: %s\n", file, reason.c_str());
}

}  // namespace

int imgswapMain(int argc, char **argv) {
  if (argc < 3) return tell("usage: imgswap inputfile outputfile\n");
  // The copy written over the image being read would lose it.
  if (toolSameFile(argv[1], argv[2])) {
    std::fprintf(stderr,
                 "imgswap: %s is the file this run reads (%s); it is not written over, choose "
                 "another output\n",
                 argv[2], argv[1]);
    return 1;
  }
  sgiImageSetErrorHandler(keepReport);
  errno = 0;
  sgiImage *input = sgiImageOpen(argv[1], "r");
  if (!input) {
    const std::string reason = reasonOf(errno);
    const int status = tell("Opening input image failed!\n");
    tellReason(argv[1], reason);
    return status;
  }
  errno = 0;
  lastReport.clear();
  sgiImage *output = sgiImageOpen(argv[2], "w", input->type, input->dimension, input->xSize,
                                  input->ySize, input->zSize);
  if (!output) {
    const std::string reason = reasonOf(errno);
    sgiImageClose(input);
    const int status = tell("Unable to open output image\n");
    tellReason(argv[2], reason);
    return status;
  }
  output->reverseBytes = 1;
  std::vector<unsigned short> row(input->xSize ? input->xSize : 1);
  // Every channel is copied: a fourth (alpha) channel as much as the first three.
  bool read = true, written = true;
  errno = 0;
  lastReport.clear();
  for (int y = 0; y < input->ySize && read && written; ++y)
    for (int z = 0; z < input->zSize && read && written; ++z) {
      read = sgiImageGetRow(input, row.data(), y, z) >= 0;
      written = read && sgiImagePutRow(output, row.data(), y, z) >= 0;
    }
  const std::string copyReason = read && written ? "" : reasonOf(errno);
  sgiImageClose(input);
  // A failed copy leaves any old output file as it was.
  if (!read || !written) output->writeFailed = 1;
  errno = 0;
  lastReport.clear();
  const bool closed = sgiImageClose(output) == 0;
  if (!read || !written || !closed) {
    tellReason(read ? argv[2] : argv[1], copyReason.empty() ? reasonOf(errno) : copyReason);
    return 1;
  }
  return 0;
}
