// PNG encoding of kivfir's pictures into memory through libpng (with a fast zlib setting: a map
// of 1600 x 1000 pixels takes a fraction of the time of cairo's own writer): maps in colour,
// thumbnails in grey, reduced here by averaging. Reads a picture or grey pixels; writes PNG
// bytes.
#include "picture_png.h"

#include <png.h>

#include <algorithm>
#include <cmath>

#include "quality_map.h"

namespace kivfir {
namespace {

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
  const double scale = std::min(
      {1.0, maxWidth / static_cast<double>(width), maxHeight / static_cast<double>(height)});
  const int w = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(height * scale)));
  // Each thumbnail pixel the mean of the block of image pixels it covers (block edges rounded
  // down to whole pixels, so that every image pixel counts once): the average a reduction needs.
  std::vector<int> left(static_cast<size_t>(w) + 1), top(static_cast<size_t>(h) + 1);
  for (int x = 0; x <= w; ++x)
    left[static_cast<size_t>(x)] = static_cast<int>(int64_t(x) * width / w);
  for (int y = 0; y <= h; ++y)
    top[static_cast<size_t>(y)] = static_cast<int>(int64_t(y) * height / h);
  std::vector<uint32_t> sums(static_cast<size_t>(w));
  std::vector<uint8_t> samples(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (int row = top[static_cast<size_t>(y)]; row < top[static_cast<size_t>(y) + 1]; ++row) {
      const uint8_t* in = pixels + static_cast<size_t>(row) * width;
      for (int x = 0; x < w; ++x) {
        uint32_t sum = 0;
        for (int i = left[static_cast<size_t>(x)]; i < left[static_cast<size_t>(x) + 1]; ++i)
          sum += in[i];
        sums[static_cast<size_t>(x)] += sum;
      }
    }
    const int rows = top[static_cast<size_t>(y) + 1] - top[static_cast<size_t>(y)];
    for (int x = 0; x < w; ++x) {
      const uint32_t count = uint32_t(rows) * uint32_t(left[static_cast<size_t>(x) + 1] -
                                                       left[static_cast<size_t>(x)]);
      samples[static_cast<size_t>(y) * w + x] =
          static_cast<uint8_t>((sums[static_cast<size_t>(x)] + count / 2) / std::max(count, 1u));
    }
  }
  return EncodeRowsPng(w, h, true, samples.data(), png, error);
}

}  // namespace kivfir
