/*
 * Runs the check host against small plug-in libraries and checks its menu, tool bar, view
 * switching, result log and saving. Plug-ins meant to load at the start must be in the test's
 * folder before frame.Create(dir_); later ones go through PlugIns().Add. To act as a plug-in's
 * user, a test calls the CheckTestLog function exported by the library, which writes through the
 * shell into the upper pane's log, where the test reads it back. The last tests do without that
 * folder: they check layout numbers, the program folder and the zrcheck program run as a separate
 * process.
 */
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "checkframe.h"
#include "qvmessage.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so the tests check the result of the save
// or of the program as well.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> PopupTitles(const MapMenu &bar) {
  std::vector<std::string> titles;
  for (const MapMenuItem &item : bar.items) titles.push_back(item.text);
  return titles;
}

// Each test gathers the plug-ins it wants (built beside the tests) in a
// folder of its own.
class CheckHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/checkhostXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // The frame is a local variable of each test body, so it is destroyed before the folder holding
  // its libraries is deleted.
  void TearDown() override { fs::remove_all(dir_); }

  std::string PlugIn(const std::string &built, const std::string &as = "") {
    const std::string target = dir_ + "/" + (as.empty() ? built + ".QVS" : as);
    // copy_file throws when the target exists, so one target name can be used only once in a test.
    fs::copy_file(std::string(QV_CHECK_PLUGINS) + "/" + built + ".QVS", target);
    return target;
  }
  void ThreePlugIns() {
    PlugIn("alpha");
    PlugIn("bravo");
    PlugIn("charlie");
  }

  // The view-side test hook of the plug-in at the index.
  static int (*TestLog(const CMainFrame &frame, int index))(const char *) {
    const CCheckPlugIn *plugIn = frame.PlugIns().Find(index);
    if (!plugIn) return nullptr;
    // The test plug-ins export the hook under the same name; looking it up through this plug-in's
    // own handle picks the right one.
    return reinterpret_cast<int (*)(const char *)>(::dlsym(plugIn->Module(), "CheckTestLog"));
  }

  // The cast is unchecked: it relies on the upper pane holding a QvResultView, or null once that
  // view is deleted.
  static QvResultView *UpperLog(CMainFrame &frame) {
    return static_cast<QvResultView *>(frame.UpperPane().View());
  }

  std::string dir_;
};

TEST_F(CheckHostTest, ThreePlugInsMakeTheCheckMenuAndToolBar) {
  ThreePlugIns();
  PlugIn("noinfo");   // no GetInfo
  PlugIn("refuses");  // GetInfo fails
  // This name sorts between bravo and charlie, yet charlie is expected at index 2: a library that
  // fails to load uses up no index.
  std::ofstream(dir_ + "/broken.QVS") << "not a library";
  std::ofstream(dir_ + "/readme.txt") << "not a plug-in";

  CMainFrame frame;
  frame.Create(dir_);
  ASSERT_EQ(frame.PlugIns().Count(), 3);
  EXPECT_EQ(PopupTitles(frame.MenuBar()),
            (std::vector<std::string>{"&File", "&Edit", "&View", "&Check", "&Help"}));
  const MapMenu &check = *frame.MenuBar().items[3].popup;
  struct Item {
    std::string text;
    int id;
  } expected[] = {{"&0. A", 2000}, {"&1. B", 2001}, {"&2. C", 2002}};
  // Fatal on a wrong count, because the loop below indexes the items directly.
  ASSERT_EQ(check.Count(), 3);
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(check.items[n].text, expected[n].text);
    EXPECT_EQ(check.items[n].id, expected[n].id) << expected[n].text;
  }

  const CheckToolBar *bar = frame.CheckBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->id, ID_VIEW_CHECK_TOOLBAR);
  EXPECT_EQ(bar->commands, (std::vector<int>{2000, 2001, 2002}));
  // Three plug-ins at 32 pixels an image make 96.
  EXPECT_EQ(bar->stripWidth, 96);
  EXPECT_EQ(bar->stripHeight, 32);

  // The first plug-in is active from the start.
  EXPECT_EQ(frame.ActiveCheck(), 2000);
  EXPECT_EQ(frame.StatusText(), "A");
  EXPECT_STREQ(frame.LowerPane().View()->GetRuntimeClass()->className, "TestViewA");
}

TEST_F(CheckHostTest, ActivatingAPlugInReplacesTheLowerViewAndHandsItTheShell) {
  ThreePlugIns();
  CMainFrame frame;
  frame.Create(dir_);
  EXPECT_TRUE(frame.OnCommand(2001));
  EXPECT_STREQ(frame.LowerPane().View()->GetRuntimeClass()->className, "TestViewB");
  EXPECT_EQ(frame.StatusText(), "B");
  EXPECT_EQ(frame.LowerPane().GetProp("HelvantrixShellPointer"),
            static_cast<void *>(frame.Shell()));
  // Only the lower pane's window carries the shell; the upper pane holds the log itself.
  EXPECT_EQ(frame.UpperPane().GetProp("HelvantrixShellPointer"), nullptr);

  struct State {
    int id;
    bool enabled, checked;
  } states[] = {{2000, true, false}, {2001, true, true}, {2002, true, false},
                {ID_VIEW_CHECK_TOOLBAR, true, true}, {ID_EDIT_COPY, false, false}};
  // Of the three plug-in commands just the active one is checked. Copy is disabled because nothing
  // is selected yet.
  for (const State &s : states) {
    const CheckCommandState state = frame.CommandState(s.id);
    EXPECT_EQ(state.enabled, s.enabled) << s.id;
    EXPECT_EQ(state.checked, s.checked) << s.id;
  }

  // The view reaches the result log through its window's property.
  auto logFromB = TestLog(frame, 1);
  ASSERT_NE(logFromB, nullptr);
  EXPECT_EQ(logFromB("B ran\r\n"), 0);
  EXPECT_EQ(UpperLog(frame)->Text(), "B ran\r\n");
  EXPECT_TRUE(frame.Document().IsModified());
  // A's view is gone; switching back gives A a new window with the shell.
  EXPECT_EQ(TestLog(frame, 0)("x"), -1);
  // This makes a new view for A, which sets the library's current view again, so the same hook now
  // returns 0 instead of -1.
  frame.OnCommand(2000);
  EXPECT_EQ(TestLog(frame, 0)("A ran\n"), 0);
  EXPECT_EQ(UpperLog(frame)->Lines(), (std::vector<std::string>{"B ran", "A ran", ""}));

  // The command switches the bar off but keeps it: CheckBar() still returns it, with visible
  // false.
  frame.OnCommand(ID_VIEW_CHECK_TOOLBAR);
  EXPECT_FALSE(frame.CommandState(ID_VIEW_CHECK_TOOLBAR).checked);
  EXPECT_FALSE(frame.CheckBar()->visible);
}

TEST_F(CheckHostTest, AViewThatCannotBeMadeLeavesThePreviousOne) {
  ThreePlugIns();
  CMainFrame frame;
  frame.Create(dir_);
  frame.OnCommand(2001);
  // Added after three loaded plug-ins, it gets index 3 and so command 2003.
  ASSERT_TRUE(frame.PlugIns().Add(PlugIn("noview")));

  // The library itself loads; it is the Create of its view that returns false. The host must then
  // report failure and bring B back, with its command still checked.
  EXPECT_FALSE(frame.OnCheck(2003));
  EXPECT_STREQ(frame.LowerPane().View()->GetRuntimeClass()->className, "TestViewB");
  EXPECT_EQ(frame.ActiveCheck(), 2001);
  EXPECT_TRUE(frame.CommandState(2001).checked);
  EXPECT_FALSE(frame.CommandState(2003).checked);
  EXPECT_EQ(frame.StatusText(), "B");
  // The view made again has a new window, and the shell in it.
  EXPECT_EQ(TestLog(frame, 1)("again"), 0);
}

// The library counts as a plug-in because GetInfo succeeds, but its view cannot be created. With
// no earlier plug-in to return to, the lower pane keeps a result view and the active command is 0,
// which is no plug-in's command.
TEST_F(CheckHostTest, OnlyPlugInWithoutAViewKeepsTheSecondLog) {
  PlugIn("noview");
  CMainFrame frame;
  frame.Create(dir_);
  EXPECT_EQ(frame.PlugIns().Count(), 1);
  EXPECT_EQ(frame.ActiveCheck(), 0);
  EXPECT_FALSE(frame.CommandState(2000).checked);
  EXPECT_STREQ(frame.LowerPane().View()->GetRuntimeClass()->className, "QvResultView");
  EXPECT_NE(frame.LowerPane().GetProp("HelvantrixShellPointer"), nullptr);
}

TEST_F(CheckHostTest, PlugInsFromIndex100OnHaveItemsButNoHandler) {
  const std::string alpha = PlugIn("alpha");
  CMainFrame frame;
  frame.Create(dir_);
  // Create has already loaded alpha as index 0, so the loop adds the same file 100 times more, for
  // indexes 0 to 100.
  auto &plugIns = frame.PlugIns();
  while (plugIns.Count() < 101) ASSERT_TRUE(plugIns.Add(alpha));
  MapMenu menu;
  ASSERT_TRUE(plugIns.CreateCheckMenu(&menu));
  EXPECT_EQ(menu.items[100].text, "&100. A");
  EXPECT_EQ(menu.items[100].id, 2100);
  CheckToolBar bar;
  ASSERT_TRUE(plugIns.CreateCheckToolBar(ID_VIEW_CHECK_TOOLBAR, &bar));
  EXPECT_EQ(bar.commands.back(), 2100);

  // 2099 is the last command with a handler. Index 100 gets menu id 2100, one beyond it, so that
  // item exists but does nothing and the active command stays 2099.
  EXPECT_TRUE(frame.OnCommand(2099));
  EXPECT_EQ(frame.ActiveCheck(), 2099);
  EXPECT_FALSE(frame.OnCommand(2100));
  EXPECT_EQ(frame.ActiveCheck(), 2099);
  EXPECT_FALSE(frame.CommandState(2100).enabled);
}

// The folder does hold a .QVS file, but one without GetInfo, so this also shows that a rejected
// library brings up neither menu nor tool bar.
TEST_F(CheckHostTest, WithoutPlugInsThereIsNoCheckMenuOrToolBar) {
  PlugIn("noinfo");
  CMainFrame frame;
  frame.Create(dir_);
  EXPECT_EQ(PopupTitles(frame.MenuBar()),
            (std::vector<std::string>{"&File", "&Edit", "&View", "&Help"}));
  EXPECT_EQ(frame.CheckBar(), nullptr);
  EXPECT_FALSE(frame.CommandState(ID_VIEW_CHECK_TOOLBAR).enabled);
  EXPECT_FALSE(frame.OnCheck(2000));
  EXPECT_STREQ(frame.LowerPane().View()->GetRuntimeClass()->className, "QvResultView");
  EXPECT_NE(frame.LowerPane().GetProp("HelvantrixShellPointer"), nullptr);
}

TEST_F(CheckHostTest, ShellGivesTheUpperLogAndItsOwnInterfaces) {
  CMainFrame frame;
  frame.Create(dir_);
  IQvCheckShell *shell = frame.Shell();
  struct Case {
    const char *name;
    QvCheckIid iid;
    // Compared as a bare address, so the log's row casts to IQvCheckLog first: the view has two
    // base classes, and their addresses can differ.
    void *expected;
  } cases[] = {
      {"log", kIID_IQvCheckLog, static_cast<IQvCheckLog *>(UpperLog(frame))},
      {"shell", kIID_IQvCheckShell, shell},
      {"unknown", kIID_IQvCheckUnknown, shell},
      {"other", {1, 2, 3, {4}}, nullptr},
  };
  for (const Case &c : cases) {
    // Starting from a value that is not null shows that a refused interface sets the pointer to
    // null instead of leaving it alone.
    void *object = reinterpret_cast<void *>(1);
    EXPECT_EQ(shell->QueryInterface(c.iid, &object),
              c.expected ? QV_CHECK_S_OK : QV_CHECK_E_NOINTERFACE)
        << c.name;
    EXPECT_EQ(object, c.expected) << c.name;
    // Gives back the reference that a successful query added.
    if (object) static_cast<IQvCheckUnknown *>(object)->Release();
  }
  // The shell must look for the log at each query: with the upper view gone it has none to give,
  // and Copy is disabled.
  frame.UpperPane().DeleteView();
  void *object = nullptr;
  EXPECT_EQ(shell->QueryInterface(kIID_IQvCheckLog, &object), QV_CHECK_E_NOINTERFACE);
  EXPECT_FALSE(frame.CommandState(ID_EDIT_COPY).enabled);
}

TEST_F(CheckHostTest, CopyIsEnabledOnlyWithASelection) {
  CMainFrame frame;
  frame.Create(dir_);
  QvResultView *log = UpperLog(frame);
  log->AppendText(0, "alpha\nbeta\n");
  EXPECT_FALSE(frame.CommandState(ID_EDIT_COPY).enabled);
  // "alpha" and its line feed take bytes 0 to 5, so 6 up to but not including 10 covers "beta".
  log->SetSelection(6, 10);
  EXPECT_TRUE(frame.CommandState(ID_EDIT_COPY).enabled);
  EXPECT_TRUE(frame.OnCommand(ID_EDIT_COPY));
  EXPECT_EQ(frame.Clipboard(), "beta");
  log->Clear();
  EXPECT_EQ(log->HasSelection(), 0);
  EXPECT_EQ(log->Text(), "");
}

// Saving ends each line with one line feed, whatever the pieces looked like when appended.
// "a\n\nb" gains a final one, while "\n" twice stays two empty lines because the piece after the
// last line feed is dropped.
TEST_F(CheckHostTest, SavedLogKeepsEmptyLines) {
  struct Case {
    const char *name;
    std::vector<const char *> appended;
    std::string saved;
  } cases[] = {
      {"three lines", {"a\n", "\n", "b\n"}, "a\n\nb\n"},
      {"no final line feed", {"a\n\nb"}, "a\n\nb\n"},
      {"Windows line ends", {"a\r\n\r\nb\r\n"}, "a\n\nb\n"},
      {"empty lines only", {"\n", "\n"}, "\n\n"},
      {"pieces of one line", {"x", "y"}, "xy\n"},
      {"nothing", {}, ""},
  };
  for (const Case &c : cases) {
    // A new frame for each case starts with an empty log; the file of the case before is replaced.
    CMainFrame frame;
    frame.Create(dir_);
    for (const char *text : c.appended) UpperLog(frame)->AppendText(0, text);
    const std::string path = dir_ + "/log.qvx";
    ASSERT_EQ(frame.Document().SaveAs(path), 1) << c.name;
    EXPECT_EQ(ReadFile(path), c.saved) << c.name;
    EXPECT_FALSE(frame.Document().IsModified()) << c.name;
  }
}

TEST_F(CheckHostTest, FailedSaveLeavesTheLogUnsavedAndTellsWhy) {
  CMainFrame frame;
  frame.Create(dir_);
  UpperLog(frame)->AppendText(0, "new\n");
  EXPECT_EQ(frame.Document().SaveAs(dir_ + "/missing/log.qvx"), 0);
  EXPECT_NE(std::string(messageGetLastError()).find("missing/log.qvx"), std::string::npos);
  EXPECT_TRUE(frame.Document().IsModified());
  // /dev/full is a Linux device that refuses data as if the disk were full, so this save fails on
  // a path that exists, unlike the missing folder above.
  EXPECT_EQ(frame.Document().SaveAs("/dev/full"), 0);
}

TEST(CheckLayout, PaneHeightsAndLogPlace) {
  struct Case {
    // The rows fit one rule: take maxHeight, or screenHeight when that is 0, then subtract 280, or
    // halve a height below 280. So 1000 gives 720, 0 with 900 gives 620, and 279 gives 139.
    int maxHeight, screenHeight, upper;
  } cases[] = {{1000, 768, 720}, {0, 900, 620}, {280, 0, 0}, {279, 0, 139}, {0, 0, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(checkUpperPaneHeight(c.maxHeight, c.screenHeight), c.upper)
        << c.maxHeight << "/" << c.screenHeight;
  // Placing the log needs no Create: OnSize only computes the rectangle, here 300 - 25 wide and
  // 200 - 10 high.
  QvResultView view;
  view.OnSize(300, 200);
  EXPECT_EQ(view.EditRect(), (CheckRect{20, 5, 275, 190}));
}

TEST(CheckProgram, PlugInsAreLookedForBesideTheProgram) {
  // Holds only while the test program itself is built into the tests folder.
  EXPECT_EQ(checkProgramFolder(), std::string(QV_TEST_BINARY_DIR) + "/tests/");
}

TEST(CheckProgram, HarnessWithoutPlugInsSavesTheLog) {
  char pattern[] = "/tmp/zrcheckXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // The command goes through the shell, which turns '' into an empty argument; -t then appends a
  // lone line feed, the empty line between a and b.
  const std::string command = std::string(QV_ZRCHECK) + " -t a -t '' -t b -save " + dir +
                              "/log.qvx > " + dir + "/out.txt";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(dir + "/log.qvx"), "a\n\nb\n");
  const std::string out = ReadFile(dir + "/out.txt");
  // The empty line must show in the report as "log " with nothing after it.
  for (const char *line : {"no Check menu\n", "no Check toolbar\n",
                           "state toolbar 32772 disabled\n", "log a\nlog \nlog b\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
  fs::remove_all(dir);
}

}  // namespace
