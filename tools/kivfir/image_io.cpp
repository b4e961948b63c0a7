// Image files for the kivfir tool (see image_io.h). PNG and TIFF go through libpng and libtiff,
// both reading from and writing to memory; PGM, BMP and raw are simple enough to read here; WSQ
// goes through the library's codec.
#include "image_io.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "decode_compressed_view.h"
#include "read_input.h"
#include "resample_image.h"
#include "support/status.h"
#include "write_output.h"
#include "wsq/codec/wsq_codec.h"
#include "wsq/codec/wsq_types.h"
#include "wsq/wsq_adapter.h"
#include "wsq_comment.h"

namespace kivfir {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can hold, as in a name with bytes above 127. FormatFromName compares against the result, so
// "TIFF" and "tiff" name one format.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The weights add up to 1000 and the 500 rounds to nearest: pure red (255, 0, 0) gives (76245 +
// 500) / 1000 = 76. Equal channels skip the sum but would get the same value from it, so a grey
// sample that a library expanded to RGB comes back unchanged.
uint8_t GreyOf(unsigned r, unsigned g, unsigned b) {
  if (r == g && g == b) return static_cast<uint8_t>(r);
  return static_cast<uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
}

constexpr const char* kReducedTo8Bits = "16-bit samples reduced to 8 bits (their top byte)";

// A declared size is refused before any buffer for it exists: beyond 65535 on a side (the
// record's limit) or beyond the budget, which counts bytes: width x height x the bytes the
// decoder holds per pixel (every sample of every component; 1 for 8-bit grey).
bool CheckSize(uint64_t width, uint64_t height, const ReadOptions& options, std::string* reason,
               uint64_t bytesPerPixel = 1) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width == 0 || height == 0) {
    *reason = "declares an empty image (" + size + ")";
    return false;
  }
  // This test has to precede the product below: with both sides at most 65535, width x height
  // stays under 2^32, which leaves the 64-bit product ample room for the bytes per pixel. It also
  // lets the decoders store the accepted sides as int.
  if (width > 65535 || height > 65535) {
    *reason = "declares " + size + ", more than 65535 on a side";
    return false;
  }
  // A 4000x3000 image held at 4 bytes a pixel counts as 48000000 bytes. A product equal to the
  // budget still passes.
  if (width * height * bytesPerPixel > options.pixelBudget) {
    *reason = "declares " + size +
              (bytesPerPixel == 1 ? std::string()
                                  : " of " + std::to_string(bytesPerPixel) + " bytes a pixel") +
              ", more than the budget of " + std::to_string(options.pixelBudget) +
              " bytes (see --max-pixels)";
    return false;
  }
  return true;
}

// --- PNG ---------------------------------------------------------------------------------------

struct PngSource {
  // The vector is borrowed and must outlive the libpng read struct. The offset starts at 0 and
  // moves only in PngReadBytes, which keeps it at or below the vector's size.
  const std::vector<uint8_t>* bytes;
  size_t offset;
};

// Called by libpng whenever it needs the next bytes, and it must deliver exactly the length asked
// for or fail. The subtraction cannot wrap because the offset never passes the size, and png_error
// does not return, so the copy runs only when enough bytes remain.
void PngReadBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->bytes->size() - source->offset) png_error(png, "the file is truncated");
  std::memcpy(out, source->bytes->data() + source->offset, length);
  source->offset += length;
}

// Appends at the end of the vector, so the vector has to be empty when encoding starts;
// EncodeImage clears it first.
void PngWriteBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// The bytes are already in the vector when PngWriteBytes returns, so there is nothing to flush.
void PngFlush(png_structp) {}

// libpng's messages: the first error is kept as the reason; warnings are dropped.
struct PngMessages {
  std::string error;
  std::string sizeReason;  // set when the declared size is refused
};
// libpng requires that its error handler does not return, hence the jump back to the setjmp in
// DecodePng or EncodePng. The jump runs no destructors: between setjmp and a libpng call that can
// fail, no object owning memory may be created in those functions.
void PngError(png_structp png, png_const_charp message) {
  auto* m = static_cast<PngMessages*>(png_get_error_ptr(png));
  if (m != nullptr && m->error.empty()) m->error = message;
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// Reads the header, checks the declared size, then sets up the conversions to 8-bit RGBA and takes
// grey from the result, by rows or from the whole image. A libpng failure at any of these steps
// comes back through the one setjmp, which frees both structs and picks the reason.
bool DecodePng(const std::vector<uint8_t>& bytes, const ReadOptions& options, Image* image,
               std::string* reason) {
  PngMessages messages;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages, PngError, PngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Covers both failures, since info stays null when png is null. No setjmp is armed yet at this
  // point, so this path cleans up for itself.
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *reason = "out of memory";
    return false;
  }
  PngSource source{&bytes, 0};
  // Objects that own memory live outside the jump's reach.
  std::vector<uint8_t> rgba, row;
  std::vector<png_bytep> rows;
  // setjmp returns 0 on the direct call and nonzero when PngError jumps here. The structs and
  // vectors used below were set up before it and png and info are not reassigned later, so they
  // are still valid in this branch.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    *reason = !messages.sizeReason.empty() ? messages.sizeReason
                                           : "malformed PNG file: " + messages.error;
    return false;
  }
  // libpng itself now rejects a wider or taller header inside png_read_info, before CheckSize sees
  // it, and that refusal is reported as a malformed file.
  png_set_user_limits(png, 65535, 65535);
  png_set_read_fn(png, &source, PngReadBytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // The image's samples, or the 8-bit RGBA copy that an interlaced image is read into.
  const uint64_t sampleBytes =
      uint64_t(png_get_channels(png, info)) * (png_get_bit_depth(png, info) == 16 ? 2 : 1);
  // Decides the cost in the size check. A grey 8-bit image read by rows counts 1 byte a pixel, the
  // same image interlaced counts 4 for its RGBA copy, and 16-bit RGBA counts 8 either way.
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  // The refusal goes through png_error to share the cleanup at the setjmp. The text "size" is not
  // shown: sizeReason is filled by then and takes precedence over the error message.
  if (!CheckSize(width, height, options, &messages.sizeReason,
                 interlaced ? std::max<uint64_t>(4, sampleBytes) : sampleBytes))
    png_error(png, "size");
  if (png_get_bit_depth(png, info) == 16) image->warning = kReducedTo8Bits;
  // pHYs holds whole pixels per metre, so 500 ppi is stored as 19685 and comes back as 19685 x
  // 0.0254 = 499.999; IsRecordPpi allows for that difference. Without the chunk, or with an
  // unknown unit, the stated resolution stays 0. Only the horizontal value is used.
  png_uint_32 xPpm = 0, yPpm = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &xPpm, &yPpm, &unit) != 0 && unit == PNG_RESOLUTION_METER)
    image->statedPpi = xPpm * 0.0254;
  // Everything becomes 8-bit RGBA; grey is taken from it.
  png_set_expand(png);
  // Together with the expansion of palettes and small bit depths, these calls give 4 bytes for a
  // pixel of any colour type, which the 4 * x indexing below depends on. The alpha byte is there
  // only for that fixed step: GreyOf never sees it, so transparent pixels keep their colour.
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  // Must be called before png_read_update_info, which fixes the transformations. It returns 1 for
  // a plain image and 7 for an Adam7 interlaced one.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image->pixels.clear();
  if (passes == 1) {
    // Row by row: the pixels grow with the data actually present, so a short file that
    // declares a large size fails before much memory is taken.
    row.resize(size_t(width) * 4);
    // One expanded row is held at a time and its grey values are appended, so memory for the
    // pixels follows the rows really decoded. The pixels were cleared above, since push_back would
    // otherwise add to an earlier image.
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, row.data(), nullptr);
      for (png_uint_32 x = 0; x < width; ++x)
        image->pixels.push_back(GreyOf(row[4 * x], row[4 * x + 1], row[4 * x + 2]));
    }
  } else {
    // An interlaced image arrives in passes that each fill scattered pixels, so the rows have to
    // stay in memory together until the last pass. The row pointers all point into this one
    // buffer, which must not be resized afterwards.
    rgba.resize(size_t(width) * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = rgba.data() + size_t(y) * width * 4;
    png_read_image(png, rows.data());
    image->pixels.resize(size_t(width) * height);
    for (size_t i = 0; i < image->pixels.size(); ++i)
      image->pixels[i] = GreyOf(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
  }
  // Reads on to the end chunk, so a file cut off after its last row of pixels is still refused.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  image->width = int(width);
  image->height = int(height);
  return true;
}

// Writes 8-bit grey without interlacing. The pixels must hold width x height bytes with no padding
// between rows, as the decoders here leave them.
bool EncodePng(const Image& image, std::vector<uint8_t>* out, std::string* reason) {
  PngMessages messages;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages, PngError, PngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // The order of the two conditions matters: png_jmpbuf needs a valid png, and setjmp is reached
  // only when both structs exist. Later libpng errors jump back here and leave by the same
  // cleanup.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *reason = "PNG encoding failed: " + messages.error;
    return false;
  }
  png_set_write_fn(png, out, PngWriteBytes, PngFlush);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The resolution in pixels per metre (500 ppi: 19685).
  const png_uint_32 ppm = png_uint_32(image.ppi / 0.0254 + 0.5);
  png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(image.pixels.data() + size_t(y) * image.width));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// --- TIFF --------------------------------------------------------------------------------------

// A TIFF file in memory: read from `in`, or written into `out`.
struct TiffMemory {
  // Exactly one of the two pointers is set by DecodeTiff or EncodeTiff, and the callbacks tell
  // reading from writing by which one is null. Neither vector is owned. libtiff holds a pointer to
  // this struct, so it must outlive the TIFF handle.
  const std::vector<uint8_t>* in = nullptr;
  std::vector<uint8_t>* out = nullptr;
  uint64_t position = 0;
  std::string error;  // libtiff's first error message
};

size_t TiffSize(const TiffMemory* m) { return m->in != nullptr ? m->in->size() : m->out->size(); }

// Returns fewer bytes than asked near the end and 0 at or past it, which libtiff takes as a short
// read. The position can lie beyond the end after a seek, so it is compared first and the
// subtraction cannot wrap.
tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto* m = static_cast<TiffMemory*>(handle);
  if (m->in == nullptr || size < 0 || m->position >= m->in->size()) return 0;
  const size_t n = std::min<uint64_t>(uint64_t(size), m->in->size() - m->position);
  std::memcpy(buffer, m->in->data() + m->position, n);
  m->position += n;
  return tmsize_t(n);
}

// libtiff goes back to fill in offsets it learns late, so a write may land inside data already
// there. The vector therefore grows only when the write runs past its end: at position 4 with 4
// bytes, a 100-byte vector keeps its size. A gap left by a seek past the end is filled with zeros.
tmsize_t TiffWrite(thandle_t handle, void* buffer, tmsize_t size) {
  auto* m = static_cast<TiffMemory*>(handle);
  if (m->out == nullptr || size < 0) return -1;
  if (m->position + uint64_t(size) > m->out->size()) m->out->resize(m->position + size_t(size));
  std::memcpy(m->out->data() + m->position, buffer, size_t(size));
  m->position += uint64_t(size);
  return size;
}

// The position is not checked against the size here; TiffRead and TiffWrite deal with one past the
// end. toff_t is unsigned, so a negative offset arrives as a huge value and the wrapping addition
// still gives the right position.
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(handle);
  uint64_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? TiffSize(m) : 0;
  m->position = base + offset;
  return m->position;
}

// The vectors belong to the callers, so closing frees nothing.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSizeOf(thandle_t handle) { return TiffSize(static_cast<TiffMemory*>(handle)); }
// Lends the input vector itself as the mapping, with no copy, so there is nothing to undo in
// TiffUnmap. Returning 0 when writing tells libtiff that no mapping exists.
int TiffMap(thandle_t handle, void** base, toff_t* size) {
  auto* m = static_cast<TiffMemory*>(handle);
  if (m->in == nullptr) return 0;
  *base = const_cast<uint8_t*>(m->in->data());
  *size = m->in->size();
  return 1;
}
void TiffUnmap(thandle_t, void*, toff_t) {}

// Keeps the first message, which is usually nearest the cause, cut to 255 characters by vsnprintf.
// Returning 1 marks the message as handled, so libtiff does not pass it on to its global handler,
// which would print it.
int TiffError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  auto* m = static_cast<TiffMemory*>(user);
  if (m->error.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    m->error = text;
  }
  return 1;
}
int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The handlers and the limit are attached to this one handle rather than set globally, and they
// are in force while the header is being opened. libtiff copies the options, so they can be freed
// at once. A null result leaves the cause in memory->error.
TIFF* OpenTiff(TiffMemory* memory, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffError, memory);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarning, memory);
  // No single allocation inside libtiff beyond 256 MiB.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(256) << 20);
  TIFF* tiff = TIFFClientOpenExt("image", mode, memory, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                 TiffSizeOf, TiffMap, TiffUnmap, options);
  TIFFOpenOptionsFree(options);
  return tiff;
}

bool DecodeTiff(const std::vector<uint8_t>& bytes, const ReadOptions& options, Image* image,
                std::string* reason) {
  TiffMemory memory;
  memory.in = &bytes;
  // The "m" turns off libtiff's use of mapped files, so the data is copied through TiffRead
  // instead of being used in place.
  TIFF* tiff = OpenTiff(&memory, "rm");
  if (tiff == nullptr) {
    *reason = "malformed TIFF file: " + memory.error;
    return false;
  }
  // A missing width or height tag leaves its 0, and CheckSize then refuses the image as empty. The
  // other tags fall back to libtiff's defaults or to the values set here.
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK,
           planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  // Grey of 8 or 16 bits in strips is read row by row, the pixels growing with the rows that
  // decode; anything else through libtiff's RGBA reader, 4 bytes a pixel at once.
  const bool rows =
      !TIFFIsTiled(tiff) && samples == 1 && (bits == 8 || bits == 16) &&
      (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
  // Bits are rounded up to whole bytes: 1-bit samples count 1 byte, 12-bit samples 2. Three 16-bit
  // samples count 6 bytes a pixel, while three 8-bit ones count 3 and are raised to the 4 that the
  // RGBA raster takes.
  const uint64_t sampleBytes = uint64_t(samples) * ((bits + 7) / 8);
  if (!CheckSize(width, height, options, reason,
                 rows ? sampleBytes : std::max<uint64_t>(4, sampleBytes))) {
    TIFFClose(tiff);
    return false;
  }
  if (bits == 16) image->warning = kReducedTo8Bits;
  float xResolution = 0;
  uint16_t unit = RESUNIT_INCH;
  // The tag gives pixels per unit, so 196.85 per centimetre becomes 196.85 x 2.54 = 500 ppi. A
  // file that declares no absolute unit states only an aspect ratio, and the stated resolution
  // then stays 0.
  if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution) == 1 && xResolution > 0) {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_INCH) image->statedPpi = xResolution;
    if (unit == RESUNIT_CENTIMETER) image->statedPpi = xResolution * 2.54;
  }
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  if (rows && orientation == ORIENTATION_TOPLEFT && planar == PLANARCONFIG_CONTIG) {
    // Sized by libtiff's own row length, because TIFFReadScanline writes that many bytes whatever
    // the image width suggests.
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(tiff)));
    image->pixels.clear();
    const bool white = photometric == PHOTOMETRIC_MINISWHITE;
    for (uint32_t y = 0; y < height; ++y) {
      // The length is tested first, so the loop below cannot index past the row buffer if
      // libtiff's row length and the declared width disagree. The error text lives in `memory`,
      // not in the handle, and can still be read after TIFFClose.
      if (line.size() < size_t(width) * (bits / 8) || TIFFReadScanline(tiff, line.data(), y) != 1) {
        TIFFClose(tiff);
        *reason = "malformed or truncated TIFF file: " + memory.error;
        return false;
      }
      for (uint32_t x = 0; x < width; ++x) {
        // 16-bit samples in the machine's order after libtiff's reading: the top byte.
        uint8_t v = line[x];
        if (bits == 16) {
          uint16_t wide;
          // Copied with memcpy because the row is a byte buffer and may not be read through a
          // uint16_t pointer.
          std::memcpy(&wide, &line[size_t(x) * 2], 2);
          v = uint8_t(wide >> 8);
        }
        // In a min-is-white file 0 means white, so 0 becomes 255. Inverting after the reduction
        // gives the same byte as inverting the 16-bit sample first.
        image->pixels.push_back(white ? uint8_t(255 - v) : v);
      }
    }
    TIFFClose(tiff);
  } else {
    // Each element packs one pixel's red, green, blue and alpha, taken apart by the TIFFGetR,
    // TIFFGetG and TIFFGetB macros. Asking for top-left orientation puts the first row at the top,
    // where libtiff's plain RGBA call would start at the bottom.
    std::vector<uint32_t> raster(size_t(width) * height);
    const int ok =
        TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(tiff);
    if (!ok) {
      *reason = "malformed or unsupported TIFF file: " + memory.error;
      return false;
    }
    image->pixels.resize(raster.size());
    for (size_t i = 0; i < raster.size(); ++i)
      image->pixels[i] = GreyOf(TIFFGetR(raster[i]), TIFFGetG(raster[i]), TIFFGetB(raster[i]));
  }
  image->width = int(width);
  image->height = int(height);
  return true;
}

bool EncodeTiff(const Image& image, std::vector<uint8_t>* out, std::string* reason) {
  TiffMemory memory;
  memory.out = out;
  TIFF* tiff = OpenTiff(&memory, "w");
  if (tiff == nullptr) {
    *reason = "TIFF encoding failed: " + memory.error;
    return false;
  }
  // TIFFSetField takes variable arguments without type checks, so the casts make each value the
  // type libtiff reads for its tag.
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  // All rows go into a single strip, stored without compression.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(image.height));
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(image.ppi));
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(image.ppi));
  bool ok = true;
  for (int y = 0; y < image.height && ok; ++y) {
    ok =
        TIFFWriteScanline(tiff, const_cast<uint8_t*>(image.pixels.data() + size_t(y) * image.width),
                          uint32_t(y), 0) == 1;
  }
  // Closing writes the image directory and its offset in the header, so `out` is a complete TIFF
  // only after this call. It is also needed on failure, to free the handle.
  TIFFClose(tiff);
  if (!ok) *reason = "TIFF encoding failed: " + memory.error;
  return ok;
}

// --- PGM ---------------------------------------------------------------------------------------

// Binary (P5) and ASCII (P2) PGM of any maxval up to 65535: samples are taken to 8 bits by
// scaling to the maxval 255 (or, for more than 8 bits, to 65535 and keeping the top byte).
bool DecodePgm(const std::vector<uint8_t>& bytes, const ReadOptions& options, Image* image,
               std::string* reason, std::vector<uint8_t>* own) {
  // Reading bytes[1] relies on DecodeImage having checked that the file starts with P5 or P2.
  const bool ascii = bytes[1] == '2';
  size_t pos = 2;
  // Passes over white space and comments; a comment ends before its newline, which the next turn
  // of the loop skips as white space.
  auto skipSpace = [&] {
    while (pos < bytes.size()) {
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(bytes[pos])) {
        ++pos;
      } else {
        break;
      }
    }
  };
  // Parses one unsigned decimal number and returns false when no digit follows the white space. It
  // stops once the value reaches 10000000, so endless digits cannot overflow it: 123456789 yields
  // 12345678, which as a width is still far beyond what CheckSize accepts.
  auto number = [&](uint64_t* value) {
    skipSpace();
    if (pos >= bytes.size() || !std::isdigit(bytes[pos])) return false;
    uint64_t v = 0;
    while (pos < bytes.size() && std::isdigit(bytes[pos]) && v < 10000000)
      v = v * 10 + uint64_t(bytes[pos++] - '0');
    *value = v;
    return true;
  };
  uint64_t width = 0, height = 0, maxval = 0;
  if (!number(&width) || !number(&height) || !number(&maxval) || pos >= bytes.size() ||
      !std::isspace(bytes[pos])) {
    *reason = "malformed PGM header";
    return false;
  }
  // Exactly one white space byte separates the header from the samples. Skipping more would be
  // wrong in a P5 file, where the first samples may have the values of a space or of '#'.
  ++pos;
  if (maxval < 1 || maxval > 65535) {
    *reason = "PGM maxval " + std::to_string(maxval) + ", not 1 to 65535";
    return false;
  }
  const bool wide = maxval > 255;
  if (!CheckSize(width, height, options, reason, wide ? 2 : 1)) return false;
  const size_t count = size_t(width) * size_t(height);
  const uint32_t full = wide ? 65535 : 255;
  // Samples above maxval are clamped, then scaled with rounding. With maxval 15, a 7 gives (7 x
  // 255 + 7) / 15 = 119. With maxval 1023, a 512 gives (512 x 65535 + 511) / 1023 = 32800, whose
  // top byte is 128.
  auto reduce = [&](uint32_t v) {
    if (v > maxval) v = uint32_t(maxval);
    const uint32_t scaled =
        maxval == full ? v : uint32_t((uint64_t(v) * full + maxval / 2) / maxval);
    return uint8_t(wide ? scaled >> 8 : scaled);
  };
  image->pixels.clear();
  if (ascii) {
    // One number per sample; the pixels grow with the numbers present.
    for (size_t i = 0; i < count; ++i) {
      uint64_t v = 0;
      if (!number(&v)) {
        *reason = "PGM file is truncated or malformed (" + std::to_string(i) + " of " +
                  std::to_string(count) + " samples)";
        return false;
      }
      // Capping the value does not change the result, since reduce clamps to maxval, which is at
      // most 65535.
      image->pixels.push_back(reduce(uint32_t(std::min<uint64_t>(v, 65535))));
    }
  } else {
    const size_t sampleBytes = wide ? 2 : 1;
    // Dividing what is left by the sample size asks whether `count` whole samples are present. The
    // position is at most the file's size here, so the subtraction cannot wrap. Bytes after the
    // last sample are accepted and ignored.
    if ((bytes.size() - pos) / sampleBytes < count) {
      *reason = "PGM file is truncated (" + std::to_string(bytes.size() - pos) + " of " +
                std::to_string(count * sampleBytes) + " pixel bytes)";
      return false;
    }
    if (!wide && maxval == 255 && own != nullptr) {
      // The samples are the pixels: the header is moved out of the file's own buffer (own is
      // bytes, which is not read after this).
      std::vector<uint8_t> taken = std::move(*own);
      // The erase shifts the samples down inside the same allocation, so no second buffer of the
      // image's size is needed. The resize then drops trailing bytes after the last sample.
      taken.erase(taken.begin(), taken.begin() + long(pos));
      taken.resize(count);
      image->pixels = std::move(taken);
    } else if (!wide && maxval == 255) {
      // Without `own` the file's bytes are const and have to stay intact, so the samples are
      // copied.
      image->pixels.assign(bytes.begin() + long(pos), bytes.begin() + long(pos + count));
    } else {
      image->pixels.resize(count);
      for (size_t i = 0; i < count; ++i) {
        // Two-byte PGM samples are stored high byte first, whatever the machine's order.
        const uint8_t* s = &bytes[pos + i * sampleBytes];
        image->pixels[i] = reduce(wide ? (uint32_t(s[0]) << 8) | s[1] : s[0]);
      }
    }
  }
  if (wide) image->warning = kReducedTo8Bits;
  image->width = int(width);
  image->height = int(height);
  return true;
}

// Shared by EncodePgm and WriteImage, so both routes give the same bytes. The maxval is fixed at
// 255 because the pixels are 8-bit, and the final newline is the single separator DecodePgm
// expects.
std::string PgmHeader(const Image& image) {
  return "P5\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
}

std::vector<uint8_t> EncodePgm(const Image& image) {
  const std::string header = PgmHeader(image);
  std::vector<uint8_t> out(header.begin(), header.end());
  out.insert(out.end(), image.pixels.begin(), image.pixels.end());
  return out;
}

// --- BMP ---------------------------------------------------------------------------------------

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutLe32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutLe16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

bool DecodeBmp(const std::vector<uint8_t>& bytes, const ReadOptions& options, Image* image,
               std::string* reason) {
  // 54 bytes are the 14-byte file header plus the smallest information header accepted, 40 bytes.
  // The fixed offsets read below all lie inside them.
  if (bytes.size() < 54) {
    *reason = "BMP file is truncated";
    return false;
  }
  const uint32_t dataOffset = Le32(&bytes[10]);
  const uint32_t infoSize = Le32(&bytes[14]);
  if (infoSize < 40 || 14 + size_t(infoSize) > bytes.size()) {
    *reason = "unsupported BMP header";
    return false;
  }
  const int32_t width = static_cast<int32_t>(Le32(&bytes[18]));
  const int32_t rawHeight = static_cast<int32_t>(Le32(&bytes[22]));
  const uint16_t bits = Le16(&bytes[28]);
  const uint32_t compression = Le32(&bytes[30]);
  const uint32_t xPpm = Le32(&bytes[38]);
  uint32_t colours = Le32(&bytes[46]);
  // A negative height marks rows stored from the top down. It is negated in 64 bits because
  // -2147483648 has no positive counterpart in 32; CheckSize then refuses such a size.
  const bool topDown = rawHeight < 0;
  const int64_t height = topDown ? -int64_t(rawHeight) : rawHeight;
  if (width < 0 || height < 0 ||
      !CheckSize(uint64_t(width), uint64_t(height), options, reason,
                 bits == 8 || bits == 24 || bits == 32 ? bits / 8 : 1)) {
    // The size check is skipped for a negative side, which would turn into a huge unsigned number,
    // so the reason has to be set here.
    if (width < 0 || height < 0) *reason = "declares a negative size";
    return false;
  }
  if ((bits != 8 && bits != 24 && bits != 32) ||
      (compression != 0 && !(compression == 3 && bits == 32))) {
    *reason = "only uncompressed 8-, 24- and 32-bit BMP files are supported";
    return false;
  }
  // A colour count of 0 stands for the full palette of an 8-bit file. Palette entries take 4
  // bytes: blue, green, red and one unused.
  if (bits == 8 && colours == 0) colours = 256;
  const size_t paletteOffset = 14 + infoSize;
  if (bits == 8 && (colours > 256 || paletteOffset + size_t(colours) * 4 > bytes.size())) {
    *reason = "malformed BMP palette";
    return false;
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and occupy 16. The
  // width is at least 1 after CheckSize, so this is never 0 and the division below is valid.
  const size_t rowBytes = (size_t(width) * bits / 8 + 3) / 4 * 4;
  // The offset is compared first so that the subtraction cannot wrap. Counting whole rows by
  // division keeps the row reads below within the file, padding of the last row included.
  if (dataOffset > bytes.size() || (bytes.size() - dataOffset) / rowBytes < size_t(height)) {
    *reason = "BMP file is truncated";
    return false;
  }
  if (xPpm != 0) image->statedPpi = xPpm * 0.0254;
  image->width = width;
  image->height = int(height);
  image->pixels.resize(size_t(width) * size_t(height));
  for (int64_t y = 0; y < height; ++y) {
    // The output runs from the top down. In the usual bottom-up file of 3 rows, output row 0 comes
    // from stored row 2.
    const uint8_t* row = &bytes[dataOffset + size_t(topDown ? y : height - 1 - y) * rowBytes];
    uint8_t* out = &image->pixels[size_t(y) * width];
    for (int32_t x = 0; x < width; ++x) {
      if (bits == 8) {
        const uint8_t index = row[x];
        // A palette may be shorter than 256 entries, and an index beyond it would read other parts
        // of the file as a colour. Failing here leaves the image partly filled, so callers must
        // not use it after a false result.
        if (index >= colours) {
          *reason = "malformed BMP pixel";
          return false;
        }
        const uint8_t* c = &bytes[paletteOffset + size_t(index) * 4];
        out[x] = GreyOf(c[2], c[1], c[0]);
      } else {
        const uint8_t* c = row + size_t(x) * (bits / 8);
        // Stored pixels are in the order blue, green, red, hence the reversed indices. The fourth
        // byte of a 32-bit pixel is ignored.
        out[x] = GreyOf(c[2], c[1], c[0]);
      }
    }
  }
  return true;
}

// The fields are pushed in file order with nothing seeking back, so their sequence and widths are
// the format itself. The pixels start at 14 + 40 + 1024 = 1078.
std::vector<uint8_t> EncodeBmp(const Image& image) {
  const uint32_t rowBytes = (uint32_t(image.width) + 3) / 4 * 4;
  const uint32_t dataOffset = 14 + 40 + 256 * 4;
  std::vector<uint8_t> out;
  out.reserve(dataOffset + size_t(rowBytes) * image.height);
  out.push_back('B');
  out.push_back('M');
  PutLe32(&out, dataOffset + rowBytes * uint32_t(image.height));
  PutLe32(&out, 0);
  PutLe32(&out, dataOffset);
  PutLe32(&out, 40);
  PutLe32(&out, uint32_t(image.width));
  PutLe32(&out, uint32_t(image.height));  // bottom-up
  PutLe16(&out, 1);
  PutLe16(&out, 8);
  PutLe32(&out, 0);
  PutLe32(&out, rowBytes * uint32_t(image.height));
  const uint32_t ppm = uint32_t(image.ppi / 0.0254 + 0.5);  // 500 ppi: 19685 per metre
  PutLe32(&out, ppm);
  PutLe32(&out, ppm);
  PutLe32(&out, 256);
  PutLe32(&out, 0);
  // The palette is a grey ramp in which entry i has the colour (i, i, i), so the pixels can be
  // stored unchanged as indices.
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 3; ++k) out.push_back(static_cast<uint8_t>(i));
    out.push_back(0);
  }
  for (int y = image.height - 1; y >= 0; --y) {
    const uint8_t* row = image.pixels.data() + size_t(y) * image.width;
    out.insert(out.end(), row, row + image.width);
    // Fills the row to its padded length: a width of 5 gets 3 zero bytes, and a width divisible by
    // 4 gets none.
    for (uint32_t pad = uint32_t(image.width); pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}

// --- WSQ ---------------------------------------------------------------------------------------

bool DecodeWsq(const std::vector<uint8_t>& bytes, const ReadOptions& options, Image* image,
               std::string* reason) {
  int32_t length = 0, width = 0, height = 0;
  if (bytes.size() < 2 || bytes[0] != kiv::kWsqMarkerPrefix || bytes[1] != kiv::kWsqSoi) {
    *reason = "not a WSQ stream (it does not start with the marker FF A0)";
    return false;
  }
  // The later calls are given the length found here rather than the file's size, so bytes that
  // follow the stream play no part in the decoding or in the plausibility check.
  if (kiv::WsqStreamLength(bytes.data(), bytes.size(), &length) != 0) {
    *reason = "WSQ stream has no end marker";
    return false;
  }
  if (kiv::WsqProbeSize(bytes.data(), size_t(length), &width, &height) != 0) {
    *reason = "WSQ stream has no readable frame header";
    return false;
  }
  if (width < 0 || height < 0 || !CheckSize(uint64_t(width), uint64_t(height), options, reason))
    return false;
  // The decoder's rule for a frame of this stream's length, before the pixels are allocated.
  if (!kiv::WsqFramePlausible(width, height, size_t(length))) {
    *reason = "malformed WSQ stream: a frame of " + std::to_string(width) + "x" +
              std::to_string(height) + " is implausible for a stream of " + std::to_string(length) +
              " bytes";
    return false;
  }
  // The buffer is sized from the probed frame and its size is passed along with it. The width and
  // height stored afterwards are those the decoder reports.
  image->pixels.resize(size_t(width) * height);
  int32_t w = 0, h = 0;
  if (kiv::WsqDecodeImage(image->pixels.data(), image->pixels.size(), bytes.data(), size_t(length),
                          &w, &h) != 0) {
    *reason = "malformed WSQ stream";
    return false;
  }
  image->width = w;
  image->height = h;
  // The resolution of a NISTCOM comment; -1 (or none) means unknown.
  const double ppi = std::atof(NistCommentField(bytes.data(), size_t(length), "PPI").c_str());
  // atof gives 0 for an empty or non-numeric field, so the stated resolution stays 0 in that case
  // as well.
  if (ppi > 0) image->statedPpi = ppi;
  return true;
}

// JPEG (baseline and progressive) and JPEG 2000 (JP2 or a bare codestream), decoded to grey.
bool DecodeJpegFamily(const std::vector<uint8_t>& bytes, ImageFormat format,
                      const ReadOptions& options, Image* image, std::string* reason) {
  const char* name = format == ImageFormat::kJpeg ? "JPEG" : "JPEG 2000";
  std::vector<uint8_t> grey;
  // The decoders get the budget themselves because the bytes they need depend on the component
  // count, which is known only once they have read the header. CheckSize below counts just the
  // grey result, 1 byte a pixel.
  const DecodedView d =
      format == ImageFormat::kJpeg
          ? DecodeJpegView(bytes.data(), bytes.size(), options.pixelBudget, &grey)
          : DecodeJpeg2000View(bytes.data(), bytes.size(), options.pixelBudget, &grey);
  // The size test comes before the budget message so that an image too large even as grey gets the
  // more direct reason. A failed decode is left out, because its size may not be known and its own
  // error says more.
  if (d.outcome != DecodeOutcome::kFailed && !CheckSize(d.width, d.height, options, reason))
    return false;
  if (d.outcome == DecodeOutcome::kNotDecoded) {
    *reason = "declares " + std::to_string(d.width) + "x" + std::to_string(d.height) + " of " +
              std::to_string(d.components) + " component" + (d.components == 1 ? "" : "s") +
              ", more bytes to decode than the budget of " + std::to_string(options.pixelBudget) +
              " (see --max-pixels)";
    return false;
  }
  if (d.outcome == DecodeOutcome::kFailed) {
    *reason = std::string("malformed or unsupported ") + name + " file: " + d.error;
    return false;
  }
  image->width = int(d.width);
  image->height = int(d.height);
  image->pixels = std::move(grey);
  image->statedPpi = d.ppi;
  if (d.bitsPerSample > 8) image->warning = kReducedTo8Bits;
  return true;
}

// Raw data has no header to verify, so the byte count has to match exactly: --size 512x512 accepts
// 262144 bytes and nothing else. Both a missing and a surplus byte suggest that the given size is
// wrong.
bool DecodeRaw(const std::vector<uint8_t>& bytes, const ReadOptions& options, Image* image,
               std::string* reason) {
  const RawSize& raw = options.raw;
  if (raw.width <= 0 || raw.height <= 0) {
    *reason = "unknown image format (raw images need --size WxH)";
    return false;
  }
  if (!CheckSize(uint64_t(raw.width), uint64_t(raw.height), options, reason)) return false;
  const size_t expected = size_t(raw.width) * size_t(raw.height);
  if (bytes.size() != expected) {
    *reason = "wrong size: " + std::to_string(bytes.size()) + " bytes, expected " +
              std::to_string(raw.width) + "x" + std::to_string(raw.height) + " = " +
              std::to_string(expected);
    return false;
  }
  image->width = raw.width;
  image->height = raw.height;
  image->pixels = bytes;
  return true;
}

// Each image format's names, as --format and file extensions give them; the first is the
// extension written.
struct ImageFormatNames {
  ImageFormat format;
  // Entries with fewer than three names leave null pointers in the rest, which a lookup has to
  // skip.
  const char* names[3];
};
// Used in both directions: FormatFromName searches all the names, FormatExtension returns the
// first. A new format needs at least one name here, and a fourth name needs a larger array.
constexpr ImageFormatNames kImageFormatNames[] = {
    {ImageFormat::kPgm, {"pgm"}},          {ImageFormat::kPng, {"png"}},
    {ImageFormat::kTiff, {"tif", "tiff"}}, {ImageFormat::kBmp, {"bmp"}},
    {ImageFormat::kRaw, {"raw", "gray"}},  {ImageFormat::kWsq, {"wsq"}},
    {ImageFormat::kJpeg, {"jpg", "jpeg"}}, {ImageFormat::kJpeg2000, {"jp2", "j2k", "j2c"}}};

}  // namespace

ImageFormat FormatFromName(const std::string& name) {
  const std::string n = Lower(name);
  for (const ImageFormatNames& f : kImageFormatNames) {
    for (const char* known : f.names) {
      if (known != nullptr && n == known) return f.format;
    }
  }
  return ImageFormat::kUnknown;
}

// A dot counts only in the last part of the path: "scans.v2/print" has no extension, while
// "scans.v2/print.PNG" gives PNG. A path ending in a dot yields an empty name, which matches no
// format.
ImageFormat FormatFromPath(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return ImageFormat::kUnknown;
  return FormatFromName(path.substr(dot + 1));
}

// Returns the extension without a dot, or an empty string for a format outside the table.
const char* FormatExtension(ImageFormat format) {
  for (const ImageFormatNames& f : kImageFormatNames) {
    if (f.format == format) return f.names[0];
  }
  return "";
}

// Looks only at leading bytes, testing the length before it indexes, so an empty or very short
// file comes out as unknown. Raw data has no signature and is therefore never reported;
// DecodeImage makes that choice from the options.
ImageFormat SniffFormat(const std::vector<uint8_t>& b) {
  if (b.size() >= 2 && b[0] == 'P' && (b[1] == '5' || b[1] == '2')) return ImageFormat::kPgm;
  if (HasJpegSignature(b.data(), b.size())) return ImageFormat::kJpeg;
  if (HasJp2Signature(b.data(), b.size()) || HasJ2kSignature(b.data(), b.size()))
    return ImageFormat::kJpeg2000;
  // png_sig_cmp returns 0 when the bytes match.
  if (b.size() >= 8 && png_sig_cmp(b.data(), 0, 8) == 0) return ImageFormat::kPng;
  // The two forms are the byte orders of a TIFF file: the number 42 follows "II" low byte first
  // and "MM" high byte first.
  if (b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                        (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42)))
    return ImageFormat::kTiff;
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return ImageFormat::kBmp;
  if (b.size() >= 2 && b[0] == kiv::kWsqMarkerPrefix && b[1] == kiv::kWsqSoi) {
    return ImageFormat::kWsq;
  }
  return ImageFormat::kUnknown;
}

bool DecodeImage(const std::vector<uint8_t>& bytes, const ReadOptions& options, Image* image,
                 std::string* reason, std::vector<uint8_t>* own) {
  // A format given in the options wins over the content, and the cases below then check the
  // signature or leave that to the decoder. A JPEG read as PNG is thus refused instead of being
  // decoded as what it is.
  ImageFormat format = options.format;
  if (format == ImageFormat::kUnknown) format = SniffFormat(bytes);
  // Content that no format recognises is raw when a raw size is given.
  if (format == ImageFormat::kUnknown && options.raw.width > 0) format = ImageFormat::kRaw;
  // Reset here because the decoders set these two mostly when they find something, and an Image
  // used again would otherwise carry over values from the previous file.
  image->statedPpi = 0;
  image->warning.clear();
  switch (format) {
    case ImageFormat::kPgm:
      // This guard is more than a clearer message: DecodePgm reads the second byte without looking
      // at the size.
      if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '2')) {
        *reason = "not a PGM (P5 or P2) file";
        return false;
      }
      return DecodePgm(bytes, options, image, reason, own);
    case ImageFormat::kPng:
      if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        *reason = "not a PNG file";
        return false;
      }
      return DecodePng(bytes, options, image, reason);
    case ImageFormat::kTiff:
      return DecodeTiff(bytes, options, image, reason);
    case ImageFormat::kBmp:
      if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
        *reason = "not a BMP file";
        return false;
      }
      return DecodeBmp(bytes, options, image, reason);
    case ImageFormat::kWsq:
      return DecodeWsq(bytes, options, image, reason);
    case ImageFormat::kRaw:
      return DecodeRaw(bytes, options, image, reason);
    case ImageFormat::kJpeg:
      if (!HasJpegSignature(bytes.data(), bytes.size())) {
        *reason = "not a JPEG file";
        return false;
      }
      return DecodeJpegFamily(bytes, format, options, image, reason);
    case ImageFormat::kJpeg2000:
      if (!HasJp2Signature(bytes.data(), bytes.size()) &&
          !HasJ2kSignature(bytes.data(), bytes.size())) {
        *reason = "not a JPEG 2000 file";
        return false;
      }
      return DecodeJpegFamily(bytes, format, options, image, reason);
    default:
      *reason = bytes.empty() ? "the file is empty"
                              : "unknown image format (PGM, PNG, TIFF, BMP, WSQ, JPEG, JPEG "
                                "2000, or raw with --size WxH)";
      return false;
  }
}

// Accepts a deviation of half a percent on either side, 497.5 to 502.5 for 500 ppi. This takes in
// the rounding of formats that store whole pixels per metre.
bool IsRecordPpi(double ppi) { return std::fabs(ppi - kRecordPpi) <= kRecordPpi * 0.005; }

namespace {

// Rounds to one decimal, and %g then drops a trailing zero: 299.9994, which 11811 pixels per metre
// amounts to, prints as 300.
std::string PpiText(double ppi) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", std::round(ppi * 10) / 10);
  return text;
}

// The resolution the image is taken at, and what the rule does with one that is not 500 ppi.
bool ApplyResolution(const ReadOptions& options, Image* image, std::string* reason) {
  // A resolution given in the options outranks the one in the file, and an image that has neither
  // is taken to be at the record's resolution.
  image->ppi = options.ppi > 0 ? options.ppi : image->statedPpi > 0 ? image->statedPpi : kRecordPpi;
  // A near match is set to the exact value, so 499.999 from a PNG becomes 500 and is never
  // resampled or refused. The rule in the options matters only beyond this point.
  if (IsRecordPpi(image->ppi)) {
    image->ppi = kRecordPpi;
    return true;
  }
  switch (options.resolution) {
    case ResolutionRule::kKeep:
      return true;
    case ResolutionRule::kAssume500:
      image->ppi = kRecordPpi;
      return true;
    case ResolutionRule::kResample:
      *image = ResampleToPpi(*image, kRecordPpi);
      return true;
    case ResolutionRule::kRefuse:
      break;
  }
  *reason = PpiText(image->ppi) + " ppi (" +
            (options.ppi > 0 ? "as --ppi says" : "as the file states") +
            "), not 500: records and the quality estimator are made for 500 ppi; --resample "
            "resamples it to 500 ppi, --assume-500 takes its pixels as 500 ppi";
  return false;
}

}  // namespace

// Reads, decodes and settles the resolution in that order, stopping at the first failure.
// ReadInput's own error is passed on as it is; later reasons get the input's name in front. On
// false the image may be partly filled and must not be used.
bool ReadImage(const std::string& path, const ReadOptions& options, Image* image,
               std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadInput(path, options.readLimit, &bytes, error)) return false;
  std::string reason;
  try {
    // The same vector is passed as input and as `own`, which lets DecodePgm take over its memory.
    // It may be empty afterwards, so nothing here may read it again.
    if (DecodeImage(bytes, options, image, &reason, &bytes) &&
        ApplyResolution(options, image, &reason))
      return true;
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  }
  *error = InputName(path) + ": " + reason;
  return false;
}

// An empty result means only that this function has no objection: it is also returned for an
// unknown format, which EncodeImage refuses separately.
std::string UnwrittenFormatReason(ImageFormat format) {
  if (format == ImageFormat::kJpeg || format == ImageFormat::kJpeg2000)
    return std::string("kivfir reads ") + (format == ImageFormat::kJpeg ? "JPEG" : "JPEG 2000") +
           " but writes none: a lossy format of its own kind is no place for a fingerprint "
           "(write .png, .tif or .pgm, or .wsq, the format made for fingerprints)";
  return "";
}

bool EncodeImage(const Image& image, ImageFormat format, std::vector<uint8_t>* bytes,
                 std::string* reason) {
  // PngWriteBytes appends and TiffWrite only ever grows the vector, so leftover content would end
  // up in the file.
  bytes->clear();
  switch (format) {
    case ImageFormat::kPng:
      return EncodePng(image, bytes, reason);
    case ImageFormat::kTiff:
      return EncodeTiff(image, bytes, reason);
    case ImageFormat::kBmp:
      *bytes = EncodeBmp(image);
      return true;
    case ImageFormat::kRaw:
      *bytes = image.pixels;
      return true;
    case ImageFormat::kPgm:
      *bytes = EncodePgm(image);
      return true;
    case ImageFormat::kWsq:
      // WSQ output through this switch has a fixed bitrate of 0.75; another rate means calling
      // EncodeWsqFile directly.
      return EncodeWsqFile(image, 0.75, bytes, reason);
    case ImageFormat::kJpeg:
    case ImageFormat::kJpeg2000:
      *reason = UnwrittenFormatReason(format);
      return false;
    default:
      *reason = "unknown output format";
      return false;
  }
}

bool EncodeWsqFile(const Image& image, double bitrate, std::vector<uint8_t>* bytes,
                   std::string* reason) {
  // The stream is at most the size of the image (the codec refuses to grow it).
  std::vector<uint8_t> stream(image.pixels.size());
  // Receives the number of bytes the codec wrote. It is meaningful only when the code is 0.
  int32_t length = 0;
  const int32_t code = kiv::WsqEncodeImage(stream.data(), float(bitrate), image.pixels.data(),
                                           image.width, image.height, &length);
  if (code != 0) {
    *reason = std::string("WSQ compression failed: ") + kiv::StatusName(code);
    return false;
  }
  // Cuts the buffer down to the bytes written before the comment is added. The comment takes the
  // resolution as a whole number, so 499.6 is recorded as 500, and DecodeWsq looks for it again
  // under the field name PPI.
  stream.resize(size_t(length));
  *bytes = WithNistComment(stream, image.width, image.height, int(std::lround(image.ppi)), bitrate);
  return true;
}

bool WriteImage(const std::string& path, const Image& image, ImageFormat format,
                std::string* error) {
  // PGM and raw files are the pixels (after a header): written from the image itself.
  if (format == ImageFormat::kPgm) return WriteOutput(path, PgmHeader(image), image.pixels, error);
  if (format == ImageFormat::kRaw) return WriteOutput(path, std::string(), image.pixels, error);
  std::vector<uint8_t> bytes;
  std::string reason;
  // Encoding finishes in memory before WriteOutput is called, so an image that cannot be encoded
  // never reaches the output path.
  if (!EncodeImage(image, format, &bytes, &reason)) {
    *error = "cannot write " + OutputName(path) + ": " + reason;
    return false;
  }
  return WriteOutput(path, bytes, error);
}

}  // namespace kivfir
