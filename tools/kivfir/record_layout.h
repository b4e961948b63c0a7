// The tool's own reading of a finger image record's layout: the general header and where each
// view lies, found the way the library's import finds them (views that tile the record, else
// fingers x the first view's count of views), and the first problem, said for a person:
// "view 3 of 4: WSQ stream has no end marker". The library keeps its codes; this is what kivfir
// prints beside them, and what `info` shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kivfir {

constexpr size_t kGeneralHeaderBytes = 32;
constexpr size_t kViewHeaderBytes = 14;

struct ViewLayout {
  size_t offset = 0;    // of the view header
  uint32_t length = 0;  // header and data
  uint8_t finger = 0, viewCount = 0, viewNumber = 0, quality = 0, impression = 0;
  uint16_t width = 0, height = 0;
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

// The big-endian number in the n bytes (1 to 4) at p.
uint32_t BigEndian(const uint8_t* p, int n);

// Reads the layout of bytes; never reads past them.
RecordLayout ReadRecordLayout(const std::vector<uint8_t>& bytes);

}  // namespace kivfir
