// PNG files of the pictures that kivfir draws: a quality map, and the grey thumbnails of the
// report, encoded through cairo into memory (the caller writes the file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quality_map.h"

namespace kivfir {

// The map as PNG bytes. False (with a reason) when cairo cannot encode it.
bool EncodeMapPng(const MapPicture& picture, std::vector<uint8_t>* png, std::string* error);

// A grey image scaled down (never up) to fit maxWidth x maxHeight, as PNG bytes.
bool EncodeThumbnailPng(int width, int height, const uint8_t* pixels, int maxWidth,
                        int maxHeight, std::vector<uint8_t>* png, std::string* error);

}  // namespace kivfir
