// Light sources: one generic `light` record per source, whatever its kind.
// The record holds what every kind shares (names, flags, layer) and points at
// the kind's own record and at the kind's `lightClass`, a table of 20
// operations that the engine reaches only through the dispatchers below.
// The registry keeps one row per kind (name, file letter, pool, register
// function, record reader and writer) and the pool of light records; it also
// holds the binary form of one light inside the solution file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "pool.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

typedef struct light light;
typedef struct lightClass lightClass;
// The light being shot and the receiver surface, handed to the irradiance
// operations (emitter sampling).
typedef struct shooterPair shooterPair;

// Light flags. 0x0001..0x0008 are state bits, derived anew for a copy;
// 0x0F00 are user bits, carried by every copy.
enum {
  LIGHT_SAVED = 0x0001,      // written to solution files (slot 10 said yes at creation)
  LIGHT_SUN = 0x0002,        // the kind is "SunLight"
  LIGHT_DELETED = 0x0004,    // queued for one more shot with its energy negated
  LIGHT_SHOT = 0x0008,       // on the shot list
  LIGHT_RAYTRACED = 0x0100,  // takes part in ray-traced direct lighting
  LIGHT_NO_SHADOWS = 0x0200, // skips every shadow ray (stored inverted)
  LIGHT_NO_DIRECT = 0x0400,  // direct light stays out of the element colours (inverted)
  LIGHT_NO_UNSHOT = 0x0800,  // next shot adds no unshot energy, out of the pending sum (inverted)
  LIGHT_STATE_BITS = 0x000F,
  LIGHT_USER_BITS = 0x0F00,
};

// Longest light name in bytes that the binary form carries, as for the
// scene tables' names: lightWrite refuses a longer one, lightRead cuts one
// from a foreign file at a character boundary.
#define LIGHT_MAX_NAME 127
// Most outline points a kind returns from slot 19.
#define LIGHT_MAX_OUTLINE 4
// The form lightWrite writes; lightRead accepts 1 to this.
#define LIGHT_FILE_VERSION 11

struct light {
  char *name;               // owned, or null
  char *name2;              // second name; owned, or null
  uint16_t flags;           // LIGHT_...
  struct layer *layer;      // in the solution's layer table; null: always on a visible layer
  uint32_t work;            // cleared by lightPrepare, carried by lightCopy; no light operation reads it
  void *record;             // the kind's own record, owned
  const lightClass *kind;   // the kind's static table
  light *livePrev;          // ring of live lights, so that lightsFree releases what they own
  light *liveNext;
  uint32_t serial;          // given by lightNew, never 0 and not reused in the process: tells
                            // a light from a later one at a freed light's address
};

// The operations of a kind, in slot order. K is the kind record. Slots 9,
// 13 and 14 are called by the shooting code directly; slot 15 by nobody.
struct lightClass {
  const char *(*typeName)(void);                                   // 0: "PointLight", ...
  void *(*copy)(void *K);                                          // 1: deep copy, or null
  int (*prepare)(void *K);                                         // 2: nonzero on success
  void (*finish)(void *K);                                         // 3: releases what prepare built
  void (*freeRecord)(void *K);                                     // 4: back to the kind's pool
  void (*power)(void *K, color *out);                              // 5: total emitted power
  void (*exitance)(void *K, color *out);                           // 6: emitted colour per area
  void (*position)(void *K, vec3 *out);                            // 7: representative point
  void (*directionFrom)(void *K, const vec3 *point, vec3 *out);    // 8: unit vector to the light
  void (*receiverSetup)(void *K, solSurface *receiver, int noShadows);  // 9
  int (*saved)(const light *l);                                    // 10: kind written to files
  int (*natural)(const light *l);                                  // 11: daylight kind
  int (*isOn)(void *K);                                            // 12: emits now
  int (*irradianceAt)(void *K, shooterPair *pair, const vec3 *point, int noShadows,
                      color *out);                                 // 13: nonzero when lit
  int (*irradianceAtVertex)(void *K, shooterPair *pair, const elementVertex *vertex,
                            int noShadows, color *out);            // 14: nonzero when lit
  int (*boundForBox)(void *K, const box3 *box, color *out);        // 15
  int (*cannotReach)(void *K, solSurface *receiver);               // 16: 1 when no point is lit
  int (*cullsBox)(void *K, const box3 *box);                       // 17: 1 when out of reach
  void (*growBox)(void *K, const box3 *box, box3 *out);            // 18: box widened by the light
  int (*outline)(void *K, vec3 *points);                           // 19: up to LIGHT_MAX_OUTLINE points
  // 20: 1 when several threads may light receivers of the light at once (its
  // evaluation reads the light and writes only the calling thread's state);
  // null: never.
  int (*litInParallel)(const light *l);
};

// ---- Kinds ----

// The kinds in registration order; also the rows of the registry.
enum {
  LIGHT_KIND_SUN,
  LIGHT_KIND_SKY,
  LIGHT_KIND_WINDOW,
  LIGHT_KIND_POINT,
  LIGHT_KIND_DIR,
  LIGHT_KIND_LINEAR,
  LIGHT_KIND_AREA,
  LIGHT_KIND_GL,
  LIGHT_KIND_SPATCH,
  LIGHT_KIND_COUNT,
};

// One row of the registry. A kind that does not exist yet has null
// functions and is skipped. The readers read the record of the version
// lightFileVersion gives and return it with the light flags it stored.
typedef struct lightKind {
  const char *name;            // slot 0's answer
  char letter;                 // in the binary form; 0: cannot be written
  char oldLetter;              // an older form read into this kind; 0: none
  void (*registerKind)(void);  // sets up the pool and fills the class; called by lightsInit
  pool *records;               // the kind's record pool; lightsFree empties it
  const lightClass *kind;      // the table the kind's lights use
  light *(*create)(void *record);                         // the light of a record, or null
  void *(*read)(FILE *stream, uint16_t *flags);           // the letter's record, or null
  void *(*readOld)(FILE *stream, uint16_t *flags);        // the old letter's record, or null
  int (*write)(FILE *stream, void *record, uint16_t flags);  // 1, or 0 when a write fails
  // Window lights only: whether the record belongs to a surface, and the
  // shot state kept on the surface in place of a record in the file.
  int (*belongsTo)(void *record, const solSurface *surface);
  void (*markShot)(void *record, int shot);
} lightKind;

// The row of a kind (LIGHT_KIND_...), null outside.
QV_API const lightKind *lightKindGet(int kind);
// Replaces the row of a kind before lightsInit registers it (a stand-in
// kind in tests); 0 for an index outside or a null row.
QV_API int lightKindSet(int kind, const lightKind *row);

// ---- Registry ----

// First call: registers every kind in order, then sets up the light pool;
// later calls: lightsFree, then the light pool again.
QV_API void lightsInit(void);
// Frees every live light (names and kind records), empties each kind's pool
// and the light pool; every light and kind record becomes invalid, so the
// lists are ended (lightListsFree) or forgotten (lightListsInit) around it.
QV_API void lightsFree(void);
// Bytes of the light pool and of every kind's pool.
QV_API unsigned lightsMemSize(void);

// ---- Records ----

// A new light of a kind record: no names, no layer, flags 0x1 when slot 10
// says so and 0x2 for a "SunLight", a new serial. Null for a null record or
// class, or after messageSetLastError when the pool is exhausted.
QV_API light *lightNew(void *record, const lightClass *kind);
// A copy: the kind record copied by slot 1, both names, the user bits,
// layer and working word; state bits anew. Null when a copy fails.
QV_API light *lightCopy(const light *l);
// Frees the names and the kind record (slot 4) and returns the light; null does nothing.
QV_API void lightFree(light *l);
// Store a copy of the name (null clears); 0 after messageSetLastError when memory runs out.
QV_API int lightSetName(light *l, const char *name);
QV_API int lightSetName2(light *l, const char *name);

// ---- Flags ----

QV_API void lightSetFlags(light *l, uint16_t flags);
QV_API void lightGetFlags(const light *l, uint16_t *flags);
// Nonzero sets 0x100, 0 clears it; the getter returns flags & 0x100.
QV_API void lightSetFlag100(light *l, int value);
QV_API int lightGetFlag100(const light *l);
// Inverted storage: 0 sets the bit, nonzero clears it.
QV_API void lightStoreFlag200(light *l, int value);
QV_API void lightStoreFlag400(light *l, int value);
QV_API void lightStoreFlag800(light *l, int value);
// 1 when the bit is clear (casts shadows; direct light in the solution).
QV_API int lightGetFlag200(const light *l);
QV_API int lightGetFlag400(const light *l);

// ---- Dispatchers ----

QV_API const char *lightTypeName(const light *l);                              // slot 0
// Clears the working word, then slot 2; its result.
QV_API int lightPrepare(light *l);
QV_API void lightFinish(light *l);                                             // slot 3
QV_API void lightGetColor(const light *l, color *power);                       // slot 5
QV_API void lightGetExitance(const light *l, color *exitance);                 // slot 6
QV_API void lightGetPosition(const light *l, vec3 *position);                  // slot 7
QV_API void lightDirectionFrom(const light *l, const vec3 *point, vec3 *dir);  // slot 8
QV_API int lightIsSaved(const light *l);                                       // slot 10
QV_API int lightIsNatural(const light *l);                                     // slot 11
QV_API int lightIsOn(const light *l);                                          // slot 12
// 0 without asking slot 16 for a surface whose vertices carry normals (0x100).
QV_API int lightCannotReach(const light *l, solSurface *receiver);
QV_API int lightCullsBox(const light *l, const box3 *box);                     // slot 17
QV_API void lightGrowBox(const light *l, const box3 *box, box3 *out);          // slot 18
// Slot 19 into LIGHT_MAX_OUTLINE points; the count.
QV_API int lightGetOutline(const light *l, vec3 *points);

// out = a x c x (value / luminance of c), luminance 0.263 R + 0.655 G +
// 0.082 B; black when that luminance is 0.
QV_API void colorScaleToLuminance(color *out, const color *a, const color *c, float value);

// ---- Binary form ----
//
// A light in the light section of the solution file, big-endian:
//   version 7 on:  name "\n" second name "\n" ("&*^$" for none)
//   version 10 on: layer index, i16 (-1: none)
//   every version: state letter ('d' shot, 'n' deleted, 'r' ready), kind
//                  letter, the kind's record
//   versions 2 to 6, kinds that are not natural: "second name|name\n"
//                  (a single blank for no second name)
// A window light writes nothing: its shot state goes to its surface.

// The solution tables the layer indices refer to (a merge copies into
// them); the solution file sets them before it writes or reads lights.
QV_API void lightFileSetTables(layerTable *layers, attrTable *attrs, textureTable *textures);
// The version of the file being read, 1 to LIGHT_FILE_VERSION (the newest
// until set); kind readers read the record of this version.
QV_API void lightFileSetVersion(int version);
QV_API int lightFileVersion(void);
// Writes one light; 1, also when skipped (filter on and its layer neither
// visible nor on; not saved). 0 after messageSetLastError when a name
// holds a line feed or carriage return, is longer than LIGHT_MAX_NAME or
// is the no-name marker, when the kind has no letter, or a write fails.
QV_API int lightWrite(FILE *stream, light *l, int layerFilter, layerTable *filtered);
// Reads one light of lightFileVersion; the new light, or null after
// messageSetLastError (or the kind reader's own) when it cannot be read.
QV_API light *lightRead(FILE *stream, int merge, layerTable *mergedLayers);

QV_EXTERN_C_END

// Shared bodies for the slots a kind does not need, one per slot shape.
QV_API int alwaysTrue(void *K);                       // slots 2, 12
QV_API int alwaysTrue(const light *l);                // slots 10, 11, 20
QV_API int alwaysFalse(void *K);                      // slots 2, 12
QV_API int alwaysFalse(const light *l);               // slots 10, 11
QV_API int alwaysFalse(void *K, solSurface *receiver);  // slot 16
QV_API int alwaysFalse(void *K, const box3 *box);     // slot 17
QV_API int alwaysFalse(void *K, vec3 *points);        // slot 19: no outline
QV_API void noOp(void *K);                            // slot 3
QV_API void noOp(void *K, solSurface *receiver, int noShadows);  // slot 9
