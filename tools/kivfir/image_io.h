// Reading and writing 8-bit grey images for the kivfir tool: binary PGM, PNG and TIFF (through
// libpng and libtiff), BMP, raw bytes of a given size, and WSQ through the library's codec.
// An input's format comes from its content (magic bytes) unless given; an output's format from
// its name's extension. Every image is decoded from memory after one bounded read, and its
// declared size is checked against the 65535 limit and a pixel budget before any pixel buffer
// exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivfir {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height, row by row
  double statedPpi = 0;         // the resolution the file states, 0 when it states none
};

enum class ImageFormat { kUnknown, kPgm, kPng, kTiff, kBmp, kRaw, kWsq };

// The size of raw (headerless) images, 0 x 0 when not given.
struct RawSize {
  int width = 0;
  int height = 0;
};

// The default pixel budget: far above any fingerprint or palm capture (256 Mpixels).
constexpr uint64_t kDefaultPixelBudget = uint64_t(256) << 20;

struct ReadOptions {
  ImageFormat format = ImageFormat::kUnknown;  // kUnknown: from the content
  RawSize raw;
  uint64_t readLimit = uint64_t(1) << 30;
  uint64_t pixelBudget = kDefaultPixelBudget;
};

// "pgm", "png", "tif"/"tiff", "bmp", "raw"/"gray", "wsq" (case-insensitive); kUnknown otherwise.
ImageFormat FormatFromName(const std::string& name);
// From the extension of a path; kUnknown for none or an unknown one.
ImageFormat FormatFromPath(const std::string& path);
const char* FormatExtension(ImageFormat format);
// From the first bytes: PGM, PNG, TIFF, BMP or WSQ; kUnknown otherwise.
ImageFormat SniffFormat(const std::vector<uint8_t>& bytes);

// Reads an image file ("-" for standard input). On failure returns false and sets *error to a
// one-line reason naming the file.
bool ReadImage(const std::string& path, const ReadOptions& options, Image* image,
               std::string* error);
// Decodes bytes already read; *reason does not name the file.
bool DecodeImage(const std::vector<uint8_t>& bytes, const ReadOptions& options, Image* image,
                 std::string* reason);

// Encodes an image (500 ppi stated where the format can state it).
bool EncodeImage(const Image& image, ImageFormat format, std::vector<uint8_t>* bytes,
                 std::string* reason);
// Writes an image through WriteOutput, in the given format.
bool WriteImage(const std::string& path, const Image& image, ImageFormat format,
                std::string* error);

}  // namespace kivfir
