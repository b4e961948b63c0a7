// Checks one view's image data against its view header and the record's compression code.
// Uncompressed data must hold exactly the pixels the view header announces. A WSQ view must be
// one stream that the library's decoder reads, with the frame size of the view header and only
// padding (zero or FF bytes) after its end marker; the end is found by decoding, so that an FF A1
// pair inside a table segment is not taken for it. JPEG, JPEG 2000 and PNG data must start with
// the format's signature and decode, through libjpeg, OpenJPEG and libpng, to the view's size.
#include "check_image_data.h"

#include <cstring>
#include <string>

#include "decode_compressed_view.h"
#include "support/status.h"
#include "wsq/codec/wsq_codec.h"
#include "wsq/codec/wsq_types.h"

namespace kivfir {
namespace {

// At most this many FF A1 pairs are tried as the stream's end (each try is a decode).
constexpr int kWsqEndCandidates = 16;

struct Reporter {
  const ViewImage& image;
  std::vector<Finding>* findings;

  void Add(Severity severity, const char* rule, const std::string& message) const {
    Finding f;
    f.severity = severity;
    f.rule = rule;
    f.view = image.view;
    f.field = "image data";
    f.offset = image.dataOffset;
    f.message = message;
    findings->push_back(f);
  }
};

std::string Size(uint64_t width, uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string Plural(uint64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// The codec's status in words, with its number: "WSQ stream truncated, status -202".
std::string WsqCodeText(int32_t code) {
  return std::string(kiv::StatusName(code)) + ", status " + std::to_string(code);
}

int32_t DecodeWsq(const uint8_t* stream, size_t length, size_t pixelLimit) {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  const int32_t rc = kiv::WsqDecode(stream, length, pixelLimit, &pixels, &width, &height);
  kiv::WsqRelease(pixels);
  return rc;
}

void CheckUncompressed(const ViewImage& image, const Reporter& report) {
  if (image.depth < 1 || image.depth > 16) return;  // the pixel depth rule reports it
  const uint64_t pixels = uint64_t{image.width} * image.height;
  if (image.compression == 0) {
    const uint64_t expected = pixels * ((image.depth + 7) / 8);
    if (image.length != expected) {
      report.Add(Severity::kError, "image-data-length",
                 std::to_string(image.length) + " bytes; " + Size(image.width, image.height) +
                     " pixels of " + Plural(image.depth, "bit") + " take " +
                     std::to_string(expected));
    }
    return;
  }
  // Bit packed: the whole image as one bit string, or each row padded to whole bytes (which of
  // the two a writer used cannot be told from the record; both are accepted).
  const uint64_t whole = (pixels * image.depth + 7) / 8;
  const uint64_t byRows = uint64_t{image.height} * ((uint64_t{image.width} * image.depth + 7) / 8);
  if (image.length != whole && image.length != byRows) {
    report.Add(Severity::kError, "image-data-length",
               std::to_string(image.length) + " bytes; " + Size(image.width, image.height) +
                   " pixels packed at " + Plural(image.depth, "bit") + " take " +
                   std::to_string(whole) +
                   (byRows != whole ? " (" + std::to_string(byRows) + " with padded rows)" : ""));
  }
}

// The transform tables among the segments before the first block, walked by their lengths: a
// table's length field must agree with its tap counts, 4 + 6 x (ceil(L0 / 2) + ceil(L1 / 2)).
// Decoders read the taps by the counts, so one that disagrees hides bytes from them (or takes
// some of the next segment); a warning, since other writers are known to store 58 for every
// filter pair. The walk goes on after the taps, as decoders do.
void CheckTransformTables(const uint8_t* data, size_t length, const Reporter& report) {
  size_t at = 2;
  while (at + 4 <= length && data[at] == 0xFF && data[at + 1] != kiv::kWsqSob &&
         data[at + 1] != kiv::kWsqEoi) {
    const size_t field = (size_t(data[at + 2]) << 8) | data[at + 3];
    if (data[at + 1] != kiv::kWsqDtt) {
      if (field < 2) return;
      at += 2 + field;
      continue;
    }
    if (at + 6 > length) return;
    const size_t low = data[at + 4], high = data[at + 5];
    const size_t taps = 4 + 6 * ((low + 1) / 2 + (high + 1) / 2);
    if (field != taps) {
      report.Add(Severity::kWarning, "wsq-transform-table",
                 "the WSQ transform table at data offset " + std::to_string(at) + " says " +
                     std::to_string(field) + " bytes long, its " + std::to_string(low) + " + " +
                     std::to_string(high) + " taps take " + std::to_string(taps) +
                     " (decoders read the taps by their counts)");
    }
    at += 2 + taps;
  }
}

void CheckWsq(const ViewImage& image, const CheckOptions& options, const Reporter& report) {
  const uint8_t* data = image.data;
  const size_t length = image.length;
  if (length < 2 || data[0] != 0xFF || data[1] != kiv::kWsqSoi) {
    report.Add(Severity::kError, "image-signature",
               "no WSQ start-of-image marker (FF A0) at the start of the data");
    return;
  }
  CheckTransformTables(data, length, report);
  int width = 0;
  int height = 0;
  const int32_t rc = kiv::WsqReadFrameSize(data, length, &width, &height);
  if (rc != 0) {
    report.Add(Severity::kError, "image-decode",
               "the WSQ frame header cannot be read (" + WsqCodeText(rc) + ")");
    return;
  }
  if (uint32_t(width) != image.width || uint32_t(height) != image.height) {
    report.Add(Severity::kError, "image-size",
               "the WSQ frame is " + Size(width, height) + ", the view header says " +
                   Size(image.width, image.height));
  }
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  if (pixels > options.pixelBudget) {
    report.Add(Severity::kWarning, "image-decode",
               "the WSQ frame of " + Size(width, height) +
                   " was not decoded: more pixels than the budget of " +
                   std::to_string(options.pixelBudget));
    return;
  }
  // The stream ends at the first FF A1 pair through which it decodes.
  size_t end = 0;
  int tries = 0;
  int32_t failure = kiv::kWsqTruncated;
  for (size_t at = 2; at + 1 < length && tries < kWsqEndCandidates; ++at) {
    const void* found = std::memchr(data + at, 0xFF, length - 1 - at);
    if (found == nullptr) break;
    at = size_t(static_cast<const uint8_t*>(found) - data);
    if (data[at + 1] != kiv::kWsqEoi) continue;
    ++tries;
    failure = DecodeWsq(data, at + 2, size_t(pixels));
    if (failure == 0) {
      end = at + 2;
      break;
    }
  }
  if (end == 0) {
    report.Add(Severity::kError, "image-decode",
               tries == 0 ? std::string("the WSQ stream has no end-of-image marker (FF A1)")
                          : "the WSQ stream does not decode (" + WsqCodeText(failure) + ")");
    return;
  }
  size_t extra = 0;
  for (size_t i = end; i < length; ++i) extra += data[i] != 0x00 && data[i] != 0xFF;
  if (extra != 0) {
    report.Add(Severity::kError, "image-padding",
               std::to_string(length - end) + " bytes follow the WSQ end marker at data offset " +
                   std::to_string(end - 2) + ", " + std::to_string(extra) +
                   " of them not padding (00 or FF)");
  }
}

// JPEG (3), JPEG 2000 (4) and PNG (5).
void CheckForeign(const ViewImage& image, const CheckOptions& options, const Reporter& report) {
  const uint8_t* data = image.data;
  const size_t length = image.length;
  const char* name = image.compression == 3 ? "JPEG" : image.compression == 4 ? "JPEG 2000" : "PNG";
  bool signature = false;
  if (image.compression == 3) signature = HasJpegSignature(data, length);
  if (image.compression == 4)
    signature = HasJp2Signature(data, length) || HasJ2kSignature(data, length);
  if (image.compression == 5) signature = HasPngSignature(data, length);
  if (!signature) {
    const char* expected = image.compression == 3   ? "FF D8 FF"
                           : image.compression == 4 ? "a JP2 signature box or FF 4F FF 51"
                                                    : "89 50 4E 47 0D 0A 1A 0A";
    report.Add(
        Severity::kError, "image-signature",
        std::string("the data does not start with the ") + name + " signature (" + expected + ")");
    return;
  }
  DecodedView decoded;
  if (image.compression == 3) decoded = DecodeJpegView(data, length, options.pixelBudget);
  if (image.compression == 4) decoded = DecodeJpeg2000View(data, length, options.pixelBudget);
  if (image.compression == 5) decoded = DecodePngView(data, length, options.pixelBudget);
  if (decoded.outcome == DecodeOutcome::kFailed) {
    report.Add(Severity::kError, "image-decode",
               std::string("the ") + name + " data does not decode: " + decoded.error);
    return;
  }
  if (decoded.width != image.width || decoded.height != image.height) {
    report.Add(Severity::kError, "image-size",
               std::string("the ") + name + " image is " + Size(decoded.width, decoded.height) +
                   ", the view header says " + Size(image.width, image.height));
  }
  if (decoded.outcome == DecodeOutcome::kNotDecoded) {
    report.Add(Severity::kWarning, "image-decode",
               std::string("the ") + name + " image of " + Size(decoded.width, decoded.height) +
                   " was not decoded: its " + Plural(decoded.components, "component") +
                   " would take more bytes than the budget of " +
                   std::to_string(options.pixelBudget));
  }
}

}  // namespace

void CheckImageData(const ViewImage& image, const CheckOptions& options,
                    std::vector<Finding>* findings) {
  const Reporter report{image, findings};
  // Data cannot be judged against a width or height of 0; the view size rule reports it.
  if (image.width == 0 || image.height == 0) return;
  switch (image.compression) {
    case 0:
    case 1:
      CheckUncompressed(image, report);
      break;
    case 2:
      CheckWsq(image, options, report);
      break;
    case 3:
    case 4:
    case 5:
      CheckForeign(image, options, report);
      break;
    default:
      break;  // the compression rule reports an unknown code
  }
}

}  // namespace kivfir
