// The NISTCOM comment of WSQ files: ASCII lines "NAME value" in a comment segment (FF A8),
// the first "NIST_COM N" with N the number of lines, as NBIS and other WSQ tools read them for
// the image's size and resolution. kivfir adds one to every WSQ file it writes (the library's
// own WSQ views in records carry none) and reads its PPI. Pure functions over bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivfir {

// The stream with a NISTCOM comment right after its start marker: PIX_WIDTH, PIX_HEIGHT,
// PIX_DEPTH 8, PPI, LOSSY 1, COLORSPACE GRAY, COMPRESSION WSQ, WSQ_BITRATE (six decimals).
std::vector<uint8_t> WithNistComment(const std::vector<uint8_t>& stream, int width, int height,
                                     int ppi, double bitrate);

// The value of a NISTCOM field (e.g. "PPI") in the comments before the frame header, walked by
// their lengths; "" when there is none.
std::string NistCommentField(const uint8_t* stream, size_t length, const std::string& name);

}  // namespace kivfir
