// Writes a seed corpus of finger image records in the four formats for the record format fuzzer
// into a folder, written by the library's own format writers: one view and two fingers, raw,
// WSQ-marked and PNG-marked data, a 2011 record with quality, certification blocks and extended
// data, a transaction with quality (FQM) and a scan resolution; and records as other writers lay
// them out, edited from those: a 2005 record with trailing bytes, an ANSI record of two views of
// one finger, a transaction with a Type-4 image, a Type-2 with fields and a Type-9 record, and a
// Type-14 with two fields numbered 999. Image bytes are a few arbitrary bytes: the readers never
// decode them. The folder fuzz/corpus/record_formats/ holds its output.
//   seed_record_formats FOLDER
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/finger_record.h"
#include "testkit/transaction_bytes.h"

namespace {

namespace fmt = kiv::formats;
using Bytes = std::vector<uint8_t>;
using kivtest::TaggedRecord;

fmt::FingerView View(uint8_t finger, uint16_t width, uint16_t height, fmt::Compression c) {
  fmt::FingerView v;
  v.finger = finger;
  v.width = width;
  v.height = height;
  v.compression = c;
  const size_t n = c == fmt::Compression::kRaw ? size_t{width} * height : 12;
  for (size_t i = 0; i < n; ++i) v.data.push_back(uint8_t(i * 37 + finger));
  // The first bytes as the format's decoders expect them: a WSQ start marker, a PNG signature.
  static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (c == fmt::Compression::kWsq) v.data[0] = 0xFF, v.data[1] = 0xA0;
  if (c == fmt::Compression::kPng) std::copy(kPng, kPng + sizeof kPng, v.data.begin());
  v.quality.push_back(fmt::QualityBlock{uint8_t(60 + finger), 0, 0, false});
  return v;
}

fmt::FingerRecord Record(std::vector<fmt::FingerView> views) {
  fmt::FingerRecord r;
  r.format = fmt::Format::kIso2005;
  r.acquisitionLevel = 30;
  r.views = std::move(views);
  return r;
}

Bytes Written(const fmt::FingerRecord& r, fmt::Format target) {
  fmt::WriteOptions o;
  o.date = "20270103";
  o.control = "1";
  const fmt::WriteResult w = fmt::WriteRecord(r, target, o);
  if (!w.ok) {
    std::fprintf(stderr, "seed_record_formats: a %s seed was refused: %s\n", fmt::FormatKey(target),
                 w.findings.empty() ? "" : w.findings.front().message.c_str());
    return {};
  }
  return w.bytes;
}

bool Save(const std::string& folder, const std::string& name, const Bytes& bytes) {
  if (bytes.empty()) return false;
  const std::string path = folder + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// A transaction of a Type-4 (raw, 4 x 2), a Type-2 with a field, a Type-9 and a Type-14 whose
// image field comes after a text field also numbered 999.
Bytes HandTransaction() {
  const std::string cnt =
      "1\x1F"
      "4\x1E"
      "2\x1F"
      "00\x1E"
      "4\x1F"
      "01\x1E"
      "9\x1F"
      "02\x1E"
      "14\x1F"
      "03";
  const std::string type1 =
      TaggedRecord(1, {"002:0400", "003:" + cnt, "004:FIR", "005:20270103", "007:DEST",
                       "008:ORIGIN", "009:1", "011:19.69", "012:19.69"});
  const std::string type2 = TaggedRecord(2, {"002:00", "010:NAME"});
  // LEN 26, IDC 1, IMP 0, FGP 3 and five unused, ISR 1 (native), HLL 4, VLL 2, GCA 0 (none).
  const uint8_t header4[] = {0, 0, 0, 26, 1, 0, 3, 255, 255, 255, 255, 255, 1, 0, 4, 0, 2, 0};
  const std::string type4 = std::string(header4, header4 + sizeof header4) + "ABCDEFGH";
  const std::string type9 = TaggedRecord(9, {"002:02", "004:U"});
  const std::string type14 =
      TaggedRecord(14, {"002:03", "003:1", "004:AGENCY", "005:20270103", "006:4", "007:2", "008:1",
                        "009:500", "010:500", "011:NONE", "012:8", "013:2",
                        "024:2\x1F"
                        "80\x1F"
                        "0F0F\x1F"
                        "1",
                        "999:text", "999:\x01\x02\x03\x04\x05\x06\x07\x08"});
  const std::string all = type1 + type2 + type4 + type9 + type14;
  return Bytes(all.begin(), all.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  using C = fmt::Compression;
  using F = fmt::Format;
  const fmt::FingerRecord one = Record({View(2, 4, 3, C::kRaw)});
  const fmt::FingerRecord two = Record({View(2, 3, 2, C::kWsq), View(7, 3, 2, C::kWsq)});
  fmt::FingerRecord rich = Record({View(3, 5, 2, C::kPng), View(3, 2, 2, C::kPng)});
  rich.format = F::kIso2011;
  rich.views[0].captured = fmt::CaptureTime{2026, 12, 31, 23, 59, 58, 999};
  rich.views[0].deviceTechnology = 2;
  rich.views[0].deviceVendor = 0x4B56;
  rich.views[0].quality.push_back(fmt::QualityBlock{255, 0x0101, 3, true});
  rich.views[0].certifications.push_back(fmt::CertificationBlock{0x00AB, 7});
  rich.views[0].extendedData = {0xEE, 0xDD, 0xCC};
  rich.views[1].representationNumber = 2;
  fmt::FingerRecord scanned = Record({View(1, 2, 2, C::kRaw)});
  scanned.views[0].scanH = scanned.views[0].scanV = 1000;

  bool ok = true;
  for (F target : {F::kIso2005, F::kAnsi381, F::kIso2011, F::kAnsiNist}) {
    const std::string key = fmt::FormatKey(target);
    ok = Save(folder, key + "_one_view_raw", Written(one, target)) && ok;
    ok = Save(folder, key + "_two_fingers_wsq", Written(two, target)) && ok;
  }
  ok = Save(folder, "iso2011_quality_certification_extended", Written(rich, F::kIso2011)) && ok;
  ok = Save(folder, "an2k_fqm_two_views", Written(rich, F::kAnsiNist)) && ok;
  ok = Save(folder, "an2k_scan_resolution", Written(scanned, F::kAnsiNist)) && ok;
  Bytes trailing = Written(one, F::kIso2005);
  trailing.insert(trailing.end(), {0, 0, 0, 0, 0});
  ok = Save(folder, "iso2005_trailing_bytes", trailing) && ok;
  fmt::FingerRecord sameFinger = Record({View(4, 2, 2, C::kRaw), View(4, 3, 1, C::kRaw)});
  ok = Save(folder, "ansi381_two_views_one_finger", Written(sameFinger, F::kAnsi381)) && ok;
  ok = Save(folder, "an2k_type4_type2_type9_repeated_999", HandTransaction()) && ok;
  return ok ? 0 : 1;
}
