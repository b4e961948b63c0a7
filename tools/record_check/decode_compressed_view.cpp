// Decodes JPEG (libjpeg), JPEG 2000 (OpenJPEG) and PNG (libpng) data held in memory: reads the
// image header for its size and, within the byte budget, decodes the whole image row by row
// into a scratch buffer that is dropped or kept as grey. Corrupt-data warnings of the decoders
// count as failures. The resolution comes from a JPEG's JFIF header or Exif block and a JP2
// file's resolution boxes.
#include "decode_compressed_view.h"

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

namespace kivfir {
namespace {

// The length is tested before the comparison, so null, empty or short data gives false and is not
// read.
bool StartsWith(const uint8_t* data, size_t length, const uint8_t* signature, size_t size) {
  return data != nullptr && length >= size && std::memcmp(data, signature, size) == 0;
}

bool OverBudget(uint32_t width, uint32_t height, uint64_t sampleBytes, uint64_t byteBudget) {
  return uint64_t{width} * height * sampleBytes > byteBudget;
}

uint8_t LumaOf(unsigned r, unsigned g, unsigned b) {
  if (r == g && g == b) return static_cast<uint8_t>(r);
  return static_cast<uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
}

// --- Exif ------------------------------------------------------------------------------------

// The horizontal resolution in an Exif block ("Exif\0\0" and a TIFF structure): IFD0's
// XResolution (a rational) in its ResolutionUnit (2 inches, the default; 3 centimetres); 0 when
// absent or unreadable. Reads only the block's bytes.
double ExifPpi(const uint8_t* p, size_t n) {
  if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return 0;
  p += 6;
  n -= 6;
  const bool little = p[0] == 'I' && p[1] == 'I';
  if (!little && !(p[0] == 'M' && p[1] == 'M')) return 0;
  auto u16 = [&](size_t at) -> uint32_t {
    return little ? p[at] | (p[at + 1] << 8) : (p[at] << 8) | p[at + 1];
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
  };
  const uint32_t ifd = u32(4);
  if (ifd > n - 2) return 0;
  const uint32_t entries = u16(ifd);
  double resolution = 0;
  uint32_t unit = 2;
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t at = size_t(ifd) + 2 + size_t(i) * 12;
    if (at + 12 > n) break;
    const uint32_t tag = u16(at), type = u16(at + 2);
    if (tag == 282 && type == 5) {
      const uint32_t offset = u32(at + 8);
      if (offset <= n - 8 && u32(offset + 4) != 0)
        resolution = double(u32(offset)) / u32(offset + 4);
    } else if (tag == 296 && type == 3) {
      unit = u16(at + 8);
    }
  }
  return unit == 3 ? resolution * 2.54 : unit == 2 ? resolution : 0;
}

// --- JPEG ------------------------------------------------------------------------------------

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to the
// decode call. Warnings (corrupt data the decoder worked around) are kept as the first message.
struct JpegErrors {
  // Must stay the first member: the callbacks get a pointer to this manager from libjpeg and cast
  // it back to the whole JpegErrors.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char fatal[JMSG_LENGTH_MAX];
  char warning[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->fatal);
  // The message is formatted before the jump, while the decoder's state is intact. setjmp in
  // RunJpegDecode then returns 1, so that frame must still be active whenever libjpeg can fail.
  std::longjmp(errors->jump, 1);
}

// Negative levels are warnings; trace messages, from 0 up, are dropped. An empty warning text
// means none came yet, so the buffer must start zeroed, as DecodeJpegView sees to.
void OnJpegMessage(j_common_ptr info, int level) {
  JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (level < 0 && errors->warning[0] == '\0') {
    (*info->err->format_message)(info, errors->warning);
  }
  if (level < 0) info->err->num_warnings++;
}

// The part of the JPEG decode between the error jump and the clean-up; no C++ object with a
// destructor lives across the jump (the row buffer comes from libjpeg's own pools).
DecodeOutcome RunJpegDecode(jpeg_decompress_struct* info, JpegErrors* errors, const uint8_t* data,
                            size_t length, uint64_t byteBudget, DecodedView* result,
                            std::vector<uint8_t>* grey) {
  if (setjmp(errors->jump) != 0) return DecodeOutcome::kFailed;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, data, static_cast<unsigned long>(length));
  jpeg_save_markers(info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(info, TRUE);
  result->width = info->image_width;
  result->height = info->image_height;
  result->components = uint32_t(info->num_components);
  result->bitsPerSample = uint32_t(info->data_precision);
  if (info->saw_JFIF_marker && info->X_density != 0 && info->density_unit != 0)
    result->ppi = info->density_unit == 1 ? info->X_density : info->X_density * 2.54;
  for (jpeg_saved_marker_ptr m = info->marker_list; m != nullptr && result->ppi == 0; m = m->next)
    if (m->marker == JPEG_APP0 + 1) result->ppi = ExifPpi(m->data, m->data_length);
  // A progressive image's coefficients are held whole, 2 bytes per sample.
  const uint64_t sampleBytes = uint64_t(info->num_components) * (info->progressive_mode ? 2 : 1);
  if (OverBudget(result->width, result->height, sampleBytes, byteBudget))
    return DecodeOutcome::kNotDecoded;
  if (grey != nullptr) info->out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(info);
  const JDIMENSION rowBytes = info->output_width * JDIMENSION(info->output_components);
  JSAMPARRAY rows =
      (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, rowBytes, 1);
  if (grey != nullptr) grey->clear();
  while (info->output_scanline < info->output_height) {
    jpeg_read_scanlines(info, rows, 1);
    if (grey != nullptr) grey->insert(grey->end(), rows[0], rows[0] + info->output_width);
  }
  jpeg_finish_decompress(info);
  return DecodeOutcome::kDecoded;
}

// --- JPEG 2000 -------------------------------------------------------------------------------

struct MemoryStream {
  // Borrowed bytes with a read position; the three callbacks below keep position between 0 and
  // size.
  const uint8_t* data;
  size_t size;
  size_t position;
};

OPJ_SIZE_T ReadMemory(void* buffer, OPJ_SIZE_T count, void* user) {
  MemoryStream* stream = static_cast<MemoryStream*>(user);
  // OpenJPEG takes (OPJ_SIZE_T)-1 as the end of the data; a return of 0 would not say so.
  if (stream->position >= stream->size) return static_cast<OPJ_SIZE_T>(-1);
  // Gives what is left when more is asked for: at position 90 of 100, a request for 64 bytes
  // copies 10.
  const size_t n =
      count < stream->size - stream->position ? count : stream->size - stream->position;
  std::memcpy(buffer, stream->data + stream->position, n);
  stream->position += n;
  return n;
}

OPJ_OFF_T SkipMemory(OPJ_OFF_T count, void* user) {
  MemoryStream* stream = static_cast<MemoryStream*>(user);
  // A backward skip is done in full or refused with the position unchanged; a forward one is cut
  // at the end, so from 90 of 100 a skip of 50 moves and returns 10.
  if (count < 0) {
    const size_t back = static_cast<size_t>(-count);
    if (back > stream->position) return -1;
    stream->position -= back;
    return count;
  }
  const size_t left = stream->size - stream->position;
  const size_t n = static_cast<size_t>(count) < left ? static_cast<size_t>(count) : left;
  stream->position += n;
  return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL SeekMemory(OPJ_OFF_T to, void* user) {
  MemoryStream* stream = static_cast<MemoryStream*>(user);
  // The position just past the last byte is allowed; the next read there reports the end. A
  // refused seek leaves the position as it was.
  if (to < 0 || static_cast<uint64_t>(to) > stream->size) return OPJ_FALSE;
  stream->position = static_cast<size_t>(to);
  return OPJ_TRUE;
}

// Keeps the first error, which is nearest the cause, and drops the ones that follow from it.
// Trailing line breaks and spaces go, because the text is set into a longer message.
void KeepOpenJpegError(const char* message, void* user) {
  std::string* error = static_cast<std::string*>(user);
  if (!error->empty()) return;
  *error = message;
  while (!error->empty() && (error->back() == '\n' || error->back() == ' ')) error->pop_back();
}

void IgnoreOpenJpegMessage(const char*, void*) {}

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The box of the given type among the boxes in [p, p + n): its contents, or false.
bool FindBox(const uint8_t* p, size_t n, const char* type, const uint8_t** contents, size_t* size) {
  while (n >= 8) {
    uint64_t length = Be32(p);
    size_t header = 8;
    if (length == 1) {
      if (n < 16) return false;
      length = (uint64_t(Be32(p + 8)) << 32) | Be32(p + 12);
      header = 16;
    } else if (length == 0) {
      length = n;  // to the end
    }
    if (length < header || length > n) return false;
    if (std::memcmp(p + 4, type, 4) == 0) {
      *contents = p + header;
      *size = size_t(length) - header;
      return true;
    }
    p += length;
    n -= size_t(length);
  }
  return false;
}

// A JP2 file's horizontal resolution in pixels per inch: the capture resolution box (resc) in
// the resolution box of the header box, else the display one (resd); 0 when there is none.
double Jp2Ppi(const uint8_t* data, size_t length) {
  const uint8_t* header = nullptr;
  const uint8_t* resolution = nullptr;
  const uint8_t* box = nullptr;
  size_t headerSize = 0, resolutionSize = 0, boxSize = 0;
  if (!FindBox(data, length, "jp2h", &header, &headerSize) ||
      !FindBox(header, headerSize, "res ", &resolution, &resolutionSize))
    return 0;
  if (!FindBox(resolution, resolutionSize, "resc", &box, &boxSize) &&
      !FindBox(resolution, resolutionSize, "resd", &box, &boxSize))
    return 0;
  if (boxSize < 10) return 0;
  // VR_N VR_D HR_N HR_D (16 bits each), VR_E HR_E (signed 8 bits): HR_N / HR_D x 10^HR_E
  // pixels per metre.
  const double numerator = (box[4] << 8) | box[5], denominator = (box[6] << 8) | box[7];
  if (denominator == 0) return 0;
  return numerator / denominator * std::pow(10.0, int8_t(box[9])) * 0.0254;
}

// The grey of a decoded JPEG 2000 image: its first component when it is grey or YCC (the luma),
// else the luma of its first three; each sample reduced to 8 bits (an unsigned 16-bit sample by
// its top byte). False when the components used are not of the image's full size.
bool Jpeg2000Grey(const opj_image_t& image, uint32_t width, uint32_t height,
                  std::vector<uint8_t>* grey) {
  const bool colour = image.numcomps >= 3 && image.color_space != OPJ_CLRSPC_SYCC &&
                      image.color_space != OPJ_CLRSPC_GRAY;
  const uint32_t used = colour ? 3 : 1;
  if (image.numcomps < used) return false;
  for (uint32_t c = 0; c < used; ++c) {
    const opj_image_comp_t& comp = image.comps[c];
    if (comp.w != width || comp.h != height || comp.data == nullptr || comp.prec < 1 ||
        comp.prec > 31)
      return false;
  }
  auto sample = [&](uint32_t c, size_t i) -> unsigned {
    const opj_image_comp_t& comp = image.comps[c];
    int64_t v = comp.data[i];
    if (comp.sgnd) v += int64_t(1) << (comp.prec - 1);
    v = std::min<int64_t>(std::max<int64_t>(v, 0), (int64_t(1) << comp.prec) - 1);
    return unsigned(comp.prec >= 8 ? v >> (comp.prec - 8) : v * 255 / ((1 << comp.prec) - 1));
  };
  const size_t count = size_t(width) * height;
  grey->resize(count);
  for (size_t i = 0; i < count; ++i)
    (*grey)[i] = colour ? LumaOf(sample(0, i), sample(1, i), sample(2, i)) : uint8_t(sample(0, i));
  return true;
}

}  // namespace

bool HasJpegSignature(const uint8_t* data, size_t length) {
  static const uint8_t kSignature[] = {0xFF, 0xD8, 0xFF};
  return StartsWith(data, length, kSignature, sizeof kSignature);
}

// Also chooses the decoder in DecodeJpeg2000View: data without this signature is handed to the raw
// codestream decoder.
bool HasJp2Signature(const uint8_t* data, size_t length) {
  static const uint8_t kSignature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                       0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  return StartsWith(data, length, kSignature, sizeof kSignature);
}

bool HasJ2kSignature(const uint8_t* data, size_t length) {
  static const uint8_t kSignature[] = {0xFF, 0x4F, 0xFF, 0x51};
  return StartsWith(data, length, kSignature, sizeof kSignature);
}

bool HasPngSignature(const uint8_t* data, size_t length) {
  static const uint8_t kSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  return StartsWith(data, length, kSignature, sizeof kSignature);
}

DecodedView DecodeJpegView(const uint8_t* data, size_t length, uint64_t byteBudget,
                           std::vector<uint8_t>* grey) {
  DecodedView result;
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  JpegErrors errors;
  std::memset(&errors, 0, sizeof errors);
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = OnJpegError;
  errors.manager.emit_message = OnJpegMessage;
  result.outcome = RunJpegDecode(&info, &errors, data, length, byteBudget, &result, grey);
  jpeg_destroy_decompress(&info);
  if (result.outcome == DecodeOutcome::kFailed) {
    result.error = errors.fatal;
  } else if (result.outcome == DecodeOutcome::kDecoded && errors.warning[0] != '\0') {
    result.outcome = DecodeOutcome::kFailed;
    result.error = errors.warning;
  }
  return result;
}

DecodedView DecodeJpeg2000View(const uint8_t* data, size_t length, uint64_t byteBudget,
                               std::vector<uint8_t>* grey) {
  DecodedView result;
  MemoryStream memory{data, length, 0};
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  opj_codec_t* codec =
      opj_create_decompress(HasJp2Signature(data, length) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (stream == nullptr || codec == nullptr) {
    if (stream != nullptr) opj_stream_destroy(stream);
    if (codec != nullptr) opj_destroy_codec(codec);
    result.error = "the JPEG 2000 decoder could not be set up";
    return result;
  }
  opj_stream_set_user_data(stream, &memory, nullptr);
  opj_stream_set_user_data_length(stream, length);
  opj_stream_set_read_function(stream, ReadMemory);
  opj_stream_set_skip_function(stream, SkipMemory);
  opj_stream_set_seek_function(stream, SeekMemory);
  opj_set_error_handler(codec, KeepOpenJpegError, &result.error);
  opj_set_warning_handler(codec, IgnoreOpenJpegMessage, nullptr);
  opj_set_info_handler(codec, IgnoreOpenJpegMessage, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_image_t* image = nullptr;
  if (HasJp2Signature(data, length)) result.ppi = Jp2Ppi(data, length);
  if (opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image)) {
    result.width = image->x1 - image->x0;
    result.height = image->y1 - image->y0;
    result.components = image->numcomps;
    result.bitsPerSample = 0;
    for (uint32_t c = 0; c < image->numcomps; ++c)
      result.bitsPerSample = std::max<uint32_t>(result.bitsPerSample, image->comps[c].prec);
    // OpenJPEG holds every component sample as a 32-bit integer.
    if (OverBudget(result.width, result.height, 4 * uint64_t(image->numcomps), byteBudget)) {
      result.outcome = DecodeOutcome::kNotDecoded;
    } else if (opj_decode(codec, stream, image) && opj_end_decompress(codec, stream)) {
      result.outcome = DecodeOutcome::kDecoded;
      if (grey != nullptr && !Jpeg2000Grey(*image, result.width, result.height, grey)) {
        result.outcome = DecodeOutcome::kFailed;
        result.error = "the JPEG 2000 image's components do not cover it";
      }
    }
  }
  if (result.outcome == DecodeOutcome::kFailed && result.error.empty()) {
    result.error = "the JPEG 2000 decoder gave up";
  }
  if (result.outcome != DecodeOutcome::kFailed) result.error.clear();
  if (image != nullptr) opj_image_destroy(image);
  opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  return result;
}

DecodedView DecodePngView(const uint8_t* data, size_t length, uint64_t pixelBudget) {
  DecodedView result;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, length)) {
    result.error = image.message;
    png_image_free(&image);
    return result;
  }
  result.width = image.width;
  result.height = image.height;
  if (OverBudget(image.width, image.height, 1, pixelBudget)) {
    png_image_free(&image);
    result.outcome = DecodeOutcome::kNotDecoded;
    return result;
  }
  image.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    result.error = image.message;
    png_image_free(&image);
    return result;
  }
  png_image_free(&image);
  result.outcome = DecodeOutcome::kDecoded;
  return result;
}

}  // namespace kivfir
