// The reader core through the entry table: sections, the entity loop,
// failures, the form comment, names, progress and the axis transform.
#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <csignal>
#include <sstream>

#include "attrtable.h"
#include "geommat.h"
#include "ktbfixture.h"
#include "feedback.h"
#include "qvmessage.h"

// Each test writes a small drawing, reads it through the entry table and checks the model, the
// return value, the last error or the messages told. Drawings come from the Drawing builder, or
// from raw text where exact lines matter. The fixture's model_ is shared within a test, so loops
// that count polygons in this process free and initialise it again before each read. The last
// error outlives a read as well and is cleared where a case must prove its own. The piped tests
// put a pipe in place of descriptor 0, the second of them in a forked child.
TEST_F(KtbTest, FaceBecomesPolygonOnItsLayer) {
  Drawing body;
  face(body, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, "WALLS", "5");
  ASSERT_EQ(read(entities(body)), 1);
  auto polygons = topPolygons();
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygonVertexCount(polygons[0]), 4);
  EXPECT_NEAR(polygonArea(polygons[0]), 1.0f, 1e-6);
  entity *e = model_.entities;
  ASSERT_NE(e->layer, nullptr);
  EXPECT_STREQ(e->layer->base.name, "WALLS");
  ASSERT_NE(e->attr, nullptr);
  // The colour number given to the face comes back as text, as the name of its attribute.
  EXPECT_STREQ(e->attr->base.name, "5");
  // The attribute of colour 5 has the palette's blue, dimmed.
  EXPECT_NEAR(e->attr->diffuse.b, 0.9f, 1e-5);
  // A layer the drawing never declared gets the attribute of colour 7.
  ASSERT_NE(e->layer->attr, nullptr);
  EXPECT_STREQ(e->layer->attr->base.name, "7");
}

TEST_F(KtbTest, FaceGivenThreeCornersIsATriangle) {
  Drawing body;
  face(body, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
  ASSERT_EQ(read(entities(body)), 1);
  auto polygons = topPolygons();
  ASSERT_EQ(polygons.size(), 1u);
  // The missing corner must not turn up as a fourth vertex.
  EXPECT_EQ(polygonVertexCount(polygons[0]), 3);
}

// The return value and the polygon count are checked apart because they can disagree: a read may
// fail and still leave the polygons it had finished.
TEST_F(KtbTest, SectionAndEndingCases) {
  struct Case {
    const char *name;
    std::string text;
    int result;
    size_t polygons;
  };
  // Raw text instead of a Drawing, so that cases can cut the file or add blanks at an exact place.
  // The face is the unit square on layer 0.
  const std::string faceText = "0\n3DFACE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
                               "12\n1\n22\n1\n32\n0\n13\n0\n23\n1\n33\n0\n";
  // The cut file has no group after the face, so the face is not made. With "ENDSEC " a further 0
  // group does follow, so the face is kept, but the name with its blank does not end the section
  // and the read fails. In "layer named 0 after 8" the first 0 is a value: a reader that took it
  // for a group code would pair it with the next 0 and miss SECTION.
  const Case cases[] = {
      {"complete", "0\nSECTION\n2\nENTITIES\n" + faceText + "0\nENDSEC\n0\nEOF\n", 1, 1},
      {"ENDSEC without EOF", "0\nSECTION\n2\nENTITIES\n" + faceText + "0\nENDSEC\n", 1, 1},
      {"cut after the last entity", "0\nSECTION\n2\nENTITIES\n" + faceText, 0, 0},
      {"no ENTITIES, EOF", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n", 0, 0},
      {"nothing", "999\nnothing here\n", 0, 0},
      {"blanks before 0", "  0\nSECTION\n2\nENTITIES\n" + faceText + "\t0\nENDSEC\n", 1, 1},
      {"ENDSEC with a trailing blank", "0\nSECTION\n2\nENTITIES\n" + faceText + "0\nENDSEC \n",
       0, 1},
      {"layer named 0 after 8", "8\n0\n0\nSECTION\n2\nENTITIES\n" + faceText + "0\nENDSEC\n", 1,
       1},
      {"unknown section passed over",
       "0\nSECTION\n2\nOBJECTS\n0\nDICT\n5\n1\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + faceText +
           "0\nENDSEC\n",
       1, 1},
  };
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    // Without this, a message left by an earlier failing case could satisfy the check on the path
    // below.
    messageClearError();
    std::string path = dir_.write("case.ktb", c.text);
    EXPECT_EQ(table_->readFile(&model_, path.c_str(), nullptr, 0, nullptr, 0, nullptr, 0),
              c.result)
        << c.name;
    EXPECT_EQ(topPolygons().size(), c.polygons) << c.name;
    // A drawing that ends too early names the file and the line it ends at.
    if (!c.result) {
      EXPECT_NE(std::string(messageGetLastError()).find(path), std::string::npos) << c.name;
    }
  }
}

TEST_F(KtbTest, UnreadableFilesSetTheLastError) {
  // This path is only composed, no file is written there, so opening it has to fail.
  std::string missing = dir_.path() + "/missing.ktb";
  EXPECT_EQ(table_->readFile(&model_, missing.c_str(), nullptr, 0, nullptr, 0, nullptr, 0), 0);
  EXPECT_NE(std::string(messageGetLastError()).find("missing.ktb"), std::string::npos);

  struct Case {
    const char *text;
    bool binary;
  };
  // The third text shares just its first letters with the binary marks. It must fail as a text
  // that is no drawing, without the word "binary" in its message.
  const Case cases[] = {{"Draftel Binary KTB\r\n\x1a", true},
                        {"Draftel KTW and more", true},
                        {"Draftel Bin", false}};
  for (const Case &c : cases) {
    messageClearError();
    std::string path = dir_.write("bin.ktb", c.text);
    EXPECT_EQ(table_->readFile(&model_, path.c_str(), nullptr, 0, nullptr, 0, nullptr, 0), 0);
    // Either the binary format or a text that is no drawing: a reason is left.
    EXPECT_EQ(messageHasError(), 1) << c.text;
    // Both sides are truth values, so the word must be present for the binary cases and absent for
    // the other. The file name bin.ktb does not contain the word itself.
    EXPECT_EQ(std::string(messageGetLastError()).find("binary") != std::string::npos, c.binary)
        << c.text << ": " << messageGetLastError();
  }
}

TEST_F(KtbTest, FormCommentReversesVertexOrder) {
  struct Case {
    const char *comment;
    bool reversed;
  };
  // Both comments mention a form and a KTB file, but only the first wording switches the order; a
  // loose match on "form" would fail the second case.
  const Case cases[] = {{"KTB format file created by form 2.1", true},
                        {"KTB file created by a form", false}};
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    Drawing d;
    d.pair(999, c.comment).section("ENTITIES");
    face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    d.endsec().eof();
    ASSERT_EQ(read(d), 1);
    auto polygons = topPolygons();
    ASSERT_EQ(polygons.size(), 1u);
    vec3 *v = polygonVertices(polygons[0]);
    // As written, the first vertex is (0, 0, 0) with y 0. Reversed, the last corner (0, 1, 0)
    // comes first, so y is 1.
    EXPECT_EQ(v[0].y == 1.0f, c.reversed) << c.comment;
    // The corners run counterclockwise seen from +z, which gives a normal of +1 in z; reversing
    // them turns it to -1.
    EXPECT_NEAR(polygons[0]->plane[2], c.reversed ? -1.0f : 1.0f, 1e-6) << c.comment;
  }
}

TEST_F(KtbTest, StrayVerticesAndNestedPolylinesAreSkipped) {
  Drawing body;
  // With no POLYLINE open, neither the VERTEX nor the SEQEND may make anything or stop the loop
  // before the face that follows.
  body.entity("VERTEX").point(10, 5, 5, 5).entity("SEQEND");
  face(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // A POLYLINE met inside an open one is skipped whole.
  body.entity("POLYLINE").pair(70, 1).pair(66, 1)
      .entity("POLYLINE").pair(70, 1)
      .entity("VERTEX").point(10, 0, 0, 0)
      .entity("VERTEX").point(10, 1, 0, 0)
      .entity("VERTEX").point(10, 1, 1, 0)
      .entity("SEQEND");
  ASSERT_EQ(read(entities(body)), 1);
  // The face and the closed, capped polyline (three vertices: one triangle).
  EXPECT_EQ(topPolygons().size(), 2u);
}

TEST_F(KtbTest, TextLikeEntitiesAreSkippedWithTheirValues) {
  Drawing body;
  // A value "0" inside a skipped entity is not its end.
  body.entity("TEXT").pair(1, "0").pair(8, "NOTES").pair(10, 0.0);
  face(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  ASSERT_EQ(read(entities(body)), 1);
  EXPECT_EQ(topPolygons().size(), 1u);
  // A skipped entity leaves no trace: even the layer it names is not added to the model.
  EXPECT_EQ(modelFindLayer(&model_, "NOTES"), nullptr);
}

TEST_F(KtbTest, UnhandledEntityKindsAreCountedInOneWarning) {
  struct Case {
    const char *name;
    Drawing body;
    const char *told;  // null: no warning
  };
  Drawing newer, handled, inBlock;
  newer.entity("OUTLINE2").pair(8, "WALLS").pair(10, 0.0).pair(20, 0.0);
  face(newer, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  newer.entity("OUTLINE2").pair(8, "WALLS").pair(0 + 10, 1.0);
  newer.entity("3DBODY").pair(8, "0");
  face(handled, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  handled.entity("TEXT").pair(1, "note").entity("VERTEX").pair(10, 0.0).entity("SEQEND");
  // The two OUTLINE2 stand on either side of a face and still share one count. TEXT and a stray
  // VERTEX or SEQEND make no polygon here either, but they are known kinds and must not be
  // reported.
  const Case cases[] = {
      {"newer kinds", newer, "OUTLINE2 2, 3DBODY 1"},
      {"known kinds only", handled, nullptr},
  };
  for (const Case &c : cases) {
    modelFree(&model_);
    modelInit(&model_);
    // Made before the read and anew for each case, so that warnings() counts the messages of this
    // read alone.
    ToldMessages told;
    ASSERT_EQ(read(entities(c.body)), 1) << c.name;
    EXPECT_EQ(topPolygons().size(), 1u) << c.name;
    if (!c.told) {
      EXPECT_EQ(told.warnings(), 0) << c.name << ": " << told.text();
      continue;
    }
    EXPECT_EQ(told.warnings(), 1) << c.name << ": " << told.text();
    EXPECT_NE(told.text().find(c.told), std::string::npos) << c.name << ": " << told.text();
  }

  // Counts of block contents join those of the entities; the next read starts afresh.
  Drawing d;
  // Block B is never inserted, so its HATCHING can only be counted while the definition is read:
  // one there and one in ENTITIES give "HATCHING 2".
  d.section("BLOCKS").entity("BLOCK").pair(2, "B").entity("HATCHING").pair(8, "0");
  d.entity("ENDBLK").endsec().section("ENTITIES").entity("HATCHING").pair(8, "0").endsec().eof();
  {
    ToldMessages told;
    ASSERT_EQ(read(d), 1);
    EXPECT_NE(told.text().find("HATCHING 2"), std::string::npos) << told.text();
  }
  ToldMessages told;
  ASSERT_EQ(read(entities(handled)), 1);
  EXPECT_EQ(told.warnings(), 0) << told.text();
}

TEST_F(KtbTest, EscapesInLayerNamesAreDecoded) {
  Drawing d;
  // \U+ takes four hex digits: 0041 is A and the B after it is plain text, giving "AB". The
  // unknown \Q and the \U+00 with only two digits are no valid escapes and stay in the name as
  // written.
  d.section("TABLES").pair(0, "TABLE").pair(2, "LAYER").pair(70, 2)
      .pair(0, "LAYER").pair(2, "\\U+0041B").pair(62, 1)
      .pair(0, "LAYER").pair(2, "x\\Qy\\U+00").pair(62, 2)
      .pair(0, "ENDTAB").endsec();
  d.section("ENTITIES");
  face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "AB");
  d.endsec().eof();
  ASSERT_EQ(read(d), 1);
  EXPECT_NE(modelFindLayer(&model_, "AB"), nullptr);
  EXPECT_NE(modelFindLayer(&model_, "x\\Qy\\U+00"), nullptr);
}

// The callback receives nothing but the position, so its calls are gathered in a static that each
// case clears before its read.
static std::vector<float> progressCalls;
static void recordProgress(float f) { progressCalls.push_back(f); }

TEST_F(KtbTest, ProgressReportsFilePositions) {
  Drawing body;
  // Many faces make the file long enough for 20 steps to be told apart.
  for (int i = 0; i < 400; ++i) face(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  std::string path = dir_.write("big.ktb", entities(body).text());
  struct Case {
    int steps;
    size_t atMost;
  };
  // Zero or negative steps must give no calls even though a callback is passed. For 20 steps the
  // count may vary a little, from 15 to 21, since positions depend on how the file is read.
  for (const Case c : {Case{0, 0}, Case{-3, 0}, Case{20, 21}}) {
    progressCalls.clear();
    ASSERT_EQ(table_->readFile(&model_, path.c_str(), nullptr, 0, nullptr, 0, recordProgress,
                               c.steps),
              1);
    EXPECT_LE(progressCalls.size(), c.atMost) << c.steps;
    if (c.steps > 0) {
      EXPECT_GE(progressCalls.size(), 15u);
    }
    for (float f : progressCalls) {
      EXPECT_GT(f, 0.0f);
      EXPECT_LE(f, 1.0f);
    }
  }
}

TEST_F(KtbTest, AxisMatrixScalesAndMirrorsAfterReading) {
  // Mirroring x with millimetres: coordinates become metres, order reversed.
  mat4 axes;
  ASSERT_EQ(geomMat4FromAxes("-xyz", &axes, 1), 1);
  // A coordinate of 1000 millimetres is 1 metre, the scale makes it 2 and the mirror turns x into
  // -2.
  table_->setScale(2.0f, 1, &axes);
  Drawing body;
  face(body, {{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}});
  ASSERT_EQ(read(entities(body)), 1);
  auto polygons = topPolygons();
  ASSERT_EQ(polygons.size(), 1u);
  vec3 *v = polygonVertices(polygons[0]);
  // The smallest x of all three vertices is taken because the reversal changes which index holds
  // the moved corner.
  float minX = std::fmin(std::fmin(v[0].x, v[1].x), v[2].x);
  EXPECT_NEAR(minX, -2.0f, 1e-5);
  // Still facing +z: the mirror's reversal keeps the front.
  EXPECT_NEAR(polygons[0]->plane[2], 1.0f, 1e-5);
  // Both legs are 2 long after scaling, so the area is 2 * 2 / 2 = 2.
  EXPECT_NEAR(polygonArea(polygons[0]), 2.0f, 1e-4);
}

TEST_F(KtbTest, VerboseReadReportsTheParse) {
  // Each part of this drawing is there to trigger one or more of the expected lines below.
  Drawing d;
  d.section("HEADER").pair(9, "$CLAYER").pair(8, "PLAN").endsec();
  d.section("TABLES").pair(0, "TABLE").pair(2, "LAYER").pair(0, "LAYER").pair(2, "PLAN")
      .pair(62, -2).pair(0, "ENDTAB").pair(0, "TABLE").pair(2, "STYLE").pair(0, "ENDTAB").endsec();
  // The name *U1 is printed as given when the block starts but as _U1 when it is completed, and
  // the base point 1 2 3 is repeated there.
  d.section("BLOCKS").entity("BLOCK").pair(8, "0").pair(2, "*U1").pair(70, 1).point(10, 1, 2, 3);
  face(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  d.entity("INSERT").pair(8, "0").pair(2, "FOC_OUT").point(10, 0, 0, 9);
  d.entity("ENDBLK").endsec();
  d.section("ENTITIES");
  // Radius 1 from 0 to 90 degrees about the origin starts at 1,0 and ends at 0,1, the points the
  // ARC line prints.
  d.entity("ARC").pair(8, "0").point(10, 0, 0, 0).pair(40, 1.0).pair(50, 0.0).pair(51, 90.0)
      .pair(39, 1.0);
  d.entity("POLYLINE").pair(8, "0").pair(70, 16).pair(71, 2).pair(72, 2);
  for (int k = 0; k < 4; ++k) d.entity("VERTEX").pair(8, "0").pair(70, 64).point(10, k % 2, k / 2, 0);
  d.entity("SEQEND");
  d.entity("INSERT").pair(8, "GLASS").pair(2, "FOC_IN").point(10, 0, 0, 5);
  // The pairs 70 and 44 make this a repeated insert, reported as MINSERT; the inserts above have
  // neither.
  d.entity("INSERT").pair(8, "0").pair(2, "*U1").pair(70, 2).pair(44, 3.0);
  d.endsec().eof();
  std::string path = dir_.write("verbose.ktb", d.text());
  // The capture has to surround the read and be collected before the assertion, or a failed read
  // would leave standard output captured.
  testing::internal::CaptureStdout();
  int result = table_->readFile(&model_, path.c_str(), nullptr, 1, nullptr, 0, nullptr, 0);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(result, 1);
  for (const char *expected :
       {"Reading header...", "name: PLAN color: 2 linetype: \nlayer is OFF\n",
        "skipping a table...done\n", "block name: *U1\n", "Focused away from ",
        "ENDBLK _U1 completed. base pt: 1 2 3\n", "ARC 1,0 C 0,0 0,1\n",
        "3D Polyline Mesh m: 2, n: 2, surf type: 0\n", "MINSERT block:*U1",
        "layer GLASS focus point adjusted towards "})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n--- in ---\n" << out;
}

TEST_F(KtbTest, StandardInputThatCannotSeek) {
  Drawing body;
  face(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  std::string text = entities(body).text();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Nothing reads the pipe yet, so the whole text must fit its buffer or this write would block
  // for good. One face is far below that.
  ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // The reader sees the end of the file only once no write end is open; left open, the read below
  // would wait forever.
  close(fds[1]);
  ASSERT_GE(dup2(fds[0], 0), 0);
  close(fds[0]);
  // An end-of-file mark left on stdin by earlier reading would survive the change of descriptor,
  // so it is cleared.
  clearerr(stdin);
  // A null path selects standard input.
  EXPECT_EQ(table_->readFile(&model_, nullptr, nullptr, 0, nullptr, 0, nullptr, 0), 1);
  EXPECT_EQ(topPolygons().size(), 1u);
}

// The copy of a pipe that cannot be made whole fails the read with a
// message: run in a child with a temporary folder that does not exist, or
// with a file size limit far below the drawing's size.
TEST_F(KtbTest, PipedDrawingWhoseCopyFails) {
  Drawing body;
  for (int i = 0; i < 400; ++i) face(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, double(i)}});
  std::string text = entities(body).text();
  // The lower bound keeps the drawing well above the 4096 byte limit of the second case, so its
  // copy cannot fit.
  ASSERT_GT(text.size(), 16384u);
  ASSERT_LT(text.size(), 65536u);  // fits the pipe's buffer
  struct Case {
    const char *name;
    const char *tmpdir;
    rlim_t sizeLimit;
  };
  // A null folder leaves TMPDIR as it is, and RLIM_INFINITY means that no limit is set, so each
  // case brings about one failure alone.
  const Case cases[] = {
      {"no temporary folder", "/nonexistent/ktb", RLIM_INFINITY},
      {"size limit", nullptr, 4096},
  };
  for (const Case &c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fds[1]);
    std::string messageFile = dir_.path() + "/message.txt";
    // The child takes the changes to standard input, environment, signal handling and limits with
    // it when it ends, so the test process keeps its own.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(fds[0], 0);
      close(fds[0]);
      clearerr(stdin);
      if (c.tmpdir) setenv("TMPDIR", c.tmpdir, 1);
      // By default this signal kills the process at the limit. Ignored, it lets the write fail
      // with an error that the reader can report.
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit = {c.sizeLimit, c.sizeLimit};
      if (c.sizeLimit != RLIM_INFINITY) setrlimit(RLIMIT_FSIZE, &limit);
      int result = table_->readFile(&model_, nullptr, nullptr, 0, nullptr, 0, nullptr, 0);
      int polygons = static_cast<int>(topPolygons().size());
      std::string message = messageGetLastError();
      rlimit none = {RLIM_INFINITY, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &none);
      FILE *out = std::fopen(messageFile.c_str(), "w");
      if (out) {
        std::fprintf(out, "%s", message.c_str());
        std::fclose(out);
      }
      // _exit leaves without running the exit handlers inherited from the test program. Status 0
      // means that the read failed and left no polygons, as wanted.
      _exit(result == 0 && polygons == 0 ? 0 : 1);
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Tells a child that ended by itself from one killed by a signal, whose exit status would mean
    // nothing.
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name << ": the read did not fail";
    FILE *in = std::fopen(messageFile.c_str(), "r");
    ASSERT_NE(in, nullptr) << c.name;
    // Starts empty, so that a message file without content fails the search below and is not read
    // as garbage.
    char message[512] = "";
    std::fgets(message, sizeof message, in);
    std::fclose(in);
    EXPECT_NE(std::string(message).find("temporary file"), std::string::npos) << c.name << ": " << message;
  }
}
