// Readers of camera path files.
#include "viewpath.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "fileio.h"
#include "qvmessage.h"
#include "viewfile.h"
#include "viewmatrix.h"

namespace {

// Lines longer than this are read in pieces, as the files were always read.
constexpr int kLineSize = 255;
// The cap on a counted path's first block, and both the first size and the increment of an
// open-ended list.
constexpr int kFramesGrowth = 50;

// The text after `keyword` in the line, or null.
const char *after(const char *line, const char *keyword) {
  // The keyword may stand anywhere in the line; the first occurrence counts, and a trailing space
  // in it must match too.
  const char *found = std::strstr(line, keyword);
  return found ? found + std::strlen(keyword) : nullptr;
}

bool readPoint(const char *line, const char *keyword, float scale, vec3 *point) {
  const char *text = after(line, keyword);
  // The commas are required, though spaces may precede each number. A failed parse can leave some
  // coordinates overwritten, so the point is usable only after a true result.
  if (!text || std::sscanf(text, " %g,%g,%g ", &point->x, &point->y, &point->z) != 3)
    return false;
  *point = vec3{point->x * scale, point->y * scale, point->z * scale};
  return true;
}

bool readViewFileFrame(const char *line, viewPathFrame *frame) {
  const char *text = after(line, "view file ");
  // One byte more than the 255 characters the format admits, for the terminator. The name ends at
  // the first white space.
  char name[kLineSize + 1];
  if (!text || std::sscanf(text, "%255s", name) != 1) return false;
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 1.0f);
  if (!viewReadFile(pathToNative(name).c_str(), &v)) return false;
  // The frame gets the eye and target computed from the view, in the view's own units; the
  // caller's scale is not applied.
  return viewGetEyeTarget(&v, &frame->eye, &frame->target) == 1;
}

// Also takes a path whose frame array failed to allocate, since free accepts null.
void freePath(viewPath *path) {
  if (!path) return;
  std::free(path->frames);
  std::free(path);
}

FILE *openPathFile(const char *name) {
  FILE *file = fileOpen(name, "r");
  if (!file) messageSetLastError("qvmsg", 6434, name);
  return file;
}

}  // namespace

viewPath *viewPathReadFile(const char *name, float scale) {
  if (!name) return nullptr;
  FILE *file = openPathFile(name);
  if (!file) return nullptr;

  char line[kLineSize];
  // -1 means no count yet, so a negative number in the file is passed over and the search goes on.
  int count = -1;
  while (count < 0 && fileReadLine(line, sizeof line, file)) {
    const char *text = after(line, "Total frames: ");
    // %i accepts decimal, 0x for hexadecimal and a leading 0 for octal, so 010 reads as 8.
    if (!text || std::sscanf(text, "%i", &count) != 1) count = -1;
  }
  if (count < 0) {
    fileClose(file);
    return nullptr;
  }

  // The frames grow as they are found: the header's count is only a limit,
  // which a short file does not have to back.
  viewPath *path = static_cast<viewPath *>(std::calloc(1, sizeof(viewPath)));
  // A count of 0 gives 1, 3 gives 3 and 1000 gives 50. At least one element is requested because
  // calloc may return null for none, which would look like a failure.
  int capacity = count < kFramesGrowth ? (count > 0 ? count : 1) : kFramesGrowth;
  if (path) path->frames = static_cast<viewPathFrame *>(std::calloc(capacity, sizeof(viewPathFrame)));
  if (!path || !path->frames) {
    freePath(path);
    fileClose(file);
    return nullptr;
  }

  viewPathFrame frame;
  // The limit is tested first, so no line is read once the path is full.
  while (path->frameCount < count && fileReadLine(line, sizeof line, file)) {
    bool found = false;
    if (readPoint(line, "target ", scale, &frame.target)) {
      // The camera line must follow; a missing one is consumed without a frame.
      found = fileReadLine(line, sizeof line, file) && readPoint(line, "camera ", scale, &frame.eye);
    } else {
      found = readViewFileFrame(line, &frame);
    }
    // Target and eye are both written whenever found is true, so nothing left from an earlier line
    // reaches the array.
    if (!found) continue;
    if (path->frameCount == capacity) {
      // Doubles until that would reach the limit, then takes the limit: for 130 the sizes are 50,
      // 100, 130. Comparing with count - capacity avoids overflow in 2 * capacity.
      const int grown = capacity < count - capacity ? 2 * capacity : count;
      // The result goes to a separate pointer because a failed realloc leaves the old block valid
      // and still owned by the path.
      void *frames = std::realloc(path->frames, std::size_t(grown) * sizeof(viewPathFrame));
      if (!frames) break;  // keep what was read
      path->frames = static_cast<viewPathFrame *>(frames);
      capacity = grown;
    }
    path->frames[path->frameCount++] = frame;
  }
  fileClose(file);
  return path;
}

viewPath *viewFramesReadFile(const char *name, float scale) {
  if (!name) return nullptr;
  FILE *file = openPathFile(name);
  if (!file) return nullptr;
  viewPath *path = static_cast<viewPath *>(std::calloc(1, sizeof(viewPath)));
  if (path) path->frames =
                static_cast<viewPathFrame *>(std::malloc(kFramesGrowth * sizeof(viewPathFrame)));
  if (!path || !path->frames) {
    freePath(path);
    fileClose(file);
    return nullptr;
  }

  char line[kLineSize];
  bool header = false;
  while (!header && fileReadLine(line, sizeof line, file)) {
    const char *text = after(line, "frame ");
    int number;
    // The header only has to hold a frame number of 0 or more; its value is not used further.
    header = text && std::sscanf(text, "%d", &number) == 1 && number >= 0;
  }
  if (!header) {
    freePath(path);
    fileClose(file);
    return nullptr;
  }

  while (fileReadLine(line, sizeof line, file)) {
    const char *text = after(line, "camera ");
    float p[6];
    // Here the numbers are separated by white space, not commas: the eye first, then the target.
    if (!text || std::sscanf(text, " %g %g %g %g %g %g ", &p[0], &p[1], &p[2], &p[3], &p[4],
                             &p[5]) != 6)
      continue;
    // A free slot is certain here, because the array grows as soon as it fills, below, before
    // another line is read.
    viewPathFrame &frame = path->frames[path->frameCount++];
    frame.eye = vec3{p[0] * scale, p[1] * scale, p[2] * scale};
    frame.target = vec3{p[3] * scale, p[4] * scale, p[5] * scale};
    // At 50 frames the array grows to 100, at 100 to 150. No capacity is stored; it follows from
    // the count.
    if (path->frameCount % kFramesGrowth == 0) {
      void *grown = std::realloc(path->frames,
                                 (path->frameCount + kFramesGrowth) * sizeof(viewPathFrame));
      if (!grown) break;  // keep what was read
      path->frames = static_cast<viewPathFrame *>(grown);
    }
  }
  fileClose(file);
  // A file with a header but no valid camera line gives a path with no frames rather than null.
  return path;
}
