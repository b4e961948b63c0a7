// Image files the tool's tests read, written here through libjpeg and OpenJPEG from grey pixels:
// JPEG (baseline or progressive, grey or colour, a resolution in its JFIF header or in an Exif
// block) and JPEG 2000 (a JP2 file, with a capture resolution box when asked, or a bare
// codestream; 8 or 16 bits per sample).
#pragma once

#include <jpeglib.h>
#include <openjpeg.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kivtest {

struct JpegOptions {
  bool progressive = false;
  bool colour = false;  // three components, each the grey value
  int jfifPpi = 0;      // density in the JFIF header (dots per inch); 0: none
  int exifPpi = 0;      // XResolution in an Exif block (inches; JFIF written without density)
};

inline std::string JpegFile(int width, int height, const std::vector<uint8_t>& grey,
                            const JpegOptions& o = {}) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = o.colour ? 3 : 1;
  info.in_color_space = o.colour ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  if (o.progressive) jpeg_simple_progression(&info);
  info.write_JFIF_header = o.exifPpi == 0 ? TRUE : FALSE;
  if (o.jfifPpi != 0) {
    info.density_unit = 1;
    info.X_density = info.Y_density = UINT16(o.jfifPpi);
  }
  jpeg_start_compress(&info, TRUE);
  if (o.exifPpi != 0) {
    // "Exif\0\0", a big-endian TIFF header, IFD0 of XResolution (rational, at offset 38) and
    // ResolutionUnit 2 (inches).
    std::string exif("Exif\0\0MM\0\x2a\0\0\0\x08\0\x02", 16);
    exif += std::string("\x01\x1a\0\x05\0\0\0\x01\0\0\0\x26", 12);
    exif += std::string("\x01\x28\0\x03\0\0\0\x01\0\x02\0\0", 12);
    exif += std::string(4, '\0');
    const uint32_t n = uint32_t(o.exifPpi);
    exif += std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n), 0, 0, 0, 1};
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                      unsigned(exif.size()));
  }
  std::vector<uint8_t> row(size_t(width) * 3);
  while (info.next_scanline < info.image_height) {
    const uint8_t* g = &grey[size_t(info.next_scanline) * width];
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + c] = g[x];
    JSAMPROW line = o.colour ? row.data() : const_cast<JSAMPROW>(g);
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<char*>(out), size);
  std::free(out);
  return bytes;
}

namespace detail {

struct OpjOutput {
  std::string bytes;
  size_t position = 0;
};

inline OPJ_SIZE_T OpjWrite(void* buffer, OPJ_SIZE_T count, void* user) {
  OpjOutput* out = static_cast<OpjOutput*>(user);
  if (out->bytes.size() < out->position + count) out->bytes.resize(out->position + count);
  std::memcpy(&out->bytes[out->position], buffer, count);
  out->position += count;
  return count;
}

inline OPJ_OFF_T OpjSkip(OPJ_OFF_T count, void* user) {
  OpjOutput* out = static_cast<OpjOutput*>(user);
  out->position += size_t(count);
  if (out->bytes.size() < out->position) out->bytes.resize(out->position);
  return count;
}

inline OPJ_BOOL OpjSeek(OPJ_OFF_T to, void* user) {
  OpjOutput* out = static_cast<OpjOutput*>(user);
  out->position = size_t(to);
  if (out->bytes.size() < out->position) out->bytes.resize(out->position);
  return OPJ_TRUE;
}

inline std::string Be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

}  // namespace detail

struct Jpeg2000Options {
  bool jp2 = true;     // a JP2 file; false: a bare codestream
  int captureppi = 0;  // a capture resolution box (JP2 only); 0: none
  int precision = 8;   // 8, or 16 (each grey value times 257)
};

inline std::string Jpeg2000File(int width, int height, const std::vector<uint8_t>& grey,
                                const Jpeg2000Options& o = {}) {
  opj_image_cmptparm_t component;
  std::memset(&component, 0, sizeof component);
  component.dx = component.dy = 1;
  component.w = OPJ_UINT32(width);
  component.h = OPJ_UINT32(height);
  component.prec = OPJ_UINT32(o.precision);
  opj_image_t* image = opj_image_create(1, &component, OPJ_CLRSPC_GRAY);
  image->x1 = OPJ_UINT32(width);
  image->y1 = OPJ_UINT32(height);
  for (size_t i = 0; i < grey.size(); ++i)
    image->comps[0].data[i] = o.precision == 16 ? grey[i] * 257 : grey[i];
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  opj_codec_t* codec = opj_create_compress(o.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  detail::OpjOutput out;
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  opj_stream_set_user_data(stream, &out, nullptr);
  opj_stream_set_write_function(stream, detail::OpjWrite);
  opj_stream_set_skip_function(stream, detail::OpjSkip);
  opj_stream_set_seek_function(stream, detail::OpjSeek);
  const bool ok = opj_setup_encoder(codec, &parameters, image) &&
                  opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                  opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!ok) return "";
  if (o.jp2 && o.captureppi != 0) {
    // A resolution box holding a capture resolution box, appended to the JP2 header box:
    // ppi / 0.0254 pixels per metre as N / 1 x 10^0.
    const uint32_t ppm = uint32_t(std::lround(o.captureppi / 0.0254));
    const std::string n{char(ppm >> 8), char(ppm)};
    // N must fit 16 bits: 1000 ppi is 39370 per metre.
    const std::string resc =
        detail::Be32(18) + "resc" + n + std::string("\0\1", 2) + n + std::string("\0\1\0\0", 4);
    const std::string res = detail::Be32(uint32_t(8 + resc.size())) + "res " + resc;
    const size_t jp2h = out.bytes.find("jp2h");
    if (jp2h == std::string::npos || jp2h < 4) return "";
    const size_t start = jp2h - 4;
    const uint32_t length = (uint32_t(uint8_t(out.bytes[start])) << 24) |
                            (uint32_t(uint8_t(out.bytes[start + 1])) << 16) |
                            (uint32_t(uint8_t(out.bytes[start + 2])) << 8) |
                            uint8_t(out.bytes[start + 3]);
    out.bytes.insert(start + length, res);
    out.bytes.replace(start, 4, detail::Be32(uint32_t(length + res.size())));
  }
  return out.bytes;
}

}  // namespace kivtest
