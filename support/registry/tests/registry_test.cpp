// The file-backed registry: typed values, keys, enumeration, and files that
// are rewritten only when something changed, keeping what they held.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "registry.h"

namespace {

// Tests the registry through its public functions against real files in a temporary folder. Each
// test changes or reads values, and the file side is checked either by flushing and reloading or
// by comparing the file's text byte for byte. The fixture points both roots at the test's own
// folder through environment variables and reloads, so no test sees another's keys. The order
// matters throughout: a change has to be flushed before a reload if it is to be read back.
const char *kProduct = "SOFTWARE\\Morvessa\\Helvantrix";

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, so the text is flushed and the file closed by the time this returns.
void spit(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array rather than a pointer to a literal, because mkdtemp writes the folder's real name
    // over the X's.
    char pattern[] = "/tmp/qvregistryXXXXXX";
    dir_ = mkdtemp(pattern);
    setenv("QV_REGISTRY_MACHINE", dir_.c_str(), 1);
    setenv("QV_REGISTRY_USER", dir_.c_str(), 1);
    // Comes after both variables are set, so that what follows works with this test's folder and
    // not the last one's.
    registryReload();
  }
  void TearDown() override {
    registryReload();
    std::system(("rm -rf " + dir_).c_str());
  }
  std::string user() const { return dir_ + "/user.reg"; }
  std::string machine() const { return dir_ + "/machine.reg"; }
  std::string dir_;
};

TEST_F(Registry, TypedValuesSurviveAWriteAndAReload) {
  // A zero byte first and bytes above 0x7f last: data cut at a terminator or sign-extended while
  // being written would show.
  const unsigned char bytes[] = {0, 1, 0xfe, 0xff};
  // Holds both characters that need an escape; the file has "C:\\tex \"quoted\"".
  ASSERT_TRUE(registrySetString(REGISTRY_USER, kProduct, "Path", "C:\\tex \"quoted\""));
  ASSERT_TRUE(registrySetNumber(REGISTRY_USER, kProduct, "_flags", 0xffff0001u));
  ASSERT_TRUE(registrySetBinary(REGISTRY_USER, kProduct, "Data", bytes, sizeof bytes));
  // The line feed cannot stand in a quoted value, so this one goes through the byte form.
  ASSERT_TRUE(registrySetString(REGISTRY_USER, kProduct, "Lines", "one\ntwo"));
  // A null name means the key's unnamed value, written as @; it is read back below with an empty
  // name and with null.
  ASSERT_TRUE(registrySetExpandString(REGISTRY_USER, kProduct, nullptr, "%HOME%\\x"));
  ASSERT_EQ(registryFlush(), 1);
  EXPECT_EQ(registryFilePath(REGISTRY_USER), user());
  // Drops what is in memory, so the values below come from the file.
  registryReload();

  std::string text, data;
  uint32_t number = 0;
  int type = 0;
  // Key path and value name are both in another case than when they were set.
  EXPECT_TRUE(registryGetString(REGISTRY_USER, "software\\MORVESSA\\helvantrix", "path", text));
  EXPECT_EQ(text, "C:\\tex \"quoted\"");
  EXPECT_TRUE(registryGetNumber(REGISTRY_USER, kProduct, "_FLAGS", &number));
  EXPECT_EQ(number, 0xffff0001u);
  EXPECT_TRUE(registryGetBinary(REGISTRY_USER, kProduct, "Data", data));
  // The length is given because the data starts with a zero byte, where a plain literal would end.
  EXPECT_EQ(data, std::string("\0\1\xfe\xff", 4));
  EXPECT_TRUE(registryGetString(REGISTRY_USER, kProduct, "Lines", text));
  EXPECT_EQ(text, "one\ntwo");
  EXPECT_TRUE(registryGetString(REGISTRY_USER, kProduct, "", text));
  EXPECT_EQ(text, "%HOME%\\x");
  EXPECT_EQ(registryValueType(REGISTRY_USER, kProduct, nullptr), REGISTRY_EXPAND_STRING);
  // Raw data as the platform stores it: terminated strings, little-endian numbers.
  EXPECT_TRUE(registryGetData(REGISTRY_USER, kProduct, "Path", data, &type));
  EXPECT_EQ(type, REGISTRY_STRING);
  // The terminator is there although the tree holds strings without one.
  EXPECT_EQ(data.back(), '\0');
  EXPECT_TRUE(registryGetData(REGISTRY_USER, kProduct, "_flags", data, &type));
  EXPECT_EQ(data, std::string("\x01\x00\xff\xff", 4));
  // Typed getters refuse other types.
  EXPECT_FALSE(registryGetString(REGISTRY_USER, kProduct, "_flags", text));
  EXPECT_FALSE(registryGetNumber(REGISTRY_USER, kProduct, "Path", &number));
  EXPECT_FALSE(registryGetBinary(REGISTRY_USER, kProduct, "Path", data));
  // The machine root is a different file.
  EXPECT_FALSE(registryKeyExists(REGISTRY_MACHINE, kProduct));
  struct stat st;
  // The flush made no machine file, as nothing was set under that root.
  EXPECT_NE(stat(machine().c_str(), &st), 0);
}

// The text is what a person would type: single backslashes, upper-case hex digits, a line that is
// no item, and sections without values.
TEST_F(Registry, ReadsAHandWrittenFileAndEnumeratesInFileOrder) {
  spit(machine(),
       "# machine settings\n"
       "[SOFTWARE\\Morvessa\\Helvantrix]\n"
       "\"CollinearityPrecission\"=\"5e-7\"\n"
       "[SOFTWARE\\Morvessa\\Helvantrix\\Map]\n"
       "@=\"default\"\n"
       "\"Manual\"=\"C:\\help\\manual.htm\"\n"
       "\"_flags\"=dword:0000000A\n"
       "\"Cmd\"=hex:61,00,01,00\n"
       "this line means nothing\n"
       "\"Expanded\"=hex(2):25,41,25,00\n"
       "[SOFTWARE\\Morvessa\\Helvantrix\\Map\\Tools]\n"
       "[SOFTWARE\\Morvessa\\Helvantrix\\Map\\Help]\n");
  std::string text;
  EXPECT_TRUE(registryGetString(REGISTRY_MACHINE, kProduct, "CollinearityPrecission", text));
  EXPECT_EQ(text, "5e-7");
  const char *map = "SOFTWARE\\Morvessa\\Helvantrix\\Map";
  EXPECT_TRUE(registryGetString(REGISTRY_MACHINE, map, "Manual", text));
  EXPECT_EQ(text, "C:\\help\\manual.htm");  // a lone backslash stays as written
  EXPECT_TRUE(registryGetString(REGISTRY_MACHINE, map, "Expanded", text));
  EXPECT_EQ(text, "%A%");
  // The unnamed value, Manual, _flags, Cmd and Expanded; the meaningless line is a note and is not
  // counted.
  EXPECT_EQ(registryCountValues(REGISTRY_MACHINE, map), 5);
  // Tools and Help count although they have no values, because their section lines alone create
  // them.
  EXPECT_EQ(registryCountSubkeys(REGISTRY_MACHINE, map), 2);
  // A missing key gives -1, which tells it from a key that has no subkeys.
  EXPECT_EQ(registryCountSubkeys(REGISTRY_MACHINE, "SOFTWARE\\Nobody"), -1);

  // In the file's order, since the index given to registryEnumValue follows it.
  struct Expect {
    const char *name;
    int type;
  } values[] = {{"", REGISTRY_STRING},       {"Manual", REGISTRY_STRING},
                {"_flags", REGISTRY_NUMBER}, {"Cmd", REGISTRY_BINARY},
                {"Expanded", REGISTRY_EXPAND_STRING}};
  for (int i = 0; i < 5; ++i) {
    std::string name;
    int type = -1;
    ASSERT_TRUE(registryEnumValue(REGISTRY_MACHINE, map, i, name, &type)) << i;
    EXPECT_EQ(name, values[i].name);
    EXPECT_EQ(type, values[i].type) << values[i].name;
  }
  std::string name;
  // Index 5 is one past the last of the five values; callers can loop until the call returns
  // false.
  EXPECT_FALSE(registryEnumValue(REGISTRY_MACHINE, map, 5, name, nullptr));
  ASSERT_TRUE(registryEnumSubkey(REGISTRY_MACHINE, map, 0, name));
  EXPECT_EQ(name, "Tools");
  ASSERT_TRUE(registryEnumSubkey(REGISTRY_MACHINE, map, 1, name));
  EXPECT_EQ(name, "Help");
  EXPECT_FALSE(registryEnumSubkey(REGISTRY_MACHINE, map, 2, name));
}

TEST_F(Registry, FilesAreRewrittenOnlyForChangesAndKeepTheirNotes) {
  // The value "0" has a single backslash, which newly formatted text would double. The comparisons
  // below therefore hold only if unchanged lines are written as they were read.
  const std::string original =
      "; kept as written\n"
      "[Software\\Morvessa\\Helvantrix\\Texture Paths]\n"
      "\"0\"=\"%SystemRoot%\\tex\"\n"
      "odd line\n"
      "\"1\"=\"rel\"\n";
  spit(user(), original);
  std::string text;
  ASSERT_TRUE(registryGetString(REGISTRY_USER, "Software\\Morvessa\\Helvantrix\\Texture Paths",
                                "0", text));
  // Setting a value to what it holds changes nothing.
  ASSERT_TRUE(registrySetString(REGISTRY_USER, "Software\\Morvessa\\Helvantrix\\Texture Paths",
                                "1", "rel"));
  // A flush with nothing to write still reports success.
  ASSERT_EQ(registryFlush(), 1);
  EXPECT_EQ(slurp(user()), original);

  ASSERT_TRUE(registrySetString(REGISTRY_USER, "Software\\Morvessa\\Helvantrix\\Texture Paths",
                                "2", "new"));
  ASSERT_EQ(registryFlush(), 1);
  // The new value goes last in its key, and the comment and the odd line keep their places before
  // the items they preceded.
  EXPECT_EQ(slurp(user()), original + "\"2\"=\"new\"\n");
}

TEST_F(Registry, KeysAndValuesAreDeleted) {
  // Creates A and A\B on the way to A\B\C.
  ASSERT_TRUE(registrySetString(REGISTRY_USER, "A\\B\\C", "v", "1"));
  ASSERT_TRUE(registrySetString(REGISTRY_USER, "A\\B", "w", "2"));
  EXPECT_TRUE(registryKeyExists(REGISTRY_USER, "a\\b\\c"));
  EXPECT_TRUE(registryDeleteValue(REGISTRY_USER, "A\\B", "W"));
  // Fails because the line before has already removed the value under its other spelling.
  EXPECT_FALSE(registryDeleteValue(REGISTRY_USER, "A\\B", "w"));
  EXPECT_TRUE(registryDeleteKey(REGISTRY_USER, "A\\B"));
  // Deleting A\B took its subkey with it, while the parent A stays.
  EXPECT_FALSE(registryKeyExists(REGISTRY_USER, "A\\B\\C"));
  EXPECT_TRUE(registryKeyExists(REGISTRY_USER, "A"));
  EXPECT_FALSE(registryDeleteKey(REGISTRY_USER, "A\\B"));
  // An empty path names the root itself, which cannot be deleted.
  EXPECT_FALSE(registryDeleteKey(REGISTRY_USER, ""));
  EXPECT_FALSE(registrySetString(3, "A", "v", "x"));
  // A name has no byte form as data has, so a line feed in it would break the value's line in two.
  EXPECT_FALSE(registrySetString(REGISTRY_USER, "A", "bad\nname", "x"));
  // Empty keys persist.
  ASSERT_TRUE(registryCreateKey(REGISTRY_USER, "Empty\\Leaf"));
  ASSERT_EQ(registryFlush(), 1);
  registryReload();
  // Leaf has no values; it survives because a key without subkeys is written with a line of its
  // own.
  EXPECT_TRUE(registryKeyExists(REGISTRY_USER, "Empty\\Leaf"));
  // A has lost its only subkey and never had a value, so it is kept by the same rule.
  EXPECT_TRUE(registryKeyExists(REGISTRY_USER, "A"));
}

TEST_F(Registry, AnUnwritableFileKeepsItsChangesPending) {
  // The folders in this path do not exist, so the file cannot be created.
  setenv("QV_REGISTRY_USER", (dir_ + "/missing/dir/user.reg").c_str(), 1);
  registryReload();
  ASSERT_TRUE(registrySetString(REGISTRY_USER, "K", "v", "x"));
  EXPECT_EQ(registryFlush(), 0);
  std::string text;
  // The failed flush has not thrown the change away; it can still be read from memory.
  EXPECT_TRUE(registryGetString(REGISTRY_USER, "K", "v", text));
  // A variable naming a file, not a directory, is the file itself.
  std::string file = dir_ + "/my.reg";
  setenv("QV_REGISTRY_USER", file.c_str(), 1);
  // Takes up the new path and drops the unsaved K, which is why the next check finds no such key.
  registryReload();
  EXPECT_FALSE(registryKeyExists(REGISTRY_USER, "K"));
  ASSERT_TRUE(registrySetNumber(REGISTRY_USER, "K", "n", 7));
  ASSERT_EQ(registryFlush(), 1);
  // The whole file: one section and one value, with 7 padded to eight hex digits and no lines
  // besides.
  EXPECT_EQ(slurp(file), "[K]\n\"n\"=dword:00000007\n");
}

}  // namespace
