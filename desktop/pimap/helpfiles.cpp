#include "helpfiles.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "fileio.h"

// Lines are read in pieces of this many bytes, as the files were written for.
static constexpr int kLinePiece = 266;

// An opening tag split over pieces fits in this tail; a title without its
// closing tag is read no further than the limit.
static constexpr size_t kTagTail = 16;
static constexpr size_t kTitleLimit = 4096;

using FilePtr = std::unique_ptr<FILE, int (*)(FILE *)>;

static FilePtr openText(const std::string &path) {
  return FilePtr(std::fopen(pathToNative(path).c_str(), "r"), std::fclose);
}

static std::string stripLineEnd(const char *line) {
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

static const char *skipBlanks(const char *p) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

bool mapReadCntTitles(const std::string &path, std::string *target, std::string *title) {
  FilePtr file = openText(path);
  if (!file) return false;
  std::string base, name;
  bool haveBase = false, haveTitle = false;
  char line[kLinePiece + 1];
  while (!(haveBase && haveTitle) && std::fgets(line, sizeof line, file.get())) {
    const std::string text = stripLineEnd(line);
    if (!haveBase && strncasecmp(text.c_str(), ":Base", 5) == 0) {
      const size_t cut = path.find_last_of("\\/");
      const std::string folder = cut == std::string::npos ? "" : path.substr(0, cut + 1);
      base = folder + skipBlanks(text.c_str() + 5);
      haveBase = true;
    } else if (!haveTitle && strncasecmp(text.c_str(), ":Title", 6) == 0) {
      name = text.substr(6);
      haveTitle = true;
    }
  }
  if (base.empty() || name.empty()) return false;
  *target = base;
  *title = name;
  return true;
}

// Position of the tag "<name" (or "</name") followed by white space, '>' or
// the end of the text, from `from`; npos when there is none.
static size_t findTag(const std::string &text, size_t from, const char *tag) {
  const size_t length = std::strlen(tag);
  for (size_t at = text.find('<', from); at != std::string::npos; at = text.find('<', at + 1)) {
    if (strncasecmp(text.c_str() + at + 1, tag, length) != 0) continue;
    const char next = text.c_str()[at + 1 + length];
    if (next == '\0' || next == '>' || std::isspace(static_cast<unsigned char>(next))) return at;
  }
  return std::string::npos;
}

bool mapReadHtmTitles(const std::string &path, std::string *title) {
  FilePtr file = openText(path);
  if (!file) return false;
  // The page is joined without line ends, piece by piece, until the closing
  // tag shows; an unclosed title stops at the end of the file.
  std::string page;
  char piece[kLinePiece + 1];
  size_t start = std::string::npos;
  while (std::fgets(piece, sizeof piece, file.get())) {
    page += stripLineEnd(piece);
    if (start == std::string::npos) {
      const size_t open = findTag(page, 0, "TITLE");
      if (open == std::string::npos) {
        // Keep only a tail that may hold the start of a split tag.
        if (page.size() > kTagTail) page.erase(0, page.size() - kTagTail);
        continue;
      }
      const size_t close = page.find('>', open);
      if (close == std::string::npos) continue;
      page.erase(0, close + 1);
      start = 0;
    }
    if (findTag(page, 0, "/TITLE") != std::string::npos || page.size() > kTitleLimit) break;
  }
  if (start == std::string::npos) return false;
  const size_t end = findTag(page, 0, "/TITLE");
  std::string text = page.substr(0, end);
  text.erase(0, skipBlanks(text.c_str()) - text.c_str());
  if (text.empty()) return false;
  *title = text;
  return true;
}
