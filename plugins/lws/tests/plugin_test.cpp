// The importer as the host sees it: loaded with dlopen and created
// through PlugInLoader.
#include "lwsfixture.h"
#include "testhost.h"

namespace {

// The TestHost is declared before the plug-in, so it is destroyed after it and outlives the loaded
// module.
TEST(PlugInTest, AnswersAsAnImporter) {
  TestHost host;
  LoadedPlugIn plugIn("qvlws", 1);
  ASSERT_NE(plugIn.object, nullptr) << dlerror();
  QvPlugInTrans *p = plugIn.object;
  EXPECT_EQ(p->InitImport(), 1);
  EXPECT_EQ(p->InitExport(), 0);
  EXPECT_STREQ(p->GetSuffixList(), "lws");
  EXPECT_STREQ(p->GetExporterId(), "");
  EXPECT_STREQ(p->GetVersion(), "0.00");
  EXPECT_STREQ(p->GetCompatibleKivVersion(), "0.00");
  EXPECT_EQ(p->GetSupportedModelType(), 1);
  EXPECT_EQ(p->m_hInstance, plugIn.handle);
  EXPECT_EQ(p->m_flag, 1);

  // Only the address of marker matters: it is a handle value the module cannot own, so line by
  // line the getter must leave the current handle as it found it.
  int marker;
  AfxSetResourceHandle(&marker);
  const char *first = p->GetImporterId();
  EXPECT_STREQ(first, "&Lightwave...");
  // This compares pointers, not text: a second call must hand back the same string.
  EXPECT_EQ(p->GetImporterId(), first);
  EXPECT_EQ(AfxGetResourceHandle(), &marker);
  // The marker is a local, so its address must not stay behind as the handle.
  AfxSetResourceHandle(nullptr);
  EXPECT_EQ(moduleCatalogueKey(plugIn.handle), "qvlws");
  std::string title;
  EXPECT_TRUE(moduleLoadString(plugIn.handle, 16, title));
}

TEST(PlugInTest, StatusBarTextOnOneLine) {
  TestHost host;
  LoadedPlugIn plugIn("qvlws");
  auto hook = plugIn.symbol<void (*)(char *)>("imageSgiErrorToStatusBar");
  ASSERT_NE(hook, nullptr);
  // The hook takes a char *, hence a writable array; the line break and the tab each become one
  // blank.
  char text[] = "bad image\nline two\tcolumn";
  hook(text);
  EXPECT_EQ(host.status, "bad image line two column");
}

}  // namespace
