// A mapped file cut short by someone else while it is read: the guarded run
// fails instead of the process dying of SIGBUS.
#include "mappedread.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace {

struct Mapping {
  const volatile unsigned char *bytes = nullptr;
  size_t size = 0;
  long sum = 0;
};

int sumAll(void *context) {
  auto *m = static_cast<Mapping *>(context);
  for (size_t i = 0; i < m->size; ++i) m->sum += m->bytes[i];
  return 1;
}

}  // namespace

TEST(MappedRead, CutShortFileFailsInsteadOfFaulting) {
  QvScratchDir dir;
  const std::string path = dir.path() + "/data";
  const long page = sysconf(_SC_PAGESIZE);
  const size_t size = static_cast<size_t>(page) * 4;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string ones(size, '\1');
  ASSERT_EQ(write(fd, ones.data(), size), static_cast<ssize_t>(size));
  void *mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  Mapping m{static_cast<const volatile unsigned char *>(mapped), size};
  struct sigaction before {};
  sigaction(SIGBUS, nullptr, &before);

  // Whole: every byte read.
  EXPECT_EQ(mappedReadRun(sumAll, &m), 1);
  EXPECT_EQ(m.sum, static_cast<long>(size));

  // Cut to one page by another writer: the pages past it are gone.
  ASSERT_EQ(ftruncate(fd, page), 0);
  m.sum = 0;
  EXPECT_EQ(mappedReadRun(sumAll, &m), -1);
  EXPECT_EQ(m.sum, page);

  // The handler before the runs is back, and the callable form gives bool results.
  struct sigaction after {};
  sigaction(SIGBUS, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_EQ(mappedReadRunWith([] { return false; }), 0);
  EXPECT_EQ(mappedReadRunWith([] { return true; }), 1);
  munmap(mapped, size);
  close(fd);
}
