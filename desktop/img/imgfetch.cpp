#include "imgfetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "fileio.h"

namespace fs = std::filesystem;

IQvImgFetcher::~IQvImgFetcher() = default;

namespace {

struct FetchSettings {
  std::mutex mutex;
  IQvImgFetcher *fetcher = nullptr;  // null: the curl fetcher
  std::vector<fs::path> roots;       // resolved
};

// Owns a descriptor; closes it unless it was handed on.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
};

// What the transfer writes into and how much it wrote.
struct Download {
  int fd;
  long long bytes = 0;
  bool writeFailed = false;
};

}  // namespace

static FetchSettings &settings() {
  static FetchSettings value;
  return value;
}

static bool startsWithNoCase(const std::string &text, const char *prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
      return false;
  return true;
}

bool imgIsDownloadUrl(const std::string &name) {
  return startsWithNoCase(name, "http://") || startsWithNoCase(name, "https://");
}

std::string imgUserCacheFolder() {
  const char *cacheHome = std::getenv("XDG_CACHE_HOME");
  if (cacheHome && cacheHome[0] == '/') return std::string(cacheHome) + "/qvimg";
  const char *home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/qvimg";
  return "";
}

// The folder's parents are the user's own cache home: missing ones are made
// private, existing ones are taken as they are.
static bool makeParents(const fs::path &folder) {
  fs::path partial;
  for (const fs::path &part : folder.parent_path()) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Opens the download folder, making it when missing: -1 when it is a
// symbolic link, not a folder, or someone else's. Left group or world
// accessible by an earlier run, it is made private again.
static int openPrivateFolder(const std::string &folder) {
  if (folder.empty() || !makeParents(folder)) return -1;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status;
  if (dir.fd < 0 || ::fstat(dir.fd, &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::geteuid())
    return -1;
  if ((status.st_mode & 077) != 0 && ::fchmod(dir.fd, 0700) != 0) return -1;
  const int fd = dir.fd;
  dir.fd = -1;
  return fd;
}

// The cached name of a URL: a hash of it, with the extension of its last
// path name when that is short and plain, so that one URL keeps one file.
static std::string cacheFileName(const std::string &url) {
  uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : url) hash = (hash ^ c) * 1099511628211ULL;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t schemeEnd = path.find("://");
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash < schemeEnd + 3) return name;
  const std::string last = path.substr(slash + 1);
  const size_t dot = last.rfind('.');
  if (dot == std::string::npos) return name;
  const std::string extension = last.substr(dot + 1);
  if (extension.empty() || extension.size() > 5) return name;
  for (unsigned char c : extension)
    if (!std::isalnum(c)) return name;
  return std::string(name) + "." + extension;
}

static size_t writeBody(char *data, size_t size, size_t count, void *userData) {
  auto *download = static_cast<Download *>(userData);
  const size_t bytes = size * count;
  if (download->bytes + static_cast<long long>(bytes) > QvImgCurlFetcher::kMaxBytes) return 0;
  for (size_t done = 0; done < bytes;) {
    const ssize_t written = ::write(download->fd, data + done, bytes - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      download->writeFailed = true;
      return 0;
    }
    done += static_cast<size_t>(written);
  }
  download->bytes += static_cast<long long>(bytes);
  return bytes;
}

static bool transfer(const std::string &url, Download *download) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL *curl = curl_easy_init();
  if (!curl) return false;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Redirects may not lead to file:, ftp: or any other scheme.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, QvImgCurlFetcher::kTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(QvImgCurlFetcher::kMaxBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, download);
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return result == CURLE_OK && !download->writeFailed;
}

std::string QvImgCurlFetcher::Folder() const {
  return folder_.empty() ? imgUserCacheFolder() : folder_;
}

bool QvImgCurlFetcher::Fetch(const std::string &url, std::string *localFile) {
  if (!imgIsDownloadUrl(url)) return false;
  const std::string folder = Folder();
  Descriptor dir(openPrivateFolder(folder));
  if (dir.fd < 0) return false;
  static std::atomic<unsigned> serial{0};
  const std::string finalName = cacheFileName(url);
  const std::string partName =
      ".part-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  Download download{::openat(dir.fd, partName.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (download.fd < 0) return false;
  bool ok = transfer(url, &download);
  ok = ::close(download.fd) == 0 && ok;
  // The finished file replaces an older copy (or anything planted there)
  // in one step; a partial download never carries the final name.
  if (ok) ok = ::renameat(dir.fd, partName.c_str(), dir.fd, finalName.c_str()) == 0;
  if (!ok) {
    ::unlinkat(dir.fd, partName.c_str(), 0);
    return false;
  }
  *localFile = folder + "/" + finalName;
  return true;
}

bool QvImgCurlFetcher::Owns(const std::string &path) const {
  const std::string folder = Folder();
  return !folder.empty() && fs::path(path).parent_path() == fs::path(folder);
}

static QvImgCurlFetcher &curlFetcher() {
  static QvImgCurlFetcher fetcher;
  return fetcher;
}

void imgSetFetcher(IQvImgFetcher *fetcher) {
  std::lock_guard<std::mutex> guard(settings().mutex);
  settings().fetcher = fetcher;
}

// A path with links and dot names resolved, as far as it exists.
static fs::path resolvedPath(const std::string &name) {
  std::error_code error;
  fs::path path = fs::absolute(pathToNative(name), error);
  if (error) return {};
  fs::path resolved = fs::weakly_canonical(path, error);
  return error ? fs::path() : resolved;
}

void imgSetAllowedRoots(const std::vector<std::string> &roots) {
  std::vector<fs::path> resolved;
  for (const std::string &root : roots) {
    fs::path path = resolvedPath(root);
    // An unusable root allows nothing rather than everything.
    resolved.push_back(path.empty() ? fs::path("/nonexistent/\n") : path);
  }
  std::lock_guard<std::mutex> guard(settings().mutex);
  settings().roots = std::move(resolved);
}

static bool isUnder(const fs::path &path, const fs::path &root) {
  auto part = path.begin();
  for (const fs::path &rootPart : root) {
    if (rootPart.empty()) continue;  // the trailing name of "dir/"
    if (part == path.end() || *part != rootPart) return false;
    ++part;
  }
  return true;
}

static bool localNameAllowed(const std::string &name, const std::vector<fs::path> &roots) {
  if (roots.empty()) return true;
  const fs::path path = resolvedPath(name);
  if (path.empty()) return false;
  for (const fs::path &root : roots)
    if (isUnder(path, root)) return true;
  return false;
}

std::string imgResolveLocalFile(const std::string &name) {
  IQvImgFetcher *fetcher;
  std::vector<fs::path> roots;
  {
    std::lock_guard<std::mutex> guard(settings().mutex);
    fetcher = settings().fetcher ? settings().fetcher : &curlFetcher();
    roots = settings().roots;
  }
  std::string downloaded;
  if (imgIsDownloadUrl(name) && fetcher->Fetch(name, &downloaded) && fetcher->Owns(downloaded))
    return downloaded;
  // Everything else is read as a local path, a failed URL or one of another
  // scheme too, so the roots apply to it.
  return localNameAllowed(name, roots) ? name : std::string();
}
