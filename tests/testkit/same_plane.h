// Planes compared in the stage tests: a computed plane against the expected one, with how many
// cells differ and where the first of them lies.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "testkit/byte_fields.h"

namespace kivtest {

// How many bytes of two buffers of one size differ, and the index of the first (0 when none).
struct ByteDifferences {
  size_t count = 0;
  size_t first = 0;
};

inline ByteDifferences CompareBytes(const Bytes& a, const Bytes& b) {
  ByteDifferences d;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i] && d.count++ == 0) d.first = i;
  }
  return d;
}

// Expects actual to equal expected, two planes of width w; what names the plane in a failure.
inline void ExpectSamePlane(const Bytes& expected, const Bytes& actual, int w,
                            const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  const ByteDifferences diff = CompareBytes(expected, actual);
  const size_t first = diff.first;
  EXPECT_EQ(diff.count, 0u) << what << ": first difference at (" << first % w << ", " << first / w
                            << "): " << int(actual[first]) << " instead of "
                            << int(expected[first]);
}

}  // namespace kivtest
