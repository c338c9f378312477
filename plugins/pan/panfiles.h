// The panorama's output files: the plain image, a RealSpace IVR viewer
// file with its JPEG, a VRML 2.0 background cube with six face images, and
// a PanoramIX file with its TIFF images. A cube image is a strip of six
// square faces: slot k (first in the pixel buffer) holds face 5 - k; face 0
// looks along +y, 1 along +x, 2 along -y, 3 along -x, 4 up, 5 down.
#pragma once

#include <string>

class QvImage;

// Panorama format codes.
enum { PAN_FORMAT_IMAGE = 1, PAN_FORMAT_IVR = 2, PAN_FORMAT_VRML = 5, PAN_FORMAT_PANORAMIX = 6 };
// Projection codes.
enum { PAN_SPHERE = 1, PAN_CYLINDER = 2, PAN_CUBE = 3 };

// Each writer: 1 when every file was written, 0 at the first failure
// (files already written stay).
int panWriteImage(QvImage &image, const std::string &output, int imageFormat, int bitDepth);
int panWriteIvr(QvImage &image, const std::string &output, int projection);
int panWriteVrmlBackground(QvImage &image, const std::string &output, int projection);
int panWritePanoramix(QvImage &image, const std::string &output, int projection);
// Name n (0 to 5) of the cube's face images: the output without extension,
// n and the extension.
std::string panFaceName(const std::string &output, int face, const char *extension);
