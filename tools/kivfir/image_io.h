// Reading and writing 8-bit grey images for the kivfir tool: PGM (binary and ASCII), PNG and
// TIFF (through libpng and libtiff), BMP, raw bytes of a given size, WSQ through the library's
// codec, and as inputs only JPEG and JPEG 2000 (libjpeg, OpenJPEG). Colour becomes its luma,
// samples of 16 bits their top byte (with a warning). An input's format comes from its content
// (magic bytes) unless given; an output's format from its name's extension. Every image is
// decoded from memory after one bounded read, and its declared size is checked against the 65535
// limit and the budget before any pixel buffer exists. Every image has a resolution: the one
// its file states, else 500 ppi, or the one --ppi gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivfir {

// Records declare 500 ppi, and the estimator is made for it.
constexpr double kRecordPpi = 500;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height, row by row
  double statedPpi = 0;         // the resolution the file states, 0 when it states none
  double ppi = kRecordPpi;      // its resolution: --ppi, else the stated one, else 500
  std::string warning;          // what reading it changed (16-bit samples reduced), or ""
};

enum class ImageFormat { kUnknown, kPgm, kPng, kTiff, kBmp, kRaw, kWsq, kJpeg, kJpeg2000 };

// What reading does with an image that is not at 500 ppi (within half a per cent).
enum class ResolutionRule {
  kKeep,       // keep it as it is (wsq encode, which writes the resolution into the stream)
  kRefuse,     // fail, naming the resolution and the options (export, quality, report)
  kResample,   // resample it to 500 ppi (ResampleToPpi)
  kAssume500,  // take its pixels as 500 ppi
};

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
  int ppi = 0;  // --ppi: the resolution of every image, over what a file states; 0 none
  ResolutionRule resolution = ResolutionRule::kKeep;
};

// Whether a resolution is 500 ppi within half a per cent (PNG and BMP state 19685 pixels per
// metre, 499.999 ppi).
bool IsRecordPpi(double ppi);

// "pgm", "png", "tif"/"tiff", "bmp", "raw"/"gray", "wsq", "jpg"/"jpeg", "jp2"/"j2k"/"j2c"
// (case-insensitive); kUnknown otherwise.
ImageFormat FormatFromName(const std::string& name);
// From the extension of a path; kUnknown for none or an unknown one.
ImageFormat FormatFromPath(const std::string& path);
const char* FormatExtension(ImageFormat format);
// From the first bytes: PGM (P5, P2), PNG, TIFF, BMP, WSQ, JPEG, JP2 or a JPEG 2000 codestream;
// kUnknown otherwise.
ImageFormat SniffFormat(const std::vector<uint8_t>& bytes);

// Reads an image file ("-" for standard input). On failure returns false and sets *error to a
// one-line reason naming the file.
bool ReadImage(const std::string& path, const ReadOptions& options, Image* image,
               std::string* error);
// Decodes bytes already read; *reason does not name the file. With own (&bytes, given up by
// the caller) the pixels may take the bytes' buffer instead of a copy; bytes is then left empty.
bool DecodeImage(const std::vector<uint8_t>& bytes, const ReadOptions& options, Image* image,
                 std::string* reason, std::vector<uint8_t>* own = nullptr);

// Why kivfir writes no such file ("" for a format it writes): JPEG and JPEG 2000.
std::string UnwrittenFormatReason(ImageFormat format);

// Encodes an image, its resolution stated where the format can state it (a WSQ stream in a
// NISTCOM comment). JPEG and JPEG 2000 are refused (UnwrittenFormatReason).
bool EncodeImage(const Image& image, ImageFormat format, std::vector<uint8_t>* bytes,
                 std::string* reason);
// A WSQ file of the image at the bitrate, with its NISTCOM comment (wsq_comment.h).
bool EncodeWsqFile(const Image& image, double bitrate, std::vector<uint8_t>* bytes,
                   std::string* reason);
// Writes an image through WriteOutput, in the given format.
bool WriteImage(const std::string& path, const Image& image, ImageFormat format,
                std::string* error);

}  // namespace kivfir
