// Writes a seed corpus of finger image records for the import fuzzer into a folder: one and
// several fingers, uncompressed, WSQ-marked and other compression codes, no fingers, empty
// views (built with the library's own record writer); and records as other writers lay them
// out (views counted in the general header, mixed views per finger, trailing bytes, a WSQ
// frame that disagrees with its view header, a frame of zero bin widths padded with a
// comment); WSQ streams with the bytes FF A1 in a table, a transform table whose length field
// hides a second frame header, a frame smaller than its data, filters of 255 taps; and records
// beyond the import's decoding budget. The folder fuzz/corpus/import_record/ holds its output.
//   seed_import_record FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "record/kiv_fir_ex.h"
#include "testkit/record_bytes.h"
#include "testkit/zero_bin_wsq_stream.h"
#include "wsq/wsq_adapter.h"

namespace {

using kivtest::Bytes;

Bytes Image(int width, int height, int seed) {
  Bytes pixels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<uint8_t>((i % width) * 9 + (i / width) * 5 + seed * 40);
  }
  return pixels;
}

// A WSQ stream of the image when the codec can make one, else one with just its markers and a
// comment segment.
Bytes WsqStream(const Bytes& pixels, int width, int height) {
  Bytes stream(pixels.size());
  int32_t length = 0;
  if (kiv::WsqEncodeImage(stream.data(), 0.75f, pixels.data(), width, height, &length) == 0) {
    stream.resize(static_cast<size_t>(length));
    return stream;
  }
  return {0xFF, 0xA0, 0xFF, 0xA8, 0x00, 0x04, 'h', 'i', 0xFF, 0xA1};
}

bool Write(const std::string& folder, const char* name, uint8_t fingers, uint8_t views,
           uint8_t compression, int width, int height) {
  kiv::CKivFIREx record;
  if (record.Init(fingers, views) != 0 || record.SetDefaults(compression) != 0) return false;
  for (int slot = 0; slot < fingers * views; ++slot) {
    Bytes data = Image(width, height, slot);
    if (compression == 2) data = WsqStream(data, width, height);
    if (record.AddView(static_cast<uint8_t>(slot), static_cast<uint16_t>(height),
                       static_cast<uint8_t>(slot / views + 1),
                       static_cast<uint8_t>(slot % views + 1), 60, 0, static_cast<uint16_t>(width),
                       static_cast<uint32_t>(data.size()), data.data()) != 0) {
      return false;
    }
  }
  Bytes out(static_cast<size_t>(record.totalLength));
  if (record.Serialize(out.data()) != 0) return false;
  const std::string path = folder + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  return std::fclose(file) == 0 && ok;
}

bool WriteBytes(const std::string& folder, const char* name, const Bytes& bytes) {
  const std::string path = folder + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// One view of a record laid out by hand.
struct HandView {
  uint8_t finger, views;
  uint16_t width, height;
  Bytes data;
};

// A record of raw views laid out by hand (with the tests' record builder): byte 18 and each
// view's finger position, count of views, width and height as given, the views numbered 1, 2,
// ... in order, of quality 60; trailing bytes after the last view, outside the stored length.
Bytes HandRecord(uint8_t byte18, uint8_t compression, const std::vector<HandView>& views,
                 size_t trailing) {
  std::vector<kivtest::TestView> numbered;
  for (const HandView& v : views) {
    kivtest::TestView view;
    view.fingerPosition = v.finger;
    view.countOfViews = v.views;
    view.viewNumber = static_cast<uint8_t>(numbered.size() + 1);
    view.width = v.width;
    view.height = v.height;
    view.data = v.data;
    view.quality = 60;
    numbered.push_back(view);
  }
  Bytes out = kivtest::RecordBytes(byte18, compression, numbered);
  out.insert(out.end(), trailing, 0xEE);
  return out;
}

// A record of count WSQ views of one stream, each under a view header of width x height.
Bytes WsqRecord(const Bytes& stream, int count, int width, int height) {
  std::vector<HandView> views(
      size_t(count), HandView{1, uint8_t(count), uint16_t(width), uint16_t(height), stream});
  return HandRecord(1, 2, views, 0);
}

// The stream of a 64 x 48 image whose transform table's length field says 4 more than its taps
// hold: after the taps, a comment hides a frame header of 100 x 100, which a reader skipping
// the table by its length would take for the frame.
Bytes HiddenFrameStream() {
  Bytes stream = WsqStream(Image(64, 48, 3), 64, 48);
  if (stream.size() < 62 || stream[2] != 0xFF || stream[3] != 0xA4) return stream;
  const size_t tableEnd = 4 + ((size_t(stream[4]) << 8) | stream[5]);
  stream[5] = static_cast<uint8_t>(stream[5] + 4);
  const Bytes comment = {0xFF, 0xA8, 0x00, 0x15, 0xFF, 0xA2, 0x00, 0x11, 0x00, 0xFF, 0x00, 0x64,
                         0x00, 0x64, 0x00, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
  stream.insert(stream.begin() + long(tableEnd), comment.begin(), comment.end());
  return stream;
}

// The stream of a 40 x 40 image with subband 0's bin width 6.5441: exponent 4, mantissa FF A1
// (a value other encoders may write), inside the quantization table after the transform table.
Bytes BinWidthFfA1Stream() {
  Bytes stream = WsqStream(Image(40, 40, 4), 40, 40);
  if (stream.size() > 72 && stream[62] == 0xFF && stream[63] == 0xA5) {
    stream[69] = 4;
    stream[70] = 0xFF;
    stream[71] = 0xA1;
  }
  return stream;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  Bytes noFingers = {'F', 'I', 'R', 0, '0', '1',  '0', 0,    0, 0,    0, 0,    0, 32, 0, 0,
                     0,   30,  0,   1, 1,   0xF4, 1,   0xF4, 1, 0xF4, 1, 0xF4, 8, 0,  0, 0};
  const bool ok =
      Write(folder, "one_view_raw", 1, 1, 0, 8, 6) &&
      Write(folder, "two_fingers_three_views_raw", 2, 3, 0, 5, 4) &&
      Write(folder, "one_view_wsq", 1, 1, 2, 40, 40) &&
      Write(folder, "two_views_wsq", 1, 2, 2, 40, 40) &&
      Write(folder, "other_codec", 2, 1, 3, 4, 4) && Write(folder, "single_pixel", 1, 1, 0, 1, 1) &&
      WriteBytes(folder, "no_fingers", noFingers) &&
      WriteBytes(
          folder, "views_counted_in_byte_18",
          HandRecord(2, 0, {{1, 2, 3, 2, Image(3, 2, 1)}, {1, 2, 2, 2, Image(2, 2, 2)}}, 0)) &&
      WriteBytes(folder, "one_and_two_views",
                 HandRecord(2, 0,
                            {{2, 1, 2, 1, Image(2, 1, 1)},
                             {3, 2, 1, 3, Image(1, 3, 2)},
                             {3, 2, 2, 2, Image(2, 2, 3)}},
                            0)) &&
      WriteBytes(folder, "trailing_bytes", HandRecord(1, 0, {{1, 1, 2, 2, Image(2, 2, 1)}}, 5)) &&
      WriteBytes(folder, "wsq_frame_unlike_view_header",
                 HandRecord(1, 2, {{1, 1, 60, 70, WsqStream(Image(40, 40, 1), 40, 40)}}, 0)) &&
      WriteBytes(
          folder, "wsq_zero_bins_640x480",
          HandRecord(1, 2, {{1, 1, 640, 480, kivtest::ZeroBinWsqStream(640, 480, 20)}}, 0)) &&
      // Streams that other encoders write or that mislead a reader of their own.
      WriteBytes(folder, "wsq_bin_width_ff_a1", WsqRecord(BinWidthFfA1Stream(), 1, 40, 40)) &&
      WriteBytes(folder, "wsq_transform_length_hides_a_frame",
                 WsqRecord(HiddenFrameStream(), 1, 64, 48)) &&
      WriteBytes(folder, "wsq_frame_smaller_than_its_data",
                 WsqRecord(kivtest::ZeroBinWsqStream(16, 16, 0), 1, 16, 16)) &&
      WriteBytes(folder, "wsq_filters_of_255_taps",
                 WsqRecord(kivtest::ZeroBinWsqStream(64, 64, 0, 255, 255), 1, 64, 64)) &&
      // Records beyond the import's decoding budget, refused before anything is decoded.
      WriteBytes(folder, "wsq_views_over_budget",
                 WsqRecord(kivtest::ZeroBinWsqStream(2048, 2048, 0), 65, 2048, 2048)) &&
      WriteBytes(folder, "wsq_long_filters_over_budget",
                 WsqRecord(kivtest::ZeroBinWsqStream(2048, 2048, 0, 255, 255), 3, 2048, 2048));
  if (!ok) {
    std::fprintf(stderr, "seed_import_record: cannot write the records into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
