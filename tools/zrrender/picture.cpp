// One picture: its tiles from the bottom left, the antialiasing passes,
// the two fields of an interlaced frame, and the temporary files they
// leave until they are joined.
#include <GL/gl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fileio.h"
#include "options.h"
#include "qvmessage.h"
#include "random.h"
#include "renderdraw.h"
#include "renderstate.h"
#include "tempfiles.h"
#include "tool.h"
#include "toolpictures.h"
#include "toolinterrupt.h"
#include "tooloutput.h"
#include "view.h"
#include "viewmatrix.h"
#include "zrrender.h"

namespace {

// The temporary names of the current frame.
std::vector<std::string> temporaryNames;

int tileCount(const renderTiles &tiles) { return tiles.columns * tiles.rows; }

void listTemporaryNames(const renderState &s) {
  const std::string &frame = s.frameName;
  const bool interlaced = s.field != 0;
  const int tiles = tileCount(s.tiles) >= 2 ? tileCount(s.tiles) : 0;
  temporaryNames.clear();
  const std::string fields[2] = {renderFieldName(frame, 1), renderFieldName(frame, 2)};
  if (interlaced) temporaryNames.insert(temporaryNames.end(), fields, fields + 2);
  for (int tile = 1; tile <= tiles; ++tile) {
    temporaryNames.push_back(imageTileName(frame, tile));
    if (interlaced) {
      temporaryNames.push_back(imageTileName(fields[0], tile));
      temporaryNames.push_back(imageTileName(fields[1], tile));
    }
  }
  toolListTemporaries(temporaryNames);
}

// A join the writer could not complete: the writer records no error, so
// one is recorded here with the writer's reason, and the run ends after
// the clean-up.
bool joinFailed(const std::string &picture) {
  errno = renderGlobals().writer.Reason();
  messageSetLastError("qvmsg", 121, picture.c_str());
  renderRemoveTemps();
  return false;
}

void drawOnce(const renderState &s, const view *v) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  renderDrawScene(s.preparation, v, s.settings->drawFlag, s.settings->textures);
  glFinish();
}

// The second field joins the first into the frame; false when the run ends.
bool mergeFields(renderState &s) {
  const renderSettings &o = *s.settings;
  const std::string &frame = s.frameName;
  int ok;
  if (tileCount(s.tiles) < 2) {
    if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 125);
    ok = s.writer.MergeFields(s.fieldImages[0], s.fieldImages[1], s.fieldWidth, s.fieldHeight,
                              o.fieldOrder, frame.c_str());
    delete s.fieldImages[0];
    delete s.fieldImages[1];
    s.fieldImages[0] = s.fieldImages[1] = nullptr;
  } else {
    if (toolIsVerbose()) messageTell("qvmsg", MSG_WARNING, 125);
    const std::string first = renderFieldName(frame, 1), second = renderFieldName(frame, 2);
    ok = s.writer.MergeFieldFiles(first.c_str(), second.c_str(), o.fieldOrder, frame.c_str());
    std::remove(first.c_str());
    std::remove(second.c_str());
  }
  return ok || joinFailed(frame);
}

}  // namespace

void renderSetOutputFormat(int format, int bitsPerPixel) {
  renderGlobals().writer.SetFormat(format);
  renderGlobals().writer.SetBitsPerPixel(bitsPerPixel);
}

bool renderPictureFits(const char *name, int width, int height) {
  const QvImageWriter &writer = renderGlobals().writer;
  return toolCheckPictureFormat(name, writer.Format(), writer.BitsPerPixel(), 3, width, height);
}

std::string renderFieldName(const std::string &frame, int field) {
  return imagePartName(frame, field == 1 ? "_tmp_1i" : "_tmp_2i");
}

// What runs killed while drawing the picture left beside it, at whatever
// size: its unfinished files, each told, and its parts (tiles, fields),
// told at once, as there may be thousands.
static void removeKilledRunsFiles(const std::string &picture) {
  toolRemoveStaleTemporaries(picture.c_str(), nullptr);
  const size_t parts = imageRemoveStaleParts(picture).size();
  if (parts > 0) messageTell("qvmsg", MSG_WARNING, 28322, toolProgramName(), static_cast<int>(parts), picture.c_str());
}

void renderBeginFrame(const std::string &frameName, int field) {
  if (field != 2) removeKilledRunsFiles(frameName);
  renderState &s = renderGlobals();
  s.frameName = frameName;
  s.field = field;
  // A picture is drawn as if it were the run's first: its passes' pattern
  // and the rasteriser's state do not depend on what was drawn before. The
  // second field goes on from the first.
  if (field <= 1) {
    randomSeed(s.pictureSequence);
    renderRenewContext();
  }
  listTemporaryNames(s);
}

// The view's window cut to a tile's pixels [x0, x1) x [y0, y1): each pixel
// keeps the place it has in the whole picture, and neighbouring tiles share
// their edges exactly.
void cutWindow(const view &whole, const renderTiles &t, int x0, int x1, int y0, int y1, view *tile) {
  const float *w = whole.window;
  auto at = [](float low, float high, int pixel, int size) {
    return pixel == size ? high : static_cast<float>(low + static_cast<double>(high - low) * pixel / size);
  };
  tile->window[VIEW_XMIN] = at(w[VIEW_XMIN], w[VIEW_XMAX], x0, t.pictureWidth);
  tile->window[VIEW_XMAX] = at(w[VIEW_XMIN], w[VIEW_XMAX], x1, t.pictureWidth);
  tile->window[VIEW_YMIN] = at(w[VIEW_YMIN], w[VIEW_YMAX], y0, t.pictureHeight);
  tile->window[VIEW_YMAX] = at(w[VIEW_YMIN], w[VIEW_YMAX], y1, t.pictureHeight);
}

bool renderFrame(const view *v, const std::string &name) {
  renderState &s = renderGlobals();
  const renderSettings &o = *s.settings;
  renderSetWindowTitle(pathGetFileName(name.c_str()));
  const renderTiles &t = s.tiles;
  const bool tiled = tileCount(t) >= 2;
  view tileView = *v;
  renderDrawSetMode(o.mode->mode, o.mode->maxDepth);
  bool saved = true;
  for (int row = 0, tile = 1; row < t.rows && saved; ++row) {
    const int y0 = renderTileStart(t.pictureHeight, t.rows, row);
    const int y1 = renderTileStart(t.pictureHeight, t.rows, row + 1);
    for (int column = 0; column < t.columns; ++column, ++tile) {
      const int x0 = renderTileStart(t.pictureWidth, t.columns, column);
      const int x1 = renderTileStart(t.pictureWidth, t.columns, column + 1);
      if (tiled) cutWindow(*v, t, x0, x1, y0, y1, &tileView);
      glViewport(0, 0, x1 - x0, y1 - y0);
      viewLoadProjection(&tileView);
      if (s.antialias) renderAccumulate(&tileView, o.drawFlag, o.textures);
      else drawOnce(s, &tileView);
      if (!tiled && s.field == 0) toolHoldInterrupts(1);  // the picture takes its name
      if (!renderSaveTile(name, tile, x1 - x0, y1 - y0)) {
        if (renderRemoveTemps()) return false;
        saved = false;  // no join or merge follows for this picture
        break;
      }
    }
  }
  if (!saved) return true;
  if (tiled || s.field == 2) toolHoldInterrupts(1);  // the picture takes its name
  if (tiled) {
    if (toolIsVerbose()) messageTell("qvmsg", MSG_INFO, 122);
    if (!s.writer.MergeTiles(name.c_str(), t.columns, t.rows)) return joinFailed(s.frameName);
  }
  return s.field != 2 || mergeFields(s);
}

int renderSaveTile(const std::string &name, int tile, int width, int height) {
  renderState &s = renderGlobals();
  const int right = width - 1, top = height - 1;
  // A tile that cannot be written is told as the picture it is part of.
  if (tileCount(s.tiles) >= 2)
    return imageSaveFramebufferPart(&s.writer, imageTileName(name, tile).c_str(), s.frameName.c_str(), 0,
                                    right, 0, top);
  if (s.field != 0) {
    QvImage *&held = s.fieldImages[s.field == 2 ? 1 : 0];
    delete held;
    held = s.writer.GrabFramebuffer(0, 0, right, top, &s.fieldWidth, &s.fieldHeight, 0);
    return held != nullptr;
  }
  return imageSaveFramebuffer(&s.writer, name.c_str(), 0, right, 0, top);
}

void renderAccumulate(const view *v, int drawFlag, int textures) {
  renderState &s = renderGlobals();
  glClearAccum(0, 0, 0, 0);
  glClear(GL_ACCUM_BUFFER_BIT);
  sampleState sample;
  sampleBeginPixel(&sample, &s.pattern);
  while (sampleHasMore(&sample)) {
    float dx = 0, dy = 0;
    sampleNextOffset(&sample, &dx, &dy);
    viewLoadProjectionJitter(v, dx, dy);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderDrawScene(s.preparation, v, drawFlag, textures);
    glFinish();
    glReadBuffer(GL_FRONT);
    glAccum(GL_ACCUM, sampleGetWeight(&s.pattern));
  }
  glAccum(GL_RETURN, 1.0f);
  glFinish();
}

int renderRemoveTemps(void) {
  for (const std::string &name : temporaryNames) std::remove(name.c_str());
  return messageHasError() ? 1 : 0;
}

namespace {
std::string stoppedWhere;  // what renderInstallInterrupt was told last
}  // namespace

void renderInstallInterrupt(const std::string &where) {
  stoppedWhere = where;
  toolTellOnInterrupt(std::string(messageFormat("qvmsg", 211, toolProgramName())) + "\n" + where);
}

void renderTellWhereStopped(void) { toolTellStoppedHere(stoppedWhere); }
