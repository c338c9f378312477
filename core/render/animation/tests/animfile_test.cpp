// The animation file: reading, writing, the round trip, and damaged files.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "animation.h"
#include "animfile.h"
#include "keyframe.h"
#include "motionspline.h"
#include "qvmessage.h"
#include "view.h"
#include "viewmatrix.h"

namespace {

// Several keys of every look mode, handles of every form, both motions.
const char *const kFile =
    "QVA02A\n"
    "\n"
    "fps\t25\n"
    "start\t1s\n"
    "end\t9s\n"
    "loop\tfalse\n"
    "path {\n"
    "  {\n"
    "    0 0 0\n"
    "    tangent { , 2 0 0 }\n"
    "    along\n"
    "    twist 15.00000042\n"  // 15 degrees as single-precision radians
    "    projection { 60 0.1 100 }\n"
    "  }\n"
    "  {\n"
    "    10 0 0\n"
    "    tangent { -2 0 0, 2 1 0 }\n"
    "    anticipate { 1.5s }\n"
    "    projection { 45 0.5 200 }\n"
    "  }\n"
    "  {\n"
    "    20 5 0\n"
    "    tangent { , 2 0 0.5 }\n"
    "    orientation { 0.5 0.5 0.5 0.5 }\n"
    "    projection { 50 0.25 150 }\n"
    "  }\n"
    "  {\n"
    "    30 5 2\n"
    "    tangent { -2 0 0 }\n"
    "    pointat { 40 5 0, -1 0 0 }\n"
    "\n"
    "    projection { 30 1 1000 }\n"
    "  }\n"
    "}\n"
    "\n"
    "motion {\n"
    "  {\n"
    "    0 0\n"
    "    tangent { , 1 2 }\n"
    "  }\n"
    "  {\n"
    "    5 20\n"
    "    tangent { -1 -5, 1 5 }\n"
    "  }\n"
    "  {\n"
    "    10 40\n"
    "    tangent { -1 -2 }\n"
    "  }\n"
    "}\n"
    "lamotion {\n"
    "  active\ttrue\n"
    "  {\n"
    "    0 0\n"
    "    tangent { , 2 4 }\n"
    "  }\n"
    "  {\n"
    "    10 25\n"
    "    tangent { -2 -4 }\n"
    "  }\n"
    "}\n";

// The minimal file around a body: a path and a two-point motion follow it.
std::string withBody(const std::string &body) {
  // The body goes between the header and a valid path and motion, so an item in it is read before
  // those two, and a failure can be put down to the body. The header fills the first six
  // characters, which lets a test swap it in place.
  return "QVA02A\n" + body + "\npath { { 0 0 0 } { 1 0 0 } }\nmotion { { 0 0 } { 1 1 } }\n";
}

// Reading reports failure through the stream's state. The target may already hold an animation;
// the tests for damaged files depend on that.
bool read(const std::string &text, Animation &animation) {
  std::istringstream in(text);
  in >> animation;
  return !in.fail();
}

std::string written(const Animation &animation) {
  std::ostringstream out;
  out << animation;
  // An EXPECT does not leave the function, so the caller still gets the text written so far to
  // compare or print.
  EXPECT_TRUE(out.good());
  return out.str();
}

// A message template as a pattern: its arguments match any text.
std::regex templatePattern(int number) {
  const std::string text = messageTextLookup("qvmsg", number);
  std::string pattern;
  for (size_t i = 0; i < text.size(); i++) {
    // An argument is a percent sign and a digit, optionally followed by a format between
    // exclamation marks. For "%1!d!" the index moves to the digit, then to the closing mark, and
    // the loop's own step goes past it, so one ".*" stands for the whole argument.
    if (text[i] == '%' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      i++;
      if (i + 1 < text.size() && text[i + 1] == '!') i = text.find('!', i + 2);
      pattern += ".*";
    } else {
      // Characters with a meaning in patterns are escaped, so a full stop or bracket in the
      // message matches just itself.
      if (std::strchr("\\^$.|?*+()[]{}", text[i])) pattern += '\\';
      pattern += text[i];
    }
  }
  // Empty template text becomes a pattern that matches nothing but an empty message, so a number
  // without a template cannot pass for a message that has text.
  return std::regex(text.empty() ? "^$" : pattern);
}

// Point indices count handles as well as knots. Knot k sits at 3k, its outgoing handle at 3k + 1
// and its incoming one at 3k - 1, so four knots make ten points, 0 to 9.
float coord(const Spline *s, int i, int axis) { return s->GetCoord(i, axis); }

}  // namespace

TEST(AnimationFile, WritesWhatItReadsAndReadsWhatItWrites) {
  Animation animation;
  ASSERT_TRUE(read(kFile, animation)) << messageGetLastError();
  const std::string first = written(animation);
  // The text above is in the writer's own layout, so a change of tab, indent, blank line, item
  // order or number format in the writer fails here.
  EXPECT_EQ(first, kFile);
  Animation again;
  ASSERT_TRUE(read(first, again)) << messageGetLastError();
  // The second pass starts from written text and must give the same text again, which shows that
  // nothing drifts from one save to the next.
  EXPECT_EQ(written(again), first);
}

TEST(AnimationFile, ReadsSettingsKeysAndHandles) {
  Animation a;
  ASSERT_TRUE(read(kFile, a)) << messageGetLastError();
  EXPECT_EQ(a.GetFPS(), 25);
  EXPECT_FLOAT_EQ(a.GetStartTime(), 1);
  EXPECT_FLOAT_EQ(a.GetEndTime(), 9);
  // The look-at motion counts as used here because it is marked active and has two points; with
  // one point it is not, as a later test checks.
  EXPECT_EQ(a.GetUseMotion(1), 1);
  KeyframeSpline *path = a.GetPath();
  ASSERT_EQ(path->GetNumControl(), 4);
  EXPECT_EQ(path->IsLoop(), 0);

  // What the four knots of the path should hold, in file order. The twist is in degrees, as in the
  // file, and is 0 where the key gives none.
  struct Key {
    Keyframe::LookatMode mode;
    float fieldOfView, nearClip, farClip, twistDegrees;
  } keys[] = {{Keyframe::Along, 60, 0.1f, 100, 15},
              {Keyframe::Anticipate, 45, 0.5f, 200, 0},
              {Keyframe::FixedDirection, 50, 0.25f, 150, 0},
              {Keyframe::FixedPoint, 30, 1, 1000, 0}};
  for (int k = 0; k < 4; k++) {
    // Keys belong to knots, so the index goes up in threes: 0, 3, 6, 9.
    const Keyframe *key = path->GetKeyframe(3 * k);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetLookatMode(), keys[k].mode) << "key " << k;
    EXPECT_FLOAT_EQ(key->GetFieldOfView(), keys[k].fieldOfView) << "key " << k;
    EXPECT_FLOAT_EQ(key->GetNear(), keys[k].nearClip) << "key " << k;
    EXPECT_FLOAT_EQ(key->GetFar(), keys[k].farClip) << "key " << k;
    // The third key is given by an orientation instead of a twist, so its twist is left out of the
    // comparison.
    if (keys[k].mode != Keyframe::FixedDirection) {
      // The key holds radians and the file degrees: 15 degrees are about 0.2618 radians.
      EXPECT_NEAR(key->GetTwist() * 180 / M_PI, keys[k].twistDegrees, 1e-4) << "key " << k;
    }
  }
  EXPECT_FLOAT_EQ(path->GetKeyframe(3)->GetAnticipateTime(), 1.5f);
  EXPECT_FLOAT_EQ(path->GetKeyframe(6)->GetOrientation()[0], 0.5f);

  // Handles: the comma form joins (the incoming one mirrors), both forms do not.
  struct Point {
    int index;
    float x, y, z;
  } points[] = {{1, 2, 0, 0}, {2, 8, 0, 0}, {4, 12, 1, 0}, {5, 18, 5, -0.5f}, {7, 22, 5, 0.5f}, {8, 28, 5, 2}};
  // The file gives handles as offsets from their knot, the spline as positions. Point 4 is 10 0 0
  // plus 2 1 0, that is 12 1 0. The knot at 20 5 0 has just an outgoing offset of 2 0 0.5, so its
  // incoming handle, point 5, is the mirror at 18 5 -0.5.
  for (const Point &p : points) {
    EXPECT_FLOAT_EQ(coord(path, p.index, 0), p.x) << "point " << p.index;
    EXPECT_FLOAT_EQ(coord(path, p.index, 1), p.y) << "point " << p.index;
    EXPECT_FLOAT_EQ(coord(path, p.index, 2), p.z) << "point " << p.index;
  }
  EXPECT_EQ(path->IsJoined(3), 0);
  EXPECT_NE(path->IsJoined(6), 0);

  // The look-at curve follows the path except at the fixed point.
  Spline *lookat = a.GetLookat();
  // The fourth key's pointat gives the target 40 5 0 and an incoming offset of -1 0 0, so the
  // look-at curve has x = 40 at point 9 and 39 at point 8, where the eye path has 30 and 28.
  EXPECT_FLOAT_EQ(coord(lookat, 9, 0), 40);
  EXPECT_FLOAT_EQ(coord(lookat, 8, 0), 39);
  EXPECT_FLOAT_EQ(coord(lookat, 3, 0), 10);
  EXPECT_FLOAT_EQ(path->GetKeyframe(9)->GetTarget()[0], 40);

  // Motion 0 drives the eye and motion 1 the look-at point. Their points are pairs of time and
  // distance, so start and end are the times of the first and last knot.
  MotionSpline *eye = a.GetMotion(0);
  ASSERT_EQ(eye->GetNumControl(), 3);
  EXPECT_FLOAT_EQ(eye->GetStart(), 0);
  EXPECT_FLOAT_EQ(eye->GetEnd(), 10);
  // Point 2 is the incoming handle of the middle knot: 5 20 plus the offset -1 -5 gives 4 15.
  EXPECT_FLOAT_EQ(coord(eye, 2, 0), 4);
  EXPECT_FLOAT_EQ(coord(eye, 2, 1), 15);
  EXPECT_EQ(a.GetMotion(1)->GetNumControl(), 2);
}

TEST(AnimationFile, TimesTakeTheFrameRateInForceWhereTheyAreRead) {
  struct Case {
    const char *name;
    const char *body;
    // Expected start in seconds, whatever unit the body uses.
    float start;
  } cases[] = {
      {"fps before start", "fps 25 start 50f", 2},
      {"start before fps", "start 50f fps 25", 1.66667f},
      {"hours", "start 1h", 3600},
      {"minutes of a real", "start 1.5m", 90},
      {"timecode", "start 1:02:03.15", 3723.5f},
      {"braced", "start { 3s }", 3},
      {"integer", "start 7", 7},
  };
  // A frame count turns into seconds as it is read. After "fps 25", 50f is 50 / 25 = 2; before it
  // the default rate of 30 applies, and 50 / 30 = 1.66667 stays although the rate changes later.
  // The timecode ends in frames: 3600 + 120 + 3 + 15 / 30 = 3723.5.
  for (const Case &c : cases) {
    Animation a;
    ASSERT_TRUE(read(withBody(c.body), a)) << c.name << ": " << messageGetLastError();
    EXPECT_FLOAT_EQ(a.GetStartTime(), c.start) << c.name;
  }
}

TEST(AnimationFile, MissingItemsTakeTheirDefaults) {
  // The projection stands at the top level, ahead of the path, and neither key has one of its own.
  // The first key has a twist and the second has not, which shows what passes from key to key.
  const std::string text =
      "QVA02A\nprojection { 40 0.5 50 }\n"
      "path { { 0 0 0 twist 20 } { 1 0 0 } }\nmotion { { 0 0 } { 4 1 } }\n"
      "lamotion { active true { 0 0 } }\n";
  Animation a;
  ASSERT_TRUE(read(text, a)) << messageGetLastError();
  EXPECT_FLOAT_EQ(a.GetEndTime(), 4) << "no end: the eye motion's";
  EXPECT_EQ(a.GetUseMotion(1), 0) << "a look-at motion of one point is not used";
  const Keyframe *second = a.GetPath()->GetKeyframe(3);
  // Twist and orientation behave differently for a key that gives neither: the twist goes back to
  // 0, while the orientation is the one the twisted first key ended up with, compared exactly.
  EXPECT_EQ(second->GetTwist(), 0) << "the twist does not carry over";
  const float *rolled = a.GetPath()->GetKeyframe(0)->GetOrientation();
  for (int k = 0; k < 4; k++) EXPECT_EQ(second->GetOrientation()[k], rolled[k]) << "the orientation carries over, " << k;
  // A key without a projection takes the top-level one; without that as well, as in the plain file
  // below, it gets 60 0.1 100.
  EXPECT_FLOAT_EQ(second->GetFieldOfView(), 40);
  EXPECT_FLOAT_EQ(second->GetNear(), 0.5f);
  EXPECT_FLOAT_EQ(second->GetFar(), 50);

  Animation plain;
  ASSERT_TRUE(read(withBody(""), plain));
  EXPECT_FLOAT_EQ(plain.GetPath()->GetKeyframe(0)->GetFieldOfView(), 60);
  EXPECT_FLOAT_EQ(plain.GetPath()->GetKeyframe(0)->GetNear(), 0.1f);
  EXPECT_FLOAT_EQ(plain.GetPath()->GetKeyframe(0)->GetFar(), 100);
}

TEST(AnimationFile, PointatWithoutHandlesIsWrittenBare) {
  const std::string text =
      "QVA02A\npath { { 0 0 0 } { 5 0 0 pointat { 1 2 3 } } { 9 0 0 } }\nmotion { { 0 0 } { 1 1 } }\n";
  Animation a;
  ASSERT_TRUE(read(text, a)) << messageGetLastError();
  Spline *lookat = a.GetLookat();
  EXPECT_NE(lookat->IsJoined(3), 0);
  // With no offsets given, both handles of the look-at knot lie on the knot itself, so points 2, 3
  // and 4 share the target 1 2 3.
  for (int i = 2; i <= 4; i++) {
    EXPECT_FLOAT_EQ(coord(lookat, i, 0), 1) << i;
    EXPECT_FLOAT_EQ(coord(lookat, i, 2), 3) << i;
  }
  // The blank line after the item belongs to the format, as in the sample file at the top, so the
  // search includes it.
  EXPECT_NE(written(a).find("    pointat { 1 2 3 }\n\n"), std::string::npos) << written(a);
}

TEST(AnimationFile, ALoopRepeatingTheFirstPointReadsClosed) {
  // Knot 0 joined with its outgoing handle, the last knot with two free
  // handles, the closing knot's incoming handle not the mirror of knot 0's.
  const std::string text =
      "QVA02A\nloop true\n"
      "path { { 0 0 0 tangent { , 1 0 0 } } { 10 0 0 } { 10 10 0 tangent { 2 -1 0, -1 3 0 } }\n"
      "       { 0 0 0 tangent { -3 -1 0 } } }\n"
      "motion { { 0 0 } { 1 1 } }\n";
  Animation a;
  ASSERT_TRUE(read(text, a)) << messageGetLastError();
  KeyframeSpline *path = a.GetPath();
  EXPECT_EQ(path->IsLoop(), 1);
  // The fourth key already repeats the first, so closing adds no further knot. The size follows
  // from the count: 3 * 4 - 2 = 10 points.
  EXPECT_EQ(path->GetNumControl(), 4);
  EXPECT_EQ(path->GetSize(), 10);
  struct Point {
    int index;
    float x, y;
    const char *what;
  } points[] = {
      {9, 0, 0, "the closing knot"},
      {8, -3, -1, "the closing knot's incoming handle as written"},
      {1, 1, 0, "knot 0's outgoing handle as written"},
      {7, 9, 13, "the last knot's outgoing handle as written"},
      {5, 12, 9, "the last knot's incoming handle"},
  };
  // The cast gives both list entries one type, which the braced list needs. The keys set no look
  // mode, so the look-at curve must match the eye path at these points. The values are knot plus
  // offset: point 7 is 10 10 plus -1 3, that is 9 13, and point 5 is 10 10 plus 2 -1, that is 12
  // 9.
  for (const Spline *curve : {static_cast<Spline *>(path), a.GetLookat()})
    for (const Point &p : points) {
      EXPECT_FLOAT_EQ(coord(curve, p.index, 0), p.x) << p.what << (curve == path ? "" : " (look-at)");
      EXPECT_FLOAT_EQ(coord(curve, p.index, 1), p.y) << p.what << (curve == path ? "" : " (look-at)");
    }
  // Segments are numbered by the knot they end at, so 1 to 3 cover the whole lap, the closing
  // stretch included.
  EXPECT_NEAR(path->GetLength(), path->GetLength(1) + path->GetLength(2) + path->GetLength(3), 1e-4);
  const std::string first = written(a);
  Animation again;
  ASSERT_TRUE(read(first, again));
  // The input is not in the writer's layout, so the first written text, not the input, is what the
  // second must equal.
  EXPECT_EQ(written(again), first);
}

TEST(AnimationFile, AClosedPathKeepsItsHandlesThroughAFile) {
  // Closed by hand: knot 0 joined afterwards (its handle and the closing one
  // are not mirrors), the knot before the closing one with free handles.
  Animation a;
  KeyframeSpline *path = a.GetPath();
  const float knots[3][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  // The index for appending is that of the next knot. With one knot the size is 1 and with two it
  // is 4, so size + 2 gives 3 and then 6.
  for (const float *knot : knots) path->Add(path->GetSize() + 2, knot, nullptr);
  // The third knot is freed before its outgoing handle, point 7, is moved; were it joined, the
  // incoming handle would follow as a mirror.
  path->SetJoined(6, 0);
  // Closing three knots adds a fourth that repeats the first. Points 7 and 8, the handles of the
  // closing segment moved below, exist from here on.
  path->SetLooped(1);
  // On a closed path point 8 acts as knot 0's incoming handle, so the knot is freed to let points
  // 8 and 1 be placed independently.
  path->SetJoined(0, 0);
  const struct {
    int index;
    float at[3];
  } moves[] = {{7, {11, 15, 0}}, {8, {-2, 6, 0}}, {1, {1, -3, 0}}};
  for (const auto &m : moves) path->Move(m.index, m.at);
  // Joining comes after the moves, so the uneven pair stays: -2 6 is 1 -3 reversed and twice as
  // long. Joining first would make the moves mirror each other.
  path->SetJoined(0, 1);
  // The eye motion needs two points, or the reader would refuse the written file.
  const float from[3] = {0, 0, 0}, to[3] = {1, 1, 0};
  a.GetMotion(0)->Add(a.GetMotion(0)->GetSize() + 2, from);
  a.GetMotion(0)->Add(a.GetMotion(0)->GetSize() + 2, to);

  const std::string text = written(a);
  Animation back;
  ASSERT_TRUE(read(text, back)) << messageGetLastError();
  // Exact equality, not nearness: the written digits must be enough to restore the same floats.
  for (int i = 0; i < path->GetSize(); i++)
    for (int k = 0; k < 3; k++) EXPECT_EQ(coord(back.GetPath(), i, k), coord(path, i, k)) << "point " << i << " axis " << k;
  EXPECT_EQ(written(back), text);
}

TEST(AnimationFile, NewerFilesSkipUnknownItems) {
  // Three unknown items of different shape: a block with another block inside, a number and a
  // word. The reader must skip each one whole to find the path that follows.
  const std::string body = "camera { a { b } 1 } colour 3 mode wide";
  for (const char *header : {"QVA02B", "QVA03A"}) {
    std::string text = withBody(body);
    // The replacement header has the same six characters' length, so the rest of the text stays as
    // it was.
    text.replace(0, 6, header);
    Animation a;
    EXPECT_TRUE(read(text, a)) << header << ": " << messageGetLastError();
  }
  Animation strict;
  // The same body under QVA02A is an error, so skipping depends on the header and not on the item.
  EXPECT_FALSE(read(withBody(body), strict));
}

TEST(AnimationFile, StartAndEndAreWrittenWithinTheEyeMotion) {
  Animation a;
  ASSERT_TRUE(read("QVA02A\nstart -5 end 30\npath { { 0 0 0 } { 1 0 0 } }\nmotion { { 0 0 } { 10 1 } }\n", a));
  const std::string text = written(a);
  // The eye motion runs from 0 to 10, so -5 is written as 0 and 30 as 10. The limits touch the
  // text alone; the animation keeps its own values, as the next two checks show.
  EXPECT_NE(text.find("start\t0s\nend\t10s\n"), std::string::npos) << text;
  EXPECT_FLOAT_EQ(a.GetStartTime(), -5);
  EXPECT_FLOAT_EQ(a.GetEndTime(), 30);
}

TEST(AnimationFile, DamagedFilesFailWithTheirMessageAndLeaveTheTarget) {
  struct Case {
    const char *name;
    std::string text;
    // Number of the message template that the failure must be reported with.
    int number;
  } cases[] = {
      {"not an animation", "QVB02A\n", 4716},
      {"a number first", "12 path", 4716},
      {"nothing after the header", "QVA02A\n", 4720},
      {"a brace at the top", "QVA02A\n{ }", 4717},
      {"a bad character at the top", "QVA02A\n\x01", 4719},
      {"unknown keyword", withBody("camera 1"), 4714},
      {"fps not an integer", withBody("fps 2.5"), 4709},
      {"start a word", withBody("start soon"), 4710},
      {"start a brace", withBody("start }"), 4704},
      {"start open at the end", "QVA02A\nstart {", 4705},
      {"start a bad token in braces", withBody("start { 12:3 }"), 4706},
      {"start braces in braces", withBody("start { { 1 } }"), 4707},
      {"start empty braces", withBody("start { }"), 4707},
      {"start two in braces", withBody("start { 1 2 }"), 4708},
      {"loop not boolean", withBody("loop yes"), 4712},
      {"projection short", withBody("projection { 1 2 }"), 4711},
      {"projection unbraced", withBody("projection 1 2 3"), 4704},
      {"path not braced", "QVA02A\npath 3", 4704},
      {"path point not closed", "QVA02A\npath { { 0 0 0 }", 4708},
      {"path point short", "QVA02A\npath { { 0 x 0 } }", 4711},
      {"path attribute unknown", "QVA02A\npath { { 0 0 0 zoom } }", 4714},
      {"tangent empty", "QVA02A\npath { { 0 0 0 tangent { } } }", 4711},
      {"tangent unclosed", "QVA02A\npath { { 0 0 0 tangent { 1 0 0 1 } } }", 4708},
      {"twist a word", "QVA02A\npath { { 0 0 0 twist much } }", 4711},
      {"anticipate a word", "QVA02A\npath { { 0 0 0 anticipate long } }", 4710},
      {"pointat bad end", "QVA02A\npath { { 0 0 0 pointat { 1 2 3 ; } } }", 4713},
      {"orientation short", "QVA02A\npath { { 0 0 0 orientation { 1 0 0 } } }", 4711},
      {"lamotion without active", "QVA02A\nlamotion { { 0 0 } }", 4715},
      {"motion point time a word", "QVA02A\nmotion { { x 0 } }", 4710},
      {"motion point distance a time", "QVA02A\nmotion { { 0 1s } }", 4711},
      {"motion attribute unknown", "QVA02A\nmotion { { 0 0 speed } }", 4714},
      {"one eye motion point", "QVA02A\npath { { 0 0 0 } }\nmotion { { 0 0 } }\n", 4718},
      {"second path", "QVA02A\npath { } path { }", 4721},
      {"no path", "QVA02A\nmotion { { 0 0 } { 1 1 } }\n", 4722},
      {"no motion", "QVA02A\npath { }\n", 4722},
      {"unknown item of a newer file, punctuation", "QVA02B\ncamera ;", 4704},
      {"unknown block of a newer file, open", "QVA02B\ncamera { {", 4705},
      {"unknown block of a newer file, bad token", "QVA02B\ncamera { 1:2 }", 4706},
  };
  Animation before;
  ASSERT_TRUE(read(kFile, before));
  // The target's state is compared through its written text, which covers settings, keys, handles
  // and motions together.
  const std::string kept = written(before);
  for (const Case &c : cases) {
    Animation a;
    // The target is filled afresh for each case, so a reader that stored parts before finding the
    // damage would show up in the comparison at the end.
    ASSERT_TRUE(read(kFile, a));
    // Clearing the error first keeps a message left by the previous case from passing for this
    // one.
    messageClearError();
    std::istringstream in(c.text);
    in >> a;
    EXPECT_TRUE(in.fail()) << c.name;
    EXPECT_NE(messageHasError(), 0) << c.name;
    const std::string message = messageGetLastError();
    // The whole message must fit the template, not just a part of it, so text before or after it
    // fails.
    EXPECT_TRUE(std::regex_match(message, templatePattern(c.number))) << c.name << ": " << message;
    EXPECT_EQ(written(a), kept) << c.name;
  }
}

// The line told is the one that holds the fault, though the reader has
// looked past its end for the token's end.
TEST(AnimationFile, ErrorsNameTheLineAtFault) {
  struct Case {
    const char *name;
    std::string text;
    const char *told;
  } cases[] = {
      {"a word for the frame rate", "QVA02A\n\nfps\tabc\nstart\t0s\n", "Line 3 of"},
      {"a word at the end of a line", "QVA02A\nfps\t30\nstart\tsoon\n\nend\t1s\n", "Line 3 of"},
      {"a word at the end of the file", "QVA02A\nloop\tyes", "Line 2 of"},
      {"an unknown keyword on a line of its own", "QVA02A\nfps 30\ncamera\n\n", "Line 3 of"},
  };
  for (const Case &c : cases) {
    Animation a;
    messageClearError();
    std::istringstream in(c.text);
    in >> a;
    EXPECT_TRUE(in.fail()) << c.name;
    const std::string message = messageGetLastError();
    // Searching backwards from position 0 can match at the very beginning alone, so this is a
    // prefix test; the rest of the message is left open.
    EXPECT_EQ(message.rfind(c.told, 0), 0u) << c.name << ": " << message;
  }
}

namespace {
// The callback is a plain function with no context argument, so its reports collect here. Clear
// the list before each run that is to be judged.
std::vector<float> reported;
void record(float fraction) { reported.push_back(fraction); }

void expectRising(const char *what) {
  ASSERT_GE(reported.size(), 2u) << what;
  // Equal neighbours are allowed; a step back is not.
  for (size_t i = 1; i < reported.size(); i++) EXPECT_LE(reported[i - 1], reported[i]) << what << " report " << i;
  EXPECT_EQ(reported.back(), 1.0f) << what;
  // The number of updates is a request, so up to twice the four asked for are accepted.
  EXPECT_LE(reported.size(), 8u) << what << ": four updates asked for";
}
}  // namespace

TEST(AnimationFile, FilesReportProgressWhenAsked) {
  QvScratchDir dir;
  const std::string name = dir.file("camera.qva");
  {
    std::ofstream file(name);
    file << kFile;
  }
  // The callback is set on the class, not on one animation, so it stays in force until it is reset
  // below.
  Animation::SetIOCallback(record, 4);
  reported.clear();
  Animation a;
  {
    // The writing stream above went out of scope first, so its buffer has reached the file before
    // this one opens it.
    std::ifstream file(name);
    file >> a;
    EXPECT_TRUE(file.good());
  }
  expectRising("reading");
  EXPECT_EQ(a.GetPath()->GetNumControl(), 4);

  reported.clear();
  std::ostringstream out;
  out << a;
  expectRising("writing");
  // Writing must report its very beginning as 0; for reading the first value is not checked.
  EXPECT_EQ(reported.front(), 0.0f);
  Animation::SetIOCallback(nullptr, 0);

  reported.clear();
  std::ostringstream quiet;
  quiet << a;
  EXPECT_TRUE(reported.empty());
  // Reporting progress must not alter the output: the text is the same with and without a
  // callback.
  EXPECT_EQ(quiet.str(), out.str());
}

TEST(AnimationFile, AFailedWriteStaysVisible) {
  Animation a;
  // Unbuffered, so that the device's refusal reaches the writer's own writes
  // rather than a flush after it.
  std::ofstream full;
  // The buffer is switched off before the file is opened, because in libstdc++ the request has no
  // effect on a file already open.
  full.rdbuf()->pubsetbuf(nullptr, 0);
  full.open("/dev/full");
  // The Linux device /dev/full opens normally and then refuses writes as if the disk were full.
  // Without it the test has nothing to check.
  ASSERT_TRUE(full.is_open());
  full << a;
  EXPECT_TRUE(full.fail());
  std::ostringstream fine;
  fine << a;
  // The same empty animation goes to a string stream without error, so the failure above came from
  // the device and not from the content.
  EXPECT_TRUE(fine.good());
}

// Three keys with loop true, the first not repeated: every key is kept and
// the closing segment runs from the third back to the first, so that the
// camera passes all three. Written back, the file repeats the first key
// last, and reads back the same.
TEST(AnimationFile, ALoopThatDoesNotRepeatTheFirstPointKeepsItsLastPoint) {
  const std::string text =
      "QVA02A\nloop true\n"
      "path { { 0 0 1.5 } { 2 2 1.5 } { 3.5 0 1.5 } }\n"
      "motion { { 0 0 } { 1 30 } }\n";
  Animation a;
  ASSERT_TRUE(read(text, a)) << messageGetLastError();
  KeyframeSpline *path = a.GetPath();
  EXPECT_EQ(path->IsLoop(), 1);
  // Three keys are given and four knots result: the closing knot that repeats the first was added,
  // where the loop that already repeats it gets none.
  ASSERT_EQ(path->GetNumControl(), 4);
  const float keys[3][3] = {{0, 0, 1.5f}, {2, 2, 1.5f}, {3.5f, 0, 1.5f}};
  // The eye along the lap, sampled finely enough to come within 5 mm of a key it passes.
  float nearest[3] = {1e9f, 1e9f, 1e9f};
  for (int step = 0; step <= 20000; step++) {
    // A fresh view for each sample, so that nothing carries over from the one before.
    view v{};
    viewInit(&v, VIEW_PERSPECTIVE, 10.0f);
    a.GetView(step / 20000.0f, &v);
    vec3 eye, target;
    ASSERT_EQ(viewGetEyeTarget(&v, &eye, &target), 1);
    for (int k = 0; k < 3; k++)
      nearest[k] = std::fmin(nearest[k], std::hypot(eye.x - keys[k][0], eye.y - keys[k][1], eye.z - keys[k][2]));
  }
  for (int k = 0; k < 3; k++) EXPECT_LT(nearest[k], 0.005f) << "key " << k;

  const std::string first = written(a);
  EXPECT_NE(first.find("loop\ttrue"), std::string::npos);
  Animation again;
  ASSERT_TRUE(read(first, again)) << first;
  // The repeated key now in the text must not be closed a second time: the count stays at four
  // instead of growing with each save.
  EXPECT_EQ(again.GetPath()->GetNumControl(), 4);
  EXPECT_EQ(written(again), first);
}
