// Files read from the standard input: the readers take the stream as it is
// and leave it open for whoever reads on.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "attrfile.h"
#include "blockfile.h"
#include "blocktable.h"
#include "layertable.h"
#include "modelapi.h"
#include "scene_fixtures.h"

namespace {

TEST_F(ModelTest, FileReadersLeaveTheStandardInputOpen) {
  struct Case {
    const char *name;
    std::function<int(const char *)> write;
    std::function<int(const char *)> read;
  };
  // The read lambdas capture this by reference, so it must outlive them; modelInit sets it up
  // afresh for each case.
  model back;
  const Case cases[] = {
      {"attribute file",
       [&](const char *path) { return attrWriteFile(path, &model_.attrs, &model_.textures); },
       [&](const char *name) {
         attrTableFree(&back.attrs);  // the readers set their tables up anew
         return attrReadFile(name, &back.attrs, &back.textures);
       }},
      {"layer file", [&](const char *path) { return layerWriteFile(path, &model_.layers); },
       [&](const char *name) {
         layerTableFree(&back.layers);
         return layerReadFile(name, &back.layers, &back.attrs);
       }},
      {"block file", [&](const char *path) { return blockWriteFile(path, &model_); },
       [&](const char *name) {
         // The block reader fills a whole model and not one table, so all of it is freed first.
         modelFree(&back);
         return blockReadTableAscii(name, &back, nullptr, 0, 0);
       }},
  };
  modelAddAttr(&model_, "Plaster");
  modelAddLayer(&model_, "Walls");
  modelAddBlock(&model_, "Door");
  QvScratchDir dir;
  std::string path = dir.file("standard_input.txt");
  for (const Case &c : cases) {
    ASSERT_EQ(c.write(path.c_str()), 1) << c.name;
    // From here on stdin reads the file just written, in place of the program's real input.
    ASSERT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr) << c.name;
    modelInit(&back);
    parseErrorReset();
    // The cast gives the braced list a single element type; with a bare nullptr, auto could not
    // deduce one.
    for (const char *standard : {static_cast<const char *>(nullptr), "", "\n"}) {
      // The previous read consumed the stream. Rewinding returns to the start and clears the end
      // and error marks, so ferror below speaks for this read alone.
      std::rewind(stdin);
      EXPECT_EQ(c.read(standard), 1) << c.name << ": " << parseErrorText();
      // F_GETFD gives -1 once the descriptor is closed.
      EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1) << c.name << ": the descriptor is closed";
      EXPECT_EQ(std::ferror(stdin), 0) << c.name;
    }
    // The layer file case frees the layer table before reading, so there layer zero has to come
    // back from the file.
    EXPECT_NE(modelFindLayer(&back, "0"), nullptr) << c.name;
    modelFree(&back);
  }
  std::remove(path.c_str());
}

}  // namespace
