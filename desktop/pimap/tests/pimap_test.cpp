/*
 * Checks the help-map control from registry values to opened targets, with recorders in place of
 * the shell and the host. The fixture gives a test its own directory and registry files. Tests of
 * the control write keys first, then call Initialize, and InitMenu before ExecCommand, since the
 * later calls rely on what the earlier ones built. Other tests take single parts: the decoding of
 * a command value, the splitting of command lines, and the real shell, which starts an actual
 * child process.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "helpfiles.h"
#include "pimapctrl.h"
#include "registry.h"

namespace fs = std::filesystem;

namespace {

const char kMap[] = "Software\\Morvessa\\Helvantrix\\Map";

// Records what would be started; Open answers with a set result.
class RecordingShell : public MapShell {
 public:
  // errno is set whatever the result, so that a failure message is built from a known error. The
  // default answer 2, no file and no URL, sends the control on to Run.
  int Open(const std::string &target) override {
    opened.push_back(target);
    errno = ENOENT;
    return openResult;
  }
  bool Run(const std::vector<std::string> &arguments) override {
    runs.push_back(arguments);
    errno = ENOENT;
    return runResult;
  }
  int openResult = 2;
  bool runResult = true;
  std::vector<std::string> opened;
  std::vector<std::vector<std::string>> runs;
};

class RecordingHost : public MapHost {
 public:
  void ShowStatus(const std::string &text) override { status.push_back(text); }
  void MessageBox(const std::string &text) override { boxes.push_back(text); }
  std::vector<std::string> status, boxes;
};

// Builds the data of a binary command value: target and NUL, the flags word as four bytes from the
// lowest, a two-byte position only with MAP_FLAG_AFTER, the kind byte, then the message and NUL.
// The low half of the word holds the flags and the high half the order key: 0x00050002 is written
// 02 00 05 00 and means flags 2, order key 5.
std::string Binary(const std::string &target, uint32_t flagsWord, int afterPos, int kind,
                   const std::string &message) {
  std::string data = target + '\0';
  for (int i = 0; i < 4; ++i) data += static_cast<char>(flagsWord >> (8 * i) & 0xFF);
  if (flagsWord & MAP_FLAG_AFTER) {
    data += static_cast<char>(afterPos & 0xFF);
    data += static_cast<char>(afterPos >> 8 & 0xFF);
  }
  data += static_cast<char>(kind);
  return data + message + '\0';
}

class PIMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pimapXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("QV_REGISTRY_USER", (dir_ + "/user.reg").c_str(), 1);
    setenv("QV_REGISTRY_MACHINE", (dir_ + "/machine.reg").c_str(), 1);
    // Must follow the setenv calls, so that the registry is read anew from this test's files.
    registryReload();
  }
  void TearDown() override {
    registryReload();
    fs::remove_all(dir_);
  }
  void Write(const std::string &name, const std::string &text) {
    // The temporary stream closes at the end of the statement, so the file is complete when Write
    // returns.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  // A menu bar like the host's, its last popup Help with a separator.
  static MapMenu HostMenu() {
    MapMenu bar;
    bar.InsertPopup(0, "File", nullptr)->InsertText(0, "Open", 1);
    bar.InsertPopup(1, "Edit", nullptr);
    bar.InsertPopup(2, "View", nullptr);
    bar.InsertPopup(3, "Window", nullptr);
    MapMenu *help = bar.InsertPopup(4, "Help", nullptr);
    help->InsertText(0, "Contents", 2);
    help->InsertSeparator(1);
    help->InsertText(2, "About", 3);
    return bar;
  }
  std::string dir_;
};

// A plain string has no flags word and gets order key 0xFFFF and kind 1. In "flags only" the bytes
// 01 00 07 00 form 0x00070001, so flags 1 and order key 7, and with no bytes left the kind is
// again 1. A separator drops its message.
TEST(QvPIMapNode, CommandValuesAreReadFieldByField) {
  struct Case {
    const char *label;
    std::string data;
    const char *target;
    int orderKey, flags, afterPos, kind;
    const char *message;
  } cases[] = {
      {"string", std::string("notes.txt") + '\0', "notes.txt", 0xFFFF, 0, 0, 1, ""},
      {"binary", Binary("a.htm", 0x00050002, 3, 1, "Opens a"), "a.htm", 5, 2, 3, 1, "Opens a"},
      {"separator", Binary("", 0x00010000, 0, 2, "ignored"), "", 1, 0, 0, 2, ""},
      {"flags only", std::string("x\0\x01\0\x07\0", 6), "x", 7, 1, 0, 1, ""},
      // Too short for the after position: the byte left is an unknown kind.
      {"after cut short", std::string("x\0\x02\0\0\0\x09", 7), "x", 0, 2, 0, 9, ""},
  };
  for (const Case &c : cases) {
    auto node = QvPIMapNode::FromValue(0, "name", c.data);
    EXPECT_EQ(node->target, c.target) << c.label;
    EXPECT_EQ(node->orderKey, c.orderKey) << c.label;
    EXPECT_EQ(node->flags, c.flags) << c.label;
    EXPECT_EQ(node->afterPos, c.afterPos) << c.label;
    EXPECT_EQ(node->kind, c.kind) << c.label;
    EXPECT_EQ(node->message, c.message) << c.label;
  }
}

// "Same" exists in both hives and keeps the user's target, while the two Tools folders become one
// that holds both commands.
TEST_F(PIMapTest, HivesMergeUserEntriesWinAndOrderKeysSort) {
  registrySetString(REGISTRY_MACHINE, kMap, "Same", "machine.txt");
  registrySetString(REGISTRY_USER, kMap, "Same", "user.txt");
  registrySetString(REGISTRY_MACHINE, (std::string(kMap) + "\\Tools").c_str(), "M1", "m1");
  registrySetString(REGISTRY_USER, (std::string(kMap) + "\\Tools").c_str(), "U1", "u1");
  registrySetString(REGISTRY_MACHINE, (std::string(kMap) + "\\Help\\G").c_str(), "T", "t");
  // Order key 5 puts Zed ahead of the plain strings, whose key is 0xFFFF.
  const std::string early = Binary("e", 0x00050000, 0, 1, "");
  registrySetBinary(REGISTRY_MACHINE, kMap, "Zed", early.data(), early.size());

  RecordingShell shell;
  QvPIMapCtrl control(shell);
  control.Initialize(100, "/opt/app/bin/host");
  const QvPIMapNode *root = control.Root();
  ASSERT_NE(root, nullptr);
  std::vector<std::string> names;
  for (const auto &child : root->children) names.push_back(child->name);
  // Equal order keys keep creation order: the user's Tools came before its Same.
  EXPECT_EQ(names, (std::vector<std::string>{"Zed", "Tools", "Same"}));
  EXPECT_EQ(root->children[2]->target, "user.txt");
  const auto &tools = root->children[1]->children;
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0]->name, "M1");
  EXPECT_EQ(tools[1]->name, "U1");
  EXPECT_STREQ(getenv("__THIS_APP_FOLDER__"), "/opt/app/bin");
  // The "Help" key is a help group, not a folder of the tree.
  EXPECT_EQ(control.GroupNames(), std::vector<std::string>{"G"});
  // T in group G, then Zed, M1, U1 and the merged Same; the Tools folder itself is not counted.
  EXPECT_EQ(control.GetCommandCount(), 5);
}

// A contents file takes its target from the :Base line, in its own folder, and its title keeps the
// blank before "Word"; without a :Title line it is refused. In pages the tag may be in either case
// and broken over lines, TITLEBAR is not taken for TITLE, a line break inside the title vanishes,
// and a title of blanks counts as none.
TEST_F(PIMapTest, HelpFilesGiveTitles) {
  Write("book.cnt", ":Base  book.hlp\n:Title Word\n");
  Write("notitle.cnt", ":Base x.hlp\n");
  Write("page.htm", "<html><head><title\n>  Split\nTitle</TITLE></head>");
  Write("titled.htm", "<HTML><TITLEBAR>no</TITLEBAR><title>Real</title>");
  Write("none.htm", "<html><body>no title</body></html>");
  Write("empty.htm", "<title>   </title>");
  std::string target, title;
  ASSERT_TRUE(mapReadCntTitles(dir_ + "/book.cnt", &target, &title));
  EXPECT_EQ(target, dir_ + "/book.hlp");
  EXPECT_EQ(title, " Word");
  EXPECT_FALSE(mapReadCntTitles(dir_ + "/notitle.cnt", &target, &title));
  struct Case {
    const char *file;
    bool found;
    const char *title;
  } cases[] = {{"page.htm", true, "SplitTitle"}, {"titled.htm", true, "Real"},
               {"none.htm", false, ""}, {"empty.htm", false, ""}, {"missing.htm", false, ""}};
  for (const Case &c : cases) {
    // Cleared so that a title left by the case before cannot satisfy this one.
    title.clear();
    EXPECT_EQ(mapReadHtmTitles(dir_ + "/" + c.file, &title), c.found) << c.file;
    if (c.found) {
      EXPECT_EQ(title, c.title) << c.file;
    }
  }
}

// Follows the ids through one menu: from base 100, Page A gets 100, Site 101, Placed 102 and First
// 103. The separator takes no id, and b.htm has no title and so gives no entry.
TEST_F(PIMapTest, MenuGetsHelpGroupsAndTheTreeOnce) {
  Write("a.htm", "<title>Page A</title>");
  Write("b.htm", "<p>untitled</p>");
  registrySetString(REGISTRY_MACHINE, "Software\\Morvessa\\Helvantrix\\Folders\\Help\\Guides",
                    "dir", dir_.c_str());
  registrySetString(REGISTRY_MACHINE, "Software\\Morvessa\\Helvantrix\\Map\\Help\\Links", "Site",
                    "http://example.org/");
  const std::string placed = Binary("p.txt", 0x00050002, 3, 1, "Placed item");
  registrySetBinary(REGISTRY_MACHINE, kMap, "Placed", placed.data(), placed.size());
  const std::string separator = Binary("", 0x00060000, 0, 2, "");
  registrySetBinary(REGISTRY_MACHINE, kMap, "Sep", separator.data(), separator.size());
  registrySetString(REGISTRY_MACHINE, kMap, "First", "first.txt");

  RecordingShell shell;
  QvPIMapCtrl control(shell);
  control.Initialize(100, "/opt/app/host");
  EXPECT_EQ(control.GetCommandCount(), 4);  // two help entries, two commands

  MapMenu bar = HostMenu();
  // An id other than the base leaves the bar as it was.
  control.InitMenu(99, bar);
  EXPECT_EQ(bar.Count(), 5);

  control.InitMenu(100, bar);
  const MapMenu &help = *bar.items[bar.Find("Help")].popup;
  std::vector<std::string> helpTexts;
  for (const auto &item : help.items) helpTexts.push_back(item.separator ? "-" : item.text);
  // The groups land behind Help's own separator and get a new one between them and About.
  EXPECT_EQ(helpTexts, (std::vector<std::string>{"Contents", "-", "Guides", "Links", "-", "About"}));
  ASSERT_EQ(help.items[2].popup->Count(), 1);
  EXPECT_EQ(help.items[2].popup->items[0].text, "Page A");
  EXPECT_EQ(help.items[2].popup->items[0].id, 100);
  EXPECT_EQ(help.items[3].popup->items[0].text, "Site");

  // Sorted by order key: Placed (5) after position 3, then the separator
  // (6, no id) and First follow it.
  std::vector<std::string> barTexts;
  for (const auto &item : bar.items) barTexts.push_back(item.separator ? "-" : item.text);
  EXPECT_EQ(barTexts, (std::vector<std::string>{"File", "Edit", "View", "Window", "Placed", "-",
                                                "First", "Help"}));
  EXPECT_EQ(bar.items[4].id, 102);
  EXPECT_EQ(bar.items[6].id, 103);

  std::string message;
  EXPECT_EQ(control.GetMessageString(102, &message), MAP_S_OK);
  EXPECT_EQ(message, "Placed item");
  EXPECT_EQ(control.GetMessageString(100, &message), MAP_S_OK);
  EXPECT_EQ(message, "");
  // Four commands from 100 end at 103, so 104 and 99 lie just outside the range.
  EXPECT_EQ(control.GetMessageString(104, &message), MAP_E_FAIL);
  EXPECT_EQ(control.GetMessageString(99, &message), MAP_E_FAIL);

  // The tree is gone: a second menu gets the help groups only.
  EXPECT_EQ(control.Root(), nullptr);
  EXPECT_EQ(control.GetCommandCount(), 2);
  MapMenu second = HostMenu();
  control.InitMenu(100, second);
  EXPECT_EQ(second.Count(), 5);
  EXPECT_EQ(second.items[4].popup->Count(), 6);
}

// Open is tried first with the whole expanded text; when it answers 2, the text is split and
// started as an argument vector. For a web target a failing opener leads to a message about the
// browser, unless a browser is registered that can be started instead.
TEST_F(PIMapTest, CommandsOpenThenRunAsArgumentsNeverThroughAShell) {
  registrySetString(REGISTRY_MACHINE, kMap, "Run", "viewer %__THIS_APP_FOLDER__%/x y.txt");
  registrySetString(REGISTRY_MACHINE, kMap, "Web", "http://example.org/a");
  RecordingShell shell;
  QvPIMapCtrl control(shell);
  control.Initialize(10, "/opt/app/host");
  MapMenu bar;
  control.InitMenu(10, bar);
  ASSERT_EQ(bar.Count(), 2);
  const int runId = bar.items[bar.Find("Run")].id;
  const int webId = bar.items[bar.Find("Web")].id;

  RecordingHost host;
  EXPECT_EQ(control.ExecCommand(runId, &host), MAP_S_OK);
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.opened[0], "viewer /opt/app/x y.txt");
  ASSERT_EQ(shell.runs.size(), 1u);
  EXPECT_EQ(shell.runs[0], (std::vector<std::string>{"viewer", "/opt/app/x", "y.txt"}));
  EXPECT_EQ(host.status.back(), "Helvantrix Plug-In Map executed \"viewer /opt/app/x y.txt\"");

  // No browser registered and the opener fails: the HTTP message.
  shell.openResult = 0;
  EXPECT_EQ(control.ExecCommand(webId, &host), MAP_E_FAIL);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0], "Failed to open \"http://example.org/a\".\nPlease check your Web browser.");

  // A registered browser gets the URL as its last argument.
  registrySetString(REGISTRY_MACHINE, "Software\\Classes\\.htm", nullptr, "htmlfile");
  registrySetString(REGISTRY_MACHINE, "Software\\Classes\\htmlfile\\shell\\open\\command", nullptr,
                    "\"/usr/bin/web browser\" -nohome \"%1\"");
  EXPECT_EQ(control.ExecCommand(webId, &host), MAP_S_OK);
  // From the registered command only the program is used: -nohome and %1 do not appear in the
  // vector.
  EXPECT_EQ(shell.runs.back(), (std::vector<std::string>{"/usr/bin/web browser", "http://example.org/a"}));

  // Other failures name the system's error.
  shell.openResult = 2;
  shell.runResult = false;
  EXPECT_EQ(control.ExecCommand(runId, &host), MAP_E_FAIL);
  // rfind from position 0 tests for a prefix; the system's own words after the line break are not
  // compared.
  EXPECT_EQ(host.boxes.back().rfind("Failed to open \"viewer /opt/app/x y.txt\":\n", 0), 0u);

  const size_t starts = shell.opened.size();
  // Two commands from 10 have the ids 10 and 11, so 9 and 12 are refused before the shell is
  // asked.
  EXPECT_EQ(control.ExecCommand(9, &host), MAP_E_FAIL);
  EXPECT_EQ(control.ExecCommand(12, &host), MAP_E_FAIL);
  EXPECT_EQ(shell.opened.size(), starts);
}

TEST(MapShellText, CommandLinesSplitAndVariablesExpand) {
  setenv("MAP_TEST_DIR", "/d", 1);
  struct Case {
    const char *line;
    std::vector<std::string> arguments;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"\"my prog\"  \"a b\" c", {"my prog", "a b", "c"}},
      {"prog ; rm -rf x", {"prog", ";", "rm", "-rf", "x"}},
      {"", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(mapSplitCommandLine(c.line), c.arguments) << c.line;
  EXPECT_EQ(mapExpandEnvironment("%MAP_TEST_DIR%/f"), "/d/f");
  // The % of "100%" pairs with the next one around a blank, which names no variable, so the text
  // stays and the search goes on from the second %.
  EXPECT_EQ(mapExpandEnvironment("100% %NO_SUCH_MAP_VAR% %MAP_TEST_DIR%"), "100% %NO_SUCH_MAP_VAR% /d");
}

}  // namespace

namespace {

// A folder called Window joins the host's popup of that name, while the Edit command carries flag
// 1 and takes the popup's place.
TEST_F(PIMapTest, ExistingItemsAreMergedIntoOrReplaced) {
  const std::string tools = std::string(kMap) + "\\Window";
  registrySetString(REGISTRY_MACHINE, tools.c_str(), "Cascade all", "cascade.txt");
  const std::string replace = Binary("edit.txt", 0xFFFF0001, 0, 1, "");
  registrySetBinary(REGISTRY_MACHINE, kMap, "Edit", replace.data(), replace.size());
  RecordingShell shell;
  QvPIMapCtrl control(shell);
  control.Initialize(1, "host");
  MapMenu bar = HostMenu();
  control.InitMenu(1, bar);
  ASSERT_EQ(bar.Count(), 5);
  // Replaced in place: a command now, no longer a popup.
  EXPECT_EQ(bar.items[1].text, "Edit");
  EXPECT_EQ(bar.items[1].popup, nullptr);
  EXPECT_GT(bar.items[1].id, 0);
  // Merged: no second Window, its command inside the host's popup.
  const MapMenu &window = *bar.items[3].popup;
  ASSERT_EQ(window.Count(), 1);
  EXPECT_EQ(window.items[0].text, "Cascade all");
}

// Works with real processes. A missing program and an empty vector both make Run return false, and
// a path that does not exist makes Open answer 2 before any opener is started.
TEST(MapPosixShell, StartsOnlyWhatItIsGivenAndReportsFailures) {
  MapPosixShell shell;
  EXPECT_EQ(shell.Open("/nonexistent/map-test-target"), 2);
  EXPECT_FALSE(shell.Run({"/nonexistent/map-test-program"}));
  EXPECT_FALSE(shell.Run({}));
  // Shell syntax is an ordinary argument here. touch handles its arguments in
  // order: under a shell the injected command would create "injected" before
  // "done" exists; started directly, touch only fails on the odd file name.
  QvScratchDir dir;
  const std::string injected = dir.file("injected"), done = dir.file("done");
  EXPECT_TRUE(shell.Run({"touch", "; touch " + injected, done}));
  // The child is not waited for: poll until it has done its work.
  for (int waited = 0; waited < 1000 && !std::filesystem::exists(done); ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop allows up to 1000 waits of 10 ms, about ten seconds. The check for "injected" counts
  // only after this one, because by then touch has reached its last argument.
  ASSERT_TRUE(std::filesystem::exists(done)) << "the child did not run";
  EXPECT_FALSE(std::filesystem::exists(injected));
}

}  // namespace
