#include "sums/block_kernel.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SUMCHECK_X86 1
#elif defined(__aarch64__)
#include <arm_neon.h>
#define SUMCHECK_NEON 1
#endif

namespace sumcheck {

namespace {

// Every kernel counts three plain sums: all bytes, bytes AND 0x55, bytes
// AND 0x80. Then v AND 213 = (v AND 0x55) + (v AND 0x80), and
// v XOR 213 = v + 213 - 2 (v AND 213).
ByteSums from_plain_sums(std::uint64_t total, std::uint64_t masked, std::uint64_t high, std::size_t count) {
  // 213 is 0x80 + 0x55 with no bit in common, so the two masked sums add up to the sum of v AND
  // 213. One byte 255 gives 85 + 128 = 213, and its xor term is 255 + 213 - 426 = 42.
  const std::uint64_t anded = masked + high;
  return ByteSums{total, masked, total + kXorOperand * static_cast<std::uint64_t>(count) - 2 * anded};
}

ByteSums scalar_sums(const unsigned char* bytes, std::size_t count) {
  std::uint64_t total = 0, masked = 0, high = 0;
  for (std::size_t i = 0; i < count; ++i) {
    total += bytes[i];
    masked += bytes[i] & kMaskOperand;
    high += bytes[i] & 0x80u;
  }
  return from_plain_sums(total, masked, high, count);
}

// Eight bytes at a time in a 64-bit word, on any processor: the bytes at
// even and at odd places each in a 16-bit lane of their own, which add up
// 128 words' bytes (at most 2 x 255 a word) before they are folded into
// the totals; the top bits in a lane of each byte, which add up the same
// words. The compiler turns the loop into vector code where the processor
// has it.
std::uint64_t fold_lanes(std::uint64_t x) {
  return (x & 0xFFFFu) + ((x >> 16) & 0xFFFFu) + ((x >> 32) & 0xFFFFu) + (x >> 48);
}

ByteSums portable_sums(const unsigned char* bytes, std::size_t count) {
  constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFu;
  constexpr std::uint64_t kMask = 0x0055005500550055u;
  constexpr std::uint64_t kByteOnes = 0x0101010101010101u;
  constexpr std::size_t kWordsPerFold = 128;
  std::uint64_t total = 0, masked = 0, high = 0;
  std::size_t i = 0;
  while (count - i >= 8) {
    const std::size_t words = std::min((count - i) / 8, kWordsPerFold);
    std::uint64_t t = 0, s = 0, h = 0;
    for (std::size_t k = 0; k < words; ++k, i += 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, bytes + i, sizeof w);
      const std::uint64_t even = w & kLowBytes, odd = (w >> 8) & kLowBytes;
      t += even + odd;
      s += (even & kMask) + (odd & kMask);
      h += (w >> 7) & kByteOnes;
    }
    total += fold_lanes(t);
    masked += fold_lanes(s);
    high += fold_lanes((h & kLowBytes) + ((h >> 8) & kLowBytes));
  }
  ByteSums sums = from_plain_sums(total, masked, high * 0x80u, i);
  sums += scalar_sums(bytes + i, count - i);
  return sums;
}

#ifdef SUMCHECK_NEON

// NEON is part of every ARMv8-A processor. Two vectors of 16 bytes at a
// time: uadalp adds each pair of bytes into a 16-bit lane (at most 510 a
// vector, so 128 vectors a lane before the lanes are folded into the
// totals), and usra adds each byte's top bit into a byte lane (at most 128
// a fold). Five instructions for 16 bytes.
ByteSums neon_sums(const unsigned char* bytes, std::size_t count) {
  constexpr std::size_t kStep = 32;
  constexpr std::size_t kStepsPerFold = 128;
  const uint8x16_t m55 = vdupq_n_u8(0x55);
  std::uint64_t total = 0, masked = 0, high = 0;
  std::size_t i = 0;
  while (count - i >= kStep) {
    const std::size_t steps = std::min((count - i) / kStep, kStepsPerFold);
    uint16x8_t t0 = vdupq_n_u16(0), t1 = t0, s0 = t0, s1 = t0;
    uint8x16_t h0 = vdupq_n_u8(0), h1 = h0;
    for (std::size_t k = 0; k < steps; ++k, i += kStep) {
      const uint8x16_t a = vld1q_u8(bytes + i), b = vld1q_u8(bytes + i + 16);
      t0 = vpadalq_u8(t0, a);
      t1 = vpadalq_u8(t1, b);
      s0 = vpadalq_u8(s0, vandq_u8(a, m55));
      s1 = vpadalq_u8(s1, vandq_u8(b, m55));
      h0 = vsraq_n_u8(h0, a, 7);
      h1 = vsraq_n_u8(h1, b, 7);
    }
    total += vaddlvq_u16(t0) + std::uint64_t{vaddlvq_u16(t1)};
    masked += vaddlvq_u16(s0) + std::uint64_t{vaddlvq_u16(s1)};
    high += vaddlvq_u8(h0) + std::uint64_t{vaddlvq_u8(h1)};
  }
  ByteSums sums = from_plain_sums(total, masked, high * 0x80u, i);
  sums += portable_sums(bytes + i, count - i);
  return sums;
}

#endif

#ifdef SUMCHECK_X86

// psadbw against zero adds 8 bytes at a time into a 64-bit lane, exactly.
ByteSums sse2_sums(const unsigned char* bytes, std::size_t count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i m55 = _mm_set1_epi8(0x55);
  const __m128i m80 = _mm_set1_epi8(static_cast<char>(0x80));
  __m128i t0 = zero, t1 = zero, s0 = zero, s1 = zero, h0 = zero, h1 = zero;
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16));
    t0 = _mm_add_epi64(t0, _mm_sad_epu8(a, zero));
    t1 = _mm_add_epi64(t1, _mm_sad_epu8(b, zero));
    s0 = _mm_add_epi64(s0, _mm_sad_epu8(_mm_and_si128(a, m55), zero));
    s1 = _mm_add_epi64(s1, _mm_sad_epu8(_mm_and_si128(b, m55), zero));
    h0 = _mm_add_epi64(h0, _mm_sad_epu8(_mm_and_si128(a, m80), zero));
    h1 = _mm_add_epi64(h1, _mm_sad_epu8(_mm_and_si128(b, m80), zero));
  }
  auto lanes = [](__m128i x, __m128i y) {
    const __m128i s = _mm_add_epi64(x, y);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(s)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s)));
  };
  // Takes i, not count: scalar_sums adds the 213 per byte for the tail of at most 31 bytes, and
  // count here would add it twice.
  ByteSums sums = from_plain_sums(lanes(t0, t1), lanes(s0, s1), lanes(h0, h1), i);
  sums += scalar_sums(bytes + i, count - i);
  return sums;
}

__attribute__((target("avx2"))) inline std::uint64_t lane_total(__m256i x, __m256i y) {
  // Folds eight 64-bit lanes to four, then two, then one.
  const __m256i s = _mm256_add_epi64(x, y);
  const __m128i q = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(q)) +
         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(q, q)));
}

// The top bits of 64 bytes, one bit each.
__attribute__((target("avx2"))) inline std::uint64_t top_bits(__m256i a, __m256i b) {
  // The mask comes back as a signed int. Without the step through uint32_t, a set top bit in the
  // last byte of `a` would extend over the upper 32 bits and hide the bits of `b`.
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(a))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(b))) << 32;
}

// Three vectors at a time: the masked bytes of three vectors still fit a
// byte (3 x 85 = 255), so one psadbw adds them; the high bits are counted
// from the sign mask. Six psadbw and six movemasks per 192 bytes, against
// nine psadbw for three plain sums.
__attribute__((target("avx2,popcnt"))) ByteSums avx2_sums(const unsigned char* bytes, std::size_t count) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i m55 = _mm256_set1_epi8(0x55);
  __m256i t0 = zero, t1 = zero, s0 = zero, s1 = zero;
  std::uint64_t high = 0;  // bytes with the top bit set
  std::size_t i = 0;
  for (; i + 192 <= count; i += 192) {
    const auto* p = reinterpret_cast<const __m256i*>(bytes + i);
    const __m256i a = _mm256_loadu_si256(p), b = _mm256_loadu_si256(p + 1), c = _mm256_loadu_si256(p + 2);
    const __m256i d = _mm256_loadu_si256(p + 3), e = _mm256_loadu_si256(p + 4), f = _mm256_loadu_si256(p + 5);
    t0 = _mm256_add_epi64(t0, _mm256_add_epi64(_mm256_sad_epu8(a, zero), _mm256_sad_epu8(b, zero)));
    t1 = _mm256_add_epi64(t1, _mm256_add_epi64(_mm256_sad_epu8(c, zero), _mm256_sad_epu8(d, zero)));
    t0 = _mm256_add_epi64(t0, _mm256_add_epi64(_mm256_sad_epu8(e, zero), _mm256_sad_epu8(f, zero)));
    // The byte add wraps at 256, so three masked vectors are the limit: a fourth could bring a
    // byte to 340, which would be kept as 84.
    const __m256i abc = _mm256_add_epi8(_mm256_add_epi8(_mm256_and_si256(a, m55), _mm256_and_si256(b, m55)),
                                        _mm256_and_si256(c, m55));
    const __m256i def = _mm256_add_epi8(_mm256_add_epi8(_mm256_and_si256(d, m55), _mm256_and_si256(e, m55)),
                                        _mm256_and_si256(f, m55));
    s0 = _mm256_add_epi64(s0, _mm256_sad_epu8(abc, zero));
    s1 = _mm256_add_epi64(s1, _mm256_sad_epu8(def, zero));
    high += static_cast<std::uint64_t>(_mm_popcnt_u64(top_bits(a, b)) + _mm_popcnt_u64(top_bits(c, d)) +
                                       _mm_popcnt_u64(top_bits(e, f)));
  }
  // `high` is a count of bytes, and times 0x80 it becomes the sum that the formula takes. Up to
  // 191 bytes are left: of 200, the last 8 go to sse2_sums, whose loop does not run for them, and
  // so on to scalar_sums.
  ByteSums sums = from_plain_sums(lane_total(t0, t1), lane_total(s0, s1), high * 0x80u, i);
  sums += sse2_sums(bytes + i, count - i);
  return sums;
}

bool has_avx2() {
  // The processor is asked on the first call only; later calls read the stored answer.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

#endif

}  // namespace

Kernel fastest_kernel() {
#ifdef SUMCHECK_X86
  return has_avx2() ? Kernel::Avx2 : Kernel::Sse2;
#elif defined(SUMCHECK_NEON)
  return Kernel::Neon;
#else
  return Kernel::Portable;
#endif
}

const char* kernel_name(Kernel kernel) {
  switch (kernel) {
    case Kernel::Scalar: return "scalar";
    case Kernel::Portable: return "portable";
    case Kernel::Sse2: return "sse2";
    case Kernel::Avx2: return "avx2";
    case Kernel::Neon: return "neon";
  }
  return "?";
}

bool add_block_sums_with(Kernel kernel, const unsigned char* bytes, std::size_t count, ByteSums& sums) {
  switch (kernel) {
    case Kernel::Scalar: sums += scalar_sums(bytes, count); return true;
    case Kernel::Portable: sums += portable_sums(bytes, count); return true;
#ifdef SUMCHECK_X86
    case Kernel::Sse2: sums += sse2_sums(bytes, count); return true;
    case Kernel::Avx2:
      if (!has_avx2()) return false;
      sums += avx2_sums(bytes, count);
      return true;
#else
    case Kernel::Sse2:
    case Kernel::Avx2: return false;
#endif
#ifdef SUMCHECK_NEON
    case Kernel::Neon: sums += neon_sums(bytes, count); return true;
#else
    case Kernel::Neon: return false;
#endif
  }
  return false;
}

void add_block_sums(const unsigned char* bytes, std::size_t count, ByteSums& sums) {
  // Chosen on the first call and kept. The result of the call below can be ignored, since
  // fastest_kernel names only a kernel that can run here.
  static const Kernel kernel = fastest_kernel();
  add_block_sums_with(kernel, bytes, count, sums);
}

}  // namespace sumcheck
