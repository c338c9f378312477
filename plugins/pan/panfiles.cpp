/*
 * Writes a finished panorama as a single image, or as images with a small text file that refers to
 * them. The images are saved first and the text file last, so a failed image leaves no new text
 * file behind; images already saved stay. The text names them without a folder, so the files must
 * be kept together. For the VRML background and PanoramIX a cube strip is cut into six square
 * faces, each lent to a BorrowedFace for its save. The writers return 1 on success and 0 on
 * failure.
 */
#include "panfiles.h"

#include <cstdio>
#include <vector>

#include "fileio.h"
#include "image.h"
#include "imageformat.h"

namespace {

std::string replaceExtension(const std::string &path, const char *extension) {
  return pathReplaceExtension(path.c_str(), extension);
}

std::string fileNameOf(const std::string &path) { return pathGetFileName(path.c_str()); }

std::string quoted(const std::string &text) { return "\"" + text + "\""; }

// Writes the lines, each ended by a line feed; 1 when the file closed well.
int writeLines(const std::string &path, const char *mode, const std::vector<std::string> &lines) {
  FILE *file = fileOpen(path.c_str(), mode);
  if (!file) return 0;
  // Each line goes through "%s", so a percent sign in a file name is written as it is.
  for (const std::string &line : lines)
    if (std::fprintf(file, "%s\n", line.c_str()) < 0) {
      fileDiscard(file);
      return 0;
    }
  // Buffered text may reach the disk only at the close, so a full disk can show up here first.
  return fileClose(file) == 0 ? 1 : 0;
}

// A face image lent one slot of the strip; it gives the slot back however
// the save ends, so the strip's buffer is never freed twice.
class BorrowedFace {
 public:
  BorrowedFace(QvImage &strip, int slot) {
    const int w = strip.Width();
    auto *pixels = static_cast<unsigned char *>(strip.GetPixels(8));
    if (!pixels) return;
    // A face is as high as the strip is wide, with four bytes for each pixel: at width 100, slot 2
    // starts at byte 2 * 100 * 100 * 4 = 80000. No pixels are copied, so the strip must outlive
    // the face.
    face_.SetPixels(pixels + static_cast<size_t>(slot) * w * w * 4, w, w, strip.Channels(), 8);
    lent_ = true;
  }
  ~BorrowedFace() {
    if (lent_) face_.TakePixels(8);
  }
  // A copy would refer to the same slot and give it back a second time.
  BorrowedFace(const BorrowedFace &) = delete;
  BorrowedFace &operator=(const BorrowedFace &) = delete;
  int Save(const std::string &name, int format) { return lent_ ? face_.Save(name.c_str(), format, 24) : 0; }

 private:
  QvImage face_;
  bool lent_ = false;
};

int writeFaces(QvImage &strip, const std::string &output, int format, const char *extension) {
  for (int n = 0; n < 6; ++n) {
    // Faces lie in the buffer in reverse: face 0 is in slot 5 and face 5 in slot 0.
    BorrowedFace face(strip, 5 - n);
    if (!face.Save(panFaceName(output, n, extension), format)) return 0;
  }
  return 1;
}

}  // namespace

// The face number goes straight after the stem: "pano.wrl", face 2 and "jpg" give "pano2.jpg".
std::string panFaceName(const std::string &output, int face, const char *extension) {
  return std::string(pathStripExtension(output.c_str())) + std::to_string(face) + "." + extension;
}

int panWriteImage(QvImage &image, const std::string &output, int imageFormat, int bitDepth) {
  return image.Save(output.c_str(), imageFormat, bitDepth) ? 1 : 0;
}

int panWriteIvr(QvImage &image, const std::string &output, int projection) {
  const std::string jpeg = replaceExtension(output, "jpg");
  if (!image.Save(jpeg.c_str(), IMAGE_FORMAT_JPG, 24)) return 0;
  std::vector<std::string> lines = {"#VRML V2.0 utf8", "Vista {",
                                    "filename " + quoted(fileNameOf(jpeg))};
  switch (projection) {
    case PAN_SPHERE: lines.push_back("type " + quoted("SPHERE")); break;
    case PAN_CYLINDER:
      lines.push_back("type " + quoted("CYLINDER"));
      lines.push_back("vFov -.7853 .7853");
      lines.push_back("pitchRange -.7853 .7853");
      break;
    case PAN_CUBE: lines.push_back("type " + quoted("CUBE")); break;
    default: break;
  }
  lines.push_back("}");
  return writeLines(replaceExtension(output, "ivr"), "wb", lines);
}

int panWriteVrmlBackground(QvImage &image, const std::string &output, int projection) {
  if (projection != PAN_CUBE) return 0;
  if (!writeFaces(image, output, IMAGE_FORMAT_JPG, "jpg")) return 0;
  struct Field { const char *name; int face; };
  // The numbers are those in the saved file names, where back is 2 and left is 3.
  static const Field kFields[] = {{"frontUrl", 0}, {"rightUrl", 1}, {"leftUrl", 3},
                                  {"backUrl", 2},  {"topUrl", 4},   {"bottomUrl", 5}};
  std::vector<std::string> lines = {"#VRML V2.0 utf8", "Background {"};
  for (const Field &f : kFields) {
    std::string name = f.name;
    // Pads the field names so that the quoted file names line up. The longest, "bottomUrl", has
    // nine characters and gets three spaces; a name of twelve or more would leave no gap.
    name.resize(12, ' ');
    lines.push_back(name + quoted(fileNameOf(panFaceName(output, f.face, "jpg"))));
  }
  lines.push_back("}");
  return writeLines(replaceExtension(output, "wrl"), "w", lines);
}

int panWritePanoramix(QvImage &image, const std::string &output, int projection) {
  if (projection != PAN_CYLINDER && projection != PAN_CUBE) return 0;
  const std::string tiff = replaceExtension(output, "tif");
  if (projection == PAN_CYLINDER) {
    if (!image.Save(tiff.c_str(), IMAGE_FORMAT_TIF, 24)) return 0;
  } else if (!writeFaces(image, output, IMAGE_FORMAT_TIF, "tif")) {
    return 0;
  }
  const std::string pan = replaceExtension(output, "pan");
  std::vector<std::string> lines = {"# v 0.1", "# " + pan, "begin_color"};
  if (projection == PAN_CYLINDER) {
    lines.push_back(fileNameOf(tiff) + " panorama");
  } else {
    lines.push_back(fileNameOf(panFaceName(output, 4, "tif")) + " top");
    lines.push_back(fileNameOf(panFaceName(output, 5, "tif")) + " bottom");
    // Faces 0 to 3 are the sides, after the top (4) and bottom (5) listed above.
    for (int face = 0; face < 4; ++face)
      lines.push_back(fileNameOf(panFaceName(output, face, "tif")) + " 90");
  }
  lines.push_back("end");
  return writeLines(pan, "w", lines);
}
