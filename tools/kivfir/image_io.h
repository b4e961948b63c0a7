// Reading and writing 8-bit grey images for the kivfir tool: binary PGM, PNG and TIFF (through
// libpng and libtiff), BMP, raw bytes of a given size, and WSQ through the library's codec.
// The format follows the file name's extension.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivfir {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height, row by row
};

enum class ImageFormat { kUnknown, kPgm, kPng, kTiff, kBmp, kRaw, kWsq };

// From the extension (.pgm, .png, .tif/.tiff, .bmp, .raw/.gray, .wsq), case-insensitive.
ImageFormat FormatFromPath(const std::string& path);
const char* FormatExtension(ImageFormat format);

// Reads an image; raw files need rawWidth x rawHeight (0 when not given). On failure returns
// false and sets *error to a one-line reason.
bool ReadImage(const std::string& path, int rawWidth, int rawHeight, Image* image,
               std::string* error);

// Writes an image atomically: to a temporary file beside path, renamed into place only when
// complete, so that a failure leaves nothing half-written.
bool WriteImage(const std::string& path, const Image& image, std::string* error);

// Whole files, written the same atomic way.
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
bool WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                         std::string* error);

// Format-level helpers, also used by the tests of the tool.
bool DecodePgm(const std::vector<uint8_t>& bytes, Image* image, std::string* error);
std::vector<uint8_t> EncodePgm(const Image& image);
bool DecodeBmp(const std::vector<uint8_t>& bytes, Image* image, std::string* error);
std::vector<uint8_t> EncodeBmp(const Image& image);

}  // namespace kivfir
