// The sample room solved for a few steps, for the tests of the programs
// that read a solution: one solve a run instead of one a test.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "qvtest.h"

// The sample room (room.zm, floor.rgb, downlight.ies) and its solution of
// `steps` steps (zrrad -term), room.zr, in `folder`: the same bytes as a
// solve made there. Under CTest, set-up tests have solved the room once for
// the run (qv_test_solved_room: QV_SOLVED_ROOMS names their folder) and the
// files are copied; run otherwise, zrrad solves it in the folder. The
// solve's output and status, or what failed.
inline QvProgramRun qvSolvedRoom(const std::string &folder, int steps) {
  const char *solved = std::getenv("QV_SOLVED_ROOMS");
  const std::string from = solved ? std::string(solved) + "/term" + std::to_string(steps)
                                  : std::string(QV_TEST_SOURCE_DIR) + "/samples";
  std::error_code failed;
  for (const char *name : {"room.zm", "floor.rgb", "downlight.ies"}) {
    std::filesystem::copy_file(from + "/" + name, folder + "/" + name,
                               std::filesystem::copy_options::overwrite_existing, failed);
    if (failed) return {from + "/" + name + ": " + failed.message(), 1};
  }
  if (!solved)
    return qvRunCommand(std::string(QV_TEST_BINARY_DIR) + "/bin/zrrad -term " + std::to_string(steps) + " " +
                        folder + "/room.zm < /dev/null 2>&1");
  std::filesystem::copy_file(from + "/room.zr", folder + "/room.zr",
                             std::filesystem::copy_options::overwrite_existing, failed);
  if (failed) return {from + "/room.zr: " + failed.message() + " (did the set-up test solve it?)", 1};
  return {"", 0};
}
