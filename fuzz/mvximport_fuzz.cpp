// libFuzzer target: the mesh-file importer. Each input is written to a file
// and imported into a fresh model; the last byte chooses the options (stop
// or go on after toolkit errors, keyframes, textures, block and layer modes,
// a mirroring axis), so that every conversion path meets damaged files.
// With QV_FUZZ_SEEDS set to a folder the program writes its seeds there
// and ends.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "geommat.h"
#include "model.h"
#include "mvxfixture.h"
#include "mvximport.h"
#include "qvmessage.h"

namespace {

// Set once at start-up and reused by every run; the file holds the input without its last byte.
std::string inputPath;

Bytes point(float x, float y, float z) { return Bytes().f32(x).f32(y).f32(z); }

// There are always two keys, at frames 0 and 10, without flags, and the number of values sets the
// width of a key. The second key adds 1 to each value, so {1, 2, 3} is followed by {2, 3, 4} and
// the track really moves.
Bytes track(int tag, std::vector<float> values) {
  Bytes b;
  b.u16(0).u32(0).u32(0).u32(2);
  for (int k = 0; k < 2; k++) {
    b.u32(uint32_t(10 * k)).u16(0);
    for (float v : values) b.f32(v + float(k));
  }
  return chunk(tag, b);
}

// The front inserts leave the id chunk first, then the name and parent, then the given children; a
// parent of -1 is stored as 0xFFFF.
Bytes node(int tag, const char *name, int id, int parent, std::vector<Bytes> children) {
  children.insert(children.begin(), chunk(0xB010, Bytes().str(name).u16(0).u16(0).u16(uint16_t(parent))));
  children.insert(children.begin(), chunk(0xB030, Bytes().u16(id)));
  return chunk(tag, Bytes(), children);
}

// The shape is irregular on purpose of its data: vertices 3 and 4 share one position, there are
// only four texture pairs for five vertices, and the third face (3, 4, 4) has no area. An importer
// has to handle all three cases even in an undamaged file.
Bytes mesh(const char *name, const char *material, bool boxMap) {
  Bytes vertices, faces, group, uv;
  vertices.u16(5);
  uv.u16(4);
  const float corners[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}, {0, 1, 1}};
  for (const auto &c : corners) vertices.add(point(c[0], c[1], c[2]));
  for (int i = 0; i < 4; i++) uv.f32(float(i) * 0.3f).f32(0.9f);
  faces.u16(3).u16(0).u16(1).u16(2).u16(0x1F).u16(0).u16(2).u16(3).u16(0x0E).u16(3).u16(4).u16(4).u16(7);
  group.str(material).u16(3).u16(0).u16(1).u16(2);
  Bytes matrix = point(1, 0, 0).add(point(0, 1, 0)).add(point(0, 0, 1)).add(point(0, 0, 0));
  std::vector<Bytes> faceChildren{chunk(0x4130, group), chunk(0x4150, Bytes().u32(1).u32(3))};
  // The box chunk names the material six times. scene() asks for it only on "floor", whose
  // material "tiles" is the one built with faceMapped, so the two flags belong together.
  if (boxMap) {
    Bytes box;
    for (int i = 0; i < 6; i++) box.str(material);
    faceChildren.push_back(chunk(0x4190, box));
  }
  return chunk(0x4000, Bytes().str(name), {chunk(0x4012, Bytes()), chunk(0x4100, Bytes(), {
      chunk(0x4110, vertices), chunk(0x4140, uv), chunk(0x4160, matrix), chunk(0x4120, faces, faceChildren)})});
}

Bytes material(const char *name, bool faceMapped) {
  Bytes map = chunk(0xA200, Bytes(), {chunk(0xA300, Bytes().str("brick.jpg")), chunk(0xA351, Bytes().u16(0x12)),
                                      chunk(0xA353, Bytes().f32(0.5f)), chunk(0xA354, Bytes().f32(2)),
                                      chunk(0xA358, Bytes().f32(0.25f)), chunk(0xA35C, Bytes().f32(30))});
  std::vector<Bytes> children{chunk(0xA000, Bytes().str(name)),
                              chunk(0xA020, Bytes(), {chunk(0x0011, Bytes().u8(200).u8(100).u8(50))}),
                              chunk(0xA040, Bytes(), {chunk(0x0030, Bytes().u16(40))}),
                              chunk(0xA041, Bytes(), {chunk(0x0030, Bytes().u16(30))}),
                              chunk(0xA100, Bytes().u16(4)), chunk(0xA080, Bytes()),
                              chunk(0xA084, Bytes(), {chunk(0x0030, Bytes().u16(20))}), map};
  if (faceMapped) children.push_back(chunk(0xA088, Bytes()));
  return chunk(0xAFFF, Bytes(), children);
}

// The kind is the last of the seven leading words and is written as 16 bits; the seeds use 8, 3
// and 0xFFFF.
Bytes viewport(int kind) {
  Bytes entry;
  for (int v : {0, 0, 0, 0, 0, 0, kind}) entry.u16(v);
  entry.f32(1).add(point(1, 2, 3)).f32(20).f32(30).raw("camera").u8(0).raw("xxxx");
  Bytes layout;
  for (int i = 0; i < 7; i++) layout.u16(0);
  return chunk(0x7001, layout, {chunk(0x7011, entry)});
}

// With keyframes, the parent numbers refer to the ids of other nodes: "floor" (1) hangs on "box"
// (0) and "lamp" (4) on "floor", a chain of three, while the second "spot" node (6) hangs on the
// first "camera" node (2). Renumbering a node means changing its children too.
Bytes scene(bool keyframes, int viewKind) {
  std::vector<Bytes> data{
      chunk(0x3D3E, Bytes().u32(3)), chunk(0x0100, Bytes().f32(2)),
      chunk(0x1200, Bytes(), {chunk(0x0010, point(1, 1, 1))}), chunk(0x1201, Bytes()),
      chunk(0x2200, Bytes().f32(1).f32(20).f32(100).f32(60), {chunk(0x0010, point(0.5f, 0.5f, 0.5f))}),
      chunk(0x2201, Bytes()), viewport(viewKind), material("brick", false), material("tiles", true),
      mesh("box", "brick", false), mesh("floor", "tiles", true),
      chunk(0x4000, Bytes().str("lamp"), {chunk(0x4600, point(0, 0, 5), {
          chunk(0x0010, point(1, 1, 1)), chunk(0x465B, Bytes().f32(0.5f))})}),
      chunk(0x4000, Bytes().str("spot"), {chunk(0x4600, point(0, 5, 5), {
          chunk(0x4610, point(0, 0, 0).f32(44).f32(45), {chunk(0x4656, Bytes().f32(10))})})}),
      chunk(0x4000, Bytes().str("camera"), {chunk(0x4700, point(0, -5, 1).add(point(0, 0, 0)).f32(5).f32(0))})};
  std::vector<Bytes> top{chunk(0x0002, Bytes().u32(3)), chunk(0x3D3D, Bytes(), data)};
  if (keyframes)
    top.push_back(chunk(0xB000, Bytes(), {
        chunk(0xB00A, Bytes().u16(5).str("scene").u32(100)), chunk(0xB008, Bytes().u32(0).u32(100)),
        node(0xB002, "box", 0, -1, {chunk(0xB013, point(0.5f, 0.5f, 0)), track(0xB020, {1, 2, 3}),
                                    track(0xB021, {0.5f, 0, 0, 1}), track(0xB022, {2, 2, 2})}),
        node(0xB002, "floor", 1, 0, {chunk(0xB011, Bytes().str("one")), track(0xB020, {0, 0, 1})}),
        node(0xB003, "camera", 2, 0, {track(0xB020, {0, -5, 1}), track(0xB024, {5})}),
        node(0xB004, "camera", 3, -1, {track(0xB020, {0, 0, 0})}),
        node(0xB005, "lamp", 4, 1, {track(0xB020, {0, 0, 5})}),
        node(0xB007, "spot", 5, -1, {track(0xB020, {0, 5, 5}), track(0xB028, {15})}),
        node(0xB006, "spot", 6, 2, {track(0xB020, {0, 0, 0})})}));
  return chunk(0x4D4D, Bytes(), top);
}

// The options byte goes after the file's data, where LLVMFuzzerTestOneInput takes it off again, so
// the importer sees exactly the bytes built here.
void saveSeed(const std::string &folder, const char *name, const Bytes &bytes, uint8_t options) {
  if (FILE *f = std::fopen((folder + "/" + name).c_str(), "wb")) {
    std::fwrite(bytes.data.data(), 1, bytes.data.size(), f);
    std::fputc(options, f);
    std::fclose(f);
  }
}

// By optionsOf, 0x03 turns keyframes on with block mode 0 and layer mode 1; 0x21 gives modes 1 and
// 2; 0x5D gives modes 2 and 3, with textures off and braskFiles on. Together the seeds cover each
// block and layer mode, and all three go on after errors.
void writeSeeds(const std::string &folder) {
  saveSeed(folder, "keyframes", scene(true, 8), 0x03);
  saveSeed(folder, "static", scene(false, 3), 0x21);
  saveSeed(folder, "static-camera", scene(false, 0xFFFF), 0x5D);
}

// The options of one run, from the input's last byte.
mvxImportOptions optionsOf(uint8_t bits) {
  mvxImportOptions o{};
  // The defaults come first, so that fields not set below, and the axes when bit 7 is clear, keep
  // usable values.
  mvxDefaultOptions(&o);
  o.continueAfterErrors = bits & 0x01;
  o.importKeyframes = (bits >> 1) & 0x01;
  // This bit is inverted: setting it turns textures off, so a zero byte still reads them.
  o.readTextures = !((bits >> 2) & 0x01);
  // The shift keeps all the higher bits, so bits 5 to 7 change the block mode as well as their own
  // options. For 0x21, 33 >> 3 is 4, and 4 % 3 gives mode 1.
  o.blockMode = (bits >> 3) % 3;
  // The result runs from 1 to 3, never 0.
  o.layerMode = 1 + (bits >> 5) % 3;
  o.braskFiles = (bits >> 6) & 0x01;
  if (bits & 0x80) geomMat4FromAxes("x-zy", &o.axes, 1);
  return o;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *folder = std::getenv("QV_FUZZ_SEEDS")) {
    writeSeeds(folder);
    std::exit(0);
  }
  const char *shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  inputPath = std::string(shm) + "/mvximport_fuzz_" + std::to_string(getpid()) + ".bin";
  // Registered after inputPath was constructed, so it runs before the string is destroyed.
  std::atexit([] { std::remove(inputPath.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An empty input has no options byte to read, and size - 1 would wrap around.
  if (size == 0) return 0;
  FILE *file = std::fopen(inputPath.c_str(), "wb");
  if (!file) return 0;
  // An input of one byte is all options and gives the importer an empty file.
  std::fwrite(data, 1, size - 1, file);
  std::fclose(file);

  mvxImportOptions options = optionsOf(data[size - 1]);
  // The options are set apart from the import call, so this must come first or the import would
  // run with those of an earlier input. The local variable lives until the import is over.
  mvxSetOptions(&options);
  model scene;
  modelInit(&scene);
  // The result is not looked at: after a failed import the model, perhaps partly filled, goes
  // through the same printing and freeing.
  mvxImport(&scene, inputPath.c_str(), nullptr, 0);
  if (FILE *sink = std::fopen("/dev/null", "w")) {
    mvxPrintErrors(sink);
    std::fclose(sink);
  }
  modelFree(&scene);
  // Message state outlives the model, so it is cleared to let the next input start without this
  // one's error.
  messageClearError();
  return 0;
}
