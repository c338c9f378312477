// Element pools: sizes, reuse order, arrays beside single elements.
#include <gtest/gtest.h>

#include "pool.h"
#include "qvmessage.h"

namespace {

// On 64-bit Linux the pool record is 48 bytes and a block header 16; on the
// 32-bit original they were 32 and 8 (the pointers are twice as wide).
constexpr unsigned kPoolRecord = sizeof(pool);
// Added once for each block a pool holds.
constexpr unsigned kBlockHeader = 16;

TEST(Pool, ReportsTheBytesItHolds) {
  pool p;
  poolInit(&p, 48, 16);
  EXPECT_EQ(kPoolRecord, 48u);
  EXPECT_EQ(poolMemSize(&p), kPoolRecord);
  poolAlloc(&p);
  // One element brings in a whole block: 48 * 16 + 16 + 48 = 832 bytes. Before that, and after
  // freeing all, only the record counts.
  EXPECT_EQ(poolMemSize(&p), 48u * 16 + kBlockHeader + kPoolRecord);
  poolFreeAll(&p);
  EXPECT_EQ(poolMemSize(&p), kPoolRecord);
}

TEST(Pool, FreedElementsComeBackLastInFirstOut) {
  pool p;
  poolInit(&p, 24, 4);
  void *a = poolAlloc(&p);
  void *b = poolAlloc(&p);
  poolFree(&p, a);
  poolFree(&p, b);
  // Null is ignored; it does not become an element to hand out next.
  poolFree(&p, nullptr);
  EXPECT_EQ(poolAlloc(&p), b);
  EXPECT_EQ(poolAlloc(&p), a);
  poolFreeAll(&p);
}

TEST(Pool, ResetReusesTheOldestBlockFirst) {
  pool p;
  poolInit(&p, 16, 2);
  void *first = poolAlloc(&p);
  poolAlloc(&p);
  poolAlloc(&p);  // second block
  unsigned held = poolMemSize(&p);
  poolReset(&p);
  // The reset gives no memory back, and allocation starts again at the first element of the first
  // block.
  EXPECT_EQ(poolMemSize(&p), held);
  EXPECT_EQ(poolAlloc(&p), first);
  poolFreeAll(&p);
}

TEST(Pool, ArraysDoNotDisturbSingleElements) {
  pool p;
  poolInit(&p, 16, 8);
  char *a = static_cast<char *>(poolAlloc(&p));
  char *run = static_cast<char *>(poolAllocArray(&p, 5));
  char *b = static_cast<char *>(poolAlloc(&p));
  EXPECT_EQ(b, a + 16);
  // The run lies outside the block of eight that "a" opened, which is why "b" can follow "a"
  // directly.
  EXPECT_TRUE(run + 5 * 16 <= a || run >= a + 8 * 16);
  unsigned held = poolMemSize(&p);
  EXPECT_EQ(poolAllocArray(&p, 0), nullptr);
  EXPECT_EQ(poolMemSize(&p), held);
  poolFreeAll(&p);
}

TEST(Pool, BlocksHandOutTheirOwnCountOnly) {
  pool p;
  poolInit(&p, 16, 2);
  char *a = static_cast<char *>(poolAlloc(&p));
  char *b = static_cast<char *>(poolAlloc(&p));
  // Applies to blocks opened from now on; the full one keeps its two elements.
  poolSetBlockCount(&p, 4);
  char *c = static_cast<char *>(poolAlloc(&p));  // a new block of 4
  EXPECT_EQ(b, a + 16);
  EXPECT_TRUE(c < a || c >= a + 32);
  // 2 + 4 elements of 16 bytes, two headers and the record: 96 + 32 + 48 = 176.
  EXPECT_EQ(poolMemSize(&p), 16u * 6 + 2 * kBlockHeader + kPoolRecord);
  poolFreeAll(&p);
}

TEST(Pool, ArrayLargerThanTheHeapFailsWithAMessage) {
  pool p;
  poolInit(&p, 1u << 30, 1);
  // Cleared first, so that the error seen below comes from this allocation.
  messageClearError();
  // 2^30 elements of 2^30 bytes make 2^60, a product that does not fit in 32 bits.
  EXPECT_EQ(poolAllocArray(&p, 1 << 30), nullptr);
  EXPECT_EQ(messageHasError(), 1);
  poolFreeAll(&p);
}

}  // namespace
