// JPEG through libjpeg(-turbo): reads grey, RGB and (Adobe) CMYK files;
// writes 24-bit RGB at a quality taken from the kit's quality argument.
// libjpeg reports errors by longjmp, so the frames that call it hold no
// objects with destructors.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "codecs.h"
#include "imaging.h"

namespace kit {
namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg's own text becomes the kit's reason for the failure.
void onError(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX] = {};
  (*info->err->format_message)(info, text);
  setReason(text);
  std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}
void onMessage(j_common_ptr) {}  // warnings are not shown

int qualityOf(int kitQuality) {
  if (kitQuality <= 0) return 90;
  int q = 100 - 2 * kitQuality;
  return q < 5 ? 5 : q;
}

bool decode(jpeg_decompress_struct *d, ErrorManager *err, FILE *file, Picture &picture,
            bool headerOnly, unsigned char *scan) {
  if (setjmp(err->jump)) return false;
  jpeg_stdio_src(d, file);
  jpeg_read_header(d, TRUE);
  picture.hasAlpha = false;
  picture.storedBits = 8 * d->num_components;
  if (headerOnly) {
    picture.width = static_cast<int>(d->image_width);
    picture.height = static_cast<int>(d->image_height);
    return true;
  }
  if (d->jpeg_color_space != JCS_CMYK && d->jpeg_color_space != JCS_YCCK)
    d->out_color_space = d->num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(d);
  if (!picture.allocate(static_cast<int>(d->output_width), static_cast<int>(d->output_height)))
    return false;
  if (!scan) return false;
  const int comps = d->output_components;
  while (d->output_scanline < d->output_height) {
    int y = static_cast<int>(d->output_scanline);
    JSAMPROW rows[1] = {scan};
    jpeg_read_scanlines(d, rows, 1);
    unsigned char *out = picture.row(y);
    for (int x = 0; x < picture.width; ++x, out += 4) {
      const unsigned char *p = scan + static_cast<size_t>(x) * comps;
      if (comps == 1) {
        out[0] = out[1] = out[2] = p[0];
      } else if (comps == 4) {
        // Adobe files store CMYK inverted: each value is 255 - ink.
        out[0] = static_cast<unsigned char>(p[0] * p[3] / 255);
        out[1] = static_cast<unsigned char>(p[1] * p[3] / 255);
        out[2] = static_cast<unsigned char>(p[2] * p[3] / 255);
      } else {
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
      }
      out[3] = 255;
    }
  }
  jpeg_finish_decompress(d);
  return true;
}

bool encode(jpeg_compress_struct *c, ErrorManager *err, FILE *file, PictureRows &rows,
            int quality, unsigned char *scan) {
  if (setjmp(err->jump)) return false;
  jpeg_stdio_dest(c, file);
  c->image_width = static_cast<JDIMENSION>(rows.width);
  c->image_height = static_cast<JDIMENSION>(rows.height);
  c->input_components = 3;
  c->in_color_space = JCS_RGB;
  jpeg_set_defaults(c);
  jpeg_set_quality(c, quality, TRUE);
  // At high quality the colour is kept at full resolution, as the luminance.
  if (quality >= 90) c->comp_info[0].h_samp_factor = c->comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(c, TRUE);
  for (int y = 0; y < rows.height; ++y) {
    const unsigned char *in = rows.row(y);
    for (int x = 0; x < rows.width; ++x) {
      scan[3 * x] = in[4 * x];
      scan[3 * x + 1] = in[4 * x + 1];
      scan[3 * x + 2] = in[4 * x + 2];
    }
    JSAMPROW rows[1] = {scan};
    jpeg_write_scanlines(c, rows, 1);
  }
  jpeg_finish_compress(c);
  return true;
}

}  // namespace

bool jpegRecognise(const unsigned char *head, size_t size) {
  return size >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff;
}

int jpegRead(FILE *file, Picture &picture, bool headerOnly) {
  jpeg_decompress_struct d;
  ErrorManager err;
  d.err = jpeg_std_error(&err.base);
  err.base.error_exit = onError;
  err.base.output_message = onMessage;
  jpeg_create_decompress(&d);
  // One scan line at its widest (4 components of a 16-bit width).
  std::vector<unsigned char> scan(65535 * 4);
  bool ok = decode(&d, &err, file, picture, headerOnly, scan.data());
  jpeg_destroy_decompress(&d);
  return ok ? KIT_SUCCESS : KIT_ERROR_READ;
}

int jpegWrite(FILE *file, PictureRows &rows, int, int quality) {
  jpeg_compress_struct c;
  ErrorManager err;
  c.err = jpeg_std_error(&err.base);
  err.base.error_exit = onError;
  err.base.output_message = onMessage;
  jpeg_create_compress(&c);
  std::vector<unsigned char> scan(static_cast<size_t>(rows.width) * 3);
  bool ok = encode(&c, &err, file, rows, qualityOf(quality), scan.data());
  jpeg_destroy_compress(&c);
  return ok && !std::ferror(file) ? KIT_SUCCESS : KIT_ERROR_WRITE;
}

}  // namespace kit
