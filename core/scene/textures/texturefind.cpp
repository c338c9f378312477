/*
 * Turns a texture name into a regular file on disk and words the error messages for a name that is
 * not found or a file the reader refuses. A successful search hands back a path the caller must
 * free. After a failed one, textureRecordNotFound walks the same directories again, this time to
 * tell a folder of that name from a plain miss. The outcome of reading travels through the pending
 * error: textureCallReader isolates what the reader records, and textureRecordReadFailure then
 * builds its message from it.
 */
#include "texturefind.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "pathlist.h"
#include "qvmessage.h"
#include "texture.h"

char *textureFindFile(const char *name) {
  if (!name || !*name) return nullptr;
  char *path = pathListFindFile(texturePathGet(), name, nullptr, PATH_KIND_TEXTURE);
  // An absolute name comes back whether or not it exists.
  if (path && !textureIsRegularFile(path)) {
    std::free(path);
    return nullptr;
  }
  return path;
}

namespace {

// The directories textureFindFile looks in: the texture search path's, then
// the path set's (only with a search path).
std::vector<std::string> searchedDirectories() {
  std::vector<std::string> directories;
  const pathList *searchPath = texturePathGet();
  // Without a search path the path set is not consulted either, so the result is empty and not a
  // partial list.
  const pathList *pathSet = searchPath ? pathSetGet(PATH_KIND_TEXTURE, PATH_SOURCE_MERGED) : nullptr;
  for (const pathList *list : {searchPath, pathSet}) {
    const unsigned count = list ? pathListGetCount(list) : 0;
    for (unsigned i = 0; i < count; ++i) directories.emplace_back(pathListGetEntry(list, i));
  }
  return directories;
}

bool isFolder(const std::string &path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The first folder the search meets under the name, or "".
std::string folderOfName(const char *name) {
  if (!name || !*name) return "";
  // An absolute name is tested as it stands, without joining it to a directory.
  if (pathIsAbsolute(name)) return isFolder(name) ? name : "";
  for (const std::string &directory : searchedDirectories()) {
    // The slash is added only where needed: "tex" and "tex/" both give "tex/wood" for "wood", and
    // an empty directory gives plain "wood", relative to the current directory.
    const std::string candidate = directory + (directory.empty() || directory.back() == '/' ? "" : "/") + name;
    if (isFolder(candidate)) return candidate;
  }
  return "";
}

}  // namespace

std::string textureSearchedPlaces(const char *name) {
  if (name && pathIsAbsolute(name)) return name;
  std::string places;
  for (const std::string &directory : searchedDirectories()) places += (places.empty() ? "" : "; ") + directory;
  return places.empty() ? "no texture directory is set" : places;
}

void textureRecordNotFoundOnPath(const char *name) { textureRecordNotFound(19394, name); }

bool textureIsRegularFile(const char *path) {
  struct stat status;
  return path && stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

namespace {
// Number of the message that follows the not-found sentence; it is formatted with the list of
// searched places as its one argument.
int pathAdvice = 28851;
}  // namespace

// Returns the number it replaces, so that a caller can put it back later.
int textureSetPathAdvice(int message) {
  const int previous = pathAdvice;
  pathAdvice = message;
  return previous;
}

void textureRecordNotFound(int number, const char *name) {
  const std::string folder = folderOfName(name);
  errno = 0;  // what the search tried last is no reason
  if (!folder.empty()) {
    messageSetLastError("qvmsg", 28706, folder.c_str());
    return;
  }
  // Where it was looked for, and how to look elsewhere: a user can act on that.
  std::string told = messageFormat("qvmsg", number, name);
  told += " ";
  told += messageFormat("qvmsg", pathAdvice, textureSearchedPlaces(name).c_str());
  messageSetLastError("qvmsg", 28710, told.c_str());
}

int textureCallReader(textureFileImage *out, const char *path) {
  const bool pending = messageHasError() != 0;
  // The text is copied before the error is cleared, since it may have to be recorded again after
  // the read.
  const std::string before = pending ? messageGetLastError() : "";
  messageClearError();
  const int result = textureGetReader()(out, path);
  // A result of OK without pixels counts as a failure here, so the older error is then dropped in
  // favour of what the reader recorded. A restored error keeps its text but always gets number
  // 28710.
  if (pending && result == TEXTURE_READ_OK && out->pixels) {
    errno = 0;
    messageSetLastError("qvmsg", 28710, before.c_str());
  }
  return result;
}

void textureRecordReadFailure(int number, const char *path, int result) {
  // Taken before messageSetLastError below replaces the pending error with the full message.
  std::string reason = messageHasError() ? messageGetLastError() : "";
  // A reader may report OK and still be refused, for instance for leaving no pixels; its result
  // code would explain nothing then, so that case has its own words.
  if (reason.empty())
    reason = result == TEXTURE_READ_OK ? messageFormat("qvmsg", 28707) : messageFormat("qvmsg", 28708, result);
  errno = 0;
  messageSetLastError("qvmsg", number, path, reason.c_str());
}
