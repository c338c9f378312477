// zrrender loads the OpenGL libraries when it draws, not as it starts.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "qvmessage.h"

namespace {

std::string sampleText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The reason the system gives for not loading the file, asked here apart.
std::string loaderReason(const std::string &path) {
  dlerror();
  if (void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    dlclose(handle);
    return "";
  }
  const char *why = dlerror();
  return why ? why : "";
}

}  // namespace

// A file of OSMesa's name that is no library, found first on the library
// path: the drawing fails, naming the library and what the system said,
// and no picture is written; with the library found, the same command draws.
TEST(ZrrenderGl, AnOpenGLLibraryThatCannotBeLoadedIsToldWhenItDraws) {
  QvScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string samples = std::string(QV_TEST_SOURCE_DIR) + "/samples/";
  for (const char *name : {"room.zm", "floor.rgb", "downlight.ies"})
    std::ofstream(dir.file(name), std::ios::binary) << sampleText(samples + name);
  const std::string bin = std::string(QV_TEST_BINARY_DIR) + "/bin/";
  const QvProgramRun solved = qvRunCommand(bin + "zrrad -term 1 " + dir.file("room.zm") + " 2>&1");
  ASSERT_EQ(solved.status, 0) << solved.output;
  ASSERT_EQ(mkdir(dir.file("broken").c_str(), 0755), 0);
  const std::string broken = dir.file("broken") + "/" + QV_OSMESA_LIBRARY_NAME;
  std::ofstream(broken) << "not a shared object\n";
  const std::string reason = loaderReason(broken);
  ASSERT_FALSE(reason.empty());

  const std::string draw = bin + "zrrender -x 64 -y 48 " + dir.file("room.zr") + " " + dir.file("room.png") +
                           " </dev/null 2>&1";
  const QvProgramRun failed = qvRunCommand("LD_LIBRARY_PATH=" + dir.file("broken") + " " + draw);
  EXPECT_EQ(failed.status, 1) << failed.output;
  const std::string told = messageFormat("qvmsg", 28760, QV_OSMESA_LIBRARY_NAME, reason.c_str());
  EXPECT_NE(failed.output.find(told + "\n"), std::string::npos) << failed.output;
  EXPECT_NE(access(dir.file("room.png").c_str(), F_OK), 0);

  const QvProgramRun drawn = qvRunCommand(draw);
  EXPECT_EQ(drawn.status, 0) << drawn.output;
  EXPECT_EQ(access(dir.file("room.png").c_str(), F_OK), 0);
}
