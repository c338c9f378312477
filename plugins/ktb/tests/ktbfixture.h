// Shared by the importer's tests: drawings written as group-code pairs into
// temporary files, the plug-in loaded from lib/ with its entry table, a
// model set up around each test, and walks over the entities read.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "blocktable.h"
#include "entity.h"
#include "feedback.h"
#include "instance.h"
#include "ktb.h"
#include "layertable.h"
#include "model.h"
#include "modelapi.h"
#include "polygon.h"
#include "testhost.h"

// A drawing as text: group codes and values, one per line.
class Drawing {
 public:
  Drawing &pair(int code, const std::string &value) {
    text_ += std::to_string(code) + "\n" + value + "\n";
    return *this;
  }
  Drawing &pair(int code, double value) {
    char number[64];
    std::snprintf(number, sizeof number, "%.17g", value);
    return pair(code, std::string(number));
  }
  Drawing &line(const std::string &raw) {
    text_ += raw + "\n";
    return *this;
  }
  Drawing &section(const char *name) { return pair(0, "SECTION").pair(2, name); }
  Drawing &endsec() { return pair(0, "ENDSEC"); }
  Drawing &entity(const char *word) { return pair(0, word); }
  Drawing &point(int base, double x, double y, double z) {
    return pair(base, x).pair(base + 10, y).pair(base + 20, z);
  }
  Drawing &eof() { return pair(0, "EOF"); }
  const std::string &text() const { return text_; }

 private:
  std::string text_;
};

// A temporary directory removed with its files.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/ktbtestXXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "/tmp";
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string write(const std::string &name, const std::string &text) const {
    std::string file = path_ + "/" + name;
    FILE *f = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return file;
  }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

template <typename Visit>
void forEachEntity(entity *head, Visit visit) {
  if (!head) return;
  entity *e = head;
  do {
    entity *next = e->next;
    visit(e);
    e = next;
  } while (e && e != head);
}

inline std::vector<polygon *> polygonsOf(entity *head) {
  std::vector<polygon *> out;
  forEachEntity(head, [&](entity *e) {
    if (e->flags & ENTITY_POLYGON) out.push_back(e->geometry.polygon);
  });
  return out;
}

inline std::vector<entity *> instancesOf(entity *head) {
  std::vector<entity *> out;
  forEachEntity(head, [&](entity *e) {
    if (e->flags & ENTITY_INSTANCE) out.push_back(e);
  });
  return out;
}

class KtbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(plugIn_.handle, nullptr) << dlerror();
    table_ = plugIn_.symbol<ktbEntryTable *>("ktbFunctionTable");
    ASSERT_NE(table_, nullptr);
    modelInit(&model_);
  }
  void TearDown() override { modelFree(&model_); }

  // Reads the drawing through the entry table; the reader's result.
  int read(const Drawing &d, cmap *map = nullptr, model **libraries = nullptr, int count = 0) {
    std::string path = dir_.write("drawing.ktb", d.text());
    return table_->readFile(&model_, path.c_str(), map, 0, libraries, count, nullptr, 0);
  }
  std::vector<polygon *> topPolygons() { return polygonsOf(model_.entities); }
  block *findBlock(const char *name) { return modelFindBlock(&model_, name); }

  TestHost host_;
  LoadedPlugIn plugIn_{"qvktb"};
  ktbEntryTable *table_ = nullptr;
  TempDir dir_;
  model model_;
};

// Entities read inside an ENTITIES section.
inline Drawing entities(const Drawing &body) {
  Drawing d;
  d.section("ENTITIES");
  d.line(body.text().substr(0, body.text().size() - 1));
  d.endsec().eof();
  return d;
}

// A 3DFACE with corners and optional layer and colour.
inline Drawing &face(Drawing &d, std::vector<std::vector<double>> corners, const char *layer = "0",
                     const char *colour = nullptr) {
  d.entity("3DFACE").pair(8, layer);
  if (colour) d.pair(62, colour);
  for (std::size_t i = 0; i < corners.size(); ++i)
    d.point(10 + static_cast<int>(i), corners[i][0], corners[i][1], corners[i][2]);
  return d;
}

