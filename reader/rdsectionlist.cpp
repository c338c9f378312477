// Which sections are read: a section is read when a receiver wants what it
// delivers, and then every section before it too (the file is read strictly
// forward).
#include "rdsections.h"

namespace rd {

namespace {

int always(QvReader &) { return 1; }
int never(QvReader &) { return 0; }
int solutionWanted(QvReader &r) { return wants(r.SolutionReceiver()); }
int defaultsOrSolutionWanted(QvReader &r) {
  return wants(r.DefaultsReceiver()) || wants(r.SolutionReceiver());
}
int viewWanted(QvReader &r) { return wants(r.ViewReceiver()); }
int textureWanted(QvReader &r) { return wants(r.TextureReceiver()); }
int materialsWanted(QvReader &r) {
  return wants(r.SolutionReceiver()) || wants(r.MaterialReceiver());
}
int layersWanted(QvReader &r) { return wants(r.LayerReceiver()) || wants(r.SolutionReceiver()); }
int defaultsWanted(QvReader &r) { return wants(r.DefaultsReceiver()); }
int lightsWanted(QvReader &r) { return wants(r.LightReceiver()) || wants(r.SolutionReceiver()); }
int surfacesWanted(QvReader &r) { return wants(r.SurfaceReceiver()); }

}  // namespace

const QvReaderSection kSections[] = {
    {"text header", readTextHeader, always},
    {"binary header", readBinaryHeader, solutionWanted},
    {"defaults", readDefaults, defaultsOrSolutionWanted},
    {"view", readView, viewWanted},
    {"texture table", readTextures, textureWanted},
    {"material table", readMaterials, materialsWanted},
    {"layer table", readLayers, layersWanted},
    {"natural light", readNaturalLight, defaultsWanted},
    {"lamp table", readLamps, never},
    {"lights", readLights, lightsWanted},
    {"surfaces", readSurfaces, surfacesWanted},
};
const int kSectionCount = int(sizeof kSections / sizeof kSections[0]);

}  // namespace rd
