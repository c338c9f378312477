/*
 * Opens, reads and closes files, and takes paths and text apart. Writing to a regular or new file
 * goes to a temporary file in the same folder, which fileClose renames over the target and
 * fileDiscard deletes, so the target keeps its old content until the new one is complete. A table
 * keyed by FILE * carries what closing needs, and a count of open files decides when the number
 * format switches to "C" and back. The path helpers share one result buffer. Leftover temporaries
 * are recognised by the process id in their names and by a lock.
 */
#include "fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>
#include <memory>

#include "readahead.h"
#include "stopsignals.h"
#include "tempfiles.h"

namespace {

// What fileClose must do for each file that fileOpen opened.
struct OpenFile {
  std::string target;     // the name asked for (empty for standard streams)
  std::string temporary;  // written here and renamed over target at close
  int temporarySlot = -1;  // its place in the list an interrupt removes
  bool standard = false;  // standard input or output: flushed, never closed
};

struct NumericLocale {
  int openFiles = 0;
  locale_t saved = nullptr;  // the thread's locale before the first open
  locale_t cNumeric = nullptr;
};

std::map<FILE *, OpenFile> &openFiles() {
  static std::map<FILE *, OpenFile> table;
  return table;
}

NumericLocale &numericLocale() {
  static NumericLocale state;
  return state;
}

// The first open file switches numbers to "C"; the last close switches back,
// whatever the order of closing.
void enterCNumeric() {
  NumericLocale &state = numericLocale();
  // Counted even when the switch below fails, so that each close still has its open to match.
  if (state.openFiles++ > 0) return;
  locale_t current = uselocale(static_cast<locale_t>(0));
  // newlocale takes over the copy when it succeeds and leaves it alone when it fails, so the copy
  // is freed here only on failure. Only the number category changes; character handling stays as
  // it was.
  locale_t copy = duplocale(current);
  state.cNumeric = copy ? newlocale(LC_NUMERIC_MASK, "C", copy) : nullptr;
  if (!state.cNumeric) {
    if (copy) freelocale(copy);
    return;
  }
  state.saved = uselocale(state.cNumeric);
}

void leaveCNumeric() {
  NumericLocale &state = numericLocale();
  if (state.openFiles == 0 || --state.openFiles > 0) return;
  if (state.cNumeric) {
    // The thread must leave the locale before it is freed.
    uselocale(state.saved);
    freelocale(state.cNumeric);
  }
  state.cNumeric = nullptr;
  state.saved = nullptr;
}

// The stop signals held back while a temporary file and its place in the
// list of temporaries are made or dropped, so that an interrupt finds both.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    stopSignalsFill(&set);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld &) = delete;
  SignalsHeld &operator=(const SignalsHeld &) = delete;

 private:
  sigset_t previous_;
};

bool isStandardName(const char *name) {
  return !name || !*name || std::strcmp(name, "\n") == 0;
}

bool writeMode(const char *mode) { return mode[0] == 'w'; }

// Temporary files beside `target` are named by this prefix, the writing
// process's id, a dot and six characters of mkstemp.
std::string temporaryPrefix(const std::string &dir, const std::string &base) {
  return dir + "." + base + ".";
}

// The process id in a temporary file's name after the prefix, or 0 when
// the rest is not "<digits>.XXXXXX".
pid_t temporaryOwner(const std::string &rest) {
  const std::size_t dot = rest.find('.');
  // "1234.AbCdEf" has its dot at 4 and 11 - 4 - 1 = 6 characters after it, so the owner is 1234.
  // With the prefix of "a", a temporary of "a.5" leaves "5.1234.AbCdEf", where 11 characters
  // follow the first dot, so it is not mistaken for one of "a".
  if (dot == 0 || dot == std::string::npos || rest.size() - dot - 1 != 6) return 0;
  pid_t pid = 0;
  for (std::size_t i = 0; i < dot; ++i) {
    // Stops before a tenth significant digit is added, so the number cannot exceed 999999999 and
    // overflow a 32-bit pid_t.
    if (rest[i] < '0' || rest[i] > '9' || pid > 99999999) return 0;
    pid = pid * 10 + (rest[i] - '0');
  }
  return pid;
}

// A temporary file beside `target`, with the target's mode when it exists.
FILE *openTemporary(const std::string &target, const char *mode, std::string *temporary,
                    int *slot) {
  std::size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // "out/a.sol" written by process 1234 gives "out/.a.sol.1234.XXXXXX". The shared folder keeps
  // both names on one file system, which rename needs.
  std::string pattern = temporaryPrefix(dir, base) + std::to_string(getpid()) + ".XXXXXX";
  // Begins before mkstemp and lasts to the return, so no stop signal reaches this thread between
  // the file's creation and its entry in the list.
  SignalsHeld held;
  int fd = mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  // Held while the file is open: a later run tells an unfinished file of a
  // process that is gone from one still being written.
  flock(fd, LOCK_EX | LOCK_NB);
  *slot = tempFileAdd(pattern.c_str());
  struct stat st;
  mode_t fileMode;
  if (stat(target.c_str(), &st) == 0) {
    fileMode = st.st_mode & 07777;
  } else {
    // umask can only be read by setting it, so the old value is put back at once. mkstemp makes
    // files with mode 0600; with a mask of 022 the file gets 0644, as a plain create would give.
    mode_t mask = umask(0);
    umask(mask);
    fileMode = 0666 & ~mask;
  }
  fchmod(fd, fileMode);
  FILE *file = fdopen(fd, mode);
  if (!file) {
    int saved = errno;
    close(fd);
    unlink(pattern.c_str());
    tempFileForget(*slot);
    *slot = -1;
    errno = saved;
    return nullptr;
  }
  *temporary = pattern;
  return file;
}

// Files replaced atomically: regular files and names that do not exist yet.
bool replaceAtomically(const std::string &target) {
  struct stat st;
  if (stat(target.c_str(), &st) != 0) return errno == ENOENT;
  // A rename over a device or pipe would put a regular file in its place, so those are written
  // directly.
  return S_ISREG(st.st_mode);
}

int closeEntry(FILE *file, bool commit) {
  auto &table = openFiles();
  auto found = table.find(file);
  if (found == table.end()) return std::fclose(file);
  OpenFile entry = found->second;
  table.erase(found);
  leaveCNumeric();
  if (entry.standard) return std::fflush(file);
  // An earlier failed write leaves the error flag set even if the last flush succeeds, and such a
  // file must not replace the target.
  bool failed = std::ferror(file) != 0;
  // The calls here and below stand before the || so that they run even after a failure.
  failed = std::fflush(file) != 0 || failed;
  failed = std::fclose(file) != 0 || failed;
  if (entry.temporary.empty()) return failed ? EOF : 0;
  SignalsHeld held;
  tempFileForget(entry.temporarySlot);
  // Any failure skips the rename and falls through to the unlink, which leaves the old target as
  // it was.
  if (!failed && commit && std::rename(entry.temporary.c_str(), entry.target.c_str()) == 0)
    return 0;
  // Keeps the rename's reason for the caller, as unlink may set its own.
  int saved = errno;
  unlink(entry.temporary.c_str());
  errno = saved;
  return commit ? EOF : 0;
}

// The path buffer of the helpers; inputs are copied first since they may be the buffer.
const char *result(std::string text) {
  // One buffer serves all the helpers: a returned pointer holds its text only until the next
  // helper call, so copy it to keep it.
  static std::string buffer;
  buffer = std::move(text);
  return buffer.c_str();
}

// Byte offsets of the characters of `text`, so that separators are found on
// character boundaries only.
template <typename Visit>
void forEachCharacter(const std::string &text, Visit visit) {
  std::mbstate_t state{};
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t n = std::mbrtowc(nullptr, text.data() + pos, text.size() - pos, &state);
    // mbrtowc reports invalid or cut-off input as huge size_t values and a null character as 0.
    // Each is passed over as one byte with a fresh state, so the loop always moves on.
    if (n == 0 || n > text.size() - pos) {
      n = 1;
      state = std::mbstate_t{};
    }
    // In Shift_JIS the second byte of a character can be 0x5C, the code of a backslash. Skipping
    // longer characters keeps such bytes from counting as separators.
    if (n == 1) visit(pos, text[pos]);
    pos += n;
  }
}

struct Marks {
  std::size_t lastDot = std::string::npos;
  std::size_t lastBackslash = std::string::npos;
  std::size_t lastSlash = std::string::npos;
  std::size_t lastColon = std::string::npos;
  std::size_t lastSeparator() const {
    if (lastBackslash == std::string::npos) return lastSlash;
    if (lastSlash == std::string::npos) return lastBackslash;
    return std::max(lastBackslash, lastSlash);
  }
  // The dot that starts the last name's extension, or npos.
  std::size_t extensionDot() const {
    std::size_t sep = lastSeparator();
    if (lastDot == std::string::npos) return lastDot;
    // In "a.b/c" the dot at 1 lies before the slash at 3, so it belongs to the folder and the name
    // has no extension.
    if (sep != std::string::npos && lastDot < sep) return std::string::npos;
    return lastDot;
  }
};

Marks scan(const std::string &path) {
  Marks marks;
  forEachCharacter(path, [&](std::size_t pos, char c) {
    if (c == '.') marks.lastDot = pos;
    else if (c == '\\') marks.lastBackslash = pos;
    else if (c == '/') marks.lastSlash = pos;
    else if (c == ':') marks.lastColon = pos;
  });
  return marks;
}

bool isSpaceByte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

using WideTest = int (*)(std::wint_t);
using ByteTest = int (*)(int);

// The result is also the character's length: 1 for a single byte, 2 for a two-byte letter in
// UTF-8. It is 0 when the test fails, the text is empty or the bytes are invalid.
int characterTest(const char *p, ByteTest byteTest, WideTest wideTest) {
  if (!p || !*p) return 0;
  std::mbstate_t state{};
  wchar_t wide = 0;
  std::size_t n = std::mbrtowc(&wide, p, MB_CUR_MAX, &state);
  if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) return 0;
  if (n == 1) return byteTest(static_cast<unsigned char>(*p)) ? 1 : 0;
  return wideTest(static_cast<std::wint_t>(wide)) ? static_cast<int>(n) : 0;
}

}  // namespace

namespace {

thread_local fileWriteOpenedFn writeOpened = nullptr;

}  // namespace

void fileSetWriteOpened(fileWriteOpenedFn observer) { writeOpened = observer; }

FILE *fileOpen(const char *name, const char *mode) {
  if (!mode) return nullptr;
  FILE *file = nullptr;
  OpenFile entry;
  if (isStandardName(name)) {
    file = (mode[0] == 'r' && !std::strchr(mode, '+')) ? stdin : stdout;
    entry.standard = true;
  } else if (writeMode(mode) && replaceAtomically(name)) {
    entry.target = name;
    file = openTemporary(entry.target, mode, &entry.temporary, &entry.temporarySlot);
  } else {
    entry.target = name;
    file = std::fopen(name, mode);
    // A folder opens for reading, then reads as an empty file: refused as
    // the system refuses to write one.
    struct stat status;
    if (file && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
      std::fclose(file);
      file = nullptr;
      errno = EISDIR;
    }
  }
  if (!file) return nullptr;
  openFiles()[file] = entry;
  enterCNumeric();
  // Runs after the table and locale are set up, and gets the target's name, not the temporary's.
  // Append modes do not count as writing here.
  if (writeOpened && !entry.standard && writeMode(mode)) writeOpened(name);
  return file;
}

int fileClose(FILE *file) {
  if (!file) return EOF;
  return closeEntry(file, true);
}

int fileDiscard(FILE *file) {
  if (!file) return 0;
  closeEntry(file, false);
  return 0;
}

const char *fileTemporaryName(FILE *file) {
  auto found = openFiles().find(file);
  if (found == openFiles().end() || found->second.temporary.empty()) return nullptr;
  // Points into the table's entry, so it is gone after fileClose or fileDiscard.
  return found->second.temporary.c_str();
}

int fileSetTarget(FILE *file, const char *name) {
  auto found = openFiles().find(file);
  if (!name || found == openFiles().end() || found->second.temporary.empty()) return 0;
  // The temporary file stays in the first target's folder, so the new name must be on the same
  // file system for the rename at close to succeed.
  found->second.target = name;
  return 1;
}

const char *pathStripExtension(const char *path) {
  if (!path) return nullptr;
  std::string in = path;
  std::size_t dot = scan(in).extensionDot();
  return result(dot == std::string::npos ? in : in.substr(0, dot));
}

const char *pathGetExtension(const char *path) {
  if (!path) return nullptr;
  std::string in = path;
  std::size_t dot = scan(in).extensionDot();
  return result(dot == std::string::npos ? std::string() : in.substr(dot + 1));
}

const char *pathAddExtension(const char *path, const char *ext) {
  if (!path) return nullptr;
  std::string out = path;
  if (ext) out += std::string(".") + ext;
  return result(out);
}

const char *pathReplaceExtension(const char *path, const char *ext) {
  if (!path) return nullptr;
  std::string in = path;
  std::size_t dot = scan(in).extensionDot();
  std::string out = dot == std::string::npos ? in : in.substr(0, dot);
  if (ext) out += std::string(".") + ext;
  return result(out);
}

const char *pathGetFileName(const char *path) {
  if (!path) return nullptr;
  std::string in = path;
  Marks marks = scan(in);
  std::size_t cut = marks.lastBackslash;
  // A slash counts only when there is no backslash, and a colon only when there is neither:
  // "C:a.sol" gives "a.sol".
  if (cut == std::string::npos) cut = marks.lastSlash;
  if (cut == std::string::npos) cut = marks.lastColon;
  return result(cut == std::string::npos ? in : in.substr(cut + 1));
}

const char *pathGetDirectory(const char *path) {
  if (!path) return nullptr;
  std::string in = path;
  Marks marks = scan(in);
  if (marks.lastBackslash != std::string::npos) return result(in.substr(0, marks.lastBackslash));
  if (marks.lastSlash != std::string::npos) return result(in.substr(0, marks.lastSlash));
  // The colon stays, unlike a slash: "C:a.sol" gives "C:", while "out/a.sol" gives "out".
  if (marks.lastColon != std::string::npos) return result(in.substr(0, marks.lastColon + 1));
  return result(".");
}

char *fileReadLine(char *buffer, int size, FILE *file) {
  if (!buffer || size < 1 || !file) return nullptr;
  if (!std::fgets(buffer, size, file)) return nullptr;
  std::size_t len = std::strlen(buffer);
  while (len > 0 && (buffer[len - 1] == '\n' || buffer[len - 1] == '\r')) buffer[--len] = '\0';
  return buffer;
}

char *fileReadLineTrimmed(char *buffer, int size, FILE *file) {
  if (!fileReadLine(buffer, size, file)) return nullptr;
  stringTrimLeading(buffer);
  stringTrimTrailing(buffer);
  return buffer;
}

int fileWriteNewline(FILE *file) { return std::fputc('\n', file) == EOF ? EOF : 0; }

char *stringTrimTrailing(char *text) {
  if (!text) return text;
  // Bytes below 0x80 are characters of their own in every locale's
  // encoding: a text of only those is trimmed byte by byte.
  std::size_t length = 0;
  bool single = true;
  for (; text[length]; ++length)
    if (static_cast<unsigned char>(text[length]) >= 0x80) single = false;
  if (single) {
    while (length > 0 && isSpaceByte(text[length - 1])) --length;
    text[length] = '\0';
    return text;
  }
  std::string in = text;
  std::size_t keep = 0;
  std::mbstate_t state{};
  std::size_t pos = 0;
  while (pos < in.size()) {
    std::size_t n = std::mbrtowc(nullptr, in.data() + pos, in.size() - pos, &state);
    if (n == 0 || n > in.size() - pos) {
      n = 1;
      state = std::mbstate_t{};
    }
    if (!isSpaceByte(in[pos])) keep = pos + n;
    pos += n;
  }
  text[keep] = '\0';
  return text;
}

char *stringTrimLeading(char *text) {
  if (!text) return text;
  std::size_t skip = 0;
  while (text[skip] && isSpaceByte(text[skip])) ++skip;
  if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  return text;
}

int mbIsDigit(const char *p) { return characterTest(p, std::isdigit, std::iswdigit); }
int mbIsAlpha(const char *p) { return characterTest(p, std::isalpha, std::iswalpha); }
int mbIsAlnum(const char *p) { return characterTest(p, std::isalnum, std::iswalnum); }

bool fileReadWholeLine(FILE *file, std::string &line) {
  line.clear();
  if (!file) return false;
  const readAhead::Bytes ahead = readAhead::peek(file);
  // With a whole line already in the read buffer, it is copied in one piece and the file is moved
  // past the newline. Otherwise the loop below reads byte by byte, across refills.
  if (const void *end = ahead.begin ? std::memchr(ahead.begin, '\n', size_t(ahead.end - ahead.begin))
                                    : nullptr) {
    const char *newline = static_cast<const char *>(end);
    line.assign(ahead.begin, newline);
    readAhead::consume(file, newline + 1);
  } else {
    int c;
    bool any = false;
    // getc_unlocked takes no lock, so no other thread may use the file meanwhile.
    while ((c = getc_unlocked(file)) != EOF) {
      any = true;
      if (c == '\n') break;
      line += static_cast<char>(c);
    }
    // False means the file ended before any byte; an empty line, or a last line without a newline,
    // still counts.
    if (!any) return false;
  }
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::string pathToNative(const std::string &name) {
  std::string out = name;
  for (char &c : out)
    if (c == '\\') c = '/';
  return out;
}

std::vector<std::string> fileRemoveStaleTemporaries(const char *target, const char *kept) {
  std::vector<std::string> removed;
  if (isStandardName(target)) return removed;
  struct stat keptStatus;
  const bool keeps = kept && *kept && stat(kept, &keptStatus) == 0;
  const std::string path = target;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string prefix = "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
  std::unique_ptr<DIR, int (*)(DIR *)> folder(opendir(dir.empty() ? "." : dir.c_str()), closedir);
  if (!folder) return removed;
  while (const dirent *entry = readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string file = dir + name;
    struct stat st;
    // Compared by device and inode, so the kept file is recognised however its path is spelled.
    if (keeps && lstat(file.c_str(), &st) == 0 && st.st_dev == keptStatus.st_dev && st.st_ino == keptStatus.st_ino)
      continue;
    // A name of another form yields owner 0, which fileRemoveOrphan refuses, so only names with a
    // process id can be removed.
    if (fileRemoveOrphan(file, temporaryOwner(name.substr(prefix.size())))) removed.push_back(file);
  }
  return removed;
}

bool fileRemoveOrphan(const std::string &file, long owner) {
  // Signal 0 sends nothing and only tests for the process. EPERM means it exists but may not be
  // signalled, so ESRCH alone counts as gone.
  if (owner <= 0 || owner == getpid() || kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) return false;
  // The lock is the second witness: a writer whose id another namespace
  // hides still holds it.
  const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // The type check uses the open descriptor, and flock fails at once if a writer holds the lock.
  // The unlink comes last, while this lock is held.
  const bool removed = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                       unlink(file.c_str()) == 0;
  close(fd);
  return removed;
}
