// Inside the importer: the working state of one import and the steps that
// the driver (mvxdriver.cpp) calls in turn. Every step returns 1, or 0 with
// the last error set; the driver releases the database on every way out.
#pragma once

#include <cstdint>
#include <vector>

#include "geomtypes.h"
#include "mvximport.h"
#include "mvxmaterial.h"
#include "mvxmesh.h"
#include "mvxtoolkit.h"
#include "scenetypes.h"

// Texture coordinate transform of a material's first texture map.
struct mvxTextureTransform {
  uint16_t kind;          // orientation kind: 0x100, 0x128 mirrored, 0x150 not tiled
  vec3 origin, uAxis, vAxis;
  int identity;           // 1 while no offset, rotation, scale or mirror applies
  float m11, m12, m21, m22;
  float offsetU, offsetV;
};

struct mvxMaterialEntry {
  MvxMaterial *material = nullptr;  // owned
  attr *attribute = nullptr;
  bool hasTransform = false;
  mvxTextureTransform transform{};
};

// One import: the host's model, the database being read, this import's own
// copy of the options with its run state, and the material table.
struct mvxRun {
  model *scene = nullptr;
  MvxDatabase *database = nullptr;
  mvxImportOptions options{};
  std::vector<mvxMaterialEntry> materials;

  mvxRun() = default;
  mvxRun(const mvxRun &) = delete;
  mvxRun &operator=(const mvxRun &) = delete;
  ~mvxRun();
};

// What a material name finds in the table; all null when nothing matches.
struct mvxFoundMaterial {
  const MvxMaterial *material = nullptr;
  attr *attribute = nullptr;
  const mvxTextureTransform *transform = nullptr;
};

// The process-wide option record (mvxplugin.cpp owns it).
mvxImportOptions &mvxOptions();

// The toolkit check after a call of `operation`: true while the import may
// go on; false after qvmsg 20753 (no memory) or 20754 naming the operation.
bool mvxCheck(const char *operation);
// Reports a fraction to the run's progress function, when it has one.
void mvxReport(const mvxRun &run, float fraction);
// The model's ".Default Attr".
attr *mvxDefaultAttr(model *m);

// Materials to attributes (and texture transforms); 1, 0 on failure.
int mvxConvertMaterials(mvxRun &run);
void mvxFreeMaterials(mvxRun &run);
// The last material of the table with exactly that name.
mvxFoundMaterial mvxFindMaterial(const mvxRun &run, const char *name);
// u' = m11 u + m21 v + offset u; v' = m12 u + m22 v + offset v.
void mvxApplyTextureTransform(const mvxTextureTransform &t, float &u, float &v);

// Meshes to welded triangles; 1, 0 on failure.
int mvxConvertMeshes(mvxRun &run);
int mvxConvertMesh(mvxRun &run, const MvxMeshObject *mesh);
// The layer and block a mesh goes to (block null: the top level); 0 after qvmvx 11.
int mvxMeshTarget(mvxRun &run, const char *name, layer **l, block **b);

// The camera view of the file's current viewport; 1, 0 on failure.
int mvxMakeCameraView(mvxRun &run);
// Omni lights and spotlights to luminaire blocks; 1, 0 on failure.
int mvxConvertLights(mvxRun &run);
// Instances of mesh and light blocks at their keyframe poses; 1 at once
// when keyframes are not imported, 0 on failure.
int mvxPlaceKeyframes(mvxRun &run);
