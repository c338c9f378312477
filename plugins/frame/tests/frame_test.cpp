#include <gtest/gtest.h>

#include "hostservices.h"
#include "module.h"
#include "plugintrans.h"
#include "testhost.h"

static int progressCalls = 0;
static void countProgress(float) { ++progressCalls; }

TEST(PlugInTrans, BaseOffersNothing) {
  QvPlugInTrans base;
  EXPECT_EQ(base.InitImport(), 0);
  EXPECT_EQ(base.InitExport(), 0);
  EXPECT_STREQ(base.GetImporterId(), "");
  EXPECT_STREQ(base.GetExporterId(), "");
  EXPECT_STREQ(base.GetSuffixList(), "");
  EXPECT_STREQ(base.GetVersion(), "0.00");
  EXPECT_STREQ(base.GetCompatibleKivVersion(), "0.00");
  EXPECT_EQ(base.GetSupportedModelType(), 1);

  CString name("kept.ktb");
  int loadMode = 42;
  EXPECT_EQ(base.DoImportDlg(name, &loadMode), 2);
  EXPECT_EQ(base.DoExportDlg(name), 2);
  EXPECT_STREQ(name, "kept.ktb");
  EXPECT_EQ(loadMode, 42);

  progressCalls = 0;
  EXPECT_EQ(base.Import(nullptr, countProgress, 10), 0);
  EXPECT_EQ(base.Export(nullptr, countProgress, 10), 0);
  EXPECT_EQ(progressCalls, 0);
}

TEST(PlugInTrans, CopiesKeepFlagAndModule) {
  QvPlugInTrans a;
  a.m_flag = 3;
  a.m_hInstance = &a;
  QvPlugInTrans b(a), c;
  c = a;
  EXPECT_EQ(b.m_flag, 3);
  EXPECT_EQ(c.m_hInstance, &a);
}

TEST(HostServices, QuietStandInWithoutHost) {
  qvSetHostServices(nullptr);
  EXPECT_EQ(AfxMessageBox("text"), IDOK);
  EXPECT_EQ(qvHost().GetProfileInt("s", "e", 7), 7);
  EXPECT_STREQ(qvHost().GetProfileString("s", "e", "d"), "d");
  CString path;
  EXPECT_FALSE(qvHost().PromptFileOpen("x|*.x||", path));
}

TEST(HostServices, InstalledHostReceivesCalls) {
  TestHost host;
  AfxMessageBox("hello");
  {
    CWaitCursor wait;
    EXPECT_EQ(host.waitDepth, 1);
  }
  EXPECT_EQ(host.waitDepth, 0);
  qvHost().WriteProfileInt("Import", "Units", 4);
  EXPECT_EQ(qvHost().GetProfileInt("Import", "Units", 0), 4);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "hello");
}

TEST(ResourceScope, RestoresTheModule) {
  int a, b;
  AfxSetResourceHandle(&a);
  {
    AfxResourceScope scope(&b);
    EXPECT_EQ(AfxGetResourceHandle(), &b);
  }
  EXPECT_EQ(AfxGetResourceHandle(), &a);
  AfxSetResourceHandle(nullptr);
}
