// The search lists as a solution file stores them. Each folder is written
// twice: whole, then as seen from the file's folder, the two halves of the
// text in the same order, so that a reader can pair them:
//
//   /p/maps;/usr/share/tex;/p/out;../maps;/usr/share/tex;.
//
// A folder that shares only the root with the file keeps its whole name in
// both halves. A text that is not so paired (written before, or by hand)
// is read piece by piece. Read back, the forms seen from the file come
// first and the whole ones after them: a copied project finds its own
// files, a solution copied alone the folders where they were.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "defaults_private.h"
#include "fileio.h"
#include "pathlist.h"
#include "qvmessage.h"

namespace {

// The solution file being read or written ("" for a standard stream).
std::string fileName, fileFolder;

// A folder read in both its forms: the whole name stored, and the folder
// that its form seen from the file names now.
struct StoredFolder {
  std::string whole, seen;
};
// The folders of the files read since the last whole read, so that one
// written again stays one folder, not two.
std::vector<StoredFolder> storedFolders;

// The folder a piece names: a relative piece taken from the file's folder.
std::string folderOf(const std::string &piece) {
  pathList *one = pathListCreateIn(piece.c_str(), fileFolder.c_str());
  std::string folder = one && pathListGetCount(one) == 1 ? pathListGetEntry(one, 0) : "";
  pathListDestroy(one);
  return folder;
}

// Whole names first, then the same folders as seen from the file, one for one.
bool isPaired(const std::vector<std::string> &pieces) {
  const std::size_t half = pieces.size() / 2;
  if (half == 0 || pieces.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < half; ++i) {
    if (!pathIsAbsolute(pieces[i].c_str())) return false;
    const std::string &seen = pieces[half + i];
    if (pathIsAbsolute(seen.c_str()) && seen != pieces[i]) return false;
  }
  return true;
}

const StoredFolder *storedFolderOf(const std::string &entry) {
  for (const StoredFolder &folder : storedFolders)
    if (folder.whole == entry || folder.seen == entry) return &folder;
  return nullptr;
}

// One folder as written: its whole name and, for a named file, its name
// seen from the file.
struct WrittenFolder {
  std::string whole, seen;
};

std::vector<WrittenFolder> foldersToWrite(const pathList *list) {
  std::vector<WrittenFolder> folders;
  std::vector<const StoredFolder *> written;
  for (unsigned i = 0; list && i < pathListGetCount(list); ++i) {
    const std::string entry = pathListGetEntry(list, i);
    const StoredFolder *stored = storedFolderOf(entry);
    if (stored) {
      bool again = false;
      for (const StoredFolder *seen : written) again = again || seen == stored;
      if (again) continue;
      written.push_back(stored);
    }
    const std::string whole = stored ? stored->whole : entry, target = stored ? stored->seen : entry;
    std::string seen = fileFolder.empty() ? whole : pathRelativeTo(target.c_str(), fileFolder.c_str());
    // Sharing only the root, the folder is named whole on both sides.
    if (pathIsAbsolute(seen.c_str())) seen = whole;
    folders.push_back({whole, seen});
  }
  return folders;
}

}  // namespace

void defaultsSetFile(const char *name) {
  fileName = name ? name : "";
  fileFolder = name ? pathGetDirectory(name) : "";
}

void defaultsForgetStoredFolders() { storedFolders.clear(); }

pathList *defaultsPathListFromFile(const char *text) {
  pathList *list = pathListCreate(nullptr);
  if (!list) return nullptr;
  const std::vector<std::string> pieces = pathListSplit(text);
  std::vector<std::string> seen, whole;
  for (const std::string &piece : pieces) {
    const std::string folder = folderOf(piece);
    if (!folder.empty()) (pathIsAbsolute(piece.c_str()) ? whole : seen).push_back(folder);
  }
  for (const std::vector<std::string> *part : {&seen, &whole})
    for (const std::string &folder : *part) pathListInsert(list, pathListGetCount(list), folder.c_str());
  if (isPaired(pieces)) {
    const std::size_t half = pieces.size() / 2;
    for (std::size_t i = 0; i < half; ++i) {
      StoredFolder folder = {folderOf(pieces[i]), folderOf(pieces[half + i])};
      if (!folder.whole.empty() && !folder.seen.empty()) storedFolders.push_back(folder);
    }
  }
  return list;
}

char *defaultsPathTextForFile(const pathList *list, int kind) {
  std::vector<WrittenFolder> folders = foldersToWrite(list);
  // Each folder costs its names and a ";" after each; the last ";" is not written.
  auto cost = [](const WrittenFolder &folder) {
    return folder.whole.size() + 1 + (fileFolder.empty() ? 0 : folder.seen.size() + 1);
  };
  std::size_t length = 0, kept = 0;
  for (; kept < folders.size() && length + cost(folders[kept]) - 1 <= DEFAULTS_PATH_TEXT_MAX; ++kept)
    length += cost(folders[kept]);
  if (kept < folders.size()) {
    // The record gives a text's length in 15 bits: what does not fit is told.
    std::string left;
    for (std::size_t i = kept; i < folders.size(); ++i) left += (left.empty() ? "" : "; ") + folders[i].whole;
    const std::string file = fileName.empty() ? messageFormat("qvmsg", 5010) : fileName;
    const int most = DEFAULTS_PATH_TEXT_MAX;
    if (kind == PATH_KIND_TEXTURE)
      messageTell("qvmsg", MSG_WARNING, 12940, file.c_str(), most, left.c_str());
    else
      messageTell("qvmsg", MSG_WARNING, 12941, file.c_str(), most, left.c_str());
    folders.resize(kept);
  }
  std::string text;
  for (const WrittenFolder &folder : folders) text += (text.empty() ? "" : ";") + folder.whole;
  if (!fileFolder.empty())
    for (const WrittenFolder &folder : folders) text += ";" + folder.seen;
  return defaultsCopyText(text.c_str());
}
