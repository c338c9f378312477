// Builds mesh files byte by byte for the toolkit tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "mvxlittle.h"
#include "mvxtoolkit.h"

struct Bytes {
  std::vector<unsigned char> data;
  Bytes &u8(int v) { data.push_back(uint8_t(v)); return *this; }
  Bytes &u16(int v) { unsigned char b[2]; le::putU16(b, uint16_t(v)); data.insert(data.end(), b, b + 2); return *this; }
  Bytes &u32(uint32_t v) { unsigned char b[4]; le::putU32(b, v); data.insert(data.end(), b, b + 4); return *this; }
  Bytes &f32(float v) { unsigned char b[4]; le::putF32(b, v); data.insert(data.end(), b, b + 4); return *this; }
  Bytes &str(const std::string &s) { data.insert(data.end(), s.begin(), s.end()); data.push_back(0); return *this; }
  Bytes &raw(const std::string &s) { data.insert(data.end(), s.begin(), s.end()); return *this; }
  Bytes &add(const Bytes &other) { data.insert(data.end(), other.data.begin(), other.data.end()); return *this; }
};

// A chunk: header with the length of own data and sub-chunks.
inline Bytes chunk(int tag, const Bytes &own, const std::vector<Bytes> &children = {}) {
  Bytes body = own;
  for (const Bytes &child : children) body.add(child);
  Bytes out;
  out.u16(tag).u32(uint32_t(body.data.size() + 6)).add(body);
  return out;
}

inline std::string writeTemp(const Bytes &bytes, const char *name = "mvx") {
  std::string path = std::string(QV_TEST_BINARY_DIR) + "/" + name + std::to_string(getpid()) + ".bin";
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
