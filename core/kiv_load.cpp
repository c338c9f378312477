// What loading the core library does. The texture-loading lock is created
// by the texture module itself; here the engine's defaults are wired to the
// display's settings, which stand a floor above them.
#include "defaults.h"
#include "displaysettings.h"
#include "textureupload.h"

namespace {

void getDisplaySettings(defaultsDisplaySettings *settings) {
  displayGetAutoLOD(&settings->speed, &settings->quality, &settings->dynamicMode,
                    &settings->redrawOnButtonUp);
  settings->textureLimitOn = textureGetLimitDispSize();
  settings->textureLimitWidth = textureGetLimitDispWidth();
  settings->textureLimitHeight = textureGetLimitDispHeight();
}

void setDisplaySettings(const defaultsDisplaySettings *settings, int parts) {
  if (parts & DEFAULTS_DISPLAY_LOD) {
    displaySetAutoLOD(settings->speed, settings->quality, settings->dynamicMode,
                      settings->redrawOnButtonUp);
  }
  if (parts & DEFAULTS_DISPLAY_TEXTURE_LIMIT) {
    textureSetLimitDispSize(settings->textureLimitOn);
    textureSetLimitDispWidth(settings->textureLimitWidth);
    textureSetLimitDispHeight(settings->textureLimitHeight);
  }
}

const bool displayWired = (defaultsSetDisplayAccess(getDisplaySettings, setDisplaySettings), true);

}  // namespace
