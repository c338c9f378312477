/*
 * Tests what a host and a plug-in share: the base class that offers nothing, the installed host
 * services, the resource module and the entry wrappers that turn exceptions into return values.
 * The host, the resource module and the last error outlive a single call, so the tests set or
 * clear them before relying on them. A TestHost installs itself for its scope, and what the code
 * under test shows lands in its messages.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "hostservices.h"
#include "module.h"
#include "pluginentry.h"
#include "plugintrans.h"
#include "qvmessage.h"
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
  // The answer 2 must leave both arguments as they were, hence the recognisable start values.
  EXPECT_EQ(base.DoImportDlg(name, &loadMode), 2);
  EXPECT_EQ(base.DoExportDlg(name), 2);
  EXPECT_STREQ(name, "kept.ktb");
  EXPECT_EQ(loadMode, 42);

  progressCalls = 0;
  // With a null model the base has to return 0 without using it and without reporting progress.
  EXPECT_EQ(base.Import(nullptr, countProgress, 10), 0);
  EXPECT_EQ(base.Export(nullptr, countProgress, 10), 0);
  EXPECT_EQ(progressCalls, 0);
}

TEST(PlugInTrans, CopiesKeepFlagAndModule) {
  QvPlugInTrans a;
  a.m_flag = 3;
  // Only the address matters here: it serves as a module handle to compare.
  a.m_hInstance = &a;
  // Here b covers the copy constructor, while c is made first and then covers assignment.
  QvPlugInTrans b(a), c;
  c = a;
  EXPECT_EQ(b.m_flag, 3);
  EXPECT_EQ(c.m_hInstance, &a);
}

TEST(HostServices, QuietStandInWithoutHost) {
  // With no host installed, message boxes answer IDOK, profile reads give the caller's default and
  // file prompts are refused.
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
  // The two variables only lend distinct addresses as handles; their values are never read.
  int a, b;
  AfxSetResourceHandle(&a);
  {
    AfxResourceScope scope(&b);
    EXPECT_EQ(AfxGetResourceHandle(), &b);
  }
  EXPECT_EQ(AfxGetResourceHandle(), &a);
  // The handle outlives the test, and the address of a local must not stay behind in it.
  AfxSetResourceHandle(nullptr);
}

// What an entry point lets out becomes its failure value, told in one box
// with the file and the reason; memory running out reads as the system's text.
TEST(PlugInEntry, ExceptionsBecomeAToldFailure) {
  struct Case {
    const char *name;
    std::function<int()> body;
    const char *reason;
  };
  const Case cases[] = {
      {"memory", [] () -> int { throw std::bad_alloc(); }, "Cannot allocate memory"},
      {"a library's exception", [] () -> int { throw std::runtime_error("bad table"); }, "bad table"},
      {"anything else", [] () -> int { throw 7; }, "an unexpected failure"},
  };
  for (const Case &c : cases) {
    TestHost host;
    // Cleared for each case so that the comparison with the last error below sees only this case's
    // text.
    messageClearError();
    // The second argument is the value returned on failure; 2 differs from anything the bodies
    // could return, as they all throw.
    EXPECT_EQ(qvPlugInEntry("plan.ktb", 2, c.body), 2) << c.name;
    ASSERT_EQ(host.messages.size(), 1u) << c.name;
    EXPECT_NE(host.messages[0].find("plan.ktb"), std::string::npos) << host.messages[0];
    EXPECT_NE(host.messages[0].find(c.reason), std::string::npos) << host.messages[0];
    EXPECT_EQ(messageGetLastError(), host.messages[0]) << c.name;
  }
  TestHost quiet;
  // With false as the third argument the failure value still comes back, but no box is shown.
  EXPECT_EQ(qvPlugInRun("plan.ktb", 0, false, [] () -> int { throw std::bad_alloc(); }), 0);
  EXPECT_TRUE(quiet.messages.empty());
  // A body that does not throw has its own result passed through, here 1 and not the failure value
  // 0.
  EXPECT_EQ(qvPlugInEntry("plan.ktb", 0, [] { return 1; }), 1);
}

// Has the constructor that qvPlugInMake calls, taking a flag and a module.
struct QvPlugInTransProbe : QvPlugInTrans {
  QvPlugInTransProbe(int flag, HINSTANCE) { m_flag = flag; }
};

TEST(PlugInEntry, AFactoryWhoseConstructorThrowsGivesNull) {
  struct Throwing : QvPlugInTrans {
    Throwing(int, HINSTANCE) { throw std::bad_alloc(); }
  };
  EXPECT_EQ(qvPlugInMake<Throwing>(0, nullptr), nullptr);
  QvPlugInTrans *made = qvPlugInMake<QvPlugInTransProbe>(1, nullptr);
  ASSERT_NE(made, nullptr);
  // The caller owns the object the factory returns.
  delete made;
}
