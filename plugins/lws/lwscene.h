// The scene object: the scene's camera and the scene file reader in one,
// with the import options, the items read from the scene file, the
// surfaces met while loading object files and the conversion state.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "cstring.h"
#include "geomtypes.h"
#include "lwsfile.h"
#include "lwsitems.h"
#include "lwsurface.h"
#include "module.h"
#include "qvapi.h"
#include "scenetypes.h"
#include "sun.h"

struct toneMap;
class ProgressTracker;

// The image's average colour becomes the attribute's diffuse colour (its
// other material terms kept); 1, or 0 when the image cannot be read.
int AverageTextureColor(const char *path, attr *a);

// The import options, as the general page leaves them; constructed with
// that page's defaults.
struct LWImportOptions {
  float averageTargetDistance = 0;  // lights to their targets, for light mode 2
  int blockMode = 0;       // 0 block per object, 1 one scene block, 2 no blocks
  CString blockName;       // block mode 1; empty: the scene file's base name
  CString axisText = "xzy";  // axis permutation for geomMat4FromAxes
  CString sceneFile;
  CString contentDir;      // empty: derived from sceneFile
  float lightDistance = 2.5f;  // light mode 1
  int layerMode = 0;       // 0 unique names, 1 plain names, 2 layerName, else current
  CString layerName;       // layer mode 2; empty: the scene file's base name
  float lightRatio = 12000.0f;  // light mode 0; also luminosity to glow
  int lightMode = 0;       // light intensity rule 0, 1 or 2
  int skipTextureData = 0;
  int loadMode = 0;        // 0 replace, 1 merge
  int keepSpotAngles = 0;
  int relativeTexturePaths = 1;
  float importScale = 1.0f;
  int errorMode = LWSceneFile::errorAsk;
  int averageTextureColors = 0;
  int units = 3;           // length unit code (metres)
  int useFalloff = 1;
  float viewportAspect = 1.0f;
};

// Equal items (IsSame) share one entry: the hash and equality of the map.
struct LWItemHash {
  std::size_t operator()(const LWItem *item) const { return item->Hash(); }
};
struct LWItemSame {
  bool operator()(const LWItem *a, const LWItem *b) const { return a->IsSame(*b); }
};

class QV_API LWScene : public LWCamera, public LWSceneFile {
 public:
  explicit LWScene(HINSTANCE module);
  ~LWScene() override;
  LWScene(const LWScene &) = delete;
  LWScene &operator=(const LWScene &) = delete;

  // Reads a scene file into the object (the previous scene is dropped
  // first): 1 read, 0 when the file cannot be opened (message 20018) or
  // the reading was stopped; the items read so far stay then.
  int ReadScene(const char *path);
  // Whether the last ReadScene read its file whole; Import refuses otherwise.
  bool sceneRead = false;
  // Steps of ReadScene after the file is open: the keyword parse, Resolve
  // of every item and the camera, duplicate numbering; 1 or 0 as ReadScene.
  int ParseScene();
  // Deletes every item and surface description and empties the containers;
  // the camera part, the sun light and the version start anew.
  void ResetScene();
  // The open file begins with "LWSC"; else told, and false.
  bool IsScene(const char *path);

  void *Member(LWMember m) override;

  // ---- Import (lwsimport.cpp) ----
  // Converts the items read last into the model in passes, then names the
  // imported materials: 1 imported, 0 failed or stopped. Throws
  // std::bad_alloc when memory runs out.
  int ImportScene(model *m, progressFunc progress, int steps);
  // The layer an item's geometry (forBlockContent set) or instance goes to.
  layer *LayerFor(model *m, const LWItem &item, int forBlockContent);
  // 1 with *out the block of an equal item converted before; else 0 with
  // *out the block to fill (null: none), the item recorded as its owner.
  int BlockFor(model *m, LWItem &item, int blockMode, block **out);
  // importInverse x m x importMatrix: a scene transformation in model coordinates.
  void ItemMatrixToModel(mat4 *out, const mat4 &m) const;
  // The photometric file `name`.ies in the plug-in library's folder.
  std::string IesFileBesideModule(const char *name) const;
  // The content directory a scene path implies: for a drive or share path
  // its root and first folder ("C:\LW" for "C:\LW\Scenes\room.lws"), ""
  // when there is none; for a POSIX path the folder holding the nearest
  // "Scenes" folder ("/p" for "/p/Scenes/room.lws"), else the scene's own.
  static std::string GetContentDir(const std::string &scenePath);
  // The material name inside a surface name: without the "-object " prefix
  // (and a "(n) " after it) and without a numeric ".nnn" suffix.
  static std::string BaseMaterialName(const LWSurface &surface);

  // ---- Surfaces (lwsurface.cpp) ----
  // Makes or updates the surface's attribute and keeps a copy of the
  // description for it. Throws std::bad_alloc when memory runs out.
  void AddSurface(model *m, const LWSurface &surface);
  // The first item whose unique name equals the name without regard to case; null.
  LWItem *FindItemByName(const char *name) const;

  // Scene keyword handlers: 0 go on, 2 failure.
  static int LoadObject(void *target, LWSceneFile &file, const keywordEntry &entry);
  static int AddNullObject(void *target, LWSceneFile &file, const keywordEntry &entry);
  static int AddLight(void *target, LWSceneFile &file, const keywordEntry &entry);
  static int AnimationType(void *target, LWSceneFile &file, const keywordEntry &entry);

  LWImportOptions m_options;
  naturalLightSettings natLight;
  LWLight *sunLight = nullptr;  // the light chosen as the sun; null: no daylight
  HINSTANCE module;
  std::vector<std::unique_ptr<LWItem>> items;  // objects, null objects, lights in file order
  std::unordered_map<LWItem *, LWItem *, LWItemHash, LWItemSame> equalItems;
  std::unordered_map<attr *, std::unique_ptr<LWSurface>> surfaces;
  mat4 importMatrix;   // scene to model coordinates
  mat4 importInverse;
  toneMap *sceneToneMap = nullptr;  // made by each import
  int version = 1;
  float backdropColor[3] = {0, 0, 0};

 private:
  void NumberDuplicates();
  void ReportParentCycles();

  // ImportScene's steps.
  void ForgetEarlierImport();
  // A fresh tone map for the lights' intensities, contrast 120.
  void MakeToneMap();
  // The content directory goes first on the model's texture path, and the
  // scene's base name is the default block and layer name; false when the
  // user stops after a path that cannot be added.
  bool SetNamesAndPaths(model *m);
  void SetImportMatrix();
  // The length unit, the sun as natural light and the display background.
  void SetUnitsLightAndBackground();
  // The passes: every item's geometry, then instances and the one block,
  // the camera, and the lights last; false when a conversion stopped.
  bool ConvertItems(model *m, ProgressTracker &tracker, bool averaging);
  // Textured surfaces take their image's average colour as diffuse colour.
  void AverageTextureColors(model *m, ProgressTracker &tracker);
  // Every imported attr takes its plain material name.
  void NameMaterials(model *m, ProgressTracker &tracker);
};
