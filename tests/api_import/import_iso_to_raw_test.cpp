// Importing records into the caller's set: round trips of records built with the record
// writer, the leniency and strictness of reading, WSQ views that cannot be decoded, and what
// every failure leaves in the set and in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "KivExportRawToISO.h"
#include "api/import_record.h"
#include "record/kiv_fir_ex.h"
#include "support/allocation.h"
#include "testkit/allocation_failures.h"
#include "testkit/record_bytes.h"
#include "testkit/zero_bin_wsq_stream.h"
#include "wsq/codec/wsq_codec.h"
#include "wsq/wsq_adapter.h"

namespace kiv {
namespace {

using kivtest::Bytes;
using kivtest::ExactCopy;
using kivtest::Pattern;
using kivtest::RecordBytes;
using kivtest::TestView;
using kivtest::ZeroBinWsqStream;

// Checks VeltAPI_ImportISOToRaw and the two free functions as a caller sees them. The usual path
// is to build a record, hand in a set pre-filled with marker values, import, compare the result
// code and the set, release it, and compare the live allocation count with one taken beforehand.
// Well-formed records come from the writer class, while RecordBytes can also describe its views
// wrongly. Two outcomes of failure are kept apart: a record refused while it is parsed leaves the
// marker values in place, and a failure after parsing leaves count 0 and a null pointer. A
// successful import has to be released before the counts are compared.
struct Image {
  uint8_t fingerPosition;
  uint16_t width, height;
  Bytes pixels;
};

// Builds and serializes a record of fingers x views images with the record writer.
Bytes WrittenRecord(uint8_t fingers, uint8_t views, uint8_t compression,
                    const std::vector<Image>& images) {
  // The expectations here are non-fatal, so a writer failure marks the test as failed but still
  // returns bytes. The callers pass exactly fingers x views images; the view number restarts at 1
  // for each finger, so with views = 3 image 4 becomes view 2 of the second finger.
  CKivFIREx record;
  EXPECT_EQ(record.Init(fingers, views), kOk);
  EXPECT_EQ(record.SetDefaults(compression), kOk);
  for (size_t i = 0; i < images.size(); ++i) {
    const Image& image = images[i];
    // AddView takes the height well before the width. The test images are not square, so swapping
    // the two would show up in ExpectImages.
    EXPECT_EQ(record.AddView(static_cast<uint8_t>(i), image.height, image.fingerPosition,
                             static_cast<uint8_t>(i % views + 1), 40, 0, image.width,
                             static_cast<uint32_t>(image.pixels.size()), image.pixels.data()),
              kOk);
  }
  // Sized only after the last AddView, when totalLength covers the views. Serialize gets a bare
  // pointer and no size, so the buffer must already be that long.
  Bytes out(static_cast<size_t>(record.totalLength));
  EXPECT_EQ(record.Serialize(out.data()), kOk);
  return out;
}

// Gives neighbouring images different shapes and contents, so that a mix-up between entries is
// noticed. Image 0 is 3 x 2, image 1 is 4 x 3, image 2 is 5 x 2; the finger position moves from 1
// to 2 at image 3, and the pattern's start value grows by 31 per image.
std::vector<Image> RawImages(int count) {
  std::vector<Image> images;
  for (int i = 0; i < count; ++i) {
    const uint16_t w = static_cast<uint16_t>(3 + i), h = static_cast<uint16_t>(2 + i % 2);
    images.push_back({static_cast<uint8_t>(1 + i / 3), w, h,
                      Pattern(size_t{w} * h, static_cast<uint8_t>(i * 31))});
  }
  return images;
}

// Imports from a heap copy of exactly length bytes, so that any read past it is caught.
int32_t ImportExact(const Bytes& bytes, size_t length, ImportRawSet* set) {
  // The copy is a temporary that dies at the end of this statement, after the import has returned.
  // Images in the set must therefore own their pixels; a pointer back into the record would dangle
  // by the time a test compares them.
  return VeltAPI_ImportISOToRaw(ExactCopy(bytes, length).get(), static_cast<uint32_t>(length), set);
}

// A set as a caller may hand it in: values the library must leave alone when it refuses early.
ImportRawSet UntouchedSet() {
  // The pointer value is a marker that is only ever compared. A set still holding it must not go
  // to VeltAPI_FreeImportRawSet.
  ImportRawSet set;
  set.count = 77;
  set.images = reinterpret_cast<ImportRawImage*>(uintptr_t{0x1230});
  return set;
}
bool IsUntouched(const ImportRawSet& set) {
  return set.count == 77 && set.images == reinterpret_cast<ImportRawImage*>(uintptr_t{0x1230});
}
// Stricter than a count of 0: a record without fingers also imports with count 0 but keeps a
// non-null array, which still has to be released.
bool IsEmpty(const ImportRawSet& set) { return set.count == 0 && set.images == nullptr; }

void ExpectImages(const ImportRawSet& set, const std::vector<Image>& images) {
  // A fatal assertion ends only this helper, and the calling test goes on to its release and leak
  // checks. The count and pointer are settled first because the loop indexes the array with the
  // expected size.
  ASSERT_EQ(set.count, images.size());
  ASSERT_NE(set.images, nullptr);
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    const ImportRawImage& entry = set.images[i];
    EXPECT_EQ(entry.fingerPosition, images[i].fingerPosition);
    EXPECT_EQ(entry.width, images[i].width);
    EXPECT_EQ(entry.height, images[i].height);
    // Must be fatal, since the next line builds a byte range from entry.length and would otherwise
    // read on with a length already known to be wrong.
    ASSERT_EQ(entry.length, images[i].pixels.size());
    EXPECT_EQ(Bytes(entry.pixels, entry.pixels + entry.length), images[i].pixels);
  }
}

TEST(ImportIsoToRaw, NullArgumentsTouchNothing) {
  const Bytes bytes = WrittenRecord(1, 1, 0, RawImages(1));
  ImportRawSet set = UntouchedSet();
  EXPECT_EQ(VeltAPI_ImportISOToRaw(nullptr, 100, &set), kResultNullArgument);
  EXPECT_TRUE(IsUntouched(set));
  EXPECT_EQ(VeltAPI_ImportISOToRaw(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr),
            kResultNullArgument);
}

TEST(ImportIsoToRaw, UncompressedRecordsRoundTrip) {
  struct Case {
    uint8_t fingers, views;
  };
  // The products give 1, 6, 4 and 5 images, covering one or several fingers with one or several
  // views each.
  for (const Case& c : {Case{1, 1}, Case{2, 3}, Case{4, 1}, Case{1, 5}}) {
    SCOPED_TRACE(testing::Message() << int{c.fingers} << " x " << int{c.views});
    const std::vector<Image> images = RawImages(c.fingers * c.views);
    const Bytes bytes = WrittenRecord(c.fingers, c.views, 0, images);
    // Taken after the record is built and its writer object destroyed, so the difference at the
    // end of the round belongs to the import and the release alone.
    const long before = LiveAllocations();
    ImportRawSet set = UntouchedSet();
    ASSERT_EQ(ImportExact(bytes, bytes.size(), &set), kResultOk);
    ExpectImages(set, images);
    VeltAPI_FreeImportRawSet(&set);
    EXPECT_TRUE(IsEmpty(set));
    EXPECT_EQ(LiveAllocations(), before);
  }
}

TEST(ImportIsoToRaw, EntriesAreZeroFilledBetweenFields) {
  const Bytes bytes = WrittenRecord(1, 2, 0, RawImages(2));
  ImportRawSet set{};
  ASSERT_EQ(ImportExact(bytes, bytes.size(), &set), kResultOk);
  for (int i = 0; i < 2; ++i) {
    // Copying the entry into bytes makes its padding readable. Byte 1 lies between the finger
    // position and the width, and bytes from 6 on lie after the height. The loop bounds come from
    // offsetof, so where the pointer follows the length directly, as a 32-bit layout allows, the
    // second loop simply has no rounds.
    uint8_t raw[sizeof(ImportRawImage)];
    std::memcpy(raw, &set.images[i], sizeof raw);
    EXPECT_EQ(raw[1], 0);
    for (size_t at = 6; at < offsetof(ImportRawImage, length); ++at) EXPECT_EQ(raw[at], 0);
    for (size_t at = offsetof(ImportRawImage, length) + 4; at < offsetof(ImportRawImage, pixels);
         ++at) {
      EXPECT_EQ(raw[at], 0);
    }
  }
  VeltAPI_FreeImportRawSet(&set);
}

TEST(ImportIsoToRaw, RecordWithoutFingersGivesAnEmptyArray) {
  const long before = LiveAllocations();
  const Bytes bytes = RecordBytes(0, 0, {});
  ImportRawSet set = UntouchedSet();
  ASSERT_EQ(ImportExact(bytes, bytes.size(), &set), kResultOk);
  EXPECT_EQ(set.count, 0);
  // The pointer is non-null although there are no entries, so callers cannot take count 0 as a
  // sign that nothing needs releasing.
  EXPECT_NE(set.images, nullptr);
  VeltAPI_FreeImportRawSet(&set);
  EXPECT_TRUE(IsEmpty(set));
  EXPECT_EQ(LiveAllocations(), before);
}

TEST(ImportIsoToRaw, DataOfEveryCompressionButWsqIsTakenUnchanged) {
  // A stream that looks like WSQ is still copied as stored when the header names another codec.
  const Bytes wsqLooking = {0xFF, 0xA0, 0x12, 0xFF, 0xA1};
  // Leaves out 2, the value that marks WSQ. The first view claims 300 x 400 but stores 5 bytes,
  // and the import is expected to report 5: for these codecs the length follows the stored data,
  // not width x height.
  for (uint8_t compression : {0, 1, 3, 4, 5, 6, 255}) {
    SCOPED_TRACE(int{compression});
    const std::vector<TestView> views = {TestView{9, 2, 1, 300, 400, wsqLooking},
                                         TestView{9, 2, 2, 2, 1, {}}};
    const Bytes bytes = RecordBytes(1, compression, views);
    ImportRawSet set{};
    ASSERT_EQ(ImportExact(bytes, bytes.size(), &set), kResultOk);
    ASSERT_EQ(set.count, 2);
    EXPECT_EQ(set.images[0].width, 300);
    EXPECT_EQ(set.images[0].height, 400);
    EXPECT_EQ(set.images[0].fingerPosition, 9);
    EXPECT_EQ(Bytes(set.images[0].pixels, set.images[0].pixels + set.images[0].length), wsqLooking);
    EXPECT_EQ(set.images[1].length, 0u);  // a view of length 14 imports as an empty image
    VeltAPI_FreeImportRawSet(&set);
  }
}

TEST(ImportIsoToRaw, FirstCountOfViewsDecidesHowManyImagesThereAre) {
  std::vector<TestView> views;
  for (int i = 0; i < 6; ++i) {
    // The header says 2 fingers and the first view says 3 views, which gives 2 x 3 = 6 images. The
    // later views all say 1, so adding up each finger's own count would give 3 + 1 = 4 instead.
    views.push_back(TestView{static_cast<uint8_t>(i), static_cast<uint8_t>(i == 0 ? 3 : 1),
                             static_cast<uint8_t>(i % 3 + 1), 1, 1,
                             Bytes{static_cast<uint8_t>(i)}});
  }
  const Bytes bytes = RecordBytes(2, 0, views);
  ImportRawSet set{};
  ASSERT_EQ(ImportExact(bytes, bytes.size(), &set), kResultOk);
  ASSERT_EQ(set.count, 6);
  // Each view's single data byte is its index, which shows that the images keep the record's
  // order.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(set.images[i].pixels[0], i);
  VeltAPI_FreeImportRawSet(&set);
}

TEST(ImportIsoToRaw, MoreThan255ViewsAreRefused) {
  struct Case {
    uint8_t fingers, views;
    int32_t code;
  };
  // Brackets the limit from both sides: 15 x 17 and 255 x 1 are exactly 255, 16 x 16 is 256, and
  // 255 x 255 is far beyond. The records themselves are complete, so the count is the only reason
  // for refusal, and it must come before the set is written.
  for (const Case& c : {Case{15, 17, kResultOk}, Case{255, 1, kResultOk},
                        Case{16, 16, kResultFailed}, Case{255, 255, kResultFailed}}) {
    SCOPED_TRACE(testing::Message() << int{c.fingers} << " x " << int{c.views});
    const std::vector<TestView> views(size_t{c.fingers} * c.views,
                                      TestView{1, c.views, 1, 0, 0, {}});
    const Bytes bytes = RecordBytes(c.fingers, 0, views);
    const long before = LiveAllocations();
    ImportRawSet set = UntouchedSet();
    ASSERT_EQ(ImportExact(bytes, bytes.size(), &set), c.code);
    if (c.code == kResultOk) {
      EXPECT_EQ(set.count, c.fingers * c.views);
      VeltAPI_FreeImportRawSet(&set);
    } else {
      EXPECT_TRUE(IsUntouched(set));
    }
    EXPECT_EQ(LiveAllocations(), before);
  }
}

// Truncated and misdescribed records are refused before the set is touched.
TEST(ImportIsoToRaw, EveryTruncationIsRefusedAndLeavesTheSetUntouched) {
  // Start marker, a comment segment of length 3 (two length bytes and one character), end marker.
  // It has no frame and could not be decoded, which does not matter here: a cut record has to be
  // refused before its WSQ data is looked at, hence the untouched set.
  const Bytes wsqLike = {0xFF, 0xA0, 0xFF, 0xA8, 0x00, 0x03, 0x41, 0xFF, 0xA1};
  const std::vector<std::pair<const char*, Bytes>> records = {
      {"uncompressed", WrittenRecord(1, 1, 0, RawImages(1))},
      {"multi-finger", WrittenRecord(3, 2, 0, RawImages(6))},
      {"WSQ-marked",
       RecordBytes(1, 2, {TestView{1, 2, 1, 8, 8, wsqLike}, TestView{1, 2, 2, 8, 8, wsqLike}})},
  };
  const long before = LiveAllocations();
  for (const auto& [what, bytes] : records) {
    // Runs from 0 up to one byte short of the full record, so cuts fall in the headers as well as
    // in the pixel data. Length 0 also expects kResultFailed and not the null-argument code.
    for (size_t length = 0; length < bytes.size(); ++length) {
      SCOPED_TRACE(testing::Message() << what << ", length " << length);
      ImportRawSet set = UntouchedSet();
      ASSERT_EQ(ImportExact(bytes, length, &set), kResultFailed);
      ASSERT_TRUE(IsUntouched(set));
    }
  }
  EXPECT_EQ(LiveAllocations(), before);
}

TEST(ImportIsoToRaw, WrongViewLengthsAreRefused) {
  struct Case {
    const char* what;
    int view;
    int64_t length;
  };
  // Three views of 5 data bytes each, true length 19.
  const Case cases[] = {
      {"first below the header", 0, 13}, {"first of zero", 0, 0},
      {"last one past the end", 2, 20},  {"middle swallowing the rest", 1, 19 + 19 + 1},
      {"last of 4 GiB", 2, 0xFFFFFFFF},
  };
  // A view's length counts its 14-byte header, so 14 + 5 = 19 is right and 13 is one below the
  // minimum. From the middle view on, 19 + 19 = 38 bytes remain, so 39 reaches one byte too far.
  // The value 0xFFFFFFFF would wrap if it were added to an offset in 32 bits, and must be refused
  // all the same.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TestView> views(3, TestView{1, 3, 1, 5, 1, Pattern(5, 3)});
    views[static_cast<size_t>(c.view)].lengthOverride = c.length;
    const Bytes bytes = RecordBytes(1, 0, views);
    ImportRawSet set = UntouchedSet();
    EXPECT_EQ(ImportExact(bytes, bytes.size(), &set), kResultFailed);
    EXPECT_TRUE(IsUntouched(set));
  }
}

// The WSQ stream of a 64 x 64 image (empty if the encoder fails, which the callers assert).
Bytes SomeWsqStream() {
  const int size = 64;
  Bytes pixels(size * size);
  for (int i = 0; i < size * size; ++i) pixels[i] = static_cast<uint8_t>((i * 37) ^ (i / size));
  // WsqEncodeImage requires room for width x height bytes, here 4096, whatever the bitrate. At
  // 0.75 bits per pixel the target is near 384 bytes, so the vector is cut to the reported length
  // afterwards; tests that overwrite the end marker rely on it being the last two bytes.
  Bytes stream(pixels.size());
  int32_t length = 0;
  if (WsqEncodeImage(stream.data(), 0.75f, pixels.data(), size, size, &length) != 0) return {};
  stream.resize(static_cast<size_t>(length));
  return stream;
}

// Streams that hold the bytes FF A1 before their end, or end beyond 1 MiB, import as the
// decoder reads them: the view's image is the stream decoded on its own.
TEST(ImportIsoToRaw, WsqViewsWithEndMarkerBytesInsideAreRead) {
  const Bytes good = SomeWsqStream();
  ASSERT_GT(good.size(), 80u);
  ASSERT_EQ(good[62], 0xFF);  // the quantization table follows the 60-byte transform table
  ASSERT_EQ(good[63], 0xA5);
  Bytes binWidth = good;  // subband 0's bin width 6.5441: exponent 4, mantissa FF A1
  binWidth[69] = 4;
  binWidth[70] = 0xFF;
  binWidth[71] = 0xA1;
  Bytes comment = good;  // a comment before the quantization table
  const Bytes text = {0xFF, 0xA8, 0x00, 0x06, 'x', 0xFF, 0xA1, 'y'};
  comment.insert(comment.begin() + 62, text.begin(), text.end());
  Bytes longTail(good.begin(), good.end() - 2);  // 17 comments of 64 KiB before the end
  for (int i = 0; i < 17; ++i) {
    longTail.insert(longTail.end(), {0xFF, 0xA8, 0xFF, 0xFF});
    for (int j = 0; j < 65533 / 2; ++j) longTail.insert(longTail.end(), {0xFF, 0xA1});
    longTail.push_back(0);
  }
  longTail.insert(longTail.end(), {0xFF, 0xA1});
  ASSERT_GT(longTail.size(), 0x100000u);
  const std::vector<std::pair<const char*, const Bytes*>> streams = {
      {"bin width FF A1", &binWidth},
      {"comment with FF A1", &comment},
      {"end beyond 1 MiB", &longTail}};
  for (const auto& [what, stream] : streams) {
    SCOPED_TRACE(what);
    uint8_t* expected = nullptr;
    int width = 0;
    int height = 0;
    ASSERT_EQ(
        WsqDecode(stream->data(), stream->size(), size_t{1} << 22, &expected, &width, &height),
        kOk);
    const Bytes bytes = RecordBytes(1, 2, {TestView{1, 1, 1, 64, 64, *stream}});
    ImportRawSet set = UntouchedSet();
    ASSERT_EQ(ImportExact(bytes, bytes.size(), &set), kResultOk);
    ASSERT_EQ(set.count, 1);
    EXPECT_EQ(set.images[0].length, stream->size());
    EXPECT_EQ(set.images[0].width, width);
    EXPECT_EQ(set.images[0].height, height);
    EXPECT_EQ(std::memcmp(set.images[0].pixels, expected, size_t(width) * size_t(height)), 0);
    VeltAPI_FreeImportRawSet(&set);
    WsqRelease(expected);
  }
}

TEST(ImportIsoToRaw, UndecodableWsqViewEmptiesTheSet) {
  const Bytes good = SomeWsqStream();
  ASSERT_FALSE(good.empty());
  Bytes noEnd = good;
  noEnd[noEnd.size() - 2] = 0x00;  // end-of-image marker gone
  noEnd[noEnd.size() - 1] = 0x00;
  Bytes noStart = good;
  noStart[1] = 0xA1;
  const std::vector<std::pair<const char*, Bytes>> bad = {
      {"no end-of-image marker", noEnd},
      {"no start-of-image marker", noStart},
      {"empty data block", {}},
      {"markers only", {0xFF, 0xA0, 0xFF, 0xA1}},
  };
  const long before = LiveAllocations();
  for (const auto& [what, second] : bad) {
    SCOPED_TRACE(what);
    const Bytes bytes =
        RecordBytes(1, 2, {TestView{1, 2, 1, 64, 64, good}, TestView{1, 2, 2, 64, 64, second}});
    ImportRawSet set = UntouchedSet();
    EXPECT_EQ(ImportExact(bytes, bytes.size(), &set), kResultFailed);
    EXPECT_TRUE(IsEmpty(set));
    EXPECT_EQ(LiveAllocations(), before);  // the first view's image is released too
  }
}

// Makes allocation n fail for n = 1, 2, ... until the import needs no more than n - 1.
TEST(ImportIsoToRaw, EveryAllocationFailureOfAnUncompressedImport) {
  const std::vector<Image> images = RawImages(6);
  const Bytes bytes = WrittenRecord(2, 3, 0, images);
  const long before = LiveAllocations();
  const long parseAllocations = 1 + 6;  // slot array, one data block per view
  kivtest::FailEachAllocation([&](long n, kivtest::FailingAllocation& failure) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, 30);
    ImportRawSet set = UntouchedSet();
    const int32_t code =
        VeltAPI_ImportISOToRaw(bytes.data(), static_cast<uint32_t>(bytes.size()), &set);
    if (!failure.End()) {
      ASSERT_EQ(code, kResultOk);
      ExpectImages(set, images);
      VeltAPI_FreeImportRawSet(&set);
      // The import makes 7 allocations while parsing, 1 for the image array and 6 for the pixels,
      // 14 in total. The first round in which nothing fails is therefore n = 15. A change to how
      // often the import allocates has to be matched here and in parseAllocations.
      EXPECT_EQ(n, parseAllocations + 1 + 6 + 1);
      EXPECT_EQ(LiveAllocations(), before);
      return;
    }
    EXPECT_EQ(code, kResultFailed);
    // Rounds 1 to 7 fail while parsing, before the set is written; rounds 8 to 14 fail while the
    // images are built, after which the set must be empty.
    if (n <= parseAllocations) {
      EXPECT_TRUE(IsUntouched(set));
    } else {
      EXPECT_TRUE(IsEmpty(set));
    }
    EXPECT_EQ(LiveAllocations(), before);
  });
}

// Whatever the WSQ codec allocates, a failure anywhere ends in 4 with nothing left behind.
TEST(ImportIsoToRaw, EveryAllocationFailureOfAWsqImport) {
  const Bytes stream = SomeWsqStream();
  ASSERT_FALSE(stream.empty());
  const Bytes bytes =
      RecordBytes(1, 2, {TestView{1, 2, 1, 64, 64, stream}, TestView{1, 2, 2, 64, 64, stream}});
  const long before = LiveAllocations();
  kivtest::FailEachAllocation([&](long n, kivtest::FailingAllocation& failure) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, 100000);
    ImportRawSet set = UntouchedSet();
    const int32_t code =
        VeltAPI_ImportISOToRaw(bytes.data(), static_cast<uint32_t>(bytes.size()), &set);
    if (!failure.End()) {
      if (code == kResultOk) VeltAPI_FreeImportRawSet(&set);
      EXPECT_EQ(LiveAllocations(), before);
      return;
    }
    ASSERT_EQ(code, kResultFailed);
    // Accepts either state because this test does not fix how many allocations belong to parsing
    // and how many to decoding. The uncompressed test pins that boundary.
    EXPECT_TRUE(IsUntouched(set) || IsEmpty(set));
    ASSERT_EQ(LiveAllocations(), before);
  });
}

// The padding that makes the zero-bin stream of a width x height frame exactly as long as the
// decoder asks of it: W x H <= 2^22 + 1024 x (stream length).
size_t PlausiblePadding(int width, int height) {
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  const size_t bare = ZeroBinWsqStream(width, height, 0).size();
  // Solves the decoder's rule for the stream length, rounding up. For 3000 x 3000: 9,000,000 -
  // 4,194,304 = 4,805,696 pixels, and divided by 1024 that needs 4694 bytes. With 4693 bytes only
  // 8,999,936 pixels are allowed, which is why one byte less is refused. The comparison comes
  // first because the unsigned subtraction would wrap for small frames.
  const uint64_t needed = pixels <= (uint64_t(1) << 22) ? 0 : (pixels - (1u << 22) + 1023) / 1024;
  // Each comment segment adds 4 bytes besides its padding.
  return needed <= bare ? 0 : static_cast<size_t>(needed - bare - 4);
}

// Records from outside, built from a few bytes: what the import answers, what it leaves in the
// set, the largest allocation it asks for, and for WSQ views that the entry describes its
// buffer.
TEST(ImportIsoToRaw, HostileRecords) {
  struct Case {
    const char* what;
    Bytes record;
    int32_t code;
    bool emptied;                            // on failure: emptied (true) or untouched
    // Checked on success and failure alike. On a refused frame, a small bound shows that no buffer
    // was sized from the dimensions the stream claims.
    size_t largestAllowed;                   // bytes
    std::vector<std::pair<int, int>> sizes;  // of the entries on success
  };
  const size_t plausible = PlausiblePadding(3000, 3000);
  const Bytes huge = ZeroBinWsqStream(65535, 65535, 400);
  // The first record claims 4,294,836,225 pixels, while even 520 bytes allow only 4,726,784. Where
  // the view header and the frame disagree, the entry must take the frame's size, because that is
  // what the decoder fills. The last three records have counts that do not multiply out: 2 fingers
  // with a first view saying 1 would give 2 images, yet the 1 + 2 views present are all expected.
  const std::vector<Case> cases = {
      {"65535 x 65535 frame in a 520-byte record",
       RecordBytes(1, 2, {TestView{1, 1, 1, 65535, 65535, huge}}),
       kResultFailed,
       true,
       4096,
       {}},
      {"3000 x 3000 frame, just plausible",
       RecordBytes(1, 2, {TestView{1, 1, 1, 3000, 3000, ZeroBinWsqStream(3000, 3000, plausible)}}),
       kResultOk,
       false,
       2 * 3000 * 3000,
       {{3000, 3000}}},
      {"3000 x 3000 frame, one byte short",
       RecordBytes(1, 2,
                   {TestView{1, 1, 1, 3000, 3000, ZeroBinWsqStream(3000, 3000, plausible - 1)}}),
       kResultFailed,
       true,
       16384,
       {}},
      {"frame 17 x 17 under a view header of 400 x 500",
       RecordBytes(1, 2, {TestView{1, 1, 1, 400, 500, ZeroBinWsqStream(17, 17, 0)}}),
       kResultOk,
       false,
       65536,
       {{17, 17}}},
      {"frame 400 x 500 under a view header of 17 x 17",
       RecordBytes(1, 2, {TestView{1, 1, 1, 17, 17, ZeroBinWsqStream(400, 500, 0)}}),
       kResultOk,
       false,
       2 * 400 * 500,
       {{400, 500}}},
      {"one finger, first view says 0 views, tiling",
       RecordBytes(1, 0, {TestView{1, 0, 1, 2, 2, Pattern(4, 1)}}),
       kResultOk,
       false,
       4096,
       {{2, 2}}},
      {"byte 18 counts views: 2 views of one finger",
       RecordBytes(
           2, 0, {TestView{1, 2, 1, 2, 2, Pattern(4, 1)}, TestView{1, 2, 2, 3, 1, Pattern(3, 2)}}),
       kResultOk,
       false,
       4096,
       {{2, 2}, {3, 1}}},
      {"mixed views per finger: 1 + 2",
       RecordBytes(2, 0,
                   {TestView{2, 1, 1, 1, 1, Pattern(1, 1)}, TestView{3, 2, 1, 2, 1, Pattern(2, 2)},
                    TestView{3, 2, 2, 1, 3, Pattern(3, 3)}}),
       kResultOk,
       false,
       4096,
       {{1, 1}, {2, 1}, {1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const long before = LiveAllocations();
    ImportRawSet set = UntouchedSet();
    // Stays directly before the import so that the largest request read after it belongs to this
    // import alone: the bound of 16384 comes right after a case that asks for at least 9,000,000
    // bytes. Position 0 makes no allocation fail, as the cases expecting kResultOk show.
    FailAllocationAt(0);
    const int32_t code = ImportExact(c.record, c.record.size(), &set);
    const size_t largest = LargestAllocationRequest();
    EXPECT_EQ(code, c.code);
    EXPECT_LE(largest, c.largestAllowed);
    if (code == kResultOk) {
      ASSERT_EQ(set.count, c.sizes.size());
      for (size_t i = 0; i < c.sizes.size(); ++i) {
        const ImportRawImage& entry = set.images[i];
        EXPECT_EQ(entry.width, c.sizes[i].first);
        EXPECT_EQ(entry.height, c.sizes[i].second);
      }
      // Limited to WSQ records, whose pixels are decoded into a buffer sized from the frame. The
      // uncompressed cases carry pattern bytes, so the value 128 would not apply to them.
      if (c.record[kHeaderCompression] == kRecordCompressionWsq) {
        const ImportRawImage& entry = set.images[0];
        const size_t size = size_t{entry.width} * entry.height;
        EXPECT_GE(largest, size);  // the buffer is width x height bytes: both ends are readable
        EXPECT_EQ(entry.pixels[0], 128);
        EXPECT_EQ(entry.pixels[size - 1], 128);
      }
      VeltAPI_FreeImportRawSet(&set);
    } else if (c.emptied) {
      EXPECT_TRUE(IsEmpty(set));
    } else {
      EXPECT_TRUE(IsUntouched(set));
    }
    EXPECT_EQ(LiveAllocations(), before);
  }
}

// The decoding budget of one record: counted over all its WSQ views, a pixel of longer filters
// counting more (ceil(taps / 16) for low + high taps), raw views not at all; a record beyond it
// is refused at the view that goes beyond, before any image is allocated, and the set is left
// empty.
TEST(ImportIsoToRaw, DecodingBudgetCoversTheWholeRecord) {
  struct Case {
    const char* what;
    uint8_t compression;
    int views;
    int lowTaps, highTaps;  // of every WSQ view's filters; 64 x 64 frames
    uint64_t budget;
    Status status;
    uint32_t viewAtFault;
  };
  const uint64_t frame = 64 * 64;
  const Case cases[] = {
      {"one view within", 2, 1, 9, 7, frame, kOk, 0},
      {"one view, a pixel over", 2, 1, 9, 7, frame - 1, kRecordPixelBudget, 1},
      {"three views within", 2, 3, 9, 7, 3 * frame, kOk, 0},
      {"three views, the third over", 2, 3, 9, 7, 3 * frame - 1, kRecordPixelBudget, 3},
      {"filters of 17 + 17 taps count 3", 2, 1, 17, 17, 3 * frame, kOk, 0},
      {"filters of 17 + 17 taps, over", 2, 1, 17, 17, 3 * frame - 1, kRecordPixelBudget, 1},
      {"filters of 255 + 255 taps count 32", 2, 2, 255, 255, 64 * frame, kOk, 0},
      {"filters of 255 + 255 taps, over", 2, 2, 255, 255, 64 * frame - 1, kRecordPixelBudget, 2},
      {"raw views are not decoded", 0, 3, 9, 7, 0, kOk, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes data = c.compression == 2 ? ZeroBinWsqStream(64, 64, 0, c.lowTaps, c.highTaps)
                                          : Pattern(size_t(frame), 7);
    std::vector<TestView> views;
    for (int i = 0; i < c.views; ++i) {
      views.push_back(TestView{1, uint8_t(c.views), uint8_t(i + 1), 64, 64, data});
    }
    const Bytes bytes = RecordBytes(1, c.compression, views);
    const long before = LiveAllocations();
    ImportRawSet set = UntouchedSet();
    ImportFault fault;
    FailAllocationAt(0);
    const Status status =
        ImportRecord(ExactCopy(bytes, bytes.size()).get(), bytes.size(), &set, &fault, c.budget);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(fault.view, c.viewAtFault);
    if (status == kOk) {
      ASSERT_EQ(set.count, c.views);
      VeltAPI_FreeImportRawSet(&set);
    } else {
      EXPECT_TRUE(IsEmpty(set));
      EXPECT_LT(LargestAllocationRequest(), frame);  // no image buffer
    }
    EXPECT_EQ(LiveAllocations(), before);
  }
}

// The records that once cost a host gigabytes and minutes, refused by the default budget of the
// five-function import before anything is decoded.
TEST(ImportIsoToRaw, CostlyRecordsAreRefusedBeforeDecoding) {
  // 4 Mpixels is plausible for a stream of any length.
  const Bytes fourMegapixels = ZeroBinWsqStream(2048, 2048, 0);
  const Bytes longFilters = ZeroBinWsqStream(2048, 2048, 0, 255, 255);
  struct Case {
    const char* what;
    const Bytes* stream;
    int views;
  };
  const Case cases[] = {
      {"65 views of 4 Mpixels", &fourMegapixels, 65},
      {"255 views of 4 Mpixels", &fourMegapixels, 255},
      {"3 views of 4 Mpixels with filters of 255 taps", &longFilters, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TestView> views;
    for (int i = 0; i < c.views; ++i) {
      views.push_back(TestView{1, uint8_t(c.views), uint8_t(i + 1), 2048, 2048, *c.stream});
    }
    const Bytes bytes = RecordBytes(1, 2, views);
    ImportRawSet set = UntouchedSet();
    FailAllocationAt(0);
    EXPECT_EQ(ImportExact(bytes, bytes.size(), &set), kResultFailed);
    EXPECT_TRUE(IsEmpty(set));
    EXPECT_LT(LargestAllocationRequest(), size_t{2048} * 2048);
  }
}

// Releasing must also reset the count and the pointer in the caller's set. Without that, the
// second call below would release the same array twice and push the live count below its starting
// value.
TEST(FreeFunctions, AcceptNullAndEmptiedSets) {
  VeltAPI_FreeExportISOData(nullptr);
  VeltAPI_FreeImportRawSet(nullptr);
  ImportRawSet set{};
  VeltAPI_FreeImportRawSet(&set);
  EXPECT_TRUE(IsEmpty(set));

  const Bytes bytes = WrittenRecord(1, 2, 0, RawImages(2));
  const long before = LiveAllocations();
  ASSERT_EQ(ImportExact(bytes, bytes.size(), &set), kResultOk);
  VeltAPI_FreeImportRawSet(&set);
  VeltAPI_FreeImportRawSet(&set);  // a second call finds an empty set
  EXPECT_TRUE(IsEmpty(set));
  EXPECT_EQ(LiveAllocations(), before);
}

TEST(FreeFunctions, RecordBufferIsReleasedThroughTheAllocationPoint) {
  const long before = LiveAllocations();
  // Stands in for a record the export would hand out. The count returns to its old value only if
  // VeltAPI_FreeExportISOData releases through the counterpart of Allocate, and not through
  // another heap function.
  auto* record = static_cast<uint8_t*>(Allocate(100));
  ASSERT_NE(record, nullptr);
  VeltAPI_FreeExportISOData(record);
  EXPECT_EQ(LiveAllocations(), before);
}

}  // namespace
}  // namespace kiv
