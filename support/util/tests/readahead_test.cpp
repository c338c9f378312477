#include "readahead.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs of blanks and of other bytes of every length up to past two blocks of
// sixteen, each blank and the bytes next to them: the first byte that ends
// the run, as a byte-by-byte loop finds it.
TEST(ReadAhead, BlankRunsEndWhereTheBytesSayInEveryBlock) {
  const std::string blanks = " \t\n\v\f\r";
  const std::string others = std::string("x0:\x08\x0e\x1f!") + char(0x80) + char(0xa0) + char(0xff);
  for (size_t length = 0; length <= 40; ++length)
    for (size_t tail = 0; tail <= 17; tail += 17) {
      std::string run, word;
      for (size_t i = 0; i < length; ++i) {
        run += blanks[i % blanks.size()];
        word += others[i % others.size()];
      }
      const std::string afterRun = run + "y" + std::string(tail, ' ');
      const std::string afterWord = word + "\t" + std::string(tail, 'z');
      SCOPED_TRACE("length " + std::to_string(length) + ", tail " + std::to_string(tail));
      const char *p = afterRun.data(), *end = p + afterRun.size();
      EXPECT_EQ(readAhead::skipBlanks(p, end) - p, long(length));
      EXPECT_EQ(readAhead::skipBlanks(p, p + length) - p, long(length)) << "all blank";
      const char *w = afterWord.data(), *wordEnd = w + afterWord.size();
      EXPECT_EQ(readAhead::findBlank(w, wordEnd) - w, long(length));
      EXPECT_EQ(readAhead::findBlank(w, w + length) - w, long(length)) << "no blank";
    }
}

}  // namespace
