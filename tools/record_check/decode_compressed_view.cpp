// Decodes JPEG (libjpeg), JPEG 2000 (OpenJPEG) and PNG (libpng) view data held in memory: reads
// the image header for its size and, within the pixel budget, decodes the whole image row by row
// into a scratch buffer that is dropped, or kept when asked for. Corrupt-data warnings of the decoders count as failures.
#include "decode_compressed_view.h"

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

namespace kivfir {
namespace {

bool StartsWith(const uint8_t* data, size_t length, const uint8_t* signature, size_t size) {
  return data != nullptr && length >= size && std::memcmp(data, signature, size) == 0;
}

bool OverBudget(uint32_t width, uint32_t height, uint64_t pixelBudget) {
  return uint64_t{width} * height > pixelBudget;
}

// --- JPEG ------------------------------------------------------------------------------------

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to the
// decode call. Warnings (corrupt data the decoder worked around) are kept as the first message.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char fatal[JMSG_LENGTH_MAX];
  char warning[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->fatal);
  std::longjmp(errors->jump, 1);
}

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
                            size_t length, uint64_t pixelBudget, uint32_t* width,
                            uint32_t* height, std::vector<uint8_t>* grey) {
  if (setjmp(errors->jump) != 0) return DecodeOutcome::kFailed;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, data, static_cast<unsigned long>(length));
  jpeg_read_header(info, TRUE);
  *width = info->image_width;
  *height = info->image_height;
  if (OverBudget(*width, *height, pixelBudget)) return DecodeOutcome::kNotDecoded;
  if (grey != nullptr) info->out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(info);
  const JDIMENSION rowBytes = info->output_width * JDIMENSION(info->output_components);
  JSAMPARRAY rows =
      (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, rowBytes, 1);
  // The kept image lives in the caller's frame: no destructor is skipped by the error jump.
  if (grey != nullptr) grey->resize(size_t{info->output_width} * info->output_height);
  while (info->output_scanline < info->output_height) {
    const JDIMENSION row = info->output_scanline;
    jpeg_read_scanlines(info, rows, 1);
    if (grey != nullptr) std::memcpy(grey->data() + size_t{row} * rowBytes, rows[0], rowBytes);
  }
  jpeg_finish_decompress(info);
  return DecodeOutcome::kDecoded;
}

// --- JPEG 2000 -------------------------------------------------------------------------------

struct MemoryStream {
  const uint8_t* data;
  size_t size;
  size_t position;
};

OPJ_SIZE_T ReadMemory(void* buffer, OPJ_SIZE_T count, void* user) {
  MemoryStream* stream = static_cast<MemoryStream*>(user);
  if (stream->position >= stream->size) return static_cast<OPJ_SIZE_T>(-1);
  const size_t n =
      count < stream->size - stream->position ? count : stream->size - stream->position;
  std::memcpy(buffer, stream->data + stream->position, n);
  stream->position += n;
  return n;
}

OPJ_OFF_T SkipMemory(OPJ_OFF_T count, void* user) {
  MemoryStream* stream = static_cast<MemoryStream*>(user);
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
  if (to < 0 || static_cast<uint64_t>(to) > stream->size) return OPJ_FALSE;
  stream->position = static_cast<size_t>(to);
  return OPJ_TRUE;
}

void KeepOpenJpegError(const char* message, void* user) {
  std::string* error = static_cast<std::string*>(user);
  if (!error->empty()) return;
  *error = message;
  while (!error->empty() && (error->back() == '\n' || error->back() == ' ')) error->pop_back();
}

void IgnoreOpenJpegMessage(const char*, void*) {}

}  // namespace

bool HasJpegSignature(const uint8_t* data, size_t length) {
  static const uint8_t kSignature[] = {0xFF, 0xD8, 0xFF};
  return StartsWith(data, length, kSignature, sizeof kSignature);
}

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

DecodedView DecodeJpegView(const uint8_t* data, size_t length, uint64_t pixelBudget,
                           bool keepPixels) {
  DecodedView result;
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  JpegErrors errors;
  std::memset(&errors, 0, sizeof errors);
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = OnJpegError;
  errors.manager.emit_message = OnJpegMessage;
  result.outcome =
      RunJpegDecode(&info, &errors, data, length, pixelBudget, &result.width, &result.height,
                    keepPixels ? &result.grey : nullptr);
  jpeg_destroy_decompress(&info);
  if (result.outcome == DecodeOutcome::kFailed) {
    result.error = errors.fatal;
  } else if (result.outcome == DecodeOutcome::kDecoded && errors.warning[0] != '\0') {
    result.outcome = DecodeOutcome::kFailed;
    result.error = errors.warning;
  }
  return result;
}

DecodedView DecodeJpeg2000View(const uint8_t* data, size_t length, uint64_t pixelBudget,
                               bool keepPixels) {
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
  if (opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image)) {
    result.width = image->x1 - image->x0;
    result.height = image->y1 - image->y0;
    if (OverBudget(result.width, result.height, pixelBudget)) {
      result.outcome = DecodeOutcome::kNotDecoded;
    } else if (opj_decode(codec, stream, image) && opj_end_decompress(codec, stream)) {
      result.outcome = DecodeOutcome::kDecoded;
      const opj_image_comp_t& c = image->comps[0];
      if (keepPixels && image->numcomps > 0 && c.data != nullptr && c.w == result.width &&
          c.h == result.height) {
        // The first component, scaled to 8 bits.
        const int shift = c.prec > 8 ? int(c.prec) - 8 : 0;
        result.grey.resize(size_t{c.w} * c.h);
        for (size_t i = 0; i < result.grey.size(); ++i) {
          const int v = c.data[i] >> shift;
          result.grey[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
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

DecodedView DecodePngView(const uint8_t* data, size_t length, uint64_t pixelBudget,
                          bool keepPixels) {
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
  if (OverBudget(image.width, image.height, pixelBudget)) {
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
  if (keepPixels) result.grey = std::move(pixels);
  return result;
}

}  // namespace kivfir
