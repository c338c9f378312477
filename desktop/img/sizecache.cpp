#include "sizecache.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fileio.h"

bool imgCacheNames(const std::string &localPath, long width, long height, ImgCacheNames *names) {
  size_t cut = localPath.rfind('\\');
  if (cut == std::string::npos) cut = localPath.rfind('/');
  if (cut == std::string::npos) return false;
  const char separator = localPath[cut];
  const std::string folder = localPath.substr(0, cut + 1);
  names->cacheFolder = folder + ".kiv_img_cache" + separator;
  names->sizeFolder = names->cacheFolder + std::to_string(width) + "x" + std::to_string(height) + separator;
  names->cachedFile = names->sizeFolder + localPath.substr(cut + 1);
  return true;
}

ImgCacheEntryKind imgCacheEntryKind(const std::string &name) {
  std::string path = pathToNative(name);
  // With a trailing slash lstat would follow a link to a folder.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0)
    return errno == ENOENT ? IMG_CACHE_MISSING : IMG_CACHE_OTHER;
  if (S_ISDIR(status.st_mode)) return IMG_CACHE_FOLDER;
  return S_ISREG(status.st_mode) ? IMG_CACHE_FILE : IMG_CACHE_OTHER;
}

bool imgCacheFoldersUsable(const ImgCacheNames &names) {
  // A name whose file part holds a '/' would reach into a sub-folder.
  const std::string file = names.cachedFile.substr(names.sizeFolder.size());
  if (pathToNative(file).find('/') != std::string::npos) return false;
  return imgCacheEntryKind(names.cacheFolder) == IMG_CACHE_FOLDER &&
         imgCacheEntryKind(names.sizeFolder) == IMG_CACHE_FOLDER;
}

bool imgCacheMakeFolders(const ImgCacheNames &names) {
  // Outer folder first: the size folder is never made through a cache
  // folder that is not a real one.
  for (const std::string *folder : {&names.cacheFolder, &names.sizeFolder}) {
    if (imgCacheEntryKind(*folder) == IMG_CACHE_MISSING)
      ::mkdir(pathToNative(*folder).c_str(), 0755);
    if (imgCacheEntryKind(*folder) != IMG_CACHE_FOLDER) return false;
  }
  return imgCacheFoldersUsable(names);
}

// A side file is a few bytes; a larger one is not ours and is read no further.
static constexpr size_t kSideFileLimit = 64;

static bool parseNumber(const char *&p, int64_t *value) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p)) && *p != '-' && *p != '+') return false;
  char *end = nullptr;
  errno = 0;
  const long long number = std::strtoll(p, &end, 10);
  if (end == p || errno == ERANGE) return false;
  *value = number;
  p = end;
  return true;
}

bool imgCacheReadSideFile(const std::string &name, int64_t *modified, int64_t *size) {
  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(pathToNative(name).c_str(), "rb"),
                                              std::fclose);
  if (!file) return false;
  char text[kSideFileLimit + 1];
  const size_t length = std::fread(text, 1, kSideFileLimit, file.get());
  text[length] = '\0';
  const char *p = text;
  if (!parseNumber(p, modified)) return false;
  // Read as a stream would: white space, then any one character.
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '\0') return false;
  ++p;
  return parseNumber(p, size);
}

bool imgCacheWriteSideFile(const std::string &name, int64_t modified, int64_t size) {
  FILE *file = fileOpen(pathToNative(name).c_str(), "w");
  if (!file) return false;
  if (std::fprintf(file, "%lldQ%lld", static_cast<long long>(modified),
                   static_cast<long long>(size)) < 0) {
    fileDiscard(file);
    return false;
  }
  return fileClose(file) == 0;
}
