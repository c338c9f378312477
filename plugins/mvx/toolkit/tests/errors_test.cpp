/*
 * Checks the toolkit's error list, which the calls share without a handle: PushErrorMvx adds
 * codes, ReturnErrorListMvx exposes the slots and ClearErrListMvx resets them. Tests that push
 * clear the list first, because entries left by an earlier test would shift the slots.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mvxtoolkit.h"

TEST(MvxErrors, TextsByCode) {
  struct Case { int code; const char *prefix; } cases[] = {
      {0, "NO_PLX_ERRORS:"}, {1, "ERR_NO_MEM:"}, {13, "ERR_READING_FILE:"},
      {19, "ERR_TOO_MANY_FILES:"}, {22, "N_ERRORS:"}, {20, "Unknown error code"}, {-1, "Unknown error code"}};
  for (const Case &c : cases)
    EXPECT_EQ(std::string(ErrorTextMvx(c.code)).rfind(c.prefix, 0), 0u) << c.code;
}

TEST(MvxErrors, TwentiethStoredThenOverflowMarker) {
  ClearErrListMvx();
  EXPECT_FALSE(ErrorPendingMvx());
  PushErrorMvx(0);
  EXPECT_FALSE(ErrorPendingMvx());
  // Nineteen pushes fill slots 0 to 18, so the 4 lands in slot 19. This also proves that the
  // earlier push of 0 took no slot.
  for (int i = 0; i < 19; i++) PushErrorMvx(13);
  PushErrorMvx(4);
  const MvxError *list = ReturnErrorListMvx();
  EXPECT_TRUE(ErrorPendingMvx());
  EXPECT_EQ(list[18].code, 13);
  EXPECT_EQ(list[19].code, 4);
  PushErrorMvx(2);
  EXPECT_EQ(list[19].code, 22);
  EXPECT_EQ(list[18].code, 13);

  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  // The text must begin with the marker from slot 19, not with the 13 in slot 0.
  PrintErrorListMvx(out);
  // The stream has to be closed before text and size are read, since they are brought up to date
  // on a flush or close.
  std::fclose(out);
  std::string printed(text, size);
  free(text);
  EXPECT_EQ(printed.rfind("N_ERRORS:", 0), 0u);

  ClearErrListMvx();
  EXPECT_EQ(list[0].code, 0);
  EXPECT_EQ(list[19].code, 0);
}

TEST(MvxErrors, StopOnlyWithoutContinueFlag) {
  ClearErrListMvx();
  PushErrorMvx(13);
  EXPECT_TRUE(StopOnErrorMvx());
  SetContinueAfterErrorsMvx(1);
  EXPECT_FALSE(StopOnErrorMvx());
  SetContinueAfterErrorsMvx(0);
  ClearErrListMvx();
}
