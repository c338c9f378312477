// The drawing surface of zrrender and the display settings of its command
// line, applied once before the first picture.
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fog.h"
#include "framebuffer.h"
#include "glcalls.h"
#include "glwindowload.h"
#include "imagetexture.h"
#include "model.h"
#include "options.h"
#include "procparams.h"
#include "qvmessage.h"
#include "random.h"
#include "renderdraw.h"
#include "renderstate.h"
#include "solapi.h"
#include "surfacememory.h"
#include "textureupload.h"
#include "tool.h"
#include "zrrender.h"

namespace {

// The desktop's task bar and title: the usable height leaves them room.
constexpr int kScreenMargin = 30;

struct Surface {
  OSMesaContext context = nullptr;
  std::vector<unsigned char> pixels;
  glWindow *window = nullptr;
};

Surface surface;

// QV_SCREEN_SIZE=WxH, read once.
bool screenSizeFromEnvironment(int *width, int *height) {
  struct Size { int width = 0, height = 0; };
  static const Size given = [] {
    Size size;
    const char *text = std::getenv("QV_SCREEN_SIZE");
    if (!text || std::sscanf(text, "%dx%d", &size.width, &size.height) != 2) size = Size{};
    return size;
  }();
  if (given.width < 1 || given.height < 1) return false;
  *width = given.width;
  *height = given.height;
  return true;
}

// Reports when the position given leaves the usable screen.
void checkPosition(const renderState &s) {
  if (s.windowX < 0 || s.windowY < 0 || s.windowX + s.tiles.width > s.screenWidth ||
      s.windowY + s.tiles.height > s.usableHeight)
    messageTell("qvmsg", MSG_WARNING, 208);
}

[[noreturn]] void surfaceFailed() {
  toolSetErrorKeepingReason(535);
  toolRaiseError(0);
}

// An OSMesa context: RGBA, 24 depth bits and an accumulation buffer (OSMesa
// gives 16 bits per channel for any size asked); with `sharing`, its
// textures and lists.
OSMesaContext newContext(OSMesaContext sharing) {
  return OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 64, sharing);
}

// An off-screen surface of the tile size.
bool openOffscreen(const renderTiles &tiles) {
  surface.context = newContext(nullptr);
  if (!surface.context) return false;
  surface.pixels.assign(static_cast<size_t>(tiles.width) * tiles.height * 4, 0);
  return OSMesaMakeCurrent(surface.context, surface.pixels.data(), GL_UNSIGNED_BYTE, tiles.width,
                           tiles.height) == GL_TRUE;
}

bool openVisible(const renderState &s) {
  const glWindowApi *api = glWindowLoad();
  surface.window = api ? api->open("zrrender", s.windowX, s.windowY, s.tiles.width, s.tiles.height) : nullptr;
  if (!surface.window) {
    glWindowRecordFailure();
    return false;
  }
  // The image writer reads the window's surface.
  framebufferSetWindowQuery([](int *width, int *height) {
    return surface.window && glWindowLoad()->size(surface.window, width, height) != 0;
  });
  return true;
}

// What every context of the surface starts with.
void setSurfaceState(const renderState &s) {
  glClearColor(s.clearColor[0], s.clearColor[1], s.clearColor[2], 0.0f);
  glViewport(0, 0, s.tiles.width, s.tiles.height);
  glEnable(GL_DEPTH_TEST);
  if (s.settings->blend) glEnable(GL_BLEND);
}

// The passes the accumulation buffer allows, and the sample pattern.
void limitAntialiasing(renderState &s) {
  GLint red = 0, green = 0, blue = 0;
  glGetIntegerv(GL_ACCUM_RED_BITS, &red);
  glGetIntegerv(GL_ACCUM_GREEN_BITS, &green);
  glGetIntegerv(GL_ACCUM_BLUE_BITS, &blue);
  s.passes = renderLimitPasses(s.passes, red, green, blue);
  s.antialias = s.passes >= 2 && red >= 1 && green >= 1 && blue >= 1;
  if (s.antialias)
    samplePatternInit(&s.pattern, s.passes, 0.5f, s.settings->interlace, 0.9f, s.passes < 3 ? 1 : 0);
  s.pictureSequence = randomState();
}

// A texture that failed and why, the reason naming its file or where it was
// looked for.
struct FailedTexture {
  std::string name, reason;
};

void noteFailedTexture(void *context, const char *name, const char *reason) {
  static_cast<std::vector<FailedTexture> *>(context)->push_back({name, reason ? reason : ""});
}

textureTable *drawnTextures(const renderState &s) {
  return s.preparation ? &s.preparation->textures : solGetTextureTable();
}

// The pictures of the textures the drawing loads, as their files hold them;
// a file that cannot be found or read is left out (its load fails, told).
std::vector<renderTextureSize> texturesToLoad(const renderState &s) {
  std::vector<renderTextureSize> sizes;
  if (!s.settings->textures) return sizes;
  textureTable *table = drawnTextures(s);
  for (int i = 0, count = textureTableCount(table); i < count; ++i) {
    const texture *t = textureTableGet(table, i);
    if (!textureNeedsLoad(t, TEXTURE_RESIDENT)) continue;
    char *path = textureFindFile(t->base.name);
    renderTextureSize size{0, 0};
    // A picture the reader refuses (larger than it loads) is left out too.
    if (path && imageReadTextureSize(path, &size.width, &size.height) && size.width <= TEXTURE_LARGEST_SIDE &&
        size.height <= TEXTURE_LARGEST_SIDE)
      sizes.push_back(size);
    std::free(path);
  }
  messageClearError();
  return sizes;
}

void loadTextures(const renderState &s) {
  if (!s.settings->textures) return;
  textureTable *table = drawnTextures(s);
  messageClearError();
  std::vector<FailedTexture> failed;
  if (textureTableLoadChangedReporting(table, 4, nullptr, noteFailedTexture, &failed) >= 0) {
    renderDrawSetTexturesLoaded();
    return;
  }
  // Only a warning: the picture is drawn without the textures that failed,
  // each named so that the user can put it where it is looked for.
  for (const FailedTexture &f : failed)
    messageTell("qvmsg", MSG_WARNING, 212, toolProgramName(), f.name.c_str(), f.reason.c_str());
  messageClearError();
}

void applyDisplaySettings(const renderSettings &o) {
  if (o.ambient >= 0 && o.ambient <= 200) solSetDisplayAmbient(static_cast<float>(o.ambient), 1);
  float strength = 0;
  float ambientPercent = solGetDisplayAmbient(&strength) ? strength : 0.0f;
  if (o.brightness >= 0 && o.brightness <= 200) solSetDisplayBrightness(static_cast<float>(o.brightness));
  if (o.contrast >= 0 && o.contrast <= 100) solSetDisplayContrast(static_cast<float>(o.contrast * 2));
  renderDrawApplySettings(ambientPercent, o.modelLighting);
  if (o.hasBackground) solSetDisplayBackground(o.background[0], o.background[1], o.background[2]);
  if (o.hasFogColor) {
    color fog{o.fogColor[0] / 255.0f, o.fogColor[1] / 255.0f, o.fogColor[2] / 255.0f};
    fogSetColor(&fog);
  }
  if (o.hasFogDensity) fogSetDensity(o.fogDensity);
  if (o.fogFunction >= 0) fogSetFunction(o.fogFunction);
}

}  // namespace

renderState &renderGlobals() {
  static renderState state;
  return state;
}

void renderUseSettings(const renderSettings *settings, model *preparation) {
  renderGlobals().settings = settings;
  renderGlobals().preparation = preparation;
  renderGlobals().passes = settings->passes;
}

bool renderScreenSize(bool window, int *width, int *height) {
  if (screenSizeFromEnvironment(width, height)) return true;
  if (window) {
    const glWindowApi *api = glWindowLoad();
    if (api && api->screenSize(width, height)) return true;
    glWindowRecordFailure();
    return false;
  }
  GLint w = 0, h = 0;
  OSMesaGetIntegerv(OSMESA_MAX_WIDTH, &w);
  OSMesaGetIntegerv(OSMESA_MAX_HEIGHT, &h);
  *width = w;
  *height = h;
  return w > 0 && h > 0;
}

void renderOpenWindow(int width, int height) {
  renderState &s = renderGlobals();
  const renderSettings &o = *s.settings;
  // The OpenGL libraries come in before the drawing is fitted to the memory
  // left: what they map is not the drawing's.
  if (!glcallsLoad()) surfaceFailed();
  renderDrawSetFlags(o.lineSmooth, o.blend);

  // Before the first call into the library, even for its largest surface:
  // the library reads the rasteriser's thread count as it starts.
  int fitWidth = INT_MAX, fitHeight = INT_MAX;
  if (!o.window) {
    if (screenSizeFromEnvironment(&fitWidth, &fitHeight)) fitHeight -= kScreenMargin;
    int textureSide = 0;
    if (!renderFitSurfaceToMemory(width, height, &fitWidth, &fitHeight, texturesToLoad(s), &textureSide))
      toolRaiseError(0);
    renderLoadTexturesWithin(textureSide);
  }

  int screenWidth = 0, screenHeight = 0;
  if (!renderScreenSize(o.window, &screenWidth, &screenHeight)) surfaceFailed();
  s.screenWidth = std::min(screenWidth, fitWidth);
  s.usableHeight = std::min(screenHeight - kScreenMargin, fitHeight);
  s.tiles = renderTileLayout(width, height, s.screenWidth, s.usableHeight);

  if (o.hasBackground) solSetDisplayBackground(o.background[0], o.background[1], o.background[2]);
  uint16_t r = 0, g = 0, b = 0;
  solGetDisplayBackground(&r, &g, &b);
  s.clearColor[0] = r / 255.0f, s.clearColor[1] = g / 255.0f, s.clearColor[2] = b / 255.0f;

  if (toolWindowCentred(o.windowX, o.windowY)) {
    s.windowX = (s.screenWidth - s.tiles.width) / 2;
    s.windowY = (s.usableHeight - s.tiles.height) / 2;
  } else {
    s.windowX = o.windowX, s.windowY = o.windowY;
    checkPosition(s);
  }

  if (!(o.window ? openVisible(s) : openOffscreen(s.tiles))) surfaceFailed();

  setSurfaceState(s);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  limitAntialiasing(s);
  loadTextures(s);
  applyDisplaySettings(o);
}

void renderRenewContext(void) {
  renderState &s = renderGlobals();
  if (!surface.context) return;
  // The old context's buffers shrink first, so that the two never hold a
  // picture's depth and accumulation buffers at once.
  static unsigned char onePixel[4];
  OSMesaMakeCurrent(surface.context, onePixel, GL_UNSIGNED_BYTE, 1, 1);
  OSMesaContext fresh = newContext(surface.context);
  OSMesaDestroyContext(surface.context);
  surface.context = fresh;
  if (!fresh || !OSMesaMakeCurrent(fresh, surface.pixels.data(), GL_UNSIGNED_BYTE, s.tiles.width, s.tiles.height))
    surfaceFailed();
  setSurfaceState(s);
}

void renderResizeForView(int width, int height) {
  renderState &s = renderGlobals();
  s.tiles = renderTileLayout(width, height, s.screenWidth, s.usableHeight);
  if (toolWindowCentred(s.settings->windowX, s.settings->windowY)) {
    s.windowX = (s.screenWidth - s.tiles.width) / 2;
    s.windowY = (s.usableHeight - s.tiles.height) / 2;
  }
  if (surface.window) {
    glWindowLoad()->moveResize(surface.window, s.windowX, s.windowY, s.tiles.width, s.tiles.height);
  } else if (surface.context) {
    // A larger tile would not fit the surface made at opening: the
    // off-screen buffer follows the tile size.
    surface.pixels.assign(static_cast<size_t>(s.tiles.width) * s.tiles.height * 4, 0);
    if (!OSMesaMakeCurrent(surface.context, surface.pixels.data(), GL_UNSIGNED_BYTE, s.tiles.width,
                           s.tiles.height))
      surfaceFailed();
  }
  glViewport(0, 0, s.tiles.width, s.tiles.height);
}

void renderSetWindowTitle(const char *title) {
  if (surface.window) glWindowLoad()->setTitle(surface.window, title);
}

void renderCloseWindow(void) {
  if (surface.window) glWindowLoad()->close(surface.window);
  surface.window = nullptr;
  if (surface.context) {
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(surface.context);
  }
  surface.context = nullptr;
}
