// ANSI/NIST-ITL transactions: a Type-1 record whose field 1.003 (CNT) lists every other record
// by type and IDC, then those records in that order. Tagged records (Type-1, Type-2, Type-9 and
// above) are fields "T.NNN:value" separated by GS (0x1D), the last ended by FS (0x1C), their
// first field (LEN) the record's length; a Type-14's image is its field 14.999, binary up to the
// FS. Binary records (Types 3 to 8) start with a 4-byte big-endian length; a Type-4 has an
// 18-byte header (LEN, IDC, IMP, six FGP bytes, ISR, HLL, VLL, GCA) before its image. Fingerprint
// images are read from Type-4 and Type-14 records; the other types are skipped by their lengths.
// Writing gives a complete transaction: Type-1, a minimal Type-2, one Type-14 per view.
// Reads the bytes it is given; writes a new buffer.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "formats/finger_record.h"
#include "formats/format_parts.h"
#include "support/byte_order.h"

namespace kiv {
namespace formats {
namespace {

constexpr uint8_t kFs = 0x1C, kGs = 0x1D, kRs = 0x1E, kUs = 0x1F;
constexpr size_t kType4Header = 18;

struct Field {
  int number = 0;
  size_t offset = 0;  // of the tag
  size_t value = 0;   // of the value
  size_t size = 0;    // of the value
};

struct LogicalRecord {
  int type = 0;
  size_t offset = 0, length = 0;
  std::vector<Field> fields;  // tagged records only
  // The field's last occurrence (the image field may be repeated, the image last).
  const Field* Find(int number) const {
    for (size_t i = fields.size(); i-- > 0;) {
      if (fields[i].number == number) return &fields[i];
    }
    return nullptr;
  }
};

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A decimal number of at most 9 digits at p..p+n; false for anything else.
bool Decimal(const uint8_t* p, size_t n, uint32_t* value) {
  if (n == 0 || n > 9) return false;
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!IsDigit(p[i])) return false;
    v = v * 10 + uint32_t(p[i] - '0');
  }
  *value = v;
  return true;
}

std::string Text(const uint8_t* b, const Field& f) {
  return std::string(reinterpret_cast<const char*>(b + f.value), f.size);
}

// One subfield (RS) of a value split into its items (US): the first `most` items kept, all of
// them counted, so that a value of nothing but separators costs no more than its length.
struct Subfield {
  std::vector<std::string> items;
  size_t count = 0;
};

// The subfield at *at of value, *at moved past it; false after the last one.
bool NextSubfield(const std::string& value, size_t* at, size_t most, Subfield* s) {
  if (*at > value.size()) return false;
  s->items.clear();
  s->count = 1;
  std::string item;
  size_t i = *at;
  for (; i < value.size() && uint8_t(value[i]) != kRs; ++i) {
    if (uint8_t(value[i]) == kUs) {
      if (s->items.size() < most) s->items.push_back(item);
      item.clear();
      ++s->count;
    } else if (s->items.size() < most) {
      item += value[i];
    }
  }
  if (s->items.size() < most) s->items.push_back(item);
  *at = i + 1;
  return true;
}

// The first subfield of a value.
Subfield FirstSubfield(const std::string& value, size_t most) {
  Subfield s;
  size_t at = 0;
  NextSubfield(value, &at, most, &s);
  return s;
}

bool ToNumber(const std::string& s, uint32_t* v) {
  return Decimal(reinterpret_cast<const uint8_t*>(s.data()), s.size(), v);
}

// Whether the field numbered 999 whose value starts at `value` is text followed by another
// image field: some writers put text in fields numbered 999 before the image, the last such
// field holding the image. Text is printable ASCII up to a GS, and "T.999:" follows that GS.
// (The writer refuses image data that would read this way.)
bool RepeatedImageField(const uint8_t* b, size_t value, size_t end, uint32_t type) {
  size_t gs = value;
  while (gs < end && b[gs] >= 0x20 && b[gs] <= 0x7E) ++gs;
  if (gs >= end || b[gs] != kGs) return false;
  const std::string tag = std::to_string(type) + ".999:";
  return end - gs - 1 > tag.size() && std::equal(tag.begin(), tag.end(), b + gs + 1);
}

// Reads the tagged record at o: its LEN from the first field, then every field; false with a
// finding when it does not parse within the bytes.
bool ReadTagged(const uint8_t* b, size_t length, size_t o, int expectedType, uint32_t number,
                LogicalRecord* rec, std::vector<Finding>* f) {
  rec->type = expectedType;
  rec->offset = o;
  auto bad = [&](size_t at, const std::string& message) {
    AddError(f, "record-layout", 0,
             "record " + std::to_string(number) + " (Type-" + std::to_string(expectedType) + ")",
             at, message);
    return false;
  };
  // "T.NNN:LEN" then GS.
  size_t i = o;
  while (i < length && IsDigit(b[i])) ++i;
  uint32_t type = 0;
  if (!Decimal(b + o, i - o, &type) || i >= length || b[i] != '.')
    return bad(o, "no tagged field at offset " + std::to_string(o));
  if (int(type) != expectedType)
    return bad(o, "a Type-" + std::to_string(type) +
                      " record where the directory (CNT) names Type-" +
                      std::to_string(expectedType));
  size_t j = ++i;
  while (j < length && IsDigit(b[j])) ++j;
  uint32_t field = 0;
  if (!Decimal(b + i, j - i, &field) || field != 1 || j >= length || b[j] != ':')
    return bad(
        o, "the record does not start with its length field (" + std::to_string(type) + ".001)");
  size_t k = ++j;
  while (k < length && IsDigit(b[k])) ++k;
  uint32_t len = 0;
  if (!Decimal(b + j, k - j, &len) || k >= length || (b[k] != kGs && b[k] != kFs))
    return bad(j, "the length field holds no number");
  if (len < k + 1 - o || len > length - o)
    return bad(j, "LEN " + std::to_string(len) + " from offset " + std::to_string(o) +
                      (len > length - o
                           ? " runs past the end of the file (" + std::to_string(length) + " bytes)"
                           : " ends inside its own first field"));
  rec->length = len;
  const size_t end = o + len;
  if (b[end - 1] != kFs) return bad(end - 1, "the record does not end with FS (0x1C)");
  size_t at = o;
  while (at < end) {
    Field fl;
    fl.offset = at;
    size_t p = at;
    while (p < end && IsDigit(b[p])) ++p;
    uint32_t t = 0, n = 0;
    if (!Decimal(b + at, p - at, &t) || t != type || p >= end || b[p] != '.')
      return bad(
          at, "no field tag \"" + std::to_string(type) + ".NNN:\" at offset " + std::to_string(at));
    size_t q = ++p;
    while (q < end && IsDigit(b[q])) ++q;
    if (!Decimal(b + p, q - p, &n) || q >= end || b[q] != ':')
      return bad(at, "no field number at offset " + std::to_string(at));
    fl.number = int(n);
    fl.value = q + 1;
    if (n == 999 && !RepeatedImageField(b, fl.value, end, type)) {
      // The image: binary up to the record's final FS.
      fl.size = end - 1 - fl.value;
      rec->fields.push_back(fl);
      break;
    }
    size_t e = fl.value;
    while (e < end && b[e] != kGs && b[e] != kFs) ++e;
    fl.size = e - fl.value;
    rec->fields.push_back(fl);
    if (b[e] == kFs && e + 1 != end)
      return bad(e, "FS (0x1C) inside the record at offset " + std::to_string(e));
    at = e + 1;
  }
  return true;
}

// The compression algorithm names of the transactions: WSQ is written WSQ20, read in either
// spelling; bit-packed raw data has no name.
struct CgaName {
  const char* cga;
  Compression compression;
};
constexpr CgaName kCgaNames[] = {{"NONE", Compression::kRaw},
                                 {"WSQ20", Compression::kWsq},
                                 {"WSQ", Compression::kWsq},
                                 {"JPEGB", Compression::kJpeg},
                                 {"JPEGL", Compression::kJpegLossless},
                                 {"JP2", Compression::kJpeg2000},
                                 {"JP2L", Compression::kJpeg2000Lossless},
                                 {"PNG", Compression::kPng}};

Compression CompressionOfCga(const std::string& cga, bool* known) {
  for (const CgaName& name : kCgaNames) {
    if (cga == name.cga) {
      *known = true;
      return name.compression;
    }
  }
  *known = false;
  return Compression::kOther;
}

const char* CgaOfCompression(Compression c) {
  for (const CgaName& name : kCgaNames) {
    if (c == name.compression) return name.cga;
  }
  return nullptr;
}

// Pixels per inch from a resolution in pixels per millimetre, "19.69": digits with at most one
// decimal point (0 for anything else, or for 0 and above 2000). Read digit by digit: the C
// library's number reading takes its decimal point from the host's locale.
uint16_t PpiOfPpmm(const std::string& ppmm) {
  uint64_t whole = 0, fraction = 0, scale = 1;
  size_t digits = 0;
  bool point = false;
  for (char c : ppmm) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!IsDigit(uint8_t(c)) || digits == 12) return 0;
    ++digits;
    if (point) {
      fraction = fraction * 10 + uint64_t(c - '0');
      scale *= 10;
    } else {
      whole = whole * 10 + uint64_t(c - '0');
    }
  }
  const double v = double(whole) + double(fraction) / double(scale);
  if (digits == 0 || v <= 0 || v > 2000) return 0;
  return uint16_t(v * 25.4 + 0.5);
}

// The whole transaction: Type-1's fields and directory, every record's place, the views.
struct Parsed {
  bool ok = false;
  LogicalRecord type1;
  std::vector<std::pair<int, uint32_t>> directory;  // CNT: type and IDC of each record
  std::vector<LogicalRecord> records;               // as walked, after Type-1
  std::vector<uint32_t> idcs;                       // IDC read from each record
};

Parsed Parse(const uint8_t* b, size_t length, FingerRecord* out, std::vector<Finding>* f) {
  Parsed p;
  out->format = Format::kAnsiNist;
  if (!ReadTagged(b, length, 0, 1, 1, &p.type1, f)) return p;
  auto field1 = [&](int n) {
    const Field* fl = p.type1.Find(n);
    return fl == nullptr ? std::string() : Text(b, *fl);
  };
  Transaction& t = out->transaction;
  t.version = field1(2);
  t.type = field1(4);
  t.date = field1(5);
  t.priority = field1(6);
  t.destination = field1(7);
  t.origin = field1(8);
  t.control = field1(9);
  t.reference = field1(10);
  t.nativeRes = field1(11);
  t.nominalRes = field1(12);
  const Field* cnt = p.type1.Find(3);
  if (cnt == nullptr) {
    AddError(f, "directory", 0, "1.003 CNT", p.type1.offset, "Type-1 has no directory (CNT)");
    return p;
  }
  const std::string entries = Text(b, *cnt);
  size_t at = 0;
  Subfield entry;
  NextSubfield(entries, &at, 2, &entry);  // 1 and the count of the records, for the check
  for (size_t i = 1; NextSubfield(entries, &at, 2, &entry); ++i) {
    uint32_t type = 0, idc = 0;
    if (entry.count != 2 || !ToNumber(entry.items[0], &type) || !ToNumber(entry.items[1], &idc) ||
        type < 2 || type > 99) {
      AddError(f, "directory", 0, "1.003 CNT", cnt->value,
               "entry " + std::to_string(i) + " is not a record type and an IDC");
      return p;
    }
    p.directory.emplace_back(int(type), idc);
  }
  size_t o = p.type1.length;
  p.records.reserve(p.directory.size());
  p.idcs.reserve(p.directory.size());
  for (size_t i = 0; i < p.directory.size(); ++i) {
    const int type = p.directory[i].first;
    const uint32_t number = uint32_t(i + 2);  // records counted from Type-1
    const std::string where =
        "record " + std::to_string(number) + " (Type-" + std::to_string(type) + ")";
    LogicalRecord rec;
    if (type >= 3 && type <= 8) {
      rec.type = type;
      rec.offset = o;
      if (length - o < 5) {
        AddError(f, "record-layout", 0, where, o,
                 "the directory names a Type-" + std::to_string(type) +
                     " record, but the file ends at offset " + std::to_string(o));
        return p;
      }
      rec.length = ReadBigEndian32(b + o);
      const size_t least = type == 4 ? kType4Header : 5;
      if (rec.length < least || rec.length > length - o) {
        AddError(f, "record-layout", 0, where + " LEN", o,
                 std::to_string(rec.length) + (rec.length < least
                                                   ? ", shorter than the record's header"
                                                   : " bytes from offset " + std::to_string(o) +
                                                         " run past the end of the file"));
        return p;
      }
      p.idcs.push_back(b[o + 4]);
    } else {
      if (o >= length) {
        AddError(f, "record-layout", 0, where, o,
                 "the directory names a Type-" + std::to_string(type) +
                     " record, but the file ends at offset " + std::to_string(o));
        return p;
      }
      if (!ReadTagged(b, length, o, type, number, &rec, f)) return p;
      const Field* idc = rec.Find(2);
      uint32_t v = 0;
      p.idcs.push_back(idc != nullptr && Decimal(b + idc->value, idc->size, &v) ? v : 0xFFFFFFFF);
    }
    p.records.push_back(rec);
    o += rec.length;
  }
  if (o != length)
    AddError(f, "trailing-bytes", 0, "transaction", o,
             std::to_string(length - o) + " bytes after the last record the directory names");
  // The views.
  out->views.reserve(
      size_t(std::count_if(p.records.begin(), p.records.end(),
                           [](const LogicalRecord& r) { return r.type == 4 || r.type == 14; })));
  const uint16_t nativePpi = PpiOfPpmm(t.nativeRes);
  for (size_t i = 0; i < p.records.size(); ++i) {
    const LogicalRecord& rec = p.records[i];
    const uint32_t number = uint32_t(out->views.size() + 1);  // findings name the view
    if ((rec.type == 4 || rec.type == 14) && out->views.size() == kMostViews) {
      AddError(f, "too-many-views", number, "record " + std::to_string(i + 2), rec.offset,
               "more than " + std::to_string(kMostViews) + " fingerprint image records");
      return p;
    }
    if (rec.type == 4) {
      const uint8_t* h = b + rec.offset;
      FingerView v;
      v.recordType = 4;
      v.headerOffset = rec.offset;
      v.idc = h[4];
      v.impression = h[5];
      v.finger = h[6];
      const bool native = h[12] == 1;
      v.scaleUnits = 1;
      v.scanH = v.scanV = v.imageH = v.imageV = native && nativePpi != 0 ? nativePpi : 500;
      v.width = ReadBigEndian16(h + 13);
      v.height = ReadBigEndian16(h + 15);
      v.compression = h[17] == 0   ? Compression::kRaw
                      : h[17] == 1 ? Compression::kWsq
                                   : Compression::kOther;
      v.dataOffset = rec.offset + kType4Header;
      v.data.assign(h + kType4Header, h + rec.length);
      out->views.push_back(std::move(v));
      continue;
    }
    if (rec.type != 14) {
      OtherRecord other;
      other.type = rec.type;
      other.idc = p.idcs[i];
      other.offset = rec.offset;
      other.length = rec.length;
      out->others.push_back(other);
      if (rec.type == 2 && rec.fields.size() > 2) out->hasType2Fields = true;
      continue;
    }
    FingerView v;
    v.recordType = 14;
    v.headerOffset = rec.offset;
    v.idc = p.idcs[i];
    bool fine = true;
    auto number14 = [&](int n, uint32_t* value, bool required) {
      const Field* fl = rec.Find(n);
      if (fl == nullptr) {
        if (required) {
          AddError(f, "missing-field", number, "14." + std::to_string(1000 + n).substr(1),
                   rec.offset, "the Type-14 record has no such field");
          fine = false;
        }
        return false;
      }
      if (!Decimal(b + fl->value, fl->size, value)) {
        AddError(f, "field-value", number, "14." + std::to_string(1000 + n).substr(1), fl->value,
                 "\"" + Shortened(Text(b, *fl)) + "\" is not a number");
        fine = false;
        return false;
      }
      return true;
    };
    uint32_t imp = 0, hll = 0, vll = 0, slc = 0, thps = 0, tvps = 0, bpx = 8, shps = 0, svps = 0;
    number14(3, &imp, true);
    number14(6, &hll, true);
    number14(7, &vll, true);
    number14(8, &slc, true);
    number14(9, &thps, true);
    number14(10, &tvps, true);
    number14(12, &bpx, true);
    const bool scanH = number14(16, &shps, false);
    const bool scanV = number14(17, &svps, false);
    if (hll > 65535 || vll > 65535 || thps > 65535 || tvps > 65535 || shps > 65535 ||
        svps > 65535 || imp > 255 || slc > 255 || bpx > 255) {
      AddError(f, "field-value", number, "image header", rec.offset,
               "a size, resolution or code above what a finger image record holds");
      fine = false;
    }
    v.impression = uint8_t(imp);
    v.width = uint16_t(hll);
    v.height = uint16_t(vll);
    v.scaleUnits = uint8_t(slc);
    v.imageH = uint16_t(thps);
    v.imageV = uint16_t(tvps);
    // A scan resolution below the image's is no scan resolution (test data has such values):
    // the image's is taken instead, and the check warns.
    v.scanH = scanH && shps >= thps ? uint16_t(shps) : v.imageH;
    v.scanV = scanV && svps >= tvps ? uint16_t(svps) : v.imageV;
    v.bitDepth = uint8_t(bpx);
    const Field* fgp = rec.Find(13);
    uint32_t position = 0;
    if (fgp == nullptr) {
      AddError(f, "missing-field", number, "14.013", rec.offset, "the Type-14 record has no FGP");
      fine = false;
    } else {
      const std::string positions = Text(b, *fgp);
      const Subfield first = FirstSubfield(positions, 1);
      if (!ToNumber(first.items[0], &position) || position > 255) {
        AddError(f, "field-value", number, "14.013", fgp->value, "FGP is not a position code");
        fine = false;
      }
      const size_t count =
          size_t(1) + size_t(std::count(positions.begin(), positions.end(), char(kRs)));
      if (count > 1)
        AddWarning(f, "finger-positions", number, "14.013", fgp->value,
                   std::to_string(count) + " positions: the view takes the first, " +
                       Shortened(first.items[0]));
    }
    v.finger = uint8_t(position);
    const Field* cga = rec.Find(11);
    bool known = false;
    if (cga == nullptr) {
      AddError(f, "missing-field", number, "14.011", rec.offset, "the Type-14 record has no CGA");
      fine = false;
    } else {
      v.compression = CompressionOfCga(Text(b, *cga), &known);
      if (!known)
        AddError(f, "compression", number, "14.011", cga->value,
                 "\"" + Shortened(Text(b, *cga)) +
                     "\", not NONE, WSQ20, JPEGB, JPEGL, JP2, JP2L or PNG");
    }
    if (const Field* src = rec.Find(4)) v.sourceAgency = Text(b, *src);
    if (const Field* fcd = rec.Find(5)) v.captureDate = Text(b, *fcd);
    if (const Field* fqm = rec.Find(24)) {
      const std::string entries = Text(b, *fqm);
      size_t at = 0;
      Subfield entry;
      bool warned = false;
      while (NextSubfield(entries, &at, 4, &entry)) {
        const std::vector<std::string>& s = entry.items;
        uint32_t where = 0, score = 0, algorithm = 0, vendor = 0;
        if (entry.count != 4 || !ToNumber(s[0], &where) || !ToNumber(s[1], &score) || score > 255) {
          AddError(f, "field-value", number, "14.024", fqm->value,
                   "a quality entry is not FGP, score, vendor and algorithm");
          fine = false;
          break;
        }
        // The score is what the views carry; an algorithm vendor or ID that is not 4 hex
        // digits and a number (some writers put letters O for zeros) is read as 0, with a
        // warning (the first such entry of the field is named).
        const bool hex = s[2].size() == 4 &&
                         s[2].find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
        if (!hex || !ToNumber(s[3], &algorithm) || algorithm > 65535) {
          if (!warned)
            AddWarning(f, "quality-algorithm", number, "14.024", fqm->value,
                       "vendor \"" + Shortened(s[2]) + "\" and algorithm \"" + Shortened(s[3]) +
                           "\" are not 4 hex digits and a number; read as 0");
          warned = true;
          algorithm = 0;
        } else {
          std::sscanf(s[2].c_str(), "%4x", &vendor);
        }
        if (where == position)
          v.quality.push_back(
              QualityBlock{uint8_t(score), uint16_t(vendor), uint16_t(algorithm), true});
      }
    }
    const Field* dat = rec.Find(999);
    if (dat == nullptr) {
      AddError(f, "missing-field", number, "14.999", rec.offset, "the Type-14 record has no image");
      fine = false;
    } else {
      v.dataOffset = dat->value;
      v.data.assign(b + dat->value, b + dat->value + dat->size);
    }
    if (!fine) return p;
    out->views.push_back(std::move(v));
  }
  // The view numbers of the 2005 layout: the views of each finger counted in record order.
  std::map<uint8_t, uint8_t> seen;
  for (size_t i = 0; i < out->views.size(); ++i) {
    out->views[i].viewNumber = ++seen[out->views[i].finger];
    out->views[i].representationNumber = uint8_t(i + 1);
  }
  p.ok = true;
  return p;
}

// A tagged record from its fields (number, value), LEN filled in: "T.001:LEN" GS ... FS.
std::vector<uint8_t> TaggedRecord(int type, const std::vector<std::pair<int, std::string>>& fields,
                                  const std::vector<uint8_t>* image) {
  auto tag = [&](int n) {
    char s[16];
    std::snprintf(s, sizeof s, "%d.%03d:", type, n);
    return std::string(s);
  };
  std::vector<uint8_t> rest;
  for (const auto& fl : fields) {
    rest.push_back(kGs);
    const std::string t = tag(fl.first) + fl.second;
    rest.insert(rest.end(), t.begin(), t.end());
  }
  if (image != nullptr) {
    rest.push_back(kGs);
    const std::string t = tag(999);
    rest.insert(rest.end(), t.begin(), t.end());
    rest.insert(rest.end(), image->begin(), image->end());
  }
  rest.push_back(kFs);
  const size_t head = tag(1).size();
  size_t len = head + rest.size() + 1;
  while (head + std::to_string(len).size() + rest.size() != len)
    len = head + std::to_string(len).size() + rest.size();
  const std::string first = tag(1) + std::to_string(len);
  std::vector<uint8_t> out(first.begin(), first.end());
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Today's date (UTC) as YYYYMMDD and the time as YYYYMMDDHHMMSS, from the clock, without the
// C library's shared calendar state.
std::string ClockText(bool withTime) {
  const long long seconds = static_cast<long long>(std::time(nullptr));
  long long days = seconds / 86400;
  const long long secondOfDay = seconds % 86400;
  // Days since 1970-01-01 to a civil date (proleptic Gregorian).
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char s[96];
  if (withTime)
    std::snprintf(s, sizeof s, "%04lld%02lld%02lld%02lld%02lld%02lld", year, month, day,
                  secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
  else
    std::snprintf(s, sizeof s, "%04lld%02lld%02lld", year, month, day);
  return s;
}

}  // namespace

ReadResult ReadAnsiNist(const uint8_t* b, size_t length) {
  ReadResult r;
  const Parsed p = Parse(b, length, &r.record, &r.findings);
  r.ok = p.ok && CountFindings(r.findings, Severity::kError) == 0;
  return r;
}

WriteResult WriteAnsiNist(const FingerRecord& rec, const WriteOptions& o) {
  WriteResult r;
  std::vector<Finding>* f = &r.findings;
  const Format target = Format::kAnsiNist;
  const bool same = rec.format == Format::kAnsiNist;
  if (rec.views.size() > 99) {
    AddError(f, "record-count", 0, "1.003 CNT", 0,
             std::to_string(rec.views.size()) + " views: the IDCs run from 1 to 99");
    return r;
  }
  WarnLostProductId(f, target, rec);
  if ((rec.format == Format::kIso2005 || rec.format == Format::kAnsi381) && rec.deviceId != 0)
    WarnLost(f, target, 0, "capture device ID", Hex16(rec.deviceId));
  if ((rec.format == Format::kIso2005 || rec.format == Format::kAnsi381) &&
      rec.acquisitionLevel != 0)
    WarnLost(f, target, 0, "image acquisition level", std::to_string(rec.acquisitionLevel));
  if (same && rec.hasType2Fields)
    AddWarning(f, "field-lost", 0, "Type-2", 0,
               "the source's fields beyond LEN and IDC are left out: the transaction written "
               "has a minimal Type-2");
  if (same) {
    std::string types;
    for (const OtherRecord& other : rec.others) {
      if (other.type != 2) types += (types.empty() ? "" : ", ") + std::to_string(other.type);
    }
    if (!types.empty())
      AddWarning(f, "field-lost", 0, "records", 0,
                 "the source's records of types " + types +
                     " are left out: only fingerprint images are written");
  }
  // A given option, else the source transaction's value, else the default.
  auto pick = [&](const std::string& given, const std::string& source,
                  const std::string& fallback) {
    return !given.empty() ? given : same && !source.empty() ? source : fallback;
  };
  const Transaction& from = rec.transaction;
  const std::string date = pick(o.date, from.date, ClockText(false));
  const std::string control = pick(o.control, from.control, ClockText(true));
  const std::string type = pick(o.transactionType, from.type, "FIR");
  const std::string destination = pick(o.destination, from.destination, "UNKNOWN");
  const std::string origin = pick(o.origin, from.origin, "UNKNOWN");
  for (const std::string* s : {&date, &control, &type, &destination, &origin}) {
    const bool printable = std::all_of(
        s->begin(), s->end(), [](char c) { return uint8_t(c) >= 0x20 && uint8_t(c) <= 0x7E; });
    if (!printable)
      AddError(f, "field-value", 0, "Type-1", 0,
               "\"" + Shortened(*s) + "\" holds a character outside printable ASCII");
  }
  if (date.size() != 8 || date.find_first_not_of("0123456789") != std::string::npos)
    AddError(f, "field-value", 0, "1.005 DAT", 0, "\"" + Shortened(date) + "\", not YYYYMMDD");

  std::string cnt = "1";
  cnt += char(kUs);
  cnt += std::to_string(rec.views.size() + 1);
  cnt += char(kRs);
  cnt += "2";
  cnt += char(kUs);
  cnt += "00";
  for (size_t i = 0; i < rec.views.size(); ++i) {
    char idc[24];
    std::snprintf(idc, sizeof idc, "%02zu", i + 1);
    cnt += char(kRs);
    cnt += "14";
    cnt += char(kUs);
    cnt += idc;
  }
  std::vector<std::pair<int, std::string>> type1 = {{2, "0500"}, {3, cnt}, {4, type}, {5, date}};
  if (same && !from.priority.empty()) type1.push_back({6, from.priority});
  type1.push_back({7, destination});
  type1.push_back({8, origin});
  type1.push_back({9, control});
  if (same && !from.reference.empty()) type1.push_back({10, from.reference});
  // No Type-4 records: the native and nominal resolutions are 00.00.
  type1.push_back({11, "00.00"});
  type1.push_back({12, "00.00"});
  std::vector<uint8_t>& out = r.bytes;
  out = TaggedRecord(1, type1, nullptr);
  const std::vector<uint8_t> type2 = TaggedRecord(2, {{2, "00"}}, nullptr);
  out.insert(out.end(), type2.begin(), type2.end());
  for (size_t i = 0; i < rec.views.size(); ++i) {
    const FingerView& v = rec.views[i];
    const uint32_t n = uint32_t(i + 1);
    const char* cga = CgaOfCompression(v.compression);
    if (cga == nullptr)
      AddError(
          f, "compression", n, "14.011 CGA", 0,
          std::string(CompressionName(v.compression)) + " has no code in " + FormatTitle(target));
    if (v.deviceTechnology != 0 || v.deviceVendor != 0 || v.deviceType != 0)
      WarnLost(f, target, n, "capture device technology, vendor and type",
               std::to_string(v.deviceTechnology) + " " + Hex16(v.deviceVendor) + " " +
                   Hex16(v.deviceType));
    if (v.captured.TimeKnown())
      WarnLost(f, target, n, "capture time of day", CaptureTimeText(v.captured));
    if (!v.certifications.empty())
      WarnLost(f, target, n, "certification blocks", std::to_string(v.certifications.size()));
    if (!v.extendedData.empty())
      WarnLost(f, target, n, "extended data", std::to_string(v.extendedData.size()) + " bytes");
    std::string fcd = same && !v.captureDate.empty() ? v.captureDate : date;
    const CaptureTime& when = o.capturedGiven ? o.captured : v.captured;
    if ((o.capturedGiven || !same) && when.DateKnown()) {
      char s[16];
      std::snprintf(s, sizeof s, "%04u%02u%02u", unsigned(when.year), unsigned(when.month),
                    unsigned(when.day));
      fcd = s;
    }
    char idc[24];
    std::snprintf(idc, sizeof idc, "%02zu", i + 1);
    std::vector<std::pair<int, std::string>> fields = {
        {2, idc},
        {3, std::to_string(v.impression)},
        {4, o.origin.empty() && same && !v.sourceAgency.empty() ? v.sourceAgency : origin},
        {5, fcd},
        {6, std::to_string(v.width)},
        {7, std::to_string(v.height)},
        {8, std::to_string(v.scaleUnits)},
        {9, std::to_string(v.imageH)},
        {10, std::to_string(v.imageV)},
        {11, cga == nullptr ? "" : cga},
        {12, std::to_string(v.bitDepth)},
        {13, std::to_string(v.finger)},
    };
    if (v.scanH != v.imageH || v.scanV != v.imageV) {
      fields.push_back({16, std::to_string(v.scanH)});
      fields.push_back({17, std::to_string(v.scanV)});
    }
    std::string fqm;
    for (const QualityBlock& q : KeptQuality(target, v, n, f)) {
      char s[64];
      std::snprintf(s, sizeof s, "%u%c%u%c%04X%c%u", unsigned(v.finger), char(kUs),
                    unsigned(q.score), char(kUs), unsigned(q.idsKnown ? q.vendor : o.qualityVendor),
                    char(kUs), unsigned(q.idsKnown ? q.algorithm : o.qualityAlgorithm));
      if (!fqm.empty()) fqm += char(kRs);
      fqm += s;
    }
    if (!fqm.empty()) fields.push_back({24, fqm});
    const std::vector<uint8_t> t14 = TaggedRecord(14, fields, &v.data);
    if (RepeatedImageField(t14.data(), t14.size() - 1 - v.data.size(), t14.size(), 14))
      AddError(f, "image-field", n, "14.999 DAT", 0,
               "the image data starts with text, a GS (0x1D) and \"14.999:\": it would read back "
               "as a text field before a shorter image");
    out.insert(out.end(), t14.begin(), t14.end());
  }
  r.ok = CountFindings(*f, Severity::kError) == 0;
  return r;
}

std::vector<Finding> CheckAnsiNist(const uint8_t* b, size_t length) {
  std::vector<Finding> f;
  FingerRecord rec;
  const Parsed p = Parse(b, length, &rec, &f);
  if (p.type1.length == 0) return f;
  static const int kType1Required[] = {2, 3, 4, 5, 7, 8, 9, 11, 12};
  for (int n : kType1Required) {
    if (p.type1.Find(n) == nullptr)
      AddError(&f, "missing-field", 0, "1." + std::to_string(1000 + n).substr(1), 0,
               "Type-1 lacks this mandatory field");
  }
  if (const Field* cnt = p.type1.Find(3)) {
    const Subfield first = FirstSubfield(Text(b, *cnt), 2);
    uint32_t count = 0;
    if (first.count != 2 || first.items[0] != "1" || !ToNumber(first.items[1], &count))
      AddError(&f, "directory", 0, "1.003 CNT", cnt->value,
               "the first subfield is not 1 and the count of the other records");
    else if (count != p.directory.size())
      AddError(&f, "directory", 0, "1.003 CNT", cnt->value,
               "counts " + std::to_string(count) + " records but lists " +
                   std::to_string(p.directory.size()));
  }
  if (const Field* date = p.type1.Find(5)) {
    const std::string d = Text(b, *date);
    if (d.size() != 8 || d.find_first_not_of("0123456789") != std::string::npos)
      AddError(&f, "field-value", 0, "1.005 DAT", date->value,
               "\"" + Shortened(d) + "\", not YYYYMMDD");
  }
  for (size_t i = 0; i < p.records.size() && i < p.idcs.size(); ++i) {
    if (p.idcs[i] != p.directory[i].second)
      AddError(&f, "idc", 0, "record " + std::to_string(i + 2) + " IDC", p.records[i].offset,
               "the record's IDC is " +
                   (p.idcs[i] == 0xFFFFFFFF ? std::string("missing") : std::to_string(p.idcs[i])) +
                   ", the directory's " + std::to_string(p.directory[i].second));
  }
  if (!p.ok) return f;
  size_t view = 0;
  for (size_t i = 0; i < p.records.size(); ++i) {
    const LogicalRecord& r = p.records[i];
    if (r.type != 4 && r.type != 14) continue;
    const FingerView& v = rec.views[view++];
    const uint32_t n = uint32_t(view);
    ViewFieldOffsets places;
    if (r.type == 4) {
      const uint8_t* h = b + r.offset;
      places = ViewFieldOffsets{r.offset + 6,  r.offset + 5,  r.offset,     r.offset + 13,
                                r.offset + 15, r.offset + 12, r.offset + 12};
      if (v.impression > 3)
        AddError(&f, "impression-type", n, "Type-4 IMP", r.offset + 5,
                 std::to_string(v.impression) + ", not 0 to 3");
      if (v.finger > 14)
        AddError(&f, "finger-position", n, "Type-4 FGP", r.offset + 6,
                 std::to_string(v.finger) + ", not 0 to 14");
      for (int k = 1; k < 6; ++k) {
        if (h[6 + k] != 255 && h[6 + k] > 14)
          AddError(&f, "finger-position", n, "Type-4 FGP", r.offset + 6 + k,
                   std::to_string(h[6 + k]) + ", not 0 to 14 or 255 (unused)");
      }
      if (h[12] > 1)
        AddError(&f, "scan-resolution", n, "Type-4 ISR", r.offset + 12,
                 std::to_string(h[12]) + ", not 0 (minimum) or 1 (native)");
      if (v.compression == Compression::kOther)
        AddWarning(&f, "compression", n, "Type-4 GCA", r.offset + 17,
                   std::to_string(h[17]) + ": a compression other than none (0) and WSQ (1)");
    } else {
      auto at = [&](int number) {
        const Field* fl = r.Find(number);
        return fl == nullptr ? r.offset : fl->value;
      };
      places = ViewFieldOffsets{at(13), at(3), at(12), at(6), at(7), at(8), at(9)};
      for (int k : {16, 17}) {
        const Field* scan = r.Find(k);
        const Field* image = r.Find(k - 7);
        uint32_t sv = 0, iv = 0;
        if (scan != nullptr && image != nullptr && Decimal(b + scan->value, scan->size, &sv) &&
            Decimal(b + image->value, image->size, &iv) && sv < iv)
          AddWarning(&f, "scan-resolution", n, k == 16 ? "14.016 SHPS" : "14.017 SVPS", scan->value,
                     std::to_string(sv) + ", below the image's " + std::to_string(iv) +
                         "; the image's is taken as the scan resolution");
      }
      size_t images = 0;
      for (const Field& fl : r.fields) images += fl.number == 999 ? 1 : 0;
      if (images > 1)
        AddWarning(&f, "repeated-field", n, "14.999 DAT", r.Find(999)->offset,
                   std::to_string(images) + " fields numbered 999; the last holds the image");
      static const int kRequired[] = {2, 3, 4, 5};
      for (int k : kRequired) {
        if (r.Find(k) == nullptr)
          AddError(&f, "missing-field", n, "14." + std::to_string(1000 + k).substr(1), r.offset,
                   "the Type-14 record lacks this mandatory field");
      }
      if (const Field* fcd = r.Find(5)) {
        const std::string d = Text(b, *fcd);
        if (d.size() != 8 || d.find_first_not_of("0123456789") != std::string::npos)
          AddError(&f, "field-value", n, "14.005 FCD", fcd->value,
                   "\"" + Shortened(d) + "\", not YYYYMMDD");
      }
      for (const QualityBlock& q : v.quality) {
        if (q.score > 100 && q.score < 254)
          AddError(&f, "quality", n, "14.024 FQM", at(24),
                   std::to_string(q.score) + ", not 0 to 100, 254 or 255");
      }
    }
    CheckViewValues(Format::kAnsiNist, v, n, places, &f);
  }
  return f;
}

}  // namespace formats
}  // namespace kiv
