// AnimationParser: the reader of animation files, a recursive descent over
// AnimationLexer into a fresh Animation that replaces the target only after
// a complete read.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <istream>
#include <string>

#include "animation.h"
#include "animfile.h"
#include "animlexer.h"
#include "geompi.h"
#include "keyframe.h"
#include "motionspline.h"
#include "qvmessage.h"

namespace {

// Ends a read; the reason is already the pending error.
struct ReadFailed {};

constexpr unsigned kNumber = 1u << ANIM_INTEGER | 1u << ANIM_REAL;
constexpr unsigned kNumberOrTime = kNumber | 1u << ANIM_TIME;

bool is(AnimToken kind, unsigned kinds) { return (kinds >> kind) & 1u; }

// Whether the path's last control point repeats its first, as the writer
// puts a closed path (to the digits a file holds).
bool EndsOnItsStart(const Spline *path) {
  const int last = path->GetSize() - 1;
  if (path->GetNumControl() < 2) return true;
  for (int k = 0; k < 3; k++) {
    const float a = path->GetCoord(0, k), b = path->GetCoord(last, k);
    if (std::fabs(a - b) > 1e-5f * std::fmax(1.0f, std::fabs(a))) return false;
  }
  return true;
}

}  // namespace

class AnimationParser {
 public:
  explicit AnimationParser(std::istream &in);
  bool Succeeded() const { return succeeded; }
  const Animation &Result() const { return animation; }

 private:
  void Read();
  void TopLevel(const std::string &keyword);
  void SkipValue();
  void PathBlock();
  void PathAttribute(const std::string &keyword, int i, Keyframe &key);
  void MotionBlock(int which);
  // The handles of point p after "{" (or after the comma of a pointat).
  void Handles(Spline &spline, int p, int dimensions);

  [[noreturn]] void Fail(int number);
  [[noreturn]] void FailWithText(int number);
  [[noreturn]] void Missing(const char *block);
  AnimToken Next() { return lexer.animTokenNext(); }
  void Expect(AnimToken kind, int number);
  double NumberOf(unsigned kinds, int number);
  // A number or time token, or one in braces.
  double Value(unsigned kinds, int number);
  bool Boolean();
  void Triple(float out[3]);
  void Progress();

  std::istream &in;
  AnimationLexer lexer;
  Animation animation;
  float projection[3] = {60, 0.1f, 100};  // lens of path points without their own
  bool tolerant = false;
  bool pathSeen = false, motionSeen = false, lamotionSeen = false, endSeen = false, loop = false;
  bool succeeded = false;
  // Progress: reports made, the next fraction to report, the input's extent.
  int reports = 0;
  double threshold = 0;
  std::streamoff start = 0, length = 0;
};

AnimationParser::AnimationParser(std::istream &in) : in(in), lexer(in) {
  try {
    Read();
    succeeded = true;
  } catch (const ReadFailed &) {
    succeeded = false;
  }
}

void AnimationParser::Fail(int number) {
  errno = 0;  // a syntax error, not a system one
  switch (number) {
    case 4716:
    case 4718:
    case 4720:
      messageSetLastError("qvmsg", number);
      break;
    default:
      messageSetLastError("qvmsg", number, lexer.Line());
      break;
  }
  throw ReadFailed();
}

void AnimationParser::FailWithText(int number) {
  errno = 0;
  messageSetLastError("qvmsg", number, lexer.Line(), lexer.Text().c_str());
  throw ReadFailed();
}

void AnimationParser::Missing(const char *block) {
  errno = 0;
  messageSetLastError("qvmsg", 4722, block);
  throw ReadFailed();
}

void AnimationParser::Expect(AnimToken kind, int number) {
  if (Next() != kind) Fail(number);
}

double AnimationParser::NumberOf(unsigned kinds, int number) {
  if (!is(Next(), kinds)) Fail(number);
  return lexer.Value();
}

double AnimationParser::Value(unsigned kinds, int number) {
  AnimToken kind = Next();
  if (kind == ANIM_CLOSE || kind == ANIM_ERROR || kind == ANIM_END) Fail(4704);
  if (kind != ANIM_OPEN) {
    lexer.PushBack();
    return NumberOf(kinds, number);
  }
  // Exactly one token in the braces.
  auto inside = [&] {
    AnimToken k = Next();
    if (k == ANIM_END) Fail(4705);
    if (k == ANIM_ERROR) FailWithText(4706);
    if (k == ANIM_OPEN) FailWithText(4707);
    return k;
  };
  if (inside() == ANIM_CLOSE) FailWithText(4707);
  lexer.PushBack();
  double value = NumberOf(kinds, number);
  if (inside() != ANIM_CLOSE) Fail(4708);
  return value;
}

bool AnimationParser::Boolean() {
  if (Next() == ANIM_WORD) {
    if (lexer.Text() == "true") return true;
    if (lexer.Text() == "false") return false;
  }
  Fail(4712);
}

void AnimationParser::Triple(float out[3]) {
  Expect(ANIM_OPEN, 4704);
  for (int k = 0; k < 3; k++) out[k] = static_cast<float>(NumberOf(kNumber, 4711));
  Expect(ANIM_CLOSE, 4708);
}

void AnimationParser::Progress() {
  AnimationProgressFn callback = Animation::GetIOCallback();
  if (!callback || length <= 0) return;
  std::streamoff at = in.rdstate() ? -1 : static_cast<std::streamoff>(in.tellg());
  if (at < 0) return;
  double fraction = static_cast<double>(at - start) / static_cast<double>(length);
  if (fraction < threshold) return;
  reports++;
  threshold = static_cast<double>(reports) / Animation::GetIOUpdates();
  callback(static_cast<float>(fraction));
}

void AnimationParser::Read() {
  in.unsetf(std::ios::skipws);
  if (Animation::GetIOCallback()) {
    // The extent of the input, for the progress fractions; none when the
    // stream cannot seek.
    std::streampos from = in.tellg();
    if (from != std::streampos(-1) && in.seekg(0, std::ios::end)) {
      std::streampos to = in.tellg();
      in.seekg(from);
      start = from;
      length = to - from;
    }
    in.clear(in.rdstate() & ~std::ios::failbit);
  }
  if (!animation.GetPath() || !animation.GetMotion(0) || !animation.GetMotion(1)) {
    errno = 0;
    messageSetLastError("qvmsg", 4912, static_cast<int>(sizeof(KeyframeSpline)));
    throw ReadFailed();
  }
  lexer.SetFramesPerSecond(animation.GetFPS());

  // The header word QVA, a two-digit version and a revision letter.
  if (Next() != ANIM_WORD || lexer.Text().compare(0, 3, "QVA") != 0) Fail(4716);
  const std::string header = lexer.Text();
  long version = 0;
  std::from_chars(header.data() + 3, header.data() + header.size(), version);
  char revision = header.size() >= 6 ? header[5] : 'A';
  tolerant = version > 2 || (version == 2 && revision > 'A');
  if (Next() == ANIM_END) Fail(4720);
  lexer.PushBack();

  for (;;) {
    Progress();
    AnimToken kind = Next();
    if (kind == ANIM_END) break;
    if (kind == ANIM_ERROR) FailWithText(4719);
    if (kind != ANIM_WORD) Fail(4717);
    TopLevel(lexer.Text());
  }

  if (!pathSeen) Missing("path");
  if (!motionSeen) Missing("motion");
  MotionSpline *eye = animation.GetMotion(0);
  if (eye->GetNumControl() < 2) Fail(4718);
  if (animation.GetMotion(1)->GetNumControl() < 2 && animation.GetUseMotion(1)) animation.ToggleUseMotion(1);
  if (!endSeen) animation.SetEndTime(eye->GetEnd());
  KeyframeSpline *path = animation.GetPath();
  if (loop && !EndsOnItsStart(path)) {
    // A file that does not repeat the first point keeps its last one: the
    // closing segment runs from it back to the first.
    path->SetLooped(1);
  } else if (loop) {
    // The file repeats the first point last; closing appends that copy again
    // and derives the handles on either side of it (the last knot's outgoing
    // one mirrored from its incoming one, the closing incoming one from knot
    // 0's). The file gives both: they are put back as written, on the path
    // and on its look-at curve, without mirroring into knot 0's handle.
    Spline *curves[2] = {path, path->GetLookatSpline()};
    const int size = path->GetSize();
    float written[2][2][3];
    for (int c = 0; c < 2; c++)
      for (int h = 0; h < 2; h++)
        for (int k = 0; k < 3; k++) written[c][h][k] = curves[c]->GetCoord(size - 3 + h, k);
    path->Delete(size - 1);
    path->SetLooped(1);
    if (size >= 4 && path->GetSize() == size && curves[1]->GetSize() == size) {
      for (int c = 0; c < 2; c++) {
        for (int h = 0; h < 2; h++) {
          float *point = curves[c]->GetControlPoint(size - 3 + h);
          for (int k = 0; k < 3; k++) point[k] = written[c][h][k];
        }
        curves[c]->ComputeLength();
      }
    }
  } else {
    path->SetLooped(0);
  }
  if (AnimationProgressFn callback = Animation::GetIOCallback()) callback(1.0f);
}

void AnimationParser::TopLevel(const std::string &keyword) {
  if (keyword == "fps") {
    // An integer token may have more digits than an int holds.
    double value = std::fmax(-2147483647.0, std::fmin(2147483647.0, Value(1u << ANIM_INTEGER, 4709)));
    int fps = static_cast<int>(value);
    animation.SetFPS(fps);
    lexer.SetFramesPerSecond(fps);
  } else if (keyword == "loop") {
    loop = Boolean();
  } else if (keyword == "start") {
    animation.SetStartTime(static_cast<float>(Value(kNumberOrTime, 4710)));
  } else if (keyword == "end") {
    animation.SetEndTime(static_cast<float>(Value(kNumberOrTime, 4710)));
    endSeen = true;
  } else if (keyword == "projection") {
    Triple(projection);
  } else if (keyword == "path" || keyword == "motion" || keyword == "lamotion") {
    bool &seen = keyword == "path" ? pathSeen : keyword == "motion" ? motionSeen : lamotionSeen;
    if (seen) FailWithText(4721);
    seen = true;
    if (keyword == "path")
      PathBlock();
    else
      MotionBlock(keyword == "motion" ? 0 : 1);
  } else if (tolerant) {
    SkipValue();
  } else {
    FailWithText(4714);
  }
}

// A newer file's unknown item: its value or block goes unread.
void AnimationParser::SkipValue() {
  AnimToken kind = Next();
  if (kind == ANIM_END || kind == ANIM_WORD) return lexer.PushBack();
  if (kind == ANIM_PUNCT) Fail(4704);
  if (kind != ANIM_OPEN) return;
  for (int depth = 1; depth > 0;) {
    kind = Next();
    if (kind == ANIM_END) Fail(4705);
    if (kind == ANIM_ERROR) FailWithText(4706);
    if (kind == ANIM_OPEN) depth++;
    if (kind == ANIM_CLOSE) depth--;
  }
}

void AnimationParser::PathBlock() {
  KeyframeSpline *path = animation.GetPath();
  Expect(ANIM_OPEN, 4704);
  // Every point goes in before a placeholder, so that each has an outgoing
  // handle to set.
  const float origin[3] = {0, 0, 0};
  Keyframe key;
  path->AddQuick(0, origin, &key);
  int i = 0;
  while (Next() == ANIM_OPEN) {
    key.SetLookatMode(Keyframe::Along);
    key.SetFieldOfView(projection[0]);
    key.SetNear(projection[1]);
    key.SetFar(projection[2]);
    // The twist starts at 0; the orientation stays as the point before left it.
    key.twist = 0;
    float point[3];
    for (float &c : point) c = static_cast<float>(NumberOf(kNumber, 4711));
    path->AddQuick(i, point, &key);
    while (Next() == ANIM_WORD) {
      PathAttribute(lexer.Text(), i, key);
      Progress();
    }
    lexer.PushBack();
    Expect(ANIM_CLOSE, 4708);
    path->SetKeyframe(i, &key, 0);
    i += 3;
    Progress();
  }
  lexer.PushBack();
  Expect(ANIM_CLOSE, 4708);
  path->Delete(i);
}

void AnimationParser::PathAttribute(const std::string &keyword, int i, Keyframe &key) {
  KeyframeSpline *path = animation.GetPath();
  if (keyword == "tangent") {
    Expect(ANIM_OPEN, 4704);
    Handles(*path, i, 3);
    Expect(ANIM_CLOSE, 4708);
  } else if (keyword == "twist") {
    key.SetTwist(static_cast<float>(NumberOf(kNumber, 4711) * qvgeom::kPi / 180));
  } else if (keyword == "along") {
    key.SetLookatMode(Keyframe::Along);
  } else if (keyword == "anticipate") {
    key.SetAnticipateTime(static_cast<float>(Value(kNumberOrTime, 4710)));
    key.SetLookatMode(Keyframe::Anticipate);
  } else if (keyword == "pointat") {
    Spline *lookat = path->GetLookatSpline();
    Expect(ANIM_OPEN, 4704);
    float at[3];
    for (int k = 0; k < 3; k++) {
      at[k] = static_cast<float>(NumberOf(kNumber, 4711));
      lookat->SetCoord(i, k, at[k]);
    }
    key.SetLookatMode(Keyframe::FixedPoint);
    key.SetTarget(at);
    AnimToken kind = Next();
    if (kind == ANIM_CLOSE) {
      // No handles: both lie on the look-at point.
      lookat->SetJoined(i, 1);
      for (int k = 0; k < 3; k++) lookat->SetCoord(i + 1, k, at[k]);
    } else if (kind == ANIM_PUNCT && lexer.Text() == ",") {
      Handles(*lookat, i, 3);
      Expect(ANIM_CLOSE, 4708);
    } else {
      Fail(4713);
    }
  } else if (keyword == "orientation") {
    Expect(ANIM_OPEN, 4704);
    float q[4];
    for (float &c : q) c = static_cast<float>(NumberOf(kNumber, 4711));
    Expect(ANIM_CLOSE, 4708);
    key.SetLookatMode(Keyframe::FixedDirection);
    key.SetOrientation(q);
  } else if (keyword == "projection") {
    float lens[3];
    Triple(lens);
    key.SetFieldOfView(lens[0]);
    key.SetNear(lens[1]);
    key.SetFar(lens[2]);
  } else {
    FailWithText(4714);
  }
}

void AnimationParser::Handles(Spline &spline, int p, int dimensions) {
  // Offsets from the point; a motion's first one may be a time.
  auto offset = [&](float *out) {
    for (int k = 0; k < dimensions; k++)
      out[k] = static_cast<float>(NumberOf(k == 0 && dimensions == 2 ? kNumberOrTime : kNumber, 4711));
  };
  auto isComma = [&](AnimToken kind) { return kind == ANIM_PUNCT && lexer.Text() == ","; };
  float knot[3] = {spline.GetCoord(p, 0), spline.GetCoord(p, 1), spline.GetCoord(p, 2)};
  auto place = [&](int handle, const float *o) {
    for (int k = 0; k < dimensions; k++) spline.SetCoord(handle, k, knot[k] + o[k]);
  };
  float incoming[3], outgoing[3];
  AnimToken kind = Next();
  if (isComma(kind)) {
    offset(outgoing);
    spline.SetJoined(p, 1);
    place(p + 1, outgoing);
    return;
  }
  if (!is(kind, dimensions == 2 ? kNumberOrTime : kNumber)) Fail(4711);
  lexer.PushBack();
  offset(incoming);
  if (isComma(Next())) {
    offset(outgoing);
    spline.SetJoined(p, 0);
    place(p + 1, outgoing);
    place(p - 1, incoming);
  } else {
    lexer.PushBack();
    spline.SetJoined(p, 1);
    place(p - 1, incoming);
  }
}

void AnimationParser::MotionBlock(int which) {
  MotionSpline *motion = animation.GetMotion(which);
  Expect(ANIM_OPEN, 4704);
  if (which == 1) {
    if (Next() != ANIM_WORD || lexer.Text() != "active") Fail(4715);
    if (Boolean() != (animation.GetUseMotion(1) == 1)) animation.ToggleUseMotion(1);
  }
  const float origin[3] = {0, 0, 0};
  motion->AddQuick(0, origin);
  int i = 0;
  while (Next() == ANIM_OPEN) {
    float point[3] = {0, 0, 0};
    point[0] = static_cast<float>(NumberOf(kNumberOrTime, 4710));
    point[1] = static_cast<float>(NumberOf(kNumber, 4711));
    motion->AddQuick(i, point);
    while (Next() == ANIM_WORD) {
      if (lexer.Text() != "tangent") FailWithText(4714);
      Expect(ANIM_OPEN, 4704);
      Handles(*motion, i, 2);
      Expect(ANIM_CLOSE, 4708);
    }
    lexer.PushBack();
    Expect(ANIM_CLOSE, 4708);
    i += 3;
    Progress();
  }
  lexer.PushBack();
  Expect(ANIM_CLOSE, 4708);
  motion->Delete(i);
}

std::istream &operator>>(std::istream &in, Animation &animation) {
  AnimationParser parser(in);
  if (parser.Succeeded()) {
    in.clear();
    animation = parser.Result();
  } else {
    in.setstate(std::ios::failbit);
  }
  return in;
}
