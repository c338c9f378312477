// The tests' database fixture: a generated file read into a database.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mvxfixture.h"
#include "mvxtoolkit.h"
#include "qvtest.h"

// The test's own folder (each test runs in a process of its own).
inline const QvScratchDir &scratchFolder() {
  static QvScratchDir dir;
  return dir;
}

// Writes the bytes to a file of the test's own folder.
inline std::string writeTemp(const Bytes &bytes, const char *name = "mvx") {
  std::string path = scratchFolder().file(std::string(name) + ".bin");
  FILE *file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data.data(), 1, bytes.data.size(), file);
  std::fclose(file);
  return path;
}

// A database read from a generated file; everything is released, the error
// list cleared and the continue-after-errors flag reset after each test.
class MvxFileTest : public ::testing::Test {
protected:
  MvxDatabase *db = nullptr;
  std::string path;
  void SetUp() override {
    ClearErrListMvx();
    SetContinueAfterErrorsMvx(0);
  }
  void TearDown() override {
    ReleaseDatabaseMvx(&db);
    CloseAllFilesMvx();
    ClearErrListMvx();
    SetContinueAfterErrorsMvx(0);
    if (!path.empty()) std::remove(path.c_str());
  }
  // Reads the file into a new database (any earlier one released) and
  // returns its root; errors stay on the list for the test to see.
  MvxChunk *read(const Bytes &file, const char *name = "mvxfile") {
    ReleaseDatabaseMvx(&db);
    CloseAllFilesMvx();
    if (!path.empty()) std::remove(path.c_str());
    path = writeTemp(file, name);
    MvxStream *stream = OpenStreamMvx(path.c_str(), "rb");
    EXPECT_NE(stream, nullptr);
    InitDatabaseMvx(&db);
    CreateDatabaseMvx(stream, db);
    return db->root;
  }
};

// Codes of the error list in recording order.
inline std::vector<int> errorCodes() {
  std::vector<int> codes;
  const MvxError *list = ReturnErrorListMvx();
  for (int i = 0; i < MVX_ERROR_ENTRIES && list[i].code != 0; i++) codes.push_back(list[i].code);
  return codes;
}
