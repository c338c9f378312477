// libFuzzer target: the mesh-file toolkit. Each input is written to a file,
// read into a chunk tree, and then every record getter runs over the tree,
// and the data of every chunk is loaded, copied, released and read again. The last byte
// of the input sets the continue-after-errors flag, so that both the
// stopping and the going-on paths meet damaged files. With QV_FUZZ_SEEDS
// set to a folder the program writes the seeds of fuzz/seeds/mvx there and
// ends.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mvxfixture.h"
#include "mvxkeyframer.h"
#include "mvxlight.h"
#include "mvxmaterial.h"
#include "mvxmesh.h"
#include "mvxmotion.h"
#include "mvxsettings.h"
#include "mvxtoolkit.h"
#include "mvxviewport.h"

namespace {

// LLVMFuzzerInitialize sets this once, and every run then overwrites the same file, so one process
// leaves at most one scratch file behind.
std::string inputPath;

Bytes point(float x, float y, float z) { return Bytes().f32(x).f32(y).f32(z); }

// The header gives the key count, and the keys follow at frames 0, 10, 20 and so on. Only key 1
// carries the flag word 0x1F, whose five set bits go with the five extra floats written before its
// values, so a track needs at least two keys to hold the flagged form. With two keys of three
// floats the body is 14 bytes of header, 18 for key 0 and 38 for key 1, 70 in all.
Bytes track(int tag, int keys, int floatsPerKey) {
  Bytes bytes;
  bytes.u16(0).u32(0).u32(0).u32(uint32_t(keys));
  for (int k = 0; k < keys; k++) {
    bytes.u32(uint32_t(10 * k)).u16(k == 1 ? 0x1F : 0);
    if (k == 1) bytes.f32(0.1f).f32(0.2f).f32(0.3f).f32(0.4f).f32(0.5f);
    for (int v = 0; v < floatsPerKey; v++) bytes.f32(float(k + v));
  }
  return chunk(tag, bytes);
}

// Both inserts go to the front, so the later one ends up first: 0xB030 with the id, then 0xB010
// with name and parent, then the caller's tracks. A parent of -1 is cast to 0xFFFF. The vector is
// taken by value, so the caller's list stays as it was.
Bytes node(int tag, const char *name, int id, int parent, std::vector<Bytes> tracks) {
  tracks.insert(tracks.begin(), chunk(0xB010, Bytes().str(name).u16(0).u16(0).u16(uint16_t(parent))));
  tracks.insert(tracks.begin(), chunk(0xB030, Bytes().u16(id)));
  return chunk(tag, Bytes(), tracks);
}

// The indices must agree with the counts written here: four vertices, four texture pairs, and two
// faces whose fourth word is 7 and not an index. The group lists faces 0 and 1 under the
// material's name. Change one count and the lists after it must change too.
Bytes mesh(const char *name, const char *material) {
  Bytes vertices, faces, group, uv;
  vertices.u16(4);
  uv.u16(4);
  for (int i = 0; i < 4; i++) {
    vertices.add(point(float(i), float(i % 2), 0));
    uv.f32(float(i)).f32(0);
  }
  faces.u16(2).u16(0).u16(1).u16(2).u16(7).u16(1).u16(2).u16(3).u16(7);
  group.str(material).u16(2).u16(0).u16(1);
  Bytes matrix;
  // Ones fall at positions 0, 4 and 8 of the twelve floats, which gives three unit rows and a
  // fourth row of zeros.
  for (int i = 0; i < 12; i++) matrix.f32(i % 4 == 0 ? 1.0f : 0.0f);
  Bytes box;
  for (int i = 0; i < 6; i++) box.str(material);
  return chunk(0x4000, Bytes().str(name), {chunk(0x4010, Bytes()), chunk(0x4100, Bytes(), {
      chunk(0x4110, vertices), chunk(0x4111, Bytes().u16(1).u16(3)), chunk(0x4140, uv), chunk(0x4160, matrix),
      chunk(0x4165, Bytes().u8(2)), chunk(0x4181, Bytes().str("extra")), chunk(0x4182, Bytes().raw("data")),
      chunk(0x4120, faces, {chunk(0x4130, group), chunk(0x4150, Bytes().u32(1).u32(2)), chunk(0x4190, box)})})});
}

// The first map holds a full set of sub-chunks, while the second, 0xA230, has nothing but a file
// name, so a reader must also cope with the missing ones. Values come in more than one form as
// well: 0x0030 wraps a 16-bit integer and 0x0031 a float, and 0xA020 holds two colour chunks side
// by side.
Bytes material(const char *name) {
  Bytes map = chunk(0xA200, Bytes(), {chunk(0x0030, Bytes().u16(60)), chunk(0xA300, Bytes().str("brick.jpg")),
                                      chunk(0xA351, Bytes().u16(0x11)), chunk(0xA353, Bytes().f32(0.2f)),
                                      chunk(0xA354, Bytes().f32(2)), chunk(0xA35C, Bytes().f32(45)),
                                      chunk(0xA360, Bytes().u8(1).u8(2).u8(3)), chunk(0xA336, Bytes().raw("xyz"))});
  return chunk(0xAFFF, Bytes(), {
      chunk(0xA000, Bytes().str(name)), chunk(0xA010, Bytes(), {chunk(0x0011, Bytes().u8(10).u8(20).u8(30))}),
      chunk(0xA020, Bytes(), {chunk(0x0011, Bytes().u8(1).u8(2).u8(3)), chunk(0x0012, Bytes().u8(4).u8(5).u8(6))}),
      chunk(0xA040, Bytes(), {chunk(0x0030, Bytes().u16(40))}), chunk(0xA050, Bytes(), {chunk(0x0031, Bytes().f32(0.5f))}),
      chunk(0xA052, Bytes(), {chunk(0x0030, Bytes().u16(10))}), chunk(0xA08A, Bytes()), chunk(0xA100, Bytes().u16(4)),
      chunk(0xA087, Bytes().f32(2)), chunk(0xA080, Bytes()), chunk(0xA310, Bytes().u8(0).u8(0).u16(1).u32(100).u32(1)),
      map, chunk(0xA230, Bytes(), {chunk(0xA300, Bytes().str("bump_map_texture.gif"))})});
}

Bytes viewport() {
  Bytes entry;
  for (int v : {0, 0, 0, 0, 0, 0, 7}) entry.u16(v);
  // The name field is 11 bytes: six letters, a zero and four filler bytes. The filler is not zero,
  // so the name ends at the first zero and not at the end of the field.
  entry.f32(1).add(point(1, 2, 3)).f32(20).f32(30).raw("camera").u8(0).raw("xxxx");
  return chunk(0x7001, Bytes().u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0),
               {chunk(0x7011, entry), chunk(0x7020, Bytes().u16(0).u16(0).u16(640).u16(480))});
}

// The sections refer to each other by name, so renaming one object means changing its other
// mentions: the meshes name the materials "brick" and "DefaultMaterial_0", the lamp lists "box",
// and the nodes under 0xB000 repeat the object names. Chunks 0xB026 and 0xB029 start like the
// output of track() but are spelled out, because their single key carries a string or nothing
// where track() would write floats.
Bytes scene() {
  Bytes kfHeader;
  kfHeader.u16(5).str("scene").u32(100);
  Bytes fog = chunk(0x2200, Bytes().f32(1).f32(10).f32(100).f32(90), {chunk(0x0010, point(1, 1, 1)), chunk(0x2210, Bytes())});
  return chunk(0x4D4D, Bytes(), {
      chunk(0x0002, Bytes().u32(3)),
      chunk(0x3D3D, Bytes(), {
          chunk(0x3D3E, Bytes().u32(3)), chunk(0x0100, Bytes().f32(1)), chunk(0x1420, Bytes().u16(512)),
          chunk(0x2100, Bytes(), {chunk(0x0011, Bytes().u8(10).u8(10).u8(10))}),
          chunk(0x1100, Bytes().str("sky.jpg")), chunk(0x1200, Bytes(), {chunk(0x0010, point(0.5f, 0.5f, 0.5f))}),
          chunk(0x1300, Bytes().f32(0.4f), {chunk(0x0010, point(1, 0, 0)), chunk(0x0010, point(0, 1, 0)),
                                            chunk(0x0010, point(0, 0, 1))}),
          chunk(0x1201, Bytes()), fog, chunk(0x2201, Bytes()),
          chunk(0x2302, Bytes().f32(0).f32(100).f32(50).u32(3), {chunk(0x0010, point(1, 1, 1))}),
          chunk(0x2300, Bytes().f32(0).f32(0).f32(1000).f32(100), {chunk(0x2310, Bytes())}),
          viewport(), material("brick"), material("DefaultMaterial_0"),
          mesh("box", "brick"), mesh("floor_floor_1", "DefaultMaterial_0"),
          chunk(0x4000, Bytes().str("lamp"), {chunk(0x4600, point(0, 0, 5), {
              chunk(0x0010, point(1, 1, 1)), chunk(0x465B, Bytes().f32(0.5f)), chunk(0x4654, Bytes().str("box"))})}),
          chunk(0x4000, Bytes().str("spot"), {chunk(0x4600, point(0, 5, 5), {
              chunk(0x4610, point(0, 0, 0).f32(30).f32(40), {chunk(0x4641, Bytes().f32(1).f32(3).u16(512)),
                                                             chunk(0x4630, Bytes()), chunk(0x4653, Bytes().str("slide"))})})}),
          chunk(0x4000, Bytes().str("camera"), {chunk(0x4700, point(0, -5, 0).add(point(0, 0, 0)).f32(0).f32(50),
                                                      {chunk(0x4720, Bytes().f32(1).f32(100))})})}),
      chunk(0xB000, Bytes(), {
          chunk(0xB00A, kfHeader), chunk(0xB008, Bytes().u32(0).u32(100)), chunk(0xB009, Bytes().u32(0)),
          node(0xB002, "box", 0, -1, {chunk(0xB011, Bytes().str("one")), chunk(0xB013, point(0, 0, 0)),
                                      track(0xB020, 2, 3), track(0xB021, 2, 4), track(0xB022, 1, 3),
                                      chunk(0xB026, Bytes().u16(0).u32(0).u32(0).u32(1).u32(0).u16(0).str("box")),
                                      chunk(0xB029, Bytes().u16(0).u32(0).u32(0).u32(1).u32(5).u16(0))}),
          node(0xB003, "camera", 1, 0, {track(0xB020, 2, 3), track(0xB023, 1, 1), track(0xB024, 1, 1)}),
          node(0xB004, "camera", 2, -1, {track(0xB020, 1, 3)}),
          node(0xB005, "lamp", 3, -1, {track(0xB020, 1, 3), track(0xB025, 2, 3)}),
          node(0xB007, "spot", 4, -1, {track(0xB020, 1, 3), track(0xB027, 1, 1), track(0xB028, 1, 1)}),
          node(0xB006, "spot", 5, -1, {track(0xB020, 1, 3)})}),
      chunk(0x8001, Bytes(), {chunk(0x8002, Bytes().str("note")), chunk(0x8004, Bytes().u32(1))})});
}

// The folder must already exist. A seed that cannot be opened is skipped without a word, and the
// program still ends with status 0.
void saveSeed(const std::string &folder, const char *name, const Bytes &bytes) {
  if (FILE *f = std::fopen((folder + "/" + name).c_str(), "wb")) {
    std::fwrite(bytes.data.data(), 1, bytes.data.size(), f);
    std::fclose(f);
  }
}

// Each seed has a different root tag, 0x4D4D, 0x3DAA or 0xC23D, so the fuzzer starts from three
// kinds of file. No option byte is added: the last byte of the file's own data sets the flag when
// a seed is run.
void writeSeeds(const std::string &folder) {
  saveSeed(folder, "scene", scene());
  saveSeed(folder, "library", chunk(0x3DAA, Bytes(), {material("stone"), material("wood_with_a_long_name")}));
  saveSeed(folder, "project", chunk(0xC23D, Bytes(), {chunk(0x3D3D, Bytes(), {mesh("box", "m")})}));
}

// The data of every chunk loaded, or released to be read again.
void loadEverything(MvxChunk *node, int depth, bool release) {
  // The loop walks the siblings and the recursion goes down to the children, so only nesting uses
  // up stack. Levels 0 to 63 are visited; a call at depth 64 returns at once, which bounds the
  // stack however deeply an input nests its chunks.
  for (; node && depth < 64; node = node->next) {
    if (release) ReleaseChunkDataMvx(node);
    else LoadChunkDataMvx(node);
    // This runs after the node's data may have been released, so it relies on the release leaving
    // the children and next links in place.
    loadEverything(node->children, depth + 1, release);
  }
}

// Each record pointer starts as null, so a getter that stores nothing hands null on to its release
// call. Results are not checked here: a failed getter must not keep the later ones from running.
void readRecords(MvxDatabase *db) {
  MvxMeshSet *set = nullptr;
  GetMeshSetMvx(db, &set);
  ReleaseMeshSetMvx(&set);
  MvxBackground *background = nullptr;
  GetBackgroundMvx(db, &background);
  ReleaseBackgroundMvx(&background);
  MvxAtmosphere *atmosphere = nullptr;
  GetAtmosphereMvx(db, &atmosphere);
  ReleaseAtmosphereMvx(&atmosphere);
  MvxViewport *view = nullptr;
  GetViewportMvx(db, &view);
  ReleaseViewportMvx(&view);

  // The count is taken once, before the first getter runs, and the indices go from 0 to n - 1. The
  // other indexed loops follow the same pattern.
  for (int i = 0, n = GetMaterialCountMvx(db); i < n; i++) {
    MvxMaterial *material = nullptr;
    GetMaterialByIndexMvx(db, i, &material);
    ReleaseMaterialMvx(&material);
  }
  for (int i = 0, n = GetMeshCountMvx(db); i < n; i++) {
    MvxMeshObject *mesh = nullptr;
    GetMeshByIndexMvx(db, i, &mesh);
    RelMeshObjMvx(&mesh);
  }
  for (int i = 0, n = GetOmnilightCountMvx(db); i < n; i++) {
    MvxLight *light = nullptr;
    GetOmnilightByIndexMvx(db, i, &light);
    ReleaseLightMvx(&light);
  }
  for (int i = 0, n = GetSpotlightCountMvx(db); i < n; i++) {
    MvxLight *light = nullptr;
    GetSpotlightByIndexMvx(db, i, &light);
    ReleaseLightMvx(&light);
  }
  // every named object asked for as each kind that is looked up by name
  std::vector<std::string> names;
  // The names are copied first, so the lookups below do not depend on the object list staying
  // unchanged while the getters run.
  for (int i = 0; i < db->objects.count; i++) names.push_back(db->objects.entries[i].name);
  for (const std::string &name : names) {
    MvxCamera *camera = nullptr;
    GetCameraByNameMvx(db, name.c_str(), &camera);
    ReleaseCameraMvx(&camera);
    // One pointer goes through both lookups, so the spotlight getter may be handed a record that
    // the omnilight getter has already filled.
    MvxLight *light = nullptr;
    GetOmnilightByNameMvx(db, name.c_str(), &light);
    GetSpotlightByNameMvx(db, name.c_str(), &light);
    ReleaseLightMvx(&light);
  }

  MvxKfSet *kf = nullptr;
  GetKfSetMvx(db, &kf);
  ReleaseKfsetMvx(&kf);
  for (int i = 0, n = GetCameraNodeCountMvx(db); i < n; i++) {
    MvxCameraMotion *motion = nullptr;
    GetCameraMotionByIndexMvx(db, i, &motion);
    ReleaseCameraMotionMvx(&motion);
  }
  for (int i = 0, n = GetObjectNodeCountMvx(db); i < n; i++) {
    MvxObjectMotion *motion = nullptr;
    GetObjectMotionByIndexMvx(db, i, &motion);
    ReleaseObjectMotionMvx(&motion);
  }
  for (int i = 0, n = GetOmnilightNodeCountMvx(db); i < n; i++) {
    MvxOmnilightMotion *motion = nullptr;
    GetOmnilightMotionByIndexMvx(db, i, &motion);
    ReleaseOmnilightMotionMvx(&motion);
  }
  for (int i = 0, n = GetSpotlightNodeCountMvx(db); i < n; i++) {
    MvxSpotlightMotion *motion = nullptr;
    GetSpotlightMotionByIndexMvx(db, i, &motion);
    ReleaseSpotlightMotionMvx(&motion);
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Seed writing ends the process before the scratch path is set and the exit handler is
  // registered, so it leaves no input file to remove.
  if (const char *folder = std::getenv("QV_FUZZ_SEEDS")) {
    writeSeeds(folder);
    std::exit(0);
  }
  // /dev/shm is held in memory on Linux, which keeps the rewriting on every run off the disk; /tmp
  // is the fallback.
  const char *shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  // The process id keeps fuzzers running side by side from overwriting each other's input.
  inputPath = std::string(shm) + "/mvx_fuzz_" + std::to_string(getpid()) + ".bin";
  // The handler is registered after inputPath was constructed, and exit work runs in reverse
  // order, so the string still exists when the handler reads it. The lambda captures nothing, as
  // atexit takes a plain function pointer.
  std::atexit([] { std::remove(inputPath.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Mode "wb" empties the file first, so a short input is not followed by the tail of a longer
  // earlier one.
  FILE *file = std::fopen(inputPath.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  // The error list outlives a run. Without this, errors from the previous input would carry over
  // and the result would depend on the order of inputs.
  ClearErrListMvx();
  // The size test comes first because an empty input has no last byte. That byte is also part of
  // the file written above, so changing it can change both the flag and the data.
  SetContinueAfterErrorsMvx(size > 0 && (data[size - 1] & 1));
  MvxDatabase *db = nullptr;
  if (MvxStream *stream = OpenStreamMvx(inputPath.c_str(), "rb")) {
    InitDatabaseMvx(&db);
    CreateDatabaseMvx(stream, db);
    // A file that yields no tree skips all the reading but still reaches the error printing and
    // the clean-up below.
    if (db && db->root) {
      // the getters stop at a pending error unless the flag is set: start
      // them clean so that a damaged tree meets all of them
      ClearErrListMvx();
      readRecords(db);
      loadEverything(db->root, 0, false);
      // The copy is made while the data is loaded, so there is data to duplicate. It is freed
      // before the original is walked again, so anything the two trees wrongly shared would show
      // up there.
      MvxChunk *copy = CopyChunkTreeMvx(db->root);
      FreeChunkTreeMvx(copy);
      loadEverything(db->root, 0, false);
      loadEverything(db->root, 0, true);
      // After the release pass the data has to be read afresh, so the stream must still be open;
      // the files are closed only at the very end.
      loadEverything(db->root, 0, false);
    }
  }
  // Printing to /dev/null runs the code that formats the messages without filling the fuzzer's
  // log.
  if (FILE *sink = std::fopen("/dev/null", "w")) {
    PrintErrorListMvx(sink);
    std::fclose(sink);
  }
  // When the stream did not open, db is still null here. The database goes before the files it was
  // read from are closed.
  ReleaseDatabaseMvx(&db);
  CloseAllFilesMvx();
  return 0;
}
