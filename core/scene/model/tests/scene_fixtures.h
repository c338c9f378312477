// Helpers shared by the scene database tests: streams over texts, a model
// set up and released around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model.h"
#include "parse_error.h"

// A temporary stream holding the text, positioned at its start.
inline FILE *streamOf(const std::string &text) {
  FILE *f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

// Everything written to a stream from its start.
inline std::string contentsOf(FILE *f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

// Runs a writer into a temporary stream and returns what it wrote.
template <typename Write>
std::string written(Write write) {
  FILE *f = std::tmpfile();
  write(f);
  std::string text = contentsOf(f);
  std::fclose(f);
  return text;
}

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parseErrorReset();
    modelSetFileVersion(6);
    modelInit(&model_);
  }
  void TearDown() override { modelFree(&model_); }
  model model_;
};
