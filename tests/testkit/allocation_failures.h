// Allocation failures for the tests: the library's seam (kiv::FailAllocationAt) armed for one
// scope, and a run of a call with its first, second, third ... allocation failing in turn.
#pragma once

#include <gtest/gtest.h>

#include "support/allocation.h"

namespace kivtest {

// The n-th allocation from construction on fails; the seam is switched off at End() or, at the
// latest, when the scope ends (also when a fatal assertion leaves it).
struct FailingAllocation {
  explicit FailingAllocation(long n) : n(n) { kiv::FailAllocationAt(n); }
  ~FailingAllocation() { End(); }
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  // Switches the seam off (the first call only) and tells whether the failing allocation was
  // reached, that is whether the call made at least n allocations.
  bool End() {
    if (!ended) {
      reached = kiv::AllocationAttempts() >= n;
      kiv::FailAllocationAt(0);
      ended = true;
    }
    return reached;
  }

  long n;
  bool ended = false;
  bool reached = false;
};

// Runs attempt(n, failure) for n = 1, 2, ... with allocation n of the run failing. attempt makes
// the call, calls failure.End() and checks the outcome: a failed call when End() is true, else a
// call that succeeded. Stops after the first run that does not reach its failing allocation or
// after a fatal assertion; returns the n of that last run.
template <typename Attempt>
long FailEachAllocation(Attempt attempt) {
  for (long n = 1;; ++n) {
    FailingAllocation failure(n);
    attempt(n, failure);
    if (!failure.End() || ::testing::Test::HasFatalFailure()) return n;
  }
}

}  // namespace kivtest
