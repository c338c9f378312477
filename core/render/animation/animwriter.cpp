// AnimationWriter: the text form of an Animation, as the reader takes it.
#include <charconv>
#include <cmath>
#include <ostream>
#include <string>

#include "animation.h"
#include "animfile.h"
#include "geompi.h"
#include "keyframe.h"
#include "motionspline.h"

namespace {

// "%.*g" in the "C" form whatever the locale.
std::string number(double value, int digits = 6) {
  char buffer[48];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  return std::string(buffer, result.ptr);
}

// A point's first `dimensions` coordinates minus the knot's; a handle that
// does not exist (a lone knot's) is on its knot.
std::string offset(const Spline &spline, int handle, int knot, int dimensions) {
  std::string text;
  for (int k = 0; k < dimensions; k++) {
    float delta = handle >= 0 && handle < spline.GetSize() ? spline.GetCoord(handle, k) - spline.GetCoord(knot, k) : 0.0f;
    if (k) text += ' ';
    text += number(delta);
  }
  return text;
}

// The handles of knot i: the first knot and a joined one give the outgoing
// offset after a comma (the reader mirrors the other), the last the incoming.
std::string handles(const Spline &spline, int i, int dimensions) {
  if (i == 0) return ", " + offset(spline, i + 1, i, dimensions);
  if (i >= spline.GetSize() - 1) return offset(spline, i - 1, i, dimensions);
  if (spline.IsJoined(i)) return ", " + offset(spline, i + 1, i, dimensions);
  return offset(spline, i - 1, i, dimensions) + ", " + offset(spline, i + 1, i, dimensions);
}

bool samePoint(const Spline &spline, int a, int b) {
  for (int k = 0; k < 3; k++)
    if (spline.GetCoord(a, k) != spline.GetCoord(b, k)) return false;
  return true;
}

class AnimationWriter {
 public:
  AnimationWriter(std::ostream &out, const Animation &animation);

 private:
  void Path(const KeyframeSpline &path);
  void Motion(const MotionSpline &motion);
  std::string Pointat(const Spline &lookat, int i) const;
  void Step();

  std::ostream &out;
  // Progress: the fraction written, its step a control point, reports made.
  double fraction = 0, step = 1, threshold = 0;
  int reports = 0;
};

AnimationWriter::AnimationWriter(std::ostream &out, const Animation &animation) : out(out) {
  static const KeyframeSpline noPath;
  static const MotionSpline noMotion;
  const KeyframeSpline &path = animation.GetPath() ? *animation.GetPath() : noPath;
  const MotionSpline &eye = animation.GetMotion(0) ? *animation.GetMotion(0) : noMotion;
  const MotionSpline &lookat = animation.GetMotion(1) ? *animation.GetMotion(1) : noMotion;

  int points = 0;
  for (const Spline *spline : {static_cast<const Spline *>(&path), static_cast<const Spline *>(&eye),
                               static_cast<const Spline *>(&lookat)})
    points += spline->GetSize() > 0 ? spline->GetSize() : 0;
  step = points > 0 ? 3.0 / points : 1.0;
  if (AnimationProgressFn callback = Animation::GetIOCallback()) callback(0.0f);

  out.precision(10);
  out.unsetf(std::ios::floatfield);
  out.setf(std::ios::dec, std::ios::basefield);

  // Times outside the eye motion are written as its ends; the animation keeps them.
  float start = animation.GetStartTime(), end = animation.GetEndTime();
  if (eye.GetNumControl() > 0) {
    if (start < eye.GetStart() || start > eye.GetEnd()) start = eye.GetStart();
    if (end < start || end > eye.GetEnd()) end = eye.GetEnd();
  }
  int fps = animation.GetFPS() > 0 ? animation.GetFPS() : 30;
  out << "QVA02A\n\n"
      << "fps\t" << std::to_string(fps) << '\n'
      << "start\t" << number(start) << "s\n"
      << "end\t" << number(end) << "s\n"
      << "loop\t" << (path.IsLoop() ? "true" : "false") << '\n';
  Path(path);
  out << "motion {\n";
  Motion(eye);
  out << "}\n";
  out << "lamotion {\n  active\t" << (animation.GetUseMotion(1) == 1 ? "true" : "false") << '\n';
  Motion(lookat);
  out << "}\n";
  if (AnimationProgressFn callback = Animation::GetIOCallback()) callback(1.0f);
}

void AnimationWriter::Step() {
  AnimationProgressFn callback = Animation::GetIOCallback();
  if (!callback) return;
  fraction += step;
  if (fraction < threshold) return;
  reports++;
  threshold = static_cast<double>(reports) / Animation::GetIOUpdates();
  // 3 / N a knot overshoots: a curve of n knots has 3n - 2 points.
  callback(static_cast<float>(std::fmin(fraction, 1.0)));
}

std::string AnimationWriter::Pointat(const Spline &lookat, int i) const {
  std::string text = "pointat { ";
  for (int k = 0; k < 3; k++) {
    if (k) text += ' ';
    text += number(lookat.GetCoord(i, k));
  }
  // Handles on the point itself go unwritten.
  bool bare = (i == 0 || samePoint(lookat, i, i - 1)) &&
              (i + 1 >= lookat.GetSize() || samePoint(lookat, i, i + 1));
  if (!bare) text += ", " + handles(lookat, i, 3);
  return text + " }\n";
}

void AnimationWriter::Path(const KeyframeSpline &constPath) {
  // GetKeyframe is not const; the path is only read.
  KeyframeSpline &path = const_cast<KeyframeSpline &>(constPath);
  const Spline &lookat = *path.GetLookatSpline();
  out << "path {\n";
  for (int i = 0; i < path.GetSize(); i += 3) {
    const Keyframe &key = *path.GetKeyframe(i);
    out << "  {\n    " << number(path.GetCoord(i, 0)) << ' ' << number(path.GetCoord(i, 1)) << ' '
        << number(path.GetCoord(i, 2)) << '\n';
    out << "    tangent { " << handles(path, i, 3) << " }\n";
    out << "    ";
    switch (key.GetLookatMode()) {
      case Keyframe::Anticipate:
        out << "anticipate { " << number(key.GetAnticipateTime()) << "s }";
        break;
      case Keyframe::FixedDirection: {
        const float *q = key.GetOrientation();
        out << "orientation { " << number(q[0]) << ' ' << number(q[1]) << ' ' << number(q[2]) << ' '
            << number(q[3]) << " }";
        break;
      }
      case Keyframe::FixedPoint:
        out << Pointat(lookat, i);
        break;
      default:
        out << "along";
        break;
    }
    out << '\n';
    if (key.GetLookatMode() != Keyframe::FixedDirection && key.GetTwist() != 0)
      out << "    twist " << number(key.GetTwist() * (180 / qvgeom::kPi), 10) << '\n';
    out << "    projection { " << number(key.GetFieldOfView()) << ' ' << number(key.GetNear()) << ' '
        << number(key.GetFar()) << " }\n";
    out << "  }\n";
    Step();
  }
  out << "}\n\n";
}

void AnimationWriter::Motion(const MotionSpline &motion) {
  for (int i = 0; i < motion.GetSize(); i += 3) {
    out << "  {\n    " << number(motion.GetCoord(i, 0)) << ' ' << number(motion.GetCoord(i, 1)) << '\n';
    out << "    tangent { " << handles(motion, i, 2) << " }\n";
    out << "  }\n";
    Step();
  }
}

}  // namespace

std::ostream &operator<<(std::ostream &out, const Animation &animation) {
  AnimationWriter writer(out, animation);
  // A failed write stays visible to the caller.
  if (!out.fail()) out.clear();
  return out;
}
