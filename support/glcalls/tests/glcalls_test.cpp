// The OpenGL libraries come in at the first call that needs them: this
// program does not link them, as the solver does not.
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/osmesa.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "glcalls.h"
#include "qvnewprocess.h"
#include "qvmessage.h"

namespace {

// The reason the system gives for not loading `library`, asked here apart.
std::string systemReason(const std::string &library) {
  dlerror();
  void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle) {
    dlclose(handle);
    return "";
  }
  const char *why = dlerror();
  return why ? why : "";
}

// A context made and cleared, and a texture built with its mipmaps by GLU,
// all through this program's own calls.
void drawWithTheLibraries() {
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
  ASSERT_NE(context, nullptr) << messageGetLastError();
  EXPECT_TRUE(glcallsOsmesaPresent());
  constexpr int kSide = 4;
  std::vector<unsigned char> pixels(kSide * kSide * 4, 0);
  ASSERT_TRUE(OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, kSide, kSide));
  EXPECT_EQ(OSMesaGetCurrentContext(), context);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  EXPECT_EQ(pixels[0], 255);
  EXPECT_EQ(pixels[1], 0);

  // GLU's own calls reach OSMesa's context: the second level is there.
  const unsigned char texels[4 * 2 * 4] = {};
  EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, texels), 0);
  // Not one of the functions the modules call: found in the process, where
  // OSMesa is now loaded for every library to find.
  using LevelQuery = void (*)(GLenum, GLint, GLenum, GLint *);
  auto levelQuery = reinterpret_cast<LevelQuery>(dlsym(RTLD_DEFAULT, "glGetTexLevelParameteriv"));
  ASSERT_NE(levelQuery, nullptr);
  GLint width = 0;
  levelQuery(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 2);

  OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
  OSMesaDestroyContext(context);
}

}  // namespace

// A library that is not there, and one that is not a library: the pending
// error names the file and says what the system said.
TEST(GlCalls, ALibraryThatCannotBeLoadedIsToldWithTheSystemsReason) {
  QvScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::ofstream(dir.file("libqvbroken.so.1")) << "not a shared object\n";
  struct Case {
    const char *what;
    std::string library;
  };
  const Case cases[] = {
      {"missing", dir.file("libqvmissing.so.1")},
      {"not a library", dir.file("libqvbroken.so.1")},
  };
  for (const Case &c : cases) {
    const std::string reason = systemReason(c.library);
    ASSERT_FALSE(reason.empty()) << c.what;
    messageClearError();
    EXPECT_EQ(glcallsOpen(c.library.c_str()), nullptr) << c.what;
    ASSERT_TRUE(messageHasError()) << c.what;
    const std::string told = messageGetLastError();
    EXPECT_NE(told.find(c.library), std::string::npos) << c.what << ": " << told;
    // The system's text ends the message: nothing is added after it.
    ASSERT_GE(told.size(), reason.size()) << c.what;
    EXPECT_EQ(told.substr(told.size() - reason.size()), reason) << c.what << ": " << told;
  }
}

// Asking for the current context loads nothing; the first drawing call
// loads OSMesa, and GLU's own calls then reach OSMesa's context: a texture
// built with its mipmaps by GLU has its second level in that context.
TEST(GlCalls, TheLibrariesComeInAtTheFirstDrawingCall) {
  // In a process of its own: a run before this one may have loaded them.
  qvInNewProcess([] {
    EXPECT_FALSE(glcallsOsmesaPresent()) << "linked at the start";
    EXPECT_EQ(OSMesaGetCurrentContext(), nullptr);
    EXPECT_FALSE(glcallsOsmesaPresent()) << "loaded by asking for the current context";
    drawWithTheLibraries();
  });
}

