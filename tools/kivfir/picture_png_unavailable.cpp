// The picture functions of a kivfir built without cairo: each one refuses with the same reason.
#include "picture_png.h"

namespace kivfir {
namespace {

bool Unavailable(std::vector<uint8_t>* png, std::string* error) {
  png->clear();
  *error = "this kivfir was built without cairo and draws no pictures";
  return false;
}

}  // namespace

bool PicturesAvailable() { return false; }

bool QualityMapPng(const uint8_t*, const QualityObservation&, const std::string&,
                   std::vector<uint8_t>* png, std::string* error) {
  return Unavailable(png, error);
}

bool EncodeThumbnailPng(int, int, const uint8_t*, int, int, std::vector<uint8_t>* png,
                        std::string* error) {
  return Unavailable(png, error);
}

}  // namespace kivfir
