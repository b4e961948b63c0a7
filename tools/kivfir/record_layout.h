// What kivfir says about a finger image record's layout: the general header's fields and where
// each view lies, read with the library's own reading (record/record_views.h: views that tile
// the record, else fingers x the first view's count of views), and the first problem, said for a
// person: "view 3 of 4: WSQ stream has no end marker". The library keeps its statuses; this is
// what kivfir prints beside them, and what `info` shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record/record_views.h"

namespace kivfir {

struct ViewLayout {
  size_t offset = 0;  // of the view header
  kiv::ViewHeaderFields header;
  // WSQ views: the stream's length and frame size when readable.
  int32_t wsqLength = 0, wsqWidth = 0, wsqHeight = 0;
};

struct RecordLayout {
  bool isRecord = false;  // long enough and starts with "FIR\0"
  uint64_t storedLength = 0;
  uint8_t fingers = 0;            // byte 18
  uint8_t compression = 0;        // byte 29
  std::vector<ViewLayout> views;  // the views read before any problem
  size_t expectedViews = 0;
  size_t end = 0;       // offset after the last view read
  std::string problem;  // empty when the record reads whole
};

// Reads the layout of bytes; never reads past them.
RecordLayout ReadRecordLayout(const std::vector<uint8_t>& bytes);

}  // namespace kivfir
