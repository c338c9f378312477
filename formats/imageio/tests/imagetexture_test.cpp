// imageLoadTexture as the core library's texture reader.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "image.h"
#include "imageformat.h"
#include "imagetexture.h"
#include "qvmessage.h"
#include "qvtest.h"
#include "testimages.h"
#include "texelgrid.h"
#include "textureimage.h"
#include "textureload.h"

namespace {

std::string fileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFileBytes(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ImageLoadTexture, PngTexturesLoadThroughTheTextureModule) {
  TempDir dir;
  const int width = 8, height = 4;
  std::vector<unsigned char> pattern = testPattern(width, height, 30, false);
  QvImage image;
  image.SetPixels(mallocCopy(pattern), width, height, 3, 8);
  std::string name = dir.file("wall.png");
  ASSERT_EQ(image.Save(name.c_str(), IMAGE_FORMAT_PNG), 1);

  textureSetReader(imageLoadTexture);
  textureNewLoadPass(0);
  textureImage texture{};
  textureImageInit(&texture, name.c_str());
  ASSERT_TRUE(textureLoadImage(&texture));
  EXPECT_EQ(texture.hasAlpha, 0);
  // Texel (x, y) is pixel (x, y) counted from the bottom.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char *p = &pattern[(static_cast<size_t>(y) * width + x) * 4];
      EXPECT_EQ(texelGridGet(&texture.levels[0], x, y), TEXEL_PACK(p[0], p[1], p[2], 255)) << x << " " << y;
    }
  textureImageFree(&texture);
  textureSetReader(nullptr);
}

TEST(ImageLoadTexture, FailuresLeaveTheRecord) {
  TempDir dir;
  textureFileImage out{7, 7, 7, nullptr};
  EXPECT_EQ(imageLoadTexture(&out, dir.file("missing.png").c_str()), TEXTURE_READ_CANNOT_OPEN);
  EXPECT_EQ(out.width, 7);
  EXPECT_EQ(out.pixels, nullptr);
  EXPECT_EQ(imageLoadTexture(nullptr, dir.file("missing.png").c_str()), TEXTURE_READ_BAD_ARGUMENTS);

  QvImage image;
  image.SetPixels(mallocCopy(testPattern(3, 5, 9, true)), 3, 5, 4, 8);
  ASSERT_EQ(image.Save(dir.file("a.rgb").c_str()), 1);
  ASSERT_EQ(imageLoadTexture(&out, dir.file("a.rgb").c_str()), TEXTURE_READ_OK);
  EXPECT_EQ(out.width, 3);
  EXPECT_EQ(out.height, 5);
  EXPECT_EQ(out.channels, 4);
  std::free(out.pixels);
}

// Pictures whose headers claim more than the kit holds (kept as fuzzing
// inputs) are refused as textures, and the message names the file.
TEST(ImageLoadTexture, ClaimsBeyondTheKitAreRefusedWithTheFileNamed) {
  const char *inputs[] = {"png-huge-without-pixels", "tiff-huge-without-pixels", "gif-huge-screen"};
  textureSetReader(imageLoadTexture);
  for (const char *input : inputs) {
    const std::string name = std::string(QV_TEST_SOURCE_DIR) + "/fuzz/regress/imaging/" + input;
    textureNewLoadPass(0);
    textureImage texture{};
    textureImageInit(&texture, name.c_str());
    EXPECT_FALSE(textureLoadImage(&texture)) << input;
    EXPECT_NE(std::string(messageGetLastError()).find(name), std::string::npos) << messageGetLastError();
    textureImageFree(&texture);
  }
  textureSetReader(nullptr);
}

// A damaged texture is told with its file and what is wrong with it, in
// one message of the loader, and nothing of the libraries' own shows.
TEST(ImageLoadTexture, DamagedFilesAreToldWithWhatIsWrong) {
  TempDir dir;
  QvImage image;
  image.SetPixels(mallocCopy(testPattern(40, 40, 3, false)), 40, 40, 3, 8);
  ASSERT_EQ(image.Save(dir.file("whole.rgb").c_str(), IMAGE_FORMAT_RGB), 1);
  ASSERT_EQ(image.Save(dir.file("whole.png").c_str(), IMAGE_FORMAT_PNG), 1);
  const std::string rgb = fileBytes(dir.file("whole.rgb")), png = fileBytes(dir.file("whole.png"));
  ASSERT_GT(rgb.size(), 3000u);
  std::string noise(8000, '\0');
  unsigned seed = 7;
  for (char &c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  noise[0] = 'Q';  // no format's signature
  // An SGI header of 65535 x 65535 pixels in 3 channels, verbatim, and nothing more.
  std::string huge(512, '\0');
  const unsigned char header[] = {0x01, 0xda, 0, 1, 0, 3, 0xff, 0xff, 0xff, 0xff, 0, 3};
  huge.replace(0, sizeof header, reinterpret_cast<const char *>(header), sizeof header);
  struct Case {
    const char *name;
    std::string bytes;
    const char *reason;
  } cases[] = {
      {"cut.rgb", rgb.substr(0, 3000), "cut short at byte 3000"},
      {"noise.rgb", noise, "not an image of a known kind"},
      {"empty.rgb", "", "the file is empty"},
      {"huge.rgb", huge, "65535 x 65535 pixels, larger than the largest of 16384 x 16384"},
      {"cut.png", png.substr(0, png.size() / 2), ""},
      {"folder.rgb", "", "is a folder"},
  };
  textureSetReader(imageLoadTexture);
  for (const Case &c : cases) {
    const std::string name = dir.file(c.name);
    if (std::string(c.name) == "folder.rgb")
      ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
    else
      writeFileBytes(name, c.bytes);
    textureNewLoadPass(0);
    textureImage texture{};
    textureImageInit(&texture, name.c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(textureLoadImage(&texture)) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    const std::string told = messageGetLastError();
    EXPECT_NE(told.find(name), std::string::npos) << told;
    EXPECT_NE(told.find(c.reason), std::string::npos) << told;
    EXPECT_EQ(told.find("No such file"), std::string::npos) << told;
    EXPECT_EQ(told.find('\n'), std::string::npos) << told;
    textureImageFree(&texture);
  }
  textureSetReader(nullptr);
}

// The address space the process holds now, from /proc.
long long addressSpaceBytes() {
  FILE *status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long long kib = -1;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmSize: %lld kB", &kib) == 1) break;
  std::fclose(status);
  return kib * 1024;
}

constexpr char kLimitedRead[] = "QV_TEST_READ_WITHIN_LIMIT";

// This program started again to read one file with 4 MB of address space to
// spare, before any test has run: a fresh heap has no freed blocks that the
// read could take instead of asking for more. What it was told goes to the
// standard output.
const bool limitedReadDone = [] {
  const char *name = std::getenv(kLimitedRead);
  if (!name) return false;
  const long long now = addressSpaceBytes();
  const rlim_t limit = static_cast<rlim_t>(now + (4 << 20));
  const rlimit bound{limit, limit};
  if (now < 0 || setrlimit(RLIMIT_AS, &bound) != 0) _exit(20);
  textureFileImage out{};
  messageClearError();
  const int result = imageLoadTexture(&out, name);
  std::fputs(result == TEXTURE_READ_OK ? "read" : messageGetLastError(), stdout);
  std::fflush(stdout);
  _exit(0);
}();

// Sound files read with too little memory were told as "its contents
// cannot be read as an image": the reason given is the want of memory.
TEST(ImageLoadTexture, MemoryRunningOutIsToldAsSuch) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  ASSERT_FALSE(limitedReadDone);
  TempDir dir;
  const int side = 2048;  // 12 MB of pixels, 16 MB as a texture
  QvImage picture;
  picture.SetPixels(mallocCopy(testPattern(side, side, 40, false)), side, side, 3, 8);
  for (const char *extension : {"bmp", "rgb", "png", "tga", "tif"}) {
    const std::string name = dir.file(std::string("big.") + extension);
    ASSERT_EQ(picture.Save(name.c_str(), imageFormatFromExtension(extension)), 1) << extension;
    QvProgramRun limited = qvRunCommand(std::string(kLimitedRead) + "='" + name + "' /proc/" +
                                        std::to_string(getpid()) + "/exe");
    EXPECT_EQ(limited.status, 0) << extension;
    EXPECT_EQ(limited.output, std::strerror(ENOMEM)) << extension;
  }
  // With room, each file reads.
  for (const char *extension : {"bmp", "rgb", "png", "tga", "tif"}) {
    textureFileImage out{};
    EXPECT_EQ(imageLoadTexture(&out, dir.file(std::string("big.") + extension).c_str()), TEXTURE_READ_OK) << extension;
    EXPECT_EQ(out.width, side) << extension;
    std::free(out.pixels);
  }
}

}  // namespace
