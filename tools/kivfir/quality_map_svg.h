// The quality map as an SVG document, for reports over many images: the same overlays as the
// cairo map (quality_map.h) from the same observation, drawn by the browser instead of
// rasterised here. The image is embedded as a grey PNG written without compression (a
// fingerprint's texture deflates by a fifth at most, and deflating costs more than the estimate
// itself), lightened as on the cairo map; the area outside the foreground is tinted by
// rectangles, the block directions are one path, cores, deltas and minutiae are symbols with a
// dark halo, and a caption with the score, the sub-scores, what was found and a legend follows
// below. Reads the pixels and the observation; writes the document's text.
#pragma once

#include <cstdint>
#include <string>

#include "quality_observation.h"

namespace kivfir {

// The map of an observed image (o.code kOk; pixels the o.width x o.height rated). title, when
// not empty, heads the caption.
std::string QualityMapSvg(const uint8_t* pixels, const QualityObservation& o,
                          const std::string& title);

}  // namespace kivfir
