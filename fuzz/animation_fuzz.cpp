// libFuzzer target: animation files. What reads is written, the text written
// must read again (unless it holds a number that is not finite), and the
// views at a few times and at every key are taken.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "animation.h"
#include "animfile.h"
#include "fuzzinput.h"
#include "keyframe.h"
#include "motionspline.h"
#include "view.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::beQuiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
  Animation animation;
  in >> animation;
  if (in.fail()) return 0;

  std::ostringstream out;
  out << animation;
  const std::string text = out.str();
  if (text.find("inf") == std::string::npos && text.find("nan") == std::string::npos) {
    std::istringstream again(text);
    Animation copy;
    again >> copy;
    if (again.fail()) std::abort();  // the writer wrote what the reader refuses
  }

  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 1.0f);
  const MotionSpline *eye = animation.GetMotion(0);
  const float start = eye->GetStart(), end = eye->GetEnd();
  for (float t : {start, (start + end) * 0.5f, end, animation.GetStartTime()}) animation.GetView(t, &v);
  const int points = animation.GetPath()->GetSize();
  for (int i = 0; i < points && i < 300; i += 3) animation.GetKeyframeView(i, &v);
  return 0;
}
