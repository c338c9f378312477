// What loading the core library does. The texture-loading lock is created
// by the texture module itself; here the lower floors are wired to the
// services above them: the engine's defaults to the display's settings, the
// scene's model files to the defaults, and the scene's element estimate to
// the receiver settings.
#include "defaults.h"
#include "displaysettings.h"
#include "modelapi.h"
#include "prepfile.h"
#include "receiver.h"
#include "solapi.h"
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
const bool defaultsWired =
    (prepSetDefaultsAccess(solReadDefaultsAscii, solWriteDefaultsAscii, solReadDefaultsFile), true);
int checkDefaultsAgainstModel(FILE *stream, const box3 *extent) {
  return defaultsCheckAsciiWithin(stream, extent) == -1 ? 0 : 1;
}
const bool defaultsCheckWired = (prepSetDefaultsCheck(checkDefaultsAgainstModel), true);
const bool elementSizeWired = (modelSetElementSizeSource(receiverGetMaxElementSize), true);

}  // namespace
