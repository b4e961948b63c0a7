// Floating-point states a host may leave on its thread, set and read back by the tests with their
// own instructions (not the library's): x87 precision and rounding, SSE rounding, flush-to-zero,
// denormals-are-zero and unmasked exceptions on x86; rounding and flush-to-zero on ARM64; the
// rounding mode through <cfenv> elsewhere.
#pragma once

#include <cfenv>
#include <cstdint>
#include <ostream>

namespace kivtest {

struct HostFloatingPoint {
  const char* name;
  uint16_t x87Control;  // x86: the x87 control word
  uint32_t mxcsr;       // x86: MXCSR; ARM64: FPCR
  int rounding;         // elsewhere: FE_TONEAREST, FE_UPWARD, ...
  int imageStep = 1;    // the tests take every imageStep-th corpus image in this state
};

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__))

constexpr bool kHostStatesSettable = true;

inline HostFloatingPoint ReadHostFloatingPoint() {
  HostFloatingPoint state{"current", 0, 0, 0, 1};
  __asm__ __volatile__("fnstcw %0\n\tstmxcsr %1" : "=m"(state.x87Control), "=m"(state.mxcsr));
  return state;
}
// Sets the control words and clears every exception flag.
inline void SetHostFloatingPoint(const HostFloatingPoint& state) {
  __asm__ __volatile__("fnclex\n\tfldcw %0\n\tldmxcsr %1"
                       :
                       : "m"(state.x87Control), "m"(state.mxcsr)
                       : "memory");
}
// x87 status word and MXCSR flag bits.
inline uint32_t HostExceptionFlags() {
  uint16_t status = 0;
  uint32_t mxcsr = 0;
  __asm__ __volatile__("fnstsw %0\n\tstmxcsr %1" : "=m"(status), "=m"(mxcsr));
  return (uint32_t(status & 0x3F) << 8) | (mxcsr & 0x3F);
}

#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))

constexpr bool kHostStatesSettable = true;

inline HostFloatingPoint ReadHostFloatingPoint() {
  uint64_t fpcr = 0;
  __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
  return HostFloatingPoint{"current", 0, uint32_t(fpcr), 0, 1};
}
inline void SetHostFloatingPoint(const HostFloatingPoint& state) {
  uint64_t fpcr = state.mxcsr;
  __asm__ __volatile__("msr fpcr, %0\n\tmsr fpsr, xzr" : : "r"(fpcr) : "memory");
}
inline uint32_t HostExceptionFlags() {
  uint64_t fpsr = 0;
  __asm__ __volatile__("mrs %0, fpsr" : "=r"(fpsr));
  return uint32_t(fpsr & 0x9F);
}

#else

constexpr bool kHostStatesSettable = false;

inline HostFloatingPoint ReadHostFloatingPoint() {
  return HostFloatingPoint{"current", 0, 0, std::fegetround(), 1};
}
inline void SetHostFloatingPoint(const HostFloatingPoint& state) {
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(state.rounding);
}
inline uint32_t HostExceptionFlags() { return uint32_t(std::fetestexcept(FE_ALL_EXCEPT)); }

#endif

inline void PrintTo(const HostFloatingPoint& state, std::ostream* out) { *out << state.name; }

inline bool SameHostFloatingPoint(const HostFloatingPoint& a, const HostFloatingPoint& b) {
  return a.x87Control == b.x87Control && a.mxcsr == b.mxcsr && a.rounding == b.rounding;
}

}  // namespace kivtest
