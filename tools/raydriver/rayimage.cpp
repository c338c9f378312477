#include "rayimage.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "imageformat.h"
#include "imagesgi.h"
#include "imagewriter.h"
#include "qvmessage.h"
#include "rayend.h"
#include "rayrows.h"
#include "raystamp.h"
#include "sgiimage.h"
#include "tool.h"
#include "toolpictures.h"
#include "toolsamefile.h"

namespace {

struct Output {
  QvImageWriter writer;
  int format = IMAGE_FORMAT_BMP;
  int bitsPerPixel = 24;
  sgiImage *partial = nullptr;
  std::string stamp;  // what the image is traced with (raystamp.h)
  std::string name;   // the output being written
  std::vector<std::string> inputNames;  // by RAY_INPUT_..., for a refusal
  bool puttingRow = false;
  bool rowFailed = false;  // while putting a row
  int rowReason = 0;
};

// Never destroyed: an exit on a failure must not complete an open output,
// whose rows so far stay under the writer's temporary name.
Output &output() {
  static Output *o = new Output;
  return *o;
}

int quietHook(char *) { return 0; }

// `reason` is the errno of the failed call, 0 when the system gave none.
[[noreturn]] void failWith(int message, const char *name = nullptr, int reason = 0) {
  errno = reason;
  if (name) messageSetLastError("qvmsg", message, name);
  else messageSetLastError("qvmsg", message);
  rayRaiseError(1);
}

// Why the partial image could not be opened, as the SGI reader said it.
std::string &partialReason() {
  static std::string *reason = new std::string;
  return *reason;
}
int keepPartialReason(char *text) {
  if (partialReason().empty()) partialReason() = text ? text : "";
  return 0;
}

// The partial image is only read: its refusal names it and why.
[[noreturn]] void refusePartial(const char *partial, int reason) {
  struct stat info;
  std::string why = partialReason();
  if (stat(partial, &info) == 0 && S_ISDIR(info.st_mode)) why = messageFormat("qvmsg", 28621);
  else if (why.empty()) why = std::strerror(reason ? reason : EIO);
  errno = 0;
  messageSetLastError("qvmsg", 28620, toolProgramName(), partial, why.c_str());
  rayRaiseError(1);
}

void openPartial(const char *partial, const char *image) {
  Output &o = output();
  const rayRows &rows = rayOutputRows();
  errno = 0;
  sgiImageSetErrorHandler(keepPartialReason);
  partialReason().clear();
  o.partial = sgiImageOpen(partial, "r");
  sgiImageSetErrorHandler(rayImageErrorHook);
  if (!o.partial) refusePartial(partial, errno);
  const int channels = rows.alpha ? 4 : 3;
  const int bytes = rows.bitsPerChannel == 16 ? 2 : 1;
  const bool same = o.partial->dimension == 3 && o.partial->xSize == rows.width &&
                    o.partial->ySize == rows.height && o.partial->zSize == channels &&
                    (o.partial->type & 0xff) == bytes;
  if (!same) {
    const int partialChannels = o.partial->dimension == 3 ? o.partial->zSize : 1;
    const int partialBits = 8 * (o.partial->type & 0xff);
    const int partialWidth = o.partial->xSize, partialHeight = o.partial->dimension > 1 ? o.partial->ySize : 1;
    sgiImageClose(o.partial);
    o.partial = nullptr;
    errno = 0;
    const std::string had = messageFormat("qvmsg", 27464, partialWidth, partialHeight, partialChannels, partialBits);
    const std::string wanted = messageFormat("qvmsg", 27464, rows.width, rows.height, channels, 8 * bytes);
    messageSetLastError("qvmsg", 118, partial, had.c_str(), image, wanted.c_str());
    rayRaiseError(1);
  }
  const int differs = rayStampDiffers(o.partial->name, o.stamp);
  const int changed = rayStampChangedInput(o.partial->name, o.stamp);
  if (differs != RAY_STAMP_SAME) {
    sgiImageClose(o.partial);
    o.partial = nullptr;
    errno = 0;
    if (differs == RAY_STAMP_INPUTS && changed >= 0) {
      const std::string role = messageFormat("qvmsg", 28801 + changed);
      const size_t at = static_cast<size_t>(changed);
      const std::string files = at < o.inputNames.size() && !o.inputNames[at].empty() ? o.inputNames[at]
                                                                                       : messageFormat("qvmsg", 28806);
      messageSetLastError("qvmsg", 28800, toolProgramName(), partial, role.c_str(), files.c_str(), image);
      rayRaiseError(1);
    }
    const int message = differs & RAY_STAMP_UNREADABLE ? 28807
                        : differs & RAY_STAMP_VIEW     ? 27070
                        : differs & RAY_STAMP_REGION   ? 27071
                        : differs & RAY_STAMP_SHADING  ? 27072
                                                       : 28807;
    messageSetLastError("qvmsg", message, toolProgramName(), partial, image);
    rayRaiseError(1);
  }
}

}  // namespace

int rayImageErrorHook(char *text) {
  const int reason = errno;
  Output &o = output();
  if (o.puttingRow) {
    // A row the output could not take (a full disk): the driver keeps the
    // rows flushed before it and tells why, once.
    if (!o.rowFailed) o.rowReason = reason;
    o.rowFailed = true;
    return 0;
  }
  imageSgiErrorHook(text);  // newlines and tabs become blanks
  // The library's text (with the system's reason) is the failure's reason,
  // told on the one line that ends the run.
  errno = 0;
  messageSetLastError("qvmsg", 27006, text);
  rayRaiseError(1);
}

void rayOutputSetFormat(int format, int bitsPerPixel) {
  output().format = format;
  output().bitsPerPixel = bitsPerPixel;
  rayOutputSetBitsPerChannel(bitsPerPixel / 3);
}

bool rayOutputFits(const char *name, int width, int height) {
  const Output &o = output();
  const int channels = rayOutputRows().alpha ? 4 : 3;
  return toolCheckPictureFormat(name, o.format, o.bitsPerPixel / 3 * channels, channels, width, height);
}

void rayOutputBegin(const char *name, const char *partial) {
  Output &o = output();
  o.name = name;
  rayOutputStartImage(name);
  if (partial && toolSameFile(partial, name)) {
    errno = 0;
    messageSetLastError("qvmsg", 114, partial, name);
    rayRaiseError(1);
  }
  const rayRows &rows = rayOutputRows();
  const int channels = rows.alpha ? 4 : 3;
  o.writer.SetFormat(o.format);
  o.writer.SetBitsPerPixel(rows.bitsPerChannel * channels);
  o.writer.SetImageName(o.stamp);
  // A partial image that is refused ends the run before the output's
  // temporary file is begun, so that none is left beside it.
  if (partial) openPartial(partial, name);
  errno = 0;
  if (!o.writer.Open(name, IMAGE_WRITER_WRITE, rows.width, rows.height, channels))
    failWith(116, name, o.writer.Reason());
  // SGI errors while writing end the run; the writer installs its quiet hook on open.
  sgiImageSetErrorHandler(rayImageErrorHook);
  if (!o.writer.BeginRows()) failWith(117, nullptr, o.writer.Reason());
}

void rayOutputStamp(const char *stamp) {
  Output &o = output();
  o.stamp = stamp ? stamp : "";
  o.writer.SetImageName(o.stamp);  // an open image keeps it from its next row on
}

void rayOutputNameInputs(const std::vector<std::string> &names) { output().inputNames = names; }

const char *rayOutputPartialStamp(void) { return output().partial ? output().partial->name : nullptr; }

int rayOutputRow(int row) {
  rayOutputShowRow(row);
  const rayRows &rows = rayOutputRows();
  Output &o = output();
  o.puttingRow = true;
  o.rowFailed = false;
  const int put = o.writer.PutRow(rows.red, rows.green, rows.blue, rows.alphaRow, row);
  o.puttingRow = false;
  if (put && !o.rowFailed) return 1;
  errno = o.rowFailed ? o.rowReason : o.writer.Reason();
  return 0;
}

void rayOutputEnd(const char *name) {
  Output &o = output();
  if (o.partial) sgiImageClose(o.partial);
  o.partial = nullptr;
  if (!o.writer.Close()) failWith(119, name, o.writer.Reason());
}

int rayRecoverRow(int row) {
  Output &o = output();
  const rayRows &rows = rayOutputRows();
  if (!o.partial) return 0;
  uint16_t *channels[4] = {rows.red, rows.green, rows.blue, rows.alphaRow};
  sgiImageSetErrorHandler(quietHook);
  int count = 0;
  for (int z = 0; z < o.partial->zSize && z < 4 && channels[z]; ++z) {
    count = sgiImageGetRow(o.partial, channels[z], row, z);
    if (count != o.partial->xSize) break;
  }
  sgiImageSetErrorHandler(rayImageErrorHook);
  return count == rows.width ? 1 : 0;
}

int rayOutputKeep(const char *keptName) {
  Output &o = output();
  if (o.partial) sgiImageClose(o.partial);
  o.partial = nullptr;
  return o.writer.KeepPartial(keptName);
}

const char *rayOutputWritingName(void) { return output().writer.PartialFileName(); }

void rayOutputAbandon(void) {
  Output &o = output();
  if (o.partial) sgiImageClose(o.partial);
  o.partial = nullptr;
}
