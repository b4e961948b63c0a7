// PNG files of the pictures that kivfir draws: a quality map, and the grey thumbnails of the
// report, drawn and encoded through cairo into memory (the caller writes the file). A kivfir
// built without cairo has the same functions; they refuse with a reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "quality_observation.h"

namespace kivfir {

// The name a map shows for its image: the file's name, "standard input" for "-".
inline std::string MapTitle(const std::string& path) {
  return path == "-" ? "standard input" : std::filesystem::path(path).filename().string();
}

// False when this kivfir was built without cairo (every picture function then fails).
bool PicturesAvailable();

// The quality map of an observed image (DrawQualityMap) as PNG bytes. False, with a reason,
// when it cannot be drawn.
bool QualityMapPng(const uint8_t* pixels, const QualityObservation& o, const std::string& title,
                   std::vector<uint8_t>* png, std::string* error);

// A grey image scaled down (never up) to fit maxWidth x maxHeight, as grey PNG bytes.
bool EncodeThumbnailPng(int width, int height, const uint8_t* pixels, int maxWidth, int maxHeight,
                        std::vector<uint8_t>* png, std::string* error);

}  // namespace kivfir
