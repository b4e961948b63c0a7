// Image files for the kivfir tool. PNG and TIFF go through libpng and libtiff; PGM, BMP and raw
// are simple enough to read here; WSQ goes through the library's codec.
#include "image_io.h"

#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "wsq/wsq_adapter.h"

namespace kivfir {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string TemporaryPath(const std::string& path) {
  return path + ".tmp." + std::to_string(static_cast<long>(getpid()));
}

// Commits a finished temporary file, or removes it.
bool Commit(const std::string& temporary, const std::string& path, bool ok, std::string* error) {
  if (!ok) {
    std::remove(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

uint8_t GreyOf(unsigned r, unsigned g, unsigned b) {
  if (r == g && g == b) return static_cast<uint8_t>(r);
  return static_cast<uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
}

// --- PNG ---------------------------------------------------------------------------------------

struct PngReadSource {
  const std::vector<uint8_t>* bytes;
  size_t offset;
};

void PngReadBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngReadSource*>(png_get_io_ptr(png));
  if (source->offset + length > source->bytes->size()) png_error(png, "truncated file");
  std::memcpy(out, source->bytes->data() + source->offset, length);
  source->offset += length;
}

void PngQuietWarning(png_structp, png_const_charp) {}

bool DecodePng(const std::vector<uint8_t>& bytes, Image* image, std::string* error) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    *error = "not a PNG file";
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PngQuietWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *error = "out of memory";
    return false;
  }
  PngReadSource source{&bytes, 0};
  std::vector<uint8_t> rgba;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = "malformed PNG file";
    return false;
  }
  png_set_read_fn(png, &source, PngReadBytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width == 0 || height == 0 || width > 65535 || height > 65535) png_error(png, "size");
  // Everything becomes 8-bit RGBA; grey is taken from it.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  rgba.resize(size_t(width) * height * 4);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = rgba.data() + size_t(y) * width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pixels.resize(size_t(width) * height);
  for (size_t i = 0; i < image->pixels.size(); ++i)
    image->pixels[i] = GreyOf(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
  return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PngQuietWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    *error = "cannot write PNG " + path;
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // 500 pixels per inch, in pixels per metre.
  png_set_pHYs(png, info, 19685, 19685, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(image.pixels.data() + size_t(y) * image.width));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// --- TIFF --------------------------------------------------------------------------------------

void TiffQuiet(const char*, const char*, va_list) {}

bool ReadTiff(const std::string& path, Image* image, std::string* error) {
  TIFFSetWarningHandler(TiffQuiet);
  TIFFSetErrorHandler(TiffQuiet);
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) {
    *error = "not a readable TIFF file";
    return false;
  }
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  if (width == 0 || height == 0 || width > 65535 || height > 65535) {
    TIFFClose(tiff);
    *error = "unsupported TIFF image size";
    return false;
  }
  std::vector<uint32_t> raster(size_t(width) * height);
  const int ok = TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(tiff);
  if (!ok) {
    *error = "malformed or unsupported TIFF file";
    return false;
  }
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pixels.resize(raster.size());
  for (size_t i = 0; i < raster.size(); ++i)
    image->pixels[i] = GreyOf(TIFFGetR(raster[i]), TIFFGetG(raster[i]), TIFFGetB(raster[i]));
  return true;
}

bool WriteTiff(const std::string& path, const Image& image, std::string* error) {
  TIFFSetWarningHandler(TiffQuiet);
  TIFFSetErrorHandler(TiffQuiet);
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) {
    *error = "cannot write " + path;
    return false;
  }
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(image.height));
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 500.0f);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 500.0f);
  bool ok = true;
  for (int y = 0; y < image.height && ok; ++y) {
    ok = TIFFWriteScanline(tiff, const_cast<uint8_t*>(image.pixels.data() + size_t(y) * image.width),
                           uint32_t(y), 0) == 1;
  }
  TIFFClose(tiff);
  if (!ok) *error = "cannot write " + path;
  return ok;
}

// --- BMP ---------------------------------------------------------------------------------------

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutLe32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutLe16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

// --- WSQ ---------------------------------------------------------------------------------------

bool DecodeWsq(const std::vector<uint8_t>& bytes, Image* image, std::string* error) {
  int32_t length = 0, width = 0, height = 0;
  if (kiv::WsqStreamLength(bytes.data(), bytes.size(), &length) != 0 ||
      kiv::WsqProbeSize(bytes.data(), size_t(length), &width, &height) != 0 || width <= 0 ||
      height <= 0) {
    *error = "not a WSQ stream";
    return false;
  }
  image->pixels.resize(size_t(width) * height);
  int32_t w = 0, h = 0;
  if (kiv::WsqDecodeImage(image->pixels.data(), image->pixels.size(), bytes.data(), size_t(length),
                          &w, &h) != 0) {
    *error = "malformed WSQ stream";
    return false;
  }
  image->width = w;
  image->height = h;
  return true;
}

}  // namespace

ImageFormat FormatFromPath(const std::string& path) {
  const std::string p = Lower(path);
  if (EndsWith(p, ".pgm")) return ImageFormat::kPgm;
  if (EndsWith(p, ".png")) return ImageFormat::kPng;
  if (EndsWith(p, ".tif") || EndsWith(p, ".tiff")) return ImageFormat::kTiff;
  if (EndsWith(p, ".bmp")) return ImageFormat::kBmp;
  if (EndsWith(p, ".raw") || EndsWith(p, ".gray")) return ImageFormat::kRaw;
  if (EndsWith(p, ".wsq")) return ImageFormat::kWsq;
  return ImageFormat::kUnknown;
}

const char* FormatExtension(ImageFormat format) {
  switch (format) {
    case ImageFormat::kPgm: return "pgm";
    case ImageFormat::kPng: return "png";
    case ImageFormat::kTiff: return "tif";
    case ImageFormat::kBmp: return "bmp";
    case ImageFormat::kRaw: return "raw";
    case ImageFormat::kWsq: return "wsq";
    default: return "";
  }
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  bytes->clear();
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                         std::string* error) {
  const std::string temporary = TemporaryPath(path);
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  ok = (std::fclose(file) == 0) && ok;
  if (!ok) *error = "cannot write " + path;
  return Commit(temporary, path, ok, error);
}

bool DecodePgm(const std::vector<uint8_t>& bytes, Image* image, std::string* error) {
  size_t pos = 0;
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
  auto number = [&](long* value) {
    skipSpace();
    if (pos >= bytes.size() || !std::isdigit(bytes[pos])) return false;
    long v = 0;
    while (pos < bytes.size() && std::isdigit(bytes[pos]) && v < 1000000) v = v * 10 + (bytes[pos++] - '0');
    *value = v;
    return true;
  };
  long width = 0, height = 0, maxval = 0;
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '5') {
    *error = "not a binary PGM (P5) file";
    return false;
  }
  pos = 2;
  if (!number(&width) || !number(&height) || !number(&maxval) || pos >= bytes.size() ||
      !std::isspace(bytes[pos])) {
    *error = "malformed PGM header";
    return false;
  }
  ++pos;
  if (maxval != 255) {
    *error = "only 8-bit PGM (maxval 255) is supported";
    return false;
  }
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    *error = "unsupported PGM image size";
    return false;
  }
  const size_t count = size_t(width) * size_t(height);
  if (bytes.size() - pos < count) {
    *error = "PGM file is truncated";
    return false;
  }
  image->width = int(width);
  image->height = int(height);
  image->pixels.assign(bytes.begin() + long(pos), bytes.begin() + long(pos + count));
  return true;
}

std::vector<uint8_t> EncodePgm(const Image& image) {
  const std::string header =
      "P5\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  std::vector<uint8_t> out(header.begin(), header.end());
  out.insert(out.end(), image.pixels.begin(), image.pixels.end());
  return out;
}

bool DecodeBmp(const std::vector<uint8_t>& bytes, Image* image, std::string* error) {
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
    *error = "not a BMP file";
    return false;
  }
  const uint32_t dataOffset = Le32(&bytes[10]);
  const uint32_t infoSize = Le32(&bytes[14]);
  if (infoSize < 40 || 14 + size_t(infoSize) > bytes.size()) {
    *error = "unsupported BMP header";
    return false;
  }
  const int32_t width = static_cast<int32_t>(Le32(&bytes[18]));
  const int32_t rawHeight = static_cast<int32_t>(Le32(&bytes[22]));
  const uint16_t bits = Le16(&bytes[28]);
  const uint32_t compression = Le32(&bytes[30]);
  uint32_t colours = Le32(&bytes[46]);
  const bool topDown = rawHeight < 0;
  const int64_t height = topDown ? -int64_t(rawHeight) : rawHeight;
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    *error = "unsupported BMP image size";
    return false;
  }
  if ((bits != 8 && bits != 24 && bits != 32) || (compression != 0 && !(compression == 3 && bits == 32))) {
    *error = "only uncompressed 8-, 24- and 32-bit BMP files are supported";
    return false;
  }
  if (bits == 8 && colours == 0) colours = 256;
  const size_t paletteOffset = 14 + infoSize;
  if (bits == 8 && (colours > 256 || paletteOffset + size_t(colours) * 4 > bytes.size())) {
    *error = "malformed BMP palette";
    return false;
  }
  const size_t rowBytes = (size_t(width) * bits / 8 + 3) / 4 * 4;
  if (dataOffset > bytes.size() || (bytes.size() - dataOffset) / rowBytes < size_t(height)) {
    *error = "BMP file is truncated";
    return false;
  }
  image->width = width;
  image->height = int(height);
  image->pixels.resize(size_t(width) * size_t(height));
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* row = &bytes[dataOffset + size_t(topDown ? y : height - 1 - y) * rowBytes];
    uint8_t* out = &image->pixels[size_t(y) * width];
    for (int32_t x = 0; x < width; ++x) {
      if (bits == 8) {
        const uint8_t index = row[x];
        if (index >= colours) {
          *error = "malformed BMP pixel";
          return false;
        }
        const uint8_t* c = &bytes[paletteOffset + size_t(index) * 4];
        out[x] = GreyOf(c[2], c[1], c[0]);
      } else {
        const uint8_t* c = row + size_t(x) * (bits / 8);
        out[x] = GreyOf(c[2], c[1], c[0]);
      }
    }
  }
  return true;
}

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
  PutLe32(&out, 19685);  // 500 ppi in pixels per metre
  PutLe32(&out, 19685);
  PutLe32(&out, 256);
  PutLe32(&out, 0);
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 3; ++k) out.push_back(static_cast<uint8_t>(i));
    out.push_back(0);
  }
  for (int y = image.height - 1; y >= 0; --y) {
    const uint8_t* row = image.pixels.data() + size_t(y) * image.width;
    out.insert(out.end(), row, row + image.width);
    for (uint32_t pad = uint32_t(image.width); pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}

bool ReadImage(const std::string& path, int rawWidth, int rawHeight, Image* image,
               std::string* error) {
  const ImageFormat format = FormatFromPath(path);
  std::string reason;
  bool ok = false;
  if (format == ImageFormat::kTiff) {
    // libtiff reads the file itself; check that it can be opened first for a clear message.
    std::vector<uint8_t> probe;
    if (!ReadFile(path, &probe, error)) return false;
    ok = ReadTiff(path, image, &reason);
  } else {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, &bytes, error)) return false;
    switch (format) {
      case ImageFormat::kPgm: ok = DecodePgm(bytes, image, &reason); break;
      case ImageFormat::kPng: ok = DecodePng(bytes, image, &reason); break;
      case ImageFormat::kBmp: ok = DecodeBmp(bytes, image, &reason); break;
      case ImageFormat::kWsq: ok = DecodeWsq(bytes, image, &reason); break;
      case ImageFormat::kRaw:
        if (rawWidth <= 0 || rawHeight <= 0) {
          reason = "raw images need --size WxH";
        } else if (bytes.size() != size_t(rawWidth) * size_t(rawHeight)) {
          reason = "wrong size: " + std::to_string(bytes.size()) + " bytes, expected " +
                   std::to_string(rawWidth) + "x" + std::to_string(rawHeight) + " = " +
                   std::to_string(size_t(rawWidth) * size_t(rawHeight));
        } else {
          image->width = rawWidth;
          image->height = rawHeight;
          image->pixels = std::move(bytes);
          ok = true;
        }
        break;
      default:
        // Unknown extension: recognise the content.
        if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == '5') {
          ok = DecodePgm(bytes, image, &reason);
        } else if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0) {
          ok = DecodePng(bytes, image, &reason);
        } else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
          ok = DecodeBmp(bytes, image, &reason);
        } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xA0) {
          ok = DecodeWsq(bytes, image, &reason);
        } else if (bytes.size() >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'))) {
          ok = ReadTiff(path, image, &reason);
        } else {
          reason = "unknown image format (use .pgm, .png, .tif, .bmp, .wsq or .raw with --size)";
        }
    }
  }
  if (!ok) *error = path + ": " + reason;
  return ok;
}

bool WriteImage(const std::string& path, const Image& image, std::string* error) {
  const ImageFormat format = FormatFromPath(path);
  switch (format) {
    case ImageFormat::kPng:
    case ImageFormat::kTiff: {
      const std::string temporary = TemporaryPath(path);
      const bool ok = format == ImageFormat::kPng ? WritePng(temporary, image, error)
                                                  : WriteTiff(temporary, image, error);
      if (!ok) *error = "cannot write " + path;
      return Commit(temporary, path, ok, error);
    }
    case ImageFormat::kBmp: {
      const std::vector<uint8_t> bytes = EncodeBmp(image);
      return WriteFileAtomically(path, bytes.data(), bytes.size(), error);
    }
    case ImageFormat::kRaw:
      return WriteFileAtomically(path, image.pixels.data(), image.pixels.size(), error);
    case ImageFormat::kWsq: {
      std::vector<uint8_t> stream(image.pixels.size());
      int32_t length = 0;
      if (kiv::WsqEncodeImage(stream.data(), 0.75f, image.pixels.data(), image.width, image.height,
                              8, &length) != 0) {
        *error = "WSQ compression of " + path + " failed";
        return false;
      }
      return WriteFileAtomically(path, stream.data(), size_t(length), error);
    }
    case ImageFormat::kPgm:
    default: {
      const std::vector<uint8_t> bytes = EncodePgm(image);
      return WriteFileAtomically(path, bytes.data(), bytes.size(), error);
    }
  }
}

}  // namespace kivfir
