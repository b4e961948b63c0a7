// Encoder settings beyond the library's fixed ones, for streams that exercise every feature a
// decoder must read: another filter bank (odd or even lengths) and restart intervals. The
// library itself always encodes with the defaults (FBI 9/7 filters, no restart markers).
#pragma once

#include <cstddef>
#include <cstdint>

#include "wsq/codec/filter_bank.h"
#include "wsq/codec/wsq_types.h"

namespace kiv {

struct WsqEncodeSettings {
  WsqTransformTable transform = FbiTransformTable();
  // Indices per restart interval (a DRI segment and RSTm markers inside the blocks); 0 = none.
  uint32_t restartInterval = 0;
};

Status WsqEncodeWithSettings(const uint8_t* pixels, int width, int height, double bitrate,
                             const WsqEncodeSettings& settings, uint8_t** stream,
                             size_t* streamLength);

}  // namespace kiv
