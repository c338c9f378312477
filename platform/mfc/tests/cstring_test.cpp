/*
 * Checks trimming, comparison without case, formatting of long texts, and that a failed load
 * leaves the text alone.
 */
#include <gtest/gtest.h>

#include "cstring.h"
#include "module.h"

TEST(CString, TrimsAndCompares) {
  CString s("  \tname.KTB  ");
  s.TrimLeft();
  EXPECT_STREQ(s, "name.KTB  ");
  s.TrimRight();
  EXPECT_STREQ(s, "name.KTB");
  EXPECT_EQ(s.CompareNoCase("NAME.ktb"), 0);
  EXPECT_NE(s.CompareNoCase("name.ktc"), 0);
  CString empty(static_cast<const char *>(nullptr));
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(CString, FormatsAnyLength) {
  CString s;
  // 300 letters, a dash and two digits make 303.
  s.Format("%s-%d", std::string(300, 'x').c_str(), 42);
  EXPECT_EQ(s.GetLength(), 303);
  EXPECT_EQ(std::string(s).substr(300), "-42");
}

TEST(CString, LoadStringWithoutResourceModuleKeepsText) {
  // The handle is process-wide, so the test clears it first.
  AfxSetResourceHandle(nullptr);
  CString s("kept");
  EXPECT_FALSE(s.LoadString(6));
  EXPECT_STREQ(s, "kept");
  EXPECT_EQ(moduleCatalogueKey(nullptr), "");
}
