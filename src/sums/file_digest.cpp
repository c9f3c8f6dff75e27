#include "sums/file_digest.h"

// The build says which form of the library this is (cmake/FindXXHash.cmake):
// on x86-64 Linux XXH3_128bits picks SSE2, AVX2 or AVX-512 at run time; the
// Windows build compiles the library's code in from this header.
#include <xxhash.h>

#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SUMCHECK_X86 1
#endif

namespace sumcheck {

namespace {

#ifdef SUMCHECK_X86
// The library's AVX2 and AVX-512 code returns with the upper halves of the
// vector registers in use, and every SSE instruction after it in the same
// thread then runs several times slower (the byte loop, which the compiler
// turns into SSE2 code, and the SSE2 kernel among them) until they are
// cleared. A thread may also start with them in use (under Wine it does),
// and then the digest's own SSE2 code, the Windows build's, pays: they are
// cleared before the digest and after it. A processor without AVX ran none
// of that code, and has no vzeroupper either.
__attribute__((target("avx"))) void clear_upper_halves() {
  _mm256_zeroupper();
}

void leave_vector_state_clean() {
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) clear_upper_halves();
}
#else
void leave_vector_state_clean() {}
#endif

FileDigest canonical(XXH128_hash_t h) {
  XXH128_canonical_t c;
  XXH128_canonicalFromHash(&c, h);
  FileDigest d;
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = c.digest[i];
  return d;
}

}  // namespace

std::string digest_text(const FileDigest& d) {
  std::string text;
  for (std::uint8_t b : d) {
    text.push_back("0123456789abcdef"[b >> 4]);
    text.push_back("0123456789abcdef"[b & 15]);
  }
  return text;
}

FileDigest piece_digest(const unsigned char* bytes, std::size_t count) {
  leave_vector_state_clean();
  const XXH128_hash_t h = XXH3_128bits(bytes, count);
  leave_vector_state_clean();
  return canonical(h);
}

struct FileDigester::State {
  XXH3_state_t* xxh = XXH3_createState();
  State() {
    if (xxh == nullptr) throw std::bad_alloc();
  }
  ~State() { XXH3_freeState(xxh); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
};

FileDigester::FileDigester() : state_(std::make_unique<State>()) {
  restart();
}

FileDigester::~FileDigester() = default;

void FileDigester::restart() {
  XXH3_128bits_reset(state_->xxh);
}

void FileDigester::add_piece(const FileDigest& piece) {
  XXH3_128bits_update(state_->xxh, piece.data(), piece.size());
}

FileDigest FileDigester::finish(std::int64_t size) {
  std::array<unsigned char, 8> le{};
  auto u = static_cast<std::uint64_t>(size);
  for (auto& b : le) {
    b = static_cast<unsigned char>(u & 0xFF);
    u >>= 8;
  }
  XXH3_128bits_update(state_->xxh, le.data(), le.size());
  return canonical(XXH3_128bits_digest(state_->xxh));
}

}  // namespace sumcheck
