// zrrender under an address-space limit: the drawing fits what the limit
// leaves, or is refused with status 1, never ended by a signal.
#include <string>

#include "qvsanitized.h"
#include "zrrender_fixture.h"

using namespace zrrenderfix;

// Under an address-space limit the drawing takes what the limit leaves: a
// small picture is drawn (on fewer rasteriser threads), the README's poster
// in tiles where its whole surface does not fit, and a drawing that cannot
// fit even in tiles on the calling thread is refused, naming what it needs
// and the limit, with status 1 and no picture, where the GL library would
// have ended the process by a signal.
TEST_F(ZrrenderTest, AnAddressLimitFitsOrRefusesTheDrawing) {
#ifdef QV_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  auto under = [](int kilobytes) { return "ulimit -v " + std::to_string(kilobytes) + " &&"; };
  ProgramRun small = run("-x 320 -y 240 " + file("room.zr") + " " + file("small.png"), "/dev/null", under(500 * 1024));
  EXPECT_EQ(small.status, 0) << small.output;
  EXPECT_TRUE(exists(file("small.png")));

  ProgramRun poster = run("-aa 4 -x 4000 -y 3000 " + file("room.zr") + " " + file("poster.tif"), "/dev/null",
                          under(600000));
  ASSERT_EQ(poster.status, 0) << poster.output;
  const std::string tiles = messageFormat("qvmsg", 28883, "@", 1, 1);
  EXPECT_NE(poster.output.find(tiles.substr(tiles.find('@') + 1, tiles.find('1') - tiles.find('@') - 1)),
            std::string::npos) << poster.output;
  Picture picture;
  ASSERT_TRUE(picture.load(file("poster.tif")));
  EXPECT_EQ(picture.width, 4000);
  EXPECT_EQ(picture.height, 3000);
  EXPECT_TRUE(namesWith("_tmp_").empty());

  ProgramRun large = run("-x 4000 -y 3000 " + file("room.zr") + " " + file("large.png"), "/dev/null", under(225 * 1024));
  EXPECT_EQ(large.status, 1) << large.output;
  const std::string sample = messageFormat("qvmsg", 28882, 4000, 3000, 123456.0, "@LIMIT@", 654321.0);
  const std::string needs = sample.substr(0, sample.find("123456"));
  EXPECT_NE(large.output.find(needs), std::string::npos) << large.output;
  EXPECT_NE(large.output.find(messageFormat("qvmsg", 28872)), std::string::npos) << large.output;
  EXPECT_FALSE(exists(file("large.png")));
#endif
}

// Textures count: the sample baked into 48 textures of 512 x 512, and the
// room with a floor of 2048 x 2048, drawn under limits that once ended the
// run by a signal, or left textures out, while the whole drawing held far
// less. Each limit draws the picture with every texture, at a coarser level
// where the textures as they are do not fit.
TEST_F(ZrrenderTest, TexturedDrawingsFitTheLimit) {
#ifdef QV_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  ProgramRun baked = qvRunCommand("cd " + scratch_.path() + " && mkdir -p maps && " + binary("zrtex") +
                                  " -method convert -newnames -replace -x 512 -y 512 -o baked.zr room.zr "
                                  "maps/M.bmp 2>&1");
  ASSERT_EQ(baked.status, 0) << baked.output;
  // A floor of 2048 x 2048 in the room's own floor file: an SGI-RGB file
  // of three planes stored verbatim after its 512-byte header.
  const int side = 2048;
  std::string floor(512, '\0');
  const unsigned char header[] = {0x01, 0xda, 0, 1, 0, 3, side >> 8, side & 0xff, side >> 8, side & 0xff, 0, 3,
                                  0, 0, 0, 0, 0, 0, 0, 255};
  floor.replace(0, sizeof header, reinterpret_cast<const char *>(header), sizeof header);
  for (int plane = 0; plane < 3; ++plane)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) floor += static_cast<char>((x * 7 + y * 3 + plane * 50) & 0xff);
  writeText(file("floor.rgb"), floor);

  const std::string leftOut = messageFormat("qvmsg", 212, "@", "@", "@");
  const std::string leftOutWords = leftOut.substr(leftOut.find('@') + 1, leftOut.find('@', leftOut.find('@') + 1) - leftOut.find('@') - 1);
  struct Case { const char *solution; int megabytes; } cases[] = {
      {"baked.zr", 400}, {"baked.zr", 700}, {"baked.zr", 1300}, {"room.zr", 400}, {"room.zr", 600},
  };
  for (const Case &c : cases) {
    const std::string name = std::to_string(c.megabytes) + c.solution + ".png";
    ProgramRun r = run("-x 320 -y 240 " + file(c.solution) + " " + file(name), "/dev/null",
                       "ulimit -v " + std::to_string(c.megabytes * 1024) + " &&");
    EXPECT_EQ(r.status, 0) << c.solution << " under " << c.megabytes << " MB\n" << r.output;
    EXPECT_TRUE(exists(file(name))) << c.solution << " under " << c.megabytes << " MB";
    EXPECT_EQ(r.output.find(leftOutWords), std::string::npos) << c.solution << " under " << c.megabytes << " MB\n" << r.output;
  }
#endif
}
