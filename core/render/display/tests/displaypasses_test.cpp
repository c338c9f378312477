// The OpenGL state each pass of the solution and model displays draws
// with: blending, depth writes, shading and the outline offset, read back
// from the context by the poll callback, which both displays ask while a
// pass draws. The expected rows are the displays' pass tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenedraw_fixtures.h"

namespace {

enum Offset { OFF, BACK, FRONT };  // none, -1 (pushed back), +1 (pulled forward)

struct PassState {
  int pass;
  GLint source, destination;
  bool depthWrites;
  GLint shading;
  Offset offset;
};

bool operator==(const PassState &a, const PassState &b) {
  return a.pass == b.pass && a.source == b.source && a.destination == b.destination &&
         a.depthWrites == b.depthWrites && a.shading == b.shading && a.offset == b.offset;
}

std::ostream &operator<<(std::ostream &out, const PassState &s) {
  return out << "{pass " << s.pass << ", blend " << s.source << "/" << s.destination
             << ", depth " << s.depthWrites << ", shading " << s.shading << ", offset "
             << s.offset << "}";
}

std::vector<PassState> &passesRecorded() {
  static std::vector<PassState> states;
  return states;
}

// Records the state of a pass the first time the pass asks.
int recordPass(int) {
  if (!passesRecorded().empty() && passesRecorded().back().pass == displayGetPass()) return 0;
  PassState s{};
  s.pass = displayGetPass();
  glGetIntegerv(GL_BLEND_SRC, &s.source);
  glGetIntegerv(GL_BLEND_DST, &s.destination);
  GLboolean depth = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
  s.depthWrites = depth == GL_TRUE;
  glGetIntegerv(GL_SHADE_MODEL, &s.shading);
  GLfloat factor = 0.0f;
  glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
  s.offset = !glIsEnabled(GL_POLYGON_OFFSET_FILL) ? OFF : (factor > 0 ? BACK : FRONT);
  passesRecorded().push_back(s);
  return 0;
}

// What a draw starts from: a state no pass sets by chance, so that a pass
// that leaves a word alone shows it.
void oddStartingState() {
  glBlendFunc(GL_ONE, GL_ONE);
  glDepthMask(GL_FALSE);
  glShadeModel(GL_FLAT);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

constexpr GLint ONE = GL_ONE, ZERO = GL_ZERO, SA = GL_SRC_ALPHA, OMSA = GL_ONE_MINUS_SRC_ALPHA,
                SC = GL_SRC_COLOR, FLAT = GL_FLAT, SMOOTH = GL_SMOOTH;

struct Case {
  const char *name;
  int mode;
  bool smoothLines;
  bool transparent;
  std::vector<PassState> passes;
};

// The states of the passes a draw runs in the case's mode and smoothing.
template <class Draw>
std::vector<PassState> passesOf(const Case &c, Draw draw) {
  displaySetMode(c.mode, INT_MAX, 1);
  displaySetLineSmooth(c.smoothLines);
  displaySetOutlineOffsetOff(0);  // the offsets are made only when asked for
  displaySetPollCallback(recordPass);
  passesRecorded().clear();
  oddStartingState();
  draw();
  displaySetPollCallback(nullptr);
  return passesRecorded();
}

std::vector<vec3> facingSquare() { return solfix::square({0, 0, 0}, {0, -1, 0}, 0.5f); }

}  // namespace

TEST_F(SceneDrawTest, SolutionPassesDrawWithTheirOwnState) {
  // "transparent": transparency shown for the one glass square.
  const Case cases[] = {
      {"shaded, transparent", DISPLAY_SHADED, false, true,
       {{0, ONE, ZERO, true, FLAT, OFF},
        {4, ZERO, SC, false, SMOOTH, OFF},
        {5, SA, OMSA, false, SMOOTH, OFF}}},
      {"mesh, transparent", DISPLAY_MESH, false, true,
       {{0, ONE, ZERO, true, FLAT, BACK},
        {2, ONE, ZERO, false, FLAT, FRONT},
        {4, ZERO, SC, false, SMOOTH, BACK},
        {5, SA, OMSA, false, SMOOTH, BACK}}},
      {"shaded, simple", DISPLAY_SHADED, false, false,
       {{0, ONE, ZERO, true, FLAT, OFF}, {2, ONE, ZERO, true, FLAT, OFF}}},
      {"hidden line", DISPLAY_HIDDEN_LINE, false, false,
       {{0, ONE, ZERO, true, FLAT, BACK}, {2, ONE, ZERO, false, FLAT, FRONT}}},
      {"hidden line, smooth lines", DISPLAY_HIDDEN_LINE, true, false,
       {{0, ONE, ZERO, true, FLAT, BACK}, {2, SA, OMSA, false, FLAT, FRONT}}},
      {"wireframe", DISPLAY_WIREFRAME, false, false,
       {{0, ONE, ONE, true, FLAT, OFF}, {2, ONE, ONE, true, FLAT, OFF}}},
      {"wireframe, smooth lines", DISPLAY_WIREFRAME, true, false,
       {{0, SA, OMSA, true, FLAT, OFF}, {2, SA, OMSA, true, FLAT, OFF}}},
      {"colour outline, smooth lines", DISPLAY_COLOR_OUTLINE, true, false,
       {{0, SA, ONE, true, FLAT, OFF}, {2, SA, ONE, true, FLAT, OFF}}},
  };
  addPolygon(facingSquare(), nullptr, material("glass", {0.2f, 0.9f, 0.2f}, 0.5f));
  ASSERT_EQ(build(), 1);
  displayUpdateToneMap();
  view v = look({0, -3, 0}, {0, 0, 0});
  for (const Case &c : cases) {
    displaySetTransparency(c.transparent);
    EXPECT_EQ(passesOf(c, [&] { displayDrawSolution(&v, 0, 0); }), c.passes) << c.name;
  }
}

TEST_F(SceneDrawTest, ModelPassesDrawWithTheirOwnState) {
  const Case cases[] = {
      {"shaded", DISPLAY_SHADED, false, false, {{0, ONE, ZERO, true, FLAT, OFF}}},
      {"shaded, transparent", DISPLAY_SHADED, false, true,
       {{0, ONE, ZERO, true, FLAT, OFF},
        {4, ZERO, SC, false, FLAT, OFF},
        {5, SA, OMSA, false, FLAT, OFF}}},
      {"mesh, transparent", DISPLAY_MESH, false, true,
       {{0, ONE, ZERO, true, FLAT, BACK},
        {2, ONE, ZERO, false, FLAT, FRONT},
        {4, ZERO, SC, false, FLAT, BACK},
        {5, SA, OMSA, false, FLAT, BACK}}},
      {"hidden line, smooth lines", DISPLAY_HIDDEN_LINE, true, false,
       {{0, ONE, ZERO, true, FLAT, BACK}, {2, SA, OMSA, false, FLAT, FRONT}}},
      {"wireframe", DISPLAY_WIREFRAME, false, false, {{0, ONE, ONE, true, FLAT, OFF}}},
      {"wireframe, smooth lines", DISPLAY_WIREFRAME, true, false,
       {{0, SA, OMSA, true, FLAT, OFF}}},
      {"colour outline, smooth lines", DISPLAY_COLOR_OUTLINE, true, false,
       {{0, SA, ONE, true, FLAT, OFF}}},
  };
  view v = look({0, -3, 0}, {0, 0, 0});
  entity *square = addPolygon(facingSquare());
  for (const Case &c : cases) {
    entitySetAttr(square, material(c.name, {0.5f, 0.5f, 0.5f}, c.transparent ? 0.5f : 0.0f));
    EXPECT_EQ(passesOf(c, [&] { displayDrawModel(&model_, &v, 0); }), c.passes) << c.name;
  }
}
