// End to end: a room read from a mesh file, written as a preparation file,
// read back and written again unchanged, solved by zrrad and rendered by
// zrrender.
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "mvximporttest.h"
#include "picturecheck.h"
#include "prepfile.h"

using namespace mvxtest;

namespace {

std::string readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The text without its header line naming the file written.
std::string withoutFileName(std::string text) {
  size_t at = text.find("Model File: ");
  if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
  return text;
}

// Runs one of the build's programs with the words; its exit status and output.
int runProgram(const std::string &program, const std::string &words, std::string &output) {
  std::string command = std::string(QV_TEST_BINARY_DIR) + "/bin/" + program + " " + words + " < /dev/null 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  int raw = pclose(pipe);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A 4 x 4 x 3 room of one mesh, each side two triangles facing in, lit by
// an omni light and a spotlight.
Bytes room() {
  struct Side {
    Point origin, u, v;
  };
  const Side sides[] = {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{0, 0, 3}, {0, 4, 0}, {4, 0, 0}},
                        {{0, 0, 0}, {0, 0, 3}, {4, 0, 0}}, {{0, 4, 0}, {4, 0, 0}, {0, 0, 3}},
                        {{0, 0, 0}, {0, 4, 0}, {0, 0, 3}}, {{4, 0, 0}, {0, 0, 3}, {0, 4, 0}}};
  Mesh m;
  m.name = "RoomShell";
  std::vector<int> faces;
  for (const Side &s : sides) {
    int base = int(m.vertices.size());
    for (float a : {0.0f, 1.0f})
      for (float b : {0.0f, 1.0f}) {
        float t = a == 0 ? b : 1 - b;  // corners in order around the side
        m.vertices.push_back({s.origin[0] + s.u[0] * a + s.v[0] * t, s.origin[1] + s.u[1] * a + s.v[1] * t,
                              s.origin[2] + s.u[2] * a + s.v[2] * t});
      }
    // corners: o, o+v, o+u+v, o+u; triangles facing u x v
    m.faces.push_back({base, base + 3, base + 2, 7});
    m.faces.push_back({base, base + 2, base + 1, 7});
    faces.push_back(int(m.faces.size()) - 2);
    faces.push_back(int(m.faces.size()) - 1);
  }
  m.groups = {{"Plaster", faces}};
  for (size_t i = 0; i < m.faces.size(); i++) m.smoothing.push_back(1u << (i / 2));
  return meshFile({material("Plaster", {percent(0xA040, 10), percent(0xA041, 20)}), m.bytes(),
                   omni("Bulb", {2, 2, 2.5f}, 0.5f), spot("Reading", {1, 1, 2.8f}, {1, 1, 0}, 40, 60, true)});
}

class MvxEndToEnd : public ImportTest {};

}  // namespace

TEST_F(MvxEndToEnd, PreparationFileRoundTripAndSolution) {
  ASSERT_EQ(import(room(), "room.Mvx"), 1) << messageGetLastError();
  block *shell = modelFindBlock(&scene_, "RoomShell");
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(polygonsOf(scene_, shell).size(), 12u);
  for (polygon *p : polygonsOf(scene_, shell)) {
    // Every side faces into the room: toward its centre (2, 2, 1.5).
    const vec3 &v = polygonVertices(p)[0];
    float toward = (2 - v.x) * p->plane[0] + (2 - v.y) * p->plane[1] + (1.5f - v.z) * p->plane[2];
    EXPECT_GT(toward, 0);
  }

  std::string first = dir_.path() + "/room.zm", second = dir_.path() + "/again.zm";
  ASSERT_EQ(modelWriteAscii(first.c_str(), &scene_, nullptr, 0), 1) << messageGetLastError();
  model back;
  modelInit(&back);
  ASSERT_EQ(modelReadAscii(first.c_str(), &back, 0, nullptr, 0), 1) << messageGetLastError();
  ASSERT_EQ(modelWriteAscii(second.c_str(), &back, nullptr, 0), 1) << messageGetLastError();
  modelFree(&back);
  std::string written = readAll(first);
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(withoutFileName(written), withoutFileName(readAll(second)));

  std::string output;
  EXPECT_EQ(runProgram("zrrad", "-q -term 2 " + first, output), 0) << output;
  EXPECT_EQ(readAll(dir_.path() + "/room.zr").rfind("Helvantrix Radiosity\n", 0), 0u) << output;

  // The solution drawn from its stored view is lit, not one flat colour.
  const std::string picture = dir_.path() + "/room.png";
  EXPECT_EQ(runProgram("zrrender", "-x 160 -y 120 " + dir_.path() + "/room.zr " + picture, output), 0) << output;
  EXPECT_GT(pictureColourCount(picture), 10u) << output;
}
