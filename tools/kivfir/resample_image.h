// Resampling a grey image to another resolution, for images that are not at the 500 ppi that
// records declare: a separable Lanczos filter of three lobes (windowed sinc, a = 3), widened by
// the scale factor when reducing so that it also removes what the smaller grid cannot hold. A
// 1000 ppi image becomes one of half the width and height whose ridge period is halved. Reads
// the image, returns a new one.
#pragma once

#include "image_io.h"

namespace kivfir {

// The image at `ppi` pixels per inch: width and height scaled by ppi / image.ppi (rounded, at
// least 1); pixels rounded and clamped to 0..255.
Image ResampleToPpi(const Image& image, double ppi);

}  // namespace kivfir
