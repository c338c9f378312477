// The program a user runs (bin/zrrad, ...): it holds the stop signals and
// runs the program itself, of the same name in libexec/ beside bin/. The
// loader takes tens of milliseconds to relocate the program's libraries
// before any code of it runs, and a signal then would end it by the signal
// with nothing told. This one is linked statically and runs at once; the
// held signals and any that came meanwhile pass on through exec, and the
// program takes them once its handlers are in place (toolStart).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "stopsignals.h"

namespace {

constexpr size_t kPathSize = 4096;

// The message told when the program cannot be run, of the catalogue "qvmsg".
constexpr char kMessageNumber[] = "27555\t";

// `self` with its last name replaced by "../<folder>/<name>"; false when it does not fit.
bool besideBin(char *out, const char *self, const char *folder, const char *name) {
  const char *slash = strrchr(self, '/');
  const size_t head = slash ? size_t(slash - self) + 1 : 0;
  if (head + strlen("../") + strlen(folder) + 1 + strlen(name) + 1 > kPathSize) return false;
  memcpy(out, self, head);
  out[head] = '\0';
  strcat(out, "../");
  strcat(out, folder);
  strcat(out, "/");
  strcat(out, name);
  return true;
}

void writeAll(const char *text, size_t length) {
  while (length > 0) {
    const ssize_t n = write(STDERR_FILENO, text, length);
    if (n <= 0) return;
    text += n;
    length -= size_t(n);
  }
}

// The template's line of the catalogue into `text`, read a buffer at a time
// (a line cut by a read is kept whole); false when it cannot be read.
bool readTemplate(const char *catalogue, char *text, size_t size) {
  static char buffer[16384];
  const int fd = open(catalogue, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const size_t prefix = strlen(kMessageNumber);
  size_t held = 0;
  bool found = false;
  for (;;) {
    const ssize_t n = read(fd, buffer + held, sizeof buffer - held);
    if (n <= 0) break;
    held += size_t(n);
    size_t start = 0;
    for (char *end; (end = static_cast<char *>(memchr(buffer + start, '\n', held - start)));) {
      const size_t length = size_t(end - (buffer + start));
      if (length > prefix && length - prefix < size && memcmp(buffer + start, kMessageNumber, prefix) == 0) {
        memcpy(text, buffer + start + prefix, length - prefix);
        text[length - prefix] = '\0';
        found = true;
        break;
      }
      start += length + 1;
    }
    if (found || start == 0) break;  // a line longer than the buffer ends the search
    memmove(buffer, buffer + start, held - start);
    held -= start;
  }
  close(fd);
  return found;
}

// Told when the catalogue is not there either (a launcher copied out of
// the build's bin folder): a fixed text, the only one the launcher has.
constexpr char kNoCatalogue[] =
    "%1: the program itself, %2, cannot be run: %3; nor is the message catalogue %5 there. This file "
    "only starts the program of its name in the folder libexec beside its own folder: run it in the "
    "build's bin folder, with that folder on PATH, or through a symbolic link to it (ln -s BUILD/bin/%4)";

void writeText(const char *text) { writeAll(text, strlen(text)); }

// The program name, the program's path, the reason, the program's own
// name and the catalogue's path, told by the template.
void tellNotRun(const char *catalogue, const char *arguments[5]) {
  static char text[1024];
  const char *told = text;
  if (!readTemplate(catalogue, text, sizeof text)) told = kNoCatalogue;
  for (const char *at = told; *at;) {
    if (at[0] == '%' && at[1] >= '1' && at[1] <= '5') {
      writeText(arguments[at[1] - '1']);
      at += 2;
      continue;
    }
    writeAll(at, 1);
    ++at;
  }
  writeAll("\n", 1);
}

}  // namespace

int main(int argc, char **argv) {
  sigset_t held;
  stopSignalsFill(&held);
  sigprocmask(SIG_BLOCK, &held, nullptr);
  static char self[kPathSize], program[kPathSize], catalogue[kPathSize];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 127;
  self[n] = '\0';
  const char *slash = strrchr(self, '/');
  const char *name = slash ? slash + 1 : self;
  if (!besideBin(program, self, "libexec", name)) return 127;
  execv(program, argv);
  const char *arguments[5] = {argc > 0 && argv[0] ? argv[0] : name, program, strerror(errno), name, catalogue};
  if (besideBin(catalogue, self, "lib", "qvmsg.dll")) tellNotRun(catalogue, arguments);
  return 127;
}
