// The start-up check: system calls alone, before the heap or any library
// is initialised (toolstartroom.h).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "toolstartroom.h"

namespace {

// The message told, of the catalogue "qvmsg".
constexpr const char *kMessageNumber = "27205\t";

// The catalogue beside the libraries: ../lib from the executable's folder.
bool catalogueName(char *name, std::size_t size) {
  const ssize_t n = readlink("/proc/self/exe", name, size - 1);
  if (n <= 0) return false;
  name[n] = '\0';
  char *slash = std::strrchr(name, '/');
  if (!slash) return false;
  const char tail[] = "/../lib/qvmsg.dll";
  if (std::size_t(slash - name) + sizeof tail > size) return false;
  std::memcpy(slash, tail, sizeof tail);
  return true;
}

// The template of the message into `text`, without its line end; false
// when the catalogue or the line cannot be read.
bool readTemplate(char *text, std::size_t size) {
  static char name[4096];
  if (!catalogueName(name, sizeof name)) return false;
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Lines are read into a buffer that keeps a line cut by a read whole.
  static char buffer[16384];
  std::size_t held = 0;
  bool found = false;
  const std::size_t prefix = std::strlen(kMessageNumber);
  for (;;) {
    const ssize_t n = read(fd, buffer + held, sizeof buffer - held);
    if (n <= 0) break;
    held += std::size_t(n);
    std::size_t start = 0;
    for (char *end; (end = static_cast<char *>(std::memchr(buffer + start, '\n', held - start)));) {
      const std::size_t length = std::size_t(end - (buffer + start));
      if (length > prefix && std::memcmp(buffer + start, kMessageNumber, prefix) == 0 &&
          length - prefix < size) {
        std::memcpy(text, buffer + start + prefix, length - prefix);
        text[length - prefix] = '\0';
        found = true;
        break;
      }
      start += length + 1;
    }
    if (found || start == 0) break;  // a line longer than the buffer ends the search
    std::memmove(buffer, buffer + start, held - start);
    held -= start;
  }
  close(fd);
  return found;
}

void writeAll(const char *text, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(STDERR_FILENO, text, length);
    if (n <= 0) return;
    text += n;
    length -= std::size_t(n);
  }
}

// The template told with the program's name for its one reference.
void tellNoRoom(const char *program) {
  static char text[1024];
  if (!readTemplate(text, sizeof text)) return;
  const char *reference = std::strstr(text, "%1");
  if (!reference) return;
  writeAll(text, std::size_t(reference - text));
  writeAll(program, std::strlen(program));
  writeAll(reference + 2, std::strlen(reference + 2));
  writeAll("\n", 1);
}

}  // namespace

void toolCheckStartRoom(int argc, char **argv, std::size_t bytes) {
  // Address space only: the heap itself cannot be asked yet (it starts as
  // the libraries do, and does not survive failing then).
  void *room = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room != MAP_FAILED) {
    munmap(room, bytes);
    return;
  }
  tellNoRoom(argc > 0 && argv[0] ? argv[0] : "");
  _exit(1);
}
