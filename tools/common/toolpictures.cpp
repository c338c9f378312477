// The views, frames and sizes of the picture-making programs.
#include "toolpictures.h"

#include <cerrno>

#include "imageformat.h"
#include "qvmessage.h"
#include "tool.h"
#include "toolanim.h"
#include "toolframes.h"
#include "toolinput.h"
#include "tooloptions.h"
#include "view.h"
#include "viewfile.h"

// An empty first name counts as no file given. With a null `storedIn` the stored view is copied
// without the viewFault test, so an animation run is not refused for it.
bool toolChooseView(const std::vector<std::string> &viewFiles, const view *stored,
                    const char *storedIn, view *camera) {
  if (viewFiles.empty() || viewFiles[0].empty()) {
    *camera = *stored;
    // A camera that shows nothing once made black pictures with status 0.
    const std::string fault = storedIn ? viewFault(stored) : std::string();
    if (fault.empty()) return true;
    errno = 0;
    messageSetLastError("qvmsg", 27414, storedIn, fault.c_str());
    return false;
  }
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 21, viewFiles[0].c_str());
  return viewReadFile(viewFiles[0].c_str(), camera) != 0;
}

// The loop goes on after a failure so that one run tells every bad file. Clearing the error first
// keeps one file's failure from being pending when the next is read, and the scratch view leaves
// the program's camera untouched.
bool toolCheckViewList(const std::vector<std::string> &viewFiles, bool viewList,
                       void (*tellFailure)(const std::string &file)) {
  if (!viewList || viewFiles.size() <= 1) return true;
  bool allRead = true;
  for (const std::string &file : viewFiles) {
    messageClearError();
    view scratch;
    viewInit(&scratch, VIEW_PERSPECTIVE, 1);
    if (viewReadFile(file.c_str(), &scratch)) continue;
    tellFailure(file);
    allRead = false;
  }
  return allRead;
}

bool toolReadLayerFile(const std::string &file, model *preparation) {
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 132, file.c_str());
  return toolApplyLayerFile(file.c_str(), preparation);
}

bool toolSizePicture(view *camera, int *width, int *height, const char *viewName) {
  if (*width > 0 && *height > 0) {
    // The cast comes before the division: 800 x 600 gives about 1.333, where whole numbers would
    // give 1.
    viewSetAspect(camera, static_cast<float>(*width) / *height, 0);
    return true;
  }
  if (toolPictureSize(camera->aspect, width, height)) return true;
  errno = 0;
  messageSetLastError("qvmsg", 27009, viewName, static_cast<double>(camera->aspect),
                      static_cast<int>(kToolMaxSide));
  return false;
}

bool toolCheckPictureFormat(const char *name, int format, int bitsPerPixel, int channels, int width,
                            int height) {
  long long limit = 0;
  const int fits = imageSizeFits(format, bitsPerPixel, channels, width, height, &limit);
  if (fits == IMAGE_SIZE_FITS) return true;
  errno = 0;
  messageSetLastError("qvmsg", fits == IMAGE_SIZE_SIDE ? 27350 : 27351, name, width, height,
                      static_cast<int>(limit));
  return false;
}

// The one camera is read into again for each file, so a hook must use it before it returns. A file
// that fails still takes up its index: with the second of three unreadable, viewPicture gets 0 and
// 2. The single picture returns early, without viewsEnd.
void toolWalkViews(const std::vector<std::string> &viewFiles, bool viewList, view *camera,
                   const std::string &output, ToolPictureHooks &hooks) {
  hooks.viewsBegin();
  if (!viewList || viewFiles.size() <= 1) {
    hooks.singlePicture();
    return;
  }
  for (size_t i = 0; i < viewFiles.size(); ++i) {
    const std::string &file = viewFiles[i];
    hooks.viewFileNamed(file);
    if (!viewReadFile(file.c_str(), camera)) {
      // The list goes on: the hook tells the failure.
      hooks.viewFileFailed(file);
      continue;
    }
    hooks.viewPicture(camera, i, file, toolViewPictureName(output, file));
  }
  hooks.viewsEnd();
}

bool toolWalkFrames(const toolFrameOptions &o, view *camera, const std::string &output,
                    ToolPictureHooks &hooks) {
  int problem = 0;
  toolAnimation *animation = toolAnimationRead(o.animationFile.c_str(), &problem);
  if (!animation) {
    hooks.animationFailed(o.animationFile, problem);
    return false;
  }
  toolAnimationWalk frames =
      toolAnimationWalkBegin(animation, o.fps, o.firstFrame, o.lastFrame, o.step, o.frameList);
  const int rate = frames.rate;
  // A reference, not a copy: toolFrameWalkNext and toolFrameWalkEnd must work on the walk that
  // `frames` holds.
  toolFrameWalk &walk = frames.walk;
  hooks.framesBegin(walk.listed);
  if (!walk.listed) hooks.framesUpTo(walk.last);
  // The frames are handed over ahead only when the list is not being read from an open file as the
  // walk goes.
  if (walk.listed && !walk.list.file) hooks.framesListed(walk.frames);
  long long given = 0;
  for (int frame; toolFrameWalkNext(&walk, &frame); ++given) {
    // The cast keeps the fraction of a second: frame 30 at rate 25 is 1.2 s, not 1.
    toolAnimationView(animation, static_cast<float>(frame) / rate, camera);
    view second = *camera;
    // Half a step later in time: frame 10 with step 2 at rate 25 is seen at 0.4 s, its second
    // field at 11 / 25 = 0.44 s. The hook gets null when no fields are asked for.
    if (o.fields) toolAnimationView(animation, (frame + o.step * 0.5f) / rate, &second);
    hooks.framePicture(frame, camera, o.fields ? &second : nullptr, toolFrameName(output, frame));
  }
  // The hook and the walk are closed before the failure test, since toolRaiseError ends the
  // program and nothing after it would run. The test still reads the walk after toolFrameWalkEnd,
  // so that call must leave `failed` as it was.
  hooks.framesEnd();
  toolFrameWalkEnd(&walk);
  // A word that is no frame ends the walk as its end does, then the run;
  // so does a list that gave nothing to make.
  if (walk.failed || !toolFrameWalkGaveFrames(&walk, given)) toolRaiseError(1);
  if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 148);
  toolAnimationFree(animation);
  return true;
}
