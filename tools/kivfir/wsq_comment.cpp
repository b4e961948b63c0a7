// Writing and reading the NISTCOM comment of a WSQ stream (see wsq_comment.h).
#include "wsq_comment.h"

#include <cstdio>
#include <cstring>

#include "support/byte_order.h"
#include "wsq/codec/wsq_types.h"

namespace kivfir {
namespace {

constexpr uint8_t kMarker = kiv::kWsqMarkerPrefix;
constexpr uint8_t kStart = kiv::kWsqSoi;
constexpr uint8_t kFrame = kiv::kWsqSof;
constexpr uint8_t kComment = kiv::kWsqCom;

}  // namespace

std::vector<uint8_t> WithNistComment(const std::vector<uint8_t>& stream, int width, int height,
                                     int ppi, double bitrate) {
  char rate[32];
  std::snprintf(rate, sizeof rate, "%f", bitrate);
  const std::string text = "NIST_COM 9\nPIX_WIDTH " + std::to_string(width) + "\nPIX_HEIGHT " +
                           std::to_string(height) + "\nPIX_DEPTH 8\nPPI " + std::to_string(ppi) +
                           "\nLOSSY 1\nCOLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE " + rate;
  if (stream.size() < 2) return stream;
  std::vector<uint8_t> out(stream.begin(), stream.begin() + 2);
  const size_t length = text.size() + 2;
  out.insert(out.end(), {kMarker, kComment, uint8_t(length >> 8), uint8_t(length)});
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), stream.begin() + 2, stream.end());
  return out;
}

std::string NistCommentField(const uint8_t* s, size_t n, const std::string& name) {
  if (n < 2 || s[0] != kMarker || s[1] != kStart) return "";
  // The tables and comments before the frame header, each with its length field.
  for (size_t at = 2; at + 4 <= n && s[at] == kMarker && s[at + 1] != kFrame;) {
    const size_t length = kiv::ReadBigEndian16(s + at + 2);
    if (length < 2 || length > n - at - 2) return "";
    if (s[at + 1] == kComment) {
      const std::string text(reinterpret_cast<const char*>(s + at + 4), length - 2);
      if (text.compare(0, 8, "NIST_COM") == 0 || text.compare(0, 7, "NISTCOM") == 0) {
        size_t line = 0;
        while (line < text.size()) {
          size_t end = text.find('\n', line);
          if (end == std::string::npos) end = text.size();
          if (text.compare(line, name.size() + 1, name + " ") == 0)
            return text.substr(line + name.size() + 1, end - line - name.size() - 1);
          line = end + 1;
        }
      }
    }
    at += 2 + length;
  }
  return "";
}

}  // namespace kivfir
