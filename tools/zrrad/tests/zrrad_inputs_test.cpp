// Inputs zrrad cannot use as they stand: each is told, with the file and
// what is used instead, and the run goes on as it always did.
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "zrrad_fixtures.h"

using namespace zrradfix;

namespace {

// The sample room's texture, spoiled in one way.
struct TextureCase {
  const char *name;
  const char *spoil;  // a shell command run in the folder after the copy
  const char *reason; // a piece of the reason told
};

}  // namespace

// A texture that is missing, a folder, empty or cut short is told once with
// the reason (and, when missing, the folders looked in); the floor is solved
// untextured, the same solution in every case.
TEST_F(ZrradTest, ATextureThatCannotBeReadIsToldAndTheFloorSolvedUntextured) {
  const TextureCase cases[] = {
      {"missing", "rm floor.rgb", "was not found on the texture path (looked in: "},
      {"folder", "rm floor.rgb && mkdir floor.rgb", "is a folder, not an image file"},
      {"empty", ": > floor.rgb", "cannot be used"},
      {"cut", "head -c 3000 floor.rgb > cut && mv cut floor.rgb", "cannot be used"},
  };
  std::string untextured;
  for (const TextureCase &c : cases) {
    const std::string folder = file(c.name);
    ASSERT_EQ(std::system(("mkdir -p " + folder + " && " + copySampleRoom(folder) + " && cd " + folder +
                           " && " + c.spoil).c_str()),
              0)
        << c.name;
    // Told alike with and without -v; solved far enough for the floor's
    // texture to count.
    for (const char *words : {"-v -term 1", "-termp 95"}) {
      const ProgramRun run = runZrrad(std::string(words) + " -nr -o " + folder + "/room.zr " + folder + "/room.zm");
      ASSERT_EQ(run.status, 0) << c.name << "\n" << run.output;
      EXPECT_EQ(countOf(run.output, "zrrad: the texture floor.rgb is left out of the solution"), 1)
          << c.name << "\n" << run.output;
      EXPECT_NE(run.output.find(c.reason), std::string::npos) << c.name << "\n" << run.output;
      EXPECT_NE(run.output.find(folder), std::string::npos) << c.name << "\n" << run.output;
    }
    const std::string solution = readFile(folder + "/room.zr");
    if (untextured.empty()) untextured = solution;
    EXPECT_TRUE(solution == untextured) << c.name;
  }
  // The whole sample tells nothing of its texture, and its floor differs.
  ASSERT_EQ(std::system(copySampleRoom(dir_).c_str()), 0);
  const ProgramRun run = runZrrad("-nr -termp 95 " + file("room.zm"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("texture"), std::string::npos) << run.output;
  EXPECT_FALSE(readFile(file("room.zr")) == untextured);
}

// A project whose model names its photometric and texture folders relative
// to itself (../ies, ../tex), or whose defaults file does: solved from the
// model's folder, from the project's and from the root, the same bytes,
// with nothing told.
TEST_F(ZrradTest, RelativeFoldersOfAModelAndADefaultsFileAreReadFromTheirFile) {
  const std::string samples = std::string(QV_TEST_SOURCE_DIR) + "/samples/";
  const std::string project = file("proj");
  ASSERT_EQ(std::system(("mkdir -p " + project + "/model " + project + "/ies " + project + "/tex " + project +
                         "/df && cp " + samples + "downlight.ies " + project + "/ies && cp " + samples +
                         "floor.rgb " + project + "/tex")
                            .c_str()),
            0);
  // The model with its lists, and one without them whose defaults file has them.
  const std::string withLists = "sed -e 's|^lidPathList:.*|lidPathList:\t../ies|' "
                                "-e 's|^texturePathList:.*|texturePathList:\t../tex|' ";
  ASSERT_EQ(std::system((withLists + samples + "room.zm > " + project + "/model/office.zm").c_str()), 0);
  ASSERT_EQ(std::system(("cp " + samples + "room.zm " + project + "/model/bare.zm").c_str()), 0);
  std::ofstream(project + "/df/lists.df") << "#Helvantrix KIV Defaults (Version 10)\n"
                                          << "lidPathList: ../ies\ntexturePathList: ../tex\n";
  struct Case {
    const char *from;   // the folder the run starts in
    std::string words;  // the files as seen from there
  };
  const std::string zm = project + "/model/office.zm";
  const Case cases[] = {
      {"model", "-o par.zr office.zm"},
      {"project", "-o model/par.zr model/office.zm"},
      {"root", "-o " + project + "/model/par.zr " + zm},
  };
  std::string first;
  for (const Case &c : cases) {
    const std::string cwd = std::string(c.from) == "model" ? project + "/model"
                            : std::string(c.from) == "project" ? project : "/";
    const ProgramRun run = qvRunCommand("cd " + cwd + " && " + programPath() + " -nr -term 3 " + c.words + " 2>&1");
    ASSERT_EQ(run.status, 0) << c.from << "\n" << run.output;
    EXPECT_EQ(run.output.find("not found"), std::string::npos) << c.from << "\n" << run.output;
    EXPECT_EQ(run.output.find("left out"), std::string::npos) << c.from << "\n" << run.output;
    const std::string solution = readFile(project + "/model/par.zr");
    if (first.empty()) first = solution;
    EXPECT_TRUE(solution == first) << c.from;
  }
  // The defaults file's folders, read from its own folder wherever the run starts.
  for (const char *cwd : {"/", "df"}) {
    const std::string in = std::string(cwd) == "/" ? "/" : project + "/" + cwd;
    const ProgramRun run = qvRunCommand("cd " + in + " && " + programPath() + " -nr -term 3 -df " + project +
                                        "/df/lists.df -o " + project + "/model/bare.zr " + project +
                                        "/model/bare.zm 2>&1");
    ASSERT_EQ(run.status, 0) << cwd << "\n" << run.output;
    EXPECT_EQ(run.output.find("left out"), std::string::npos) << cwd << "\n" << run.output;
  }
  // A lamp found nowhere names the folders looked in.
  ASSERT_EQ(std::system(("rm " + project + "/ies/downlight.ies").c_str()), 0);
  const ProgramRun run = runZrrad("-nr -term 1 -o " + project + "/model/par.zr " + zm);
  EXPECT_NE(run.output.find("downlight.ies\" not found (looked in: " + project + "/ies; " + project + "/model)"),
            std::string::npos)
      << run.output;
}
