// The input steps of the programs that make pictures of a solution or a
// preparation (zrrender, zrray, zrrayf): the view, the layer file, the
// picture size, and the walks through a list of view files and through the
// frames of a camera animation. What each picture is and how a failure is
// told stay the program's, through the hooks.
#pragma once

#include <string>
#include <vector>

struct model;
struct view;

// The view a run starts from: the first view file given (message 21 in
// verbose mode), else `stored`, the view of the input `storedIn` (null when
// the pictures come from elsewhere, an animation). false when the file
// cannot be read, with the reader's error pending, or when the stored view
// can make no picture (viewFault), after message 27414 naming `storedIn`.
bool toolChooseView(const std::vector<std::string> &viewFiles, const view *stored,
                    const char *storedIn, view *camera);

// Reads every file of a list of two view files or more (`viewList`) before
// the first picture, so that a bad one ends the run before any work: each
// file that cannot be read, or whose view can make no picture, is told by
// `tellFailure` with the reader's error pending. false when one was told.
bool toolCheckViewList(const std::vector<std::string> &viewFiles, bool viewList,
                       void (*tellFailure)(const std::string &file));

// Message 132 in verbose mode, then the layers of the file copied into the
// preparation's tables (the solution's when null); false when the file
// cannot be read, with the reason pending.
bool toolReadLayerFile(const std::string &file, model *preparation);

// The picture size from the one asked for (0: not given): both sides given
// fix the view's aspect; otherwise the missing side comes from the aspect
// (toolPictureSize). false when that side does not fit, after recording
// message 27009 with `viewName` (the view's file) and the aspect.
bool toolSizePicture(view *camera, int *width, int *height, const char *viewName);

// Whether the output `name` in the image writer's format (imageformat.h)
// holds a picture of width x height; false after recording message 27350
// (a side beyond the format's) or 27351 (more bytes than it addresses),
// naming the picture, its size and the format's limit.
bool toolCheckPictureFormat(const char *name, int format, int bitsPerPixel, int channels, int width,
                            int height);

// What a program does along the walks.
class ToolPictureHooks {
 public:
  virtual ~ToolPictureHooks() = default;
  // Views: the walk begins, with one picture of the chosen view when there
  // is no list of two files or more.
  virtual void viewsBegin() {}
  virtual void singlePicture() = 0;
  // A listed file, about to be read; one that could not be (the reader's
  // error pending); the picture of one that was, under its name.
  virtual void viewFileNamed(const std::string &) {}
  virtual void viewFileFailed(const std::string &file) = 0;
  virtual void viewPicture(view *camera, size_t index, const std::string &file,
                           const std::string &name) = 0;
  virtual void viewsEnd() {}
  // Frames: the animation that cannot be read (toolAnimationRead's
  // problem), the walk begun (`listed`: from a frame-number list), each
  // frame with its second field's view when fields are asked for, and the
  // end of the walk.
  virtual void animationFailed(const std::string &file, int problem) = 0;
  virtual void framesBegin(bool) {}
  // The last frame of a walk by the step (frames not from a list).
  virtual void framesUpTo(int) {}
  // The frames of a list file, read whole before the first of them.
  virtual void framesListed(const std::vector<int> &) {}
  virtual void framePicture(int frame, view *camera, const view *secondField,
                            const std::string &name) = 0;
  virtual void framesEnd() {}
};

// The pictures of the views: the chosen view's under `output` alone, or
// one per file of a list of two or more (toolViewPictureName).
void toolWalkViews(const std::vector<std::string> &viewFiles, bool viewList, view *camera,
                   const std::string &output, ToolPictureHooks &hooks);

// The frames of a camera animation and how they are walked.
struct toolFrameOptions {
  std::string animationFile;
  float fps;                          // "-fps": used when above 0
  int firstFrame, lastFrame, step;    // "-sf", "-ef", "-step"
  const std::string *frameList;       // "-ff", or null
  bool fields;                        // a second view half a step later
};
// One picture per frame (toolFrameName), message 148 in verbose mode at the
// end; false when the animation cannot be read (after the hook). A frame
// word read as it comes that is no frame ends the walk (framesEnd), then
// the program with status 1.
bool toolWalkFrames(const toolFrameOptions &options, view *camera, const std::string &output,
                    ToolPictureHooks &hooks);

// The pictures of a run whose settings name the views and the animation
// alike (zrrender's and the ray tracers'): the animation's frames when one
// is named, else the views.
template <class Settings>
void toolMakePictures(const Settings &o, bool fields, view *camera, const std::string &output,
                      ToolPictureHooks &hooks) {
  if (o.animationFile.empty()) {
    toolWalkViews(o.viewFiles, o.viewList, camera, output, hooks);
    return;
  }
  const toolFrameOptions frames{o.animationFile, o.fps, o.firstFrame, o.lastFrame, o.step,
                                o.hasFrameList ? &o.frameListFile : nullptr, fields};
  toolWalkFrames(frames, camera, output, hooks);
}
