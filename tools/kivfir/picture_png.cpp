// PNG encoding of kivfir's pictures through cairo, into memory. Reads a picture or grey pixels;
// writes PNG bytes.
#include "picture_png.h"

#include <cairo.h>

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

bool EncodeMapPng(const MapPicture& picture, std::vector<uint8_t>* png, std::string* error) {
  const int w = picture.width;
  cairo_surface_t* surface = MakeSurface(w, picture.height, [&](uint32_t* row, int y) {
    const uint8_t* in = picture.rgb.data() + static_cast<size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x)
      row[x] = 0xff000000u | (uint32_t(in[3 * x]) << 16) | (uint32_t(in[3 * x + 1]) << 8) |
               in[3 * x + 2];
  });
  return SurfaceToPng(surface, png, error);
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
  return SurfaceToPng(thumbnail, png, error);
}

}  // namespace kivfir
