// The quality map: a picture of one image with what the quality estimator found in it, drawn
// with cairo from a QualityObservation (never a second estimate). The image in grey, tinted
// outside the foreground mask; a short line per block along its ridge direction; the cores and
// deltas; the minutiae of the layout score as ending and bifurcation markers with a tail along
// their direction; below the image a caption with the score and the eight sub-scores and a
// legend naming every overlay. Reads the pixels and the observation; writes a picture in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quality_observation.h"

namespace kivfir {

struct MapColour {
  uint8_t r, g, b;
};

// One colour per overlay; the tint is laid over the grey at kOutsideTintAlpha.
constexpr MapColour kOutsideTint{30, 100, 255};
constexpr double kOutsideTintAlpha = 0.45;
constexpr MapColour kDirectionColour{0, 150, 0};
constexpr MapColour kCoreColour{255, 40, 40};
constexpr MapColour kDeltaColour{255, 210, 0};
constexpr MapColour kEndingColour{0, 215, 255};
constexpr MapColour kBifurcationColour{255, 60, 230};

// A drawn map: RGB rows of width x 3 bytes; the image itself sits at (imageLeft, imageTop) at
// one picture pixel per image pixel.
struct MapPicture {
  int width = 0, height = 0;
  int imageLeft = 0, imageTop = 0;
  std::vector<uint8_t> rgb;
};

// Draws the map of an observed image (o.code must be kOk; pixels are the o.width x
// o.height pixels that were rated). title, when not empty, heads the caption (a file name).
// False, with a reason, when cairo cannot make a picture that large (32767 pixels each way).
bool DrawQualityMap(const uint8_t* pixels, const QualityObservation& o, const std::string& title,
                    MapPicture* picture, std::string* error);

}  // namespace kivfir
