// The local file a name given to the image-view control stands for: URLs
// over http and https are downloaded by a fetcher into its per-user cache
// folder, other names are local files, allowed only under the roots the host
// set (none set: every local path).
#pragma once

#include <string>
#include <vector>

#include "qvapi.h"

// Downloads URLs into files of its own. The control uses one fetcher for the
// whole process; tests put a fake one in its place.
class QV_API IQvImgFetcher {
 public:
  virtual ~IQvImgFetcher();
  // Downloads the http or https URL; true with the downloaded file's path,
  // false when the download failed (nothing is left behind).
  virtual bool Fetch(const std::string &url, std::string *localFile) = 0;
  // True when the path is a file this fetcher downloaded (it lies in the
  // fetcher's own folder).
  virtual bool Owns(const std::string &path) const = 0;
};

// The real fetcher, over libcurl: http and https only (redirects too), at
// most kMaxBytes, into a folder made 0700 and never reached through a
// symbolic link.
class QV_API QvImgCurlFetcher : public IQvImgFetcher {
 public:
  static constexpr long long kMaxBytes = 256LL << 20;
  static constexpr long kTimeoutSeconds = 60;  // for a whole transfer
  // Downloads into the folder; empty: imgUserCacheFolder() at each fetch.
  explicit QvImgCurlFetcher(std::string folder = "") : folder_(std::move(folder)) {}
  bool Fetch(const std::string &url, std::string *localFile) override;
  bool Owns(const std::string &path) const override;

 private:
  std::string Folder() const;
  std::string folder_;
};

// The per-user download folder: "$XDG_CACHE_HOME/qvimg" when that variable
// holds an absolute path, else "$HOME/.cache/qvimg"; empty without either.
QV_API std::string imgUserCacheFolder();
// True for a name that starts with "http://" or "https://" (any case).
QV_API bool imgIsDownloadUrl(const std::string &name);

// The fetcher the control uses from now on; null restores the curl fetcher.
// The caller keeps ownership and keeps it alive while it is in use.
QV_API void imgSetFetcher(IQvImgFetcher *fetcher);
// The local roots names must lie under (after links are resolved); an empty
// list allows every local path.
QV_API void imgSetAllowedRoots(const std::vector<std::string> &roots);

// The local file for a name: for an http or https URL the downloaded copy,
// or the name itself when the download fails; any other name stands for
// itself. Empty when that name is a local path outside the allowed roots.
QV_API std::string imgResolveLocalFile(const std::string &name);
