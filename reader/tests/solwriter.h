// Builds solution files byte by byte, big-endian, for the reader's tests:
// each section in the layouts of the format versions the tests need.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

class Bytes {
 public:
  std::vector<unsigned char> data;

  Bytes &u8(int v);
  Bytes &u16(int v);
  Bytes &u32(uint32_t v);
  Bytes &i32(int32_t v) { return u32(uint32_t(v)); }
  Bytes &f32(float v);
  Bytes &f64(double v);
  Bytes &f32x3(float a, float b, float c) { return f32(a).f32(b).f32(c); }
  Bytes &zeros(size_t n);
  Bytes &text(const std::string &s);  // no terminator
  Bytes &line(const std::string &s) { return text(s + "\n"); }
  Bytes &fixed(const std::string &s, size_t size);  // NUL-padded
  Bytes &append(const Bytes &other);
  size_t size() const { return data.size(); }
  void putU16(size_t at, int v);
  void putU32(size_t at, uint32_t v);
};

// "Helvantrix Radiosity" and the "!" line.
void textHeader(Bytes &b);

struct HeaderData {
  int version = 11;
  uint32_t surfaces = 0, patches = 0, nodes = 0;
  uint32_t vertexCounts[8] = {};
  uint32_t lights = 0;
};
// 108 bytes from version 9, 72 before.
void binaryHeader(Bytes &b, const HeaderData &h);

struct DefaultsData {
  int recordVersion = 10;  // 3, 7, 8, 9 or 10
  int lengthUnit = 3, lightingUnit = 6;
  float ambient = 100, brightness = 50, contrast = 100;
  float background[3] = {0.25f, 0.5f, 0.75f};
  float tolerance = 0.0005f, minElement = 0.2f, maxElement = 2.0f, contrastThreshold = 0.75f;
  float sourceMin = 0.2f, sourceThreshold = 0.5f, patchMin = 0.2f, patchThreshold = 0.5f;
  float rayOffset = 0.005f;
  int gridSize = 2;
  int fogFunction = 0;
  float fogColour[3] = {1, 1, 1};
  float fogDensity = 0;
  float preparationMinArea = 0.01f;
  bool hasLidPaths = true, hasTexturePaths = true;
  std::string lidPaths = "/lamps", texturePaths = "/textures";
  bool wideSlots = false;  // path lengths as 32-bit words (KIV_DEFAULTS9_BS)
  int backgroundBytes[3] = {64, 128, 192};  // versions 3 and 7: 0..255
};
void defaultsRecord(Bytes &b, const DefaultsData &d);

struct ViewData {
  int kind = 0;  // 1 parallel
  double distance = 10;
  double window[4] = {-1, 1, -0.5, 0.5};  // x min, x max, y min, y max
  double nearPlane = 1, farPlane = 100;
  double centre[3] = {0, 0, 0};
  double azimuth = 0, inclination = 0, twist = 0;  // degrees
};
void viewRecord(Bytes &b, const ViewData &v);

struct TextureData {
  std::string name;
  float minFilter = 0, magFilter = 0;  // version 1: OpenGL enumerations
  int minification = 0, magnification = 0;
};
void textureTable(Bytes &b, int tableVersion, const std::vector<TextureData> &textures);

struct MaterialData {
  std::string name;
  int flags = 0;
  float diffuse[3] = {0.5f, 0.5f, 0.5f};
  float glowColour[3] = {0, 0, 0};
  float glow = 0, kdr = -1, ksr = 0.1f, kdt = -1, kst = 0.2f;
  double refraction = 1.5;
  int texture = -1;
  float textureScale = 2, reflectanceScale = 0.9f, colourBleed = 0.8f;
  float tileWidth = 1, tileHeight = 1;  // written from table version 7 with flag 0x2000
};
// fileVersion decides the header form (132 bytes from format 4).
void materialTable(Bytes &b, int fileVersion, int tableVersion, const std::vector<MaterialData> &materials);

struct LayerData {
  std::string name;
  int flags = 0;
};
void layerTable(Bytes &b, const std::vector<LayerData> &layers);

struct NaturalData {
  int on = 1, exterior = 1;
  int level = 3;
  double north = 0, latitude = 0.7155850, longitude = 1.2915436, meridian = 1.3089969;
  int day = 172, saving = 1;
  float time = 10, skyCover = 0;
  float sunColour[3] = {1, 0.95f, 0.9f}, skyColour[3] = {0.95f, 0.95f, 1};
  int positionOverride = 0, illuminanceOverride = 0;
  float altitude = 0, azimuth = 0, illuminance = 0;
  int skyCastsShadows = 0;  // level 2 only
  int sunFlags = 0x100, skyFlags = 0x200;
};
void naturalLight(Bytes &b, const NaturalData &n);

// Distribution records.
void isotropicDistribution(Bytes &b, float flux, int recordVersion = 5);
void spotDistribution(Bytes &b, float flux, float beamCosine, float fieldCosine);
struct GonioData {
  int recordVersion = 5;
  std::string file = "lamp.ies";
  std::vector<double> vertical, horizontal;
  std::vector<float> values;
  int identity = 1;
  float frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float multiplier = 2;
};
void goniometricDistribution(Bytes &b, const GonioData &g);

// The lamp table with `count` lamps, each with an isotropic distribution
// from table version 5.
void lampTable(Bytes &b, int fileVersion, int tableVersion, int count);

// One light's name lines (format 7 and up), layer (10 and up) and letters.
void lightHead(Bytes &b, int fileVersion, const std::string &first, const std::string &second, int layer,
               char state, char kind);
inline void endLights(Bytes &b) { b.text("."); }

struct SurfaceData {
  int flags = 0;
  float normal[3] = {0, 0, 1};
  float offset = 0;
  int material = 0, layer = 0;
  std::vector<std::array<float, 3>> subdivisionColours;
  std::vector<std::array<float, 6>> positioned;  // position, colour
  std::vector<std::array<float, 3>> normals, texCoords;  // per vertex when flagged
  std::vector<float> orientation;  // flags word then 9 floats (or 6 before format 9)
  std::vector<Bytes> trees;        // each a patch's element tree
  std::vector<uint32_t> announced; // element counts of the patch headers
};
void surfaceRecord(Bytes &b, int fileVersion, const SurfaceData &s);

// Element trees: a leaf with corners c and midpoints m (1-based; 0 none),
// and an interior node over four subtrees.
Bytes leaf(bool wide, std::array<uint32_t, 4> c, std::array<uint32_t, 4> m = {0, 0, 0, 0});
Bytes node(const Bytes &a, const Bytes &b, const Bytes &c, const Bytes &d);

// The test's own folder (mkdtemp; each test runs in a process of its own).
const std::string &scratchFolder();

// Writes the bytes to a fresh file in the test's own folder.
std::string writeFile(const Bytes &b, const std::string &name);

}  // namespace fixture
