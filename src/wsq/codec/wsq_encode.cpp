// placeholder
#include "wsq/codec/wsq_codec.h"
#include "wsq/codec/wsq_types.h"
namespace kiv {
int32_t WsqEncode(const uint8_t*, int, int, double, uint8_t**, size_t*) { return kWsqBadArgument; }
}
