// The floating-point state that the library computes in. The calling thread's state (x87
// precision and rounding, SSE rounding, flush-to-zero, denormals-are-zero, exception masks, and
// the exception flags) is the host's: Direct3D leaves 24-bit x87 precision on its threads, some
// hosts unmask exceptions or flush denormals. The codec's and the estimator's entry points hold a
// LibraryFloatingPoint for the length of the call: it saves the caller's state, sets the one the
// results are defined in (round to nearest, every exception masked, denormals kept, and on x86
// 64-bit x87 precision for the C library's x87 routines), and puts the caller's state back,
// flags included, when it goes out of scope. Only the calling thread's registers are touched.
#pragma once

#include <cstdint>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__SSE__))
#define KIV_FP_X86 1
#else
#include <cfenv>
#endif

namespace kiv {

#if defined(KIV_FP_X86)

// x87 control word: all six exceptions masked, 64-bit precision, round to nearest (the x87 unit's
// reset value). MXCSR: all six exceptions masked, round to nearest, no flush-to-zero, no
// denormals-are-zero, no flags.
constexpr uint16_t kLibraryX87Control = 0x037F;
constexpr uint32_t kLibraryMxcsr = 0x1F80;

struct LibraryFloatingPoint {
  // The "memory" clobbers keep the compiler from moving the work's loads and stores (and so the
  // arithmetic on them) across the switches.
  LibraryFloatingPoint() {
    // fnstenv stores the control, status (flags) and tag words, then masks every x87 exception.
    __asm__ __volatile__("fnstenv %0" : "=m"(x87Environment) : : "memory");
    const uint16_t control = kLibraryX87Control;
    const uint32_t mxcsr = kLibraryMxcsr;
    __asm__ __volatile__("fnclex\n\tfldcw %1\n\tstmxcsr %0\n\tldmxcsr %2"
                         : "=m"(callerMxcsr)
                         : "m"(control), "m"(mxcsr)
                         : "memory");
  }
  ~LibraryFloatingPoint() {
    __asm__ __volatile__("ldmxcsr %0\n\tfldenv %1"
                         :
                         : "m"(callerMxcsr), "m"(x87Environment)
                         : "memory");
  }
  LibraryFloatingPoint(const LibraryFloatingPoint&) = delete;
  LibraryFloatingPoint& operator=(const LibraryFloatingPoint&) = delete;

  uint8_t x87Environment[28];  // the 28-byte x87 environment image
  uint32_t callerMxcsr;
};

#else

// Elsewhere the C library's default environment is the library's: round to nearest, exceptions
// masked (non-stop), no flush-to-zero.
struct LibraryFloatingPoint {
  LibraryFloatingPoint() {
    std::fegetenv(&caller);
    std::fesetenv(FE_DFL_ENV);
  }
  ~LibraryFloatingPoint() { std::fesetenv(&caller); }
  LibraryFloatingPoint(const LibraryFloatingPoint&) = delete;
  LibraryFloatingPoint& operator=(const LibraryFloatingPoint&) = delete;

  std::fenv_t caller;
};

#endif

}  // namespace kiv

#undef KIV_FP_X86
