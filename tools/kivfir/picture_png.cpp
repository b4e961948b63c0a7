// PNG encoding of kivfir's pictures into memory through libpng (with a fast zlib setting: a map
// of 1600 x 1000 pixels takes a fraction of the time of cairo's own writer): maps in colour,
// thumbnails in grey after cairo has scaled them. Reads a picture or grey pixels; writes PNG
// bytes.
#include "picture_png.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cmath>

#include "quality_map.h"

namespace kivfir {
namespace {

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// Encodes a surface and releases it.
bool SurfaceToPng(cairo_surface_t* surface, std::vector<uint8_t>* png, std::string* error) {
  png->clear();
  cairo_status_t status = cairo_surface_status(surface);
  if (status == CAIRO_STATUS_SUCCESS)
    status = cairo_surface_write_to_png_stream(surface, AppendBytes, png);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = std::string("cannot encode the picture: ") + cairo_status_to_string(status);
    png->clear();
    return false;
  }
  return true;
}

// An RGB24 surface of the given size filled by fill(row pointer, y), or an error surface.
template <typename Fill>
cairo_surface_t* MakeSurface(int width, int height, Fill fill) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
  cairo_surface_flush(surface);
  uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y)
    fill(reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride), y);
  cairo_surface_mark_dirty(surface);
  return surface;
}

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// zlib level 3 without row filters: on maps (flat tints, grey texture, thin lines) about four
// times faster than level 6 with adaptive filters, and no larger.
constexpr int kMapCompressionLevel = 3;

// Rows of 8-bit samples (RGB or grey) as PNG.
bool EncodeRowsPng(int width, int height, bool grey, const uint8_t* samples,
                   std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *error = "cannot encode the map: out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out->clear();
    *error = "cannot encode the map";
    return false;
  }
  png_set_write_fn(png, out, AppendPngBytes, FlushNothing);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, kMapCompressionLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  const size_t rowBytes = static_cast<size_t>(width) * (grey ? 1 : 3);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(samples + static_cast<size_t>(y) * rowBytes));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool EncodeMapPng(const MapPicture& picture, std::vector<uint8_t>* out, std::string* error) {
  return EncodeRowsPng(picture.width, picture.height, false, picture.rgb.data(), out, error);
}

}  // namespace

bool PicturesAvailable() { return true; }

bool QualityMapPng(const uint8_t* pixels, const QualityObservation& o, const std::string& title,
                   std::vector<uint8_t>* png, std::string* error) {
  MapPicture picture;
  return DrawQualityMap(pixels, o, title, &picture, error) && EncodeMapPng(picture, png, error);
}

bool EncodeThumbnailPng(int width, int height, const uint8_t* pixels, int maxWidth, int maxHeight,
                        std::vector<uint8_t>* png, std::string* error) {
  cairo_surface_t* grey = MakeSurface(width, height, [&](uint32_t* row, int y) {
    const uint8_t* in = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) row[x] = 0xff000000u | in[x] * 0x010101u;
  });
  if (cairo_surface_status(grey) != CAIRO_STATUS_SUCCESS) return SurfaceToPng(grey, png, error);
  const double scale = std::min(
      {1.0, maxWidth / static_cast<double>(width), maxHeight / static_cast<double>(height)});
  const int w = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(height * scale)));
  cairo_surface_t* thumbnail = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(thumbnail);
  cairo_scale(cr, w / static_cast<double>(width), h / static_cast<double>(height));
  cairo_set_source_surface(cr, grey, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(grey);
  cairo_surface_flush(thumbnail);
  if (cairo_surface_status(thumbnail) != CAIRO_STATUS_SUCCESS)
    return SurfaceToPng(thumbnail, png, error);
  // The scaled grey, one byte per pixel (the surface's blue channel).
  std::vector<uint8_t> samples(static_cast<size_t>(w) * h);
  const uint8_t* data = cairo_image_surface_get_data(thumbnail);
  const int stride = cairo_image_surface_get_stride(thumbnail);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) samples[static_cast<size_t>(y) * w + x] = uint8_t(row[x]);
  }
  cairo_surface_destroy(thumbnail);
  return EncodeRowsPng(w, h, true, samples.data(), png, error);
}

}  // namespace kivfir
