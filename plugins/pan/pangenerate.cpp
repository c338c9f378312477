/*
 * Turns a panorama job into pixels and then into files. panRunJob lets panRender pick the way by
 * projection, wraps the result in a QvImage and passes that to the writer for the job's format.
 * Spheres and cylinders go through the baker, whose callbacks reach the job through a shared
 * BakeState; a cube is traced face by face by CubeTrace into one buffer. Both ways deliver a
 * malloc'd RGBA buffer, and both tell a stop asked for by the progress callback from a plain
 * failure. panEyeSeesSurface is a separate check to run before a render.
 */
#include "pangenerate.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "geompi.h"
#include "image.h"
#include "m2t.h"
#include "occlquery.h"
#include "occltree.h"
#include "panfiles.h"
#include "procparams.h"
#include "ray.h"
#include "shade.h"
#include "solapi.h"
#include "surflist.h"
#include "layertable.h"
#include "sunlight.h"
#include "texorient.h"
#include "traceimage.h"
#include "view.h"
#include "viewmatrix.h"

namespace {

using qvgeom::kPiF;

// The depth counts a whole pixel: 24 and 32 give 1 byte per channel, 48 gives 2.
int bytesPerChannel(int bitDepth) { return bitDepth > 32 ? 2 : 1; }

// ---- Sphere and cylinder: through the baker ----

struct BakeState {
  const PanoramaJob *job;
  // Bits per channel, 8 or 16, not the job's depth per pixel.
  int bits;
  // Holds the malloc'd copy until renderBaked passes it on or frees it.
  PanoramaPixels result;
  bool cancelled = false;
};

int bakeProgress(void *data, float fraction) {
  auto *state = static_cast<BakeState *>(data);
  // A stop is final: the job's callback is not asked again, and later calls keep answering 0.
  if (state->cancelled) return 0;
  if (state->job->progress && !state->job->progress(state->job->progressContext, fraction))
    state->cancelled = true;
  return state->cancelled ? 0 : 1;
}

// Keeps a copy of the baked texels at the job's depth.
int bakeOutput(m2tImage *image, int, solSurface **, m2tSettings *settings) {
  auto *state = static_cast<BakeState *>(settings->outputData);
  int width = 0, height = 0;
  m2tGetSize(image, &width, &height);
  // A size that is empty or overflows gives 0 bytes, which ends here as a failure without an
  // allocation.
  const size_t bytes = panImageBytes(width, height, state->bits / 8);
  void *pixels = bytes ? std::malloc(bytes) : nullptr;
  if (!pixels) return 0;
  auto *bytes8 = static_cast<uint8_t *>(pixels);
  auto *words16 = static_cast<uint16_t *>(pixels);
  // Counts channels, not bytes, so the same index serves both views of the buffer.
  size_t at = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x, at += 4) {
      uint16_t c[4];
      m2tGetTexel(image, x, y, &c[0], &c[1], &c[2], &c[3]);
      for (int k = 0; k < 4; ++k) {
        // Eight bits keep the high byte without rounding: 0x80FF becomes 0x80.
        if (state->bits == 8)
          bytes8[at + k] = static_cast<uint8_t>(c[k] >> 8);
        else
          words16[at + k] = c[k];
      }
    }
  // Should the baker deliver more than once, the last image replaces the earlier one; the first
  // time this frees null.
  std::free(state->result.pixels);
  state->result = {pixels, width, height};
  return 1;
}

// The surfaces on visible layers (or on none) as the baker's ring.
std::vector<m2tSurfaceLink> visibleSurfaces() {
  std::vector<m2tSurfaceLink> links;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    if (!s->layer || (s->layer->flags & LAYER_VISIBLE)) links.push_back({s, nullptr});
  // Linked only once the vector is complete, since push_back may move the elements. The last link
  // points to the first, and a single surface points to itself.
  for (size_t i = 0; i < links.size(); ++i) links[i].next = &links[(i + 1) % links.size()];
  return links;
}

// Success is judged by what the callbacks left in the state: pixels present and no stop asked for.
int renderBaked(const PanoramaJob &job, PanoramaPixels &out, bool &cancelled) {
  BakeState state{&job, bytesPerChannel(job.bitDepth) * 8, {}};
  m2tSettings settings;
  m2tInitSettings(&settings);
  settings.width = job.width;
  settings.height = job.height;
  settings.output = bakeOutput;
  settings.outputData = &state;
  // Centred at the eye, the pole below it, the seam behind it.
  textureOrientation orientation{};
  vec3 below{job.eye.x, job.eye.y, job.eye.z - 100};
  // The focus mirrored through the eye: eye x 2 and focus x 3 give 1. With both points equal this
  // is the eye itself and gives no direction, so callers must keep them apart.
  vec3 behind{2 * job.eye.x - job.focus.x, 2 * job.eye.y - job.focus.y, 2 * job.eye.z - job.focus.z};
  texOrientSetForShape(&orientation, nullptr, 0x300, &job.eye, &below, &behind);
  settings.projection = &orientation;
  settings.inward = 0;          // rays leave the eye
  settings.blankStart = 0;
  settings.ignoreOwnCoordinates = 0;
  settings.texelsPerUnit = 1.0f;
  const PanoramaOptions &o = job.options;
  settings.naturalLights = o.directLight;
  settings.artificialLights = o.directLight2;
  settings.allLayers = o.allLayers;
  settings.textures = o.textures;
  settings.softSunShadows = o.softShadows;
  settings.shadeMode = o.openGLShading;
  settings.illuminationOnly = o.illumination;
  settings.samplesPerSide = o.samples;
  settings.reflectionDepth = o.rayBounces;
  settings.progress = bakeProgress;
  settings.progressData = &state;
  // Polar angle covered: the full pi from pole to pole for the sphere, half of that for the
  // cylinder.
  settings.polarRange = job.projection == PAN_CYLINDER ? kPiF / 2 : kPiF;
  uint16_t r = 0, g = 0, b = 0;
  solGetDisplayBackground(&r, &g, &b);
  // Brings 16-bit channels to a scale just under 256: 65535 gives about 255.996.
  settings.background[0] = r / 256.0f;
  settings.background[1] = g / 256.0f;
  settings.background[2] = b / 256.0f;

  // The baker gets a pointer into this vector, so it must live until the bake returns.
  std::vector<m2tSurfaceLink> links = visibleSurfaces();
  m2tBakeProjected(&settings, links.empty() ? nullptr : links.data());
  solSelectNone();
  cancelled = state.cancelled;
  // A stop discards the image even when the baker had already delivered one.
  if (cancelled || !state.result.pixels) {
    std::free(state.result.pixels);
    return 0;
  }
  out = state.result;
  return 1;
}

// ---- Cube: six traced faces ----

const vec3 kFaceOffsets[6] = {{0, 1000, 0},  {1000, 0, 0},       {0, -1000, 0},
                              {-1000, 0, 0}, {0, 0.0011f, 1000}, {0, 0.0011f, -1000}};

// State kept across the six faces, so that progress runs on from one to the next and a stop can be
// told from a refusal by the tracer.
struct CubeTrace {
  const PanoramaJob &job;
  // A fraction of the whole job, not a count: 0.5 after three faces.
  float facesDone = 0;
  bool cancelled = false;

  bool report(float fraction) {
    if (job.progress && !job.progress(job.progressContext, fraction)) cancelled = true;
    return !cancelled;
  }

  // Traces face f (w x w) into `pixels`; false when stopped or refused.
  bool traceFace(int f, int w, uint8_t *pixels) {
    const int bits = bytesPerChannel(job.bitDepth) * 8;
    std::memset(pixels, 0, panImageBytes(w, w, bits / 8));
    view *current = solGetView();
    if (!current) return false;
    // The eye, aspect, zoom and twist below are set on a copy, so the solution's own view keeps
    // its values.
    view face = *current;
    // The up and down offsets carry 0.0011 along +y, so those two directions are not exactly
    // vertical and still have a heading.
    vec3 target{job.eye.x + kFaceOffsets[f].x, job.eye.y + kFaceOffsets[f].y,
                job.eye.z + kFaceOffsets[f].z};
    viewSetEyeTarget(&face, &job.eye, &target);
    viewSetAspect(&face, 1.0f, 0);
    viewSetZoom(&face, 1.0f, 0);
    viewSetTwist(&face, 0, 0);

    const PanoramaOptions &o = job.options;
    sunLightSetSoftShadows(o.softShadows);
    shadeSetMode(o.openGLShading);
    traceAntialias aa;
    traceSetAntialias(o.samples, 0, &aa);
    if (!traceImageBegin(o.rayBounces, &aa, 1, o.directLight, o.directLight, 0, o.textures, 1))
      return false;
    viewLoadProjection(&face);
    // The image has begun by now, so a refused frame must still end it before returning.
    if (!traceFrameBegin(w, w, &face)) {
      traceImageEnd();
      return false;
    }
    bool ok = true;
    auto *words = reinterpret_cast<uint16_t *>(pixels);
    for (int y = 0; y < w && ok; ++y) {
      traceImageRow(y, 0, w);
      for (int x = 0; x < w; ++x) {
        float colour[3], weight[3];
        traceImagePixel(x, colour, weight);
        // The cast comes first because the product can pass the int range: a face 30000 wide has
        // 3.6 billion channels.
        const size_t at = (static_cast<size_t>(y) * w + x) * 4;
        for (int k = 0; k < 3; ++k) {
          if (bits == 8)
            pixels[at + k] = static_cast<uint8_t>(panChannel(colour[k], 8));
          else
            words[at + k] = panChannel(colour[k], 16);
        }
        if (bits == 16) words[at + 3] = 65535;
      }
      // Asked on rows 0, 20, 40 and so on. For the first face at w = 100, row 20 reports 20 / 600,
      // about 0.033. A stop ends the loop before the next row.
      if (y % 20 == 0) ok = report(facesDone + static_cast<float>(y) / (6.0f * w));
    }
    traceFrameEnd();
    // A finished face adds its sixth and asks once more, so a stop can still come after the last
    // row of the last face. Frame and image are ended in either case, the inner one first.
    if (ok) {
      facesDone += 1.0f / 6;
      ok = report(facesDone);
    }
    traceImageEnd();
    return ok;
  }
};

// The job's height plays no part: faces are squares of the job's width and the strip is six of
// them high.
int renderCube(const PanoramaJob &job, PanoramaPixels &out, bool &cancelled) {
  const int w = job.width;
  const int b = bytesPerChannel(job.bitDepth);
  // Keeps 6 * w within int for the strip's height.
  if (w <= 0 || w > std::numeric_limits<int>::max() / 6) return 0;
  const size_t faceBytes = panImageBytes(w, w, b);
  const size_t bytes = panImageBytes(w, 6 * w, b);
  auto *strip = bytes ? static_cast<uint8_t *>(std::malloc(bytes)) : nullptr;
  if (!strip) return 0;
  CubeTrace trace{job};
  for (int f = 0; f < 6; ++f)
    if (!trace.traceFace(f, w, strip + (5 - f) * faceBytes)) {
      std::free(strip);
      // Stays false when the tracer refused, which gives the user a different message.
      cancelled = trace.cancelled;
      return 0;
    }
  out = {strip, w, 6 * w};
  return 1;
}

// An unknown format gives -1, kept apart from the 0 of a writer that failed.
int writeFiles(const PanoramaJob &job, QvImage &image) {
  switch (job.panFormat) {
    case PAN_FORMAT_IMAGE: return panWriteImage(image, job.output, job.imageFormat, job.bitDepth);
    case PAN_FORMAT_IVR: return panWriteIvr(image, job.output, job.projection);
    case PAN_FORMAT_VRML: return panWriteVrmlBackground(image, job.output, job.projection);
    case PAN_FORMAT_PANORAMIX: return panWritePanoramix(image, job.output, job.projection);
    default: return -1;
  }
}

const char *saveFailure(int panFormat) {
  switch (panFormat) {
    case PAN_FORMAT_IVR: return "Unable to save the IVR file!";
    case PAN_FORMAT_VRML: return "Unable to save the VRML file!";
    case PAN_FORMAT_PANORAMIX: return "Unable to save the PanoramIX file!";
    default: return "Unable to save the image file!";
  }
}

void tell(const PanoramaJob &job, const char *text) {
  if (job.error) job.error(text);
}

}  // namespace

int panEyeSeesSurface(const vec3 &eye) {
  if (!occlUpdateAll()) return 1;
  // A patch facing the eye is met by the ray toward it, or something nearer
  // is: the first hit of any ray is seen. One-sided backs are never hit.
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    // Hidden layers are not aimed at.
    if (s->layer && !(s->layer->flags & LAYER_VISIBLE)) continue;
    for (solPatch *p = s->patches; p; p = p->next) {
      if (!p->root) continue;
      vec3 middle{0, 0, 0};
      int corners = 0;
      // Corner slots may be null, so the middle is the mean of those present: a patch with three
      // corners divides by 3.
      for (const elementVertex *v : p->root->corners) {
        if (!v) continue;
        middle.x += v->position.x, middle.y += v->position.y, middle.z += v->position.z;
        ++corners;
      }
      if (!corners) continue;
      const vec3 toward{middle.x / corners - eye.x, middle.y / corners - eye.y, middle.z / corners - eye.z};
      // An eye exactly at the patch's middle gives a ray without direction; other patches decide.
      if (toward.x == 0 && toward.y == 0 && toward.z == 0) continue;
      ray r{};
      rayInit(&r, &eye, &toward, 0, nullptr);
      if (occlTreeFirstHit(&r)) return 1;
    }
  }
  return 0;
}

// Each product is checked by dividing the limit first, so nothing wraps. 100 x 600 at 2 bytes
// gives 60000 pixels of 8 bytes, 480000.
size_t panImageBytes(int width, int height, int bytesPerChannel) {
  if (width <= 0 || height <= 0 || bytesPerChannel <= 0) return 0;
  const size_t max = std::numeric_limits<size_t>::max();
  size_t pixels = static_cast<size_t>(width);
  if (pixels > max / static_cast<size_t>(height)) return 0;
  pixels *= static_cast<size_t>(height);
  const size_t perPixel = 4 * static_cast<size_t>(bytesPerChannel);
  if (pixels > max / perPixel) return 0;
  return pixels * perPixel;
}

// At 8 bits 0.5 becomes 127.5 + 0.5 = 128, and 1.2 becomes 306, limited to 255.
uint16_t panChannel(float value, int bits) {
  const float top = bits == 8 ? 255.0f : 65535.0f;
  float scaled = std::trunc(value * top + 0.5f);
  // Written as a negated test so that NaN also gives 0; converting it to an integer would be
  // undefined.
  if (!(scaled > 0)) return 0;
  return static_cast<uint16_t>(scaled > top ? top : scaled);
}

int panRender(const PanoramaJob &job, PanoramaPixels &out, bool &cancelled) {
  // Cleared first, so a failed render leaves null pixels and not those of an earlier one.
  out = {};
  cancelled = false;
  switch (job.projection) {
    case PAN_SPHERE:
    case PAN_CYLINDER: return renderBaked(job, out, cancelled);
    case PAN_CUBE: return renderCube(job, out, cancelled);
    default: return 0;
  }
}

int panRunJob(const PanoramaJob &job) {
  if (job.projection < PAN_SPHERE || job.projection > PAN_CUBE) return 0;
  PanoramaPixels pixels;
  bool cancelled = false;
  if (!panRender(job, pixels, cancelled)) {
    tell(job, cancelled ? "Image generation interrupted." : "GenerateImage Failed!");
    return 0;
  }
  if (!pixels.pixels) {
    tell(job, "Mapping failed!");
    return 0;
  }
  QvImage image;
  image.SetPixels(pixels.pixels, pixels.width, pixels.height, 3, bytesPerChannel(job.bitDepth) * 8);
  int written = writeFiles(job, image);
  if (written < 0) return 0;
  if (!written) {
    tell(job, saveFailure(job.panFormat));
    return 0;
  }
  return 1;
}
