/*
 * Computes SHA-256, builds HMAC on it, and stretches an access word into a 32-byte digest with
 * PBKDF2. Input flows through Sha256State, which compresses each 64-byte block as soon as it
 * fills. Hmac keeps two such states already fed with the key and copies them for each message. A
 * state serves one message: finish pads and alters it, so nothing may be added afterwards.
 */
#include "manifest/word_digest.h"

#include <cstring>
#include <vector>

namespace sumcheck {

namespace {

constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Needs n from 1 to 31, since a shift by 32 is undefined; the callers use 2 to 25.
constexpr std::uint32_t rotate(std::uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

struct Sha256State {
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::uint8_t block[64] = {};
  // Stays below 64 between calls to add; block bytes from this index on are leftovers.
  std::size_t filled = 0;
  std::uint64_t length = 0;

  // Reads the block as big-endian words, so "abc" and its padding byte give w[0] = 0x61626380.
  // Sums wrap modulo 2^32, as the algorithm requires.
  void compress() {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 |
             static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
             static_cast<std::uint32_t>(block[4 * i + 2]) << 8 | block[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t t1 = k + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + ((e & f) ^ (~e & g)) +
                               kRoundConstants[i] + w[i];
      const std::uint32_t t2 = (rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // Shifts from the last variable to the first, so that each takes its neighbour's old value.
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
  }
  void add(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
      block[filled++] = byte;
      if (filled == 64) {
        compress();
        filled = 0;
      }
    }
    length += bytes.size();
  }
  Sha256 finish() {
    // Taken before the padding, because add counts those bytes too.
    const std::uint64_t bits = length * 8;
    const std::uint8_t one = 0x80, zero = 0;
    // For "abc" the 0x80 makes 4 bytes, 52 zeros reach 56, and the 8 length bytes fill the block
    // and trigger the last compress. With 60 bytes pending, the zeros run through the block's end
    // and on to 56 in the next one.
    add(std::span(&one, 1));
    while (filled != 56) add(std::span(&zero, 1));
    std::uint8_t tail[8];
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    add(tail);
    Sha256 out{};
    for (int i = 0; i < 32; ++i) out[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
  }
};

// HMAC-SHA-256 with the key's inner and outer states made once.
class Hmac {
 public:
  explicit Hmac(std::span<const std::uint8_t> key) {
    std::uint8_t k[64] = {};
    // A key over 64 bytes is replaced by its digest; a shorter one is padded with zeros.
    if (key.size() > 64) {
      const Sha256 d = sha256(key);
      std::memcpy(k, d.data(), d.size());
    } else if (!key.empty()) {
      std::memcpy(k, key.data(), key.size());
    }
    std::uint8_t pad[64];
    for (int i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x36;
    inner_.add(pad);
    for (int i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x5c;
    outer_.add(pad);
  }
  // Hashes a and b as one message. Working on copies leaves the keyed states ready for the next
  // call and spares two compressions each time.
  Sha256 of(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b = {}) const {
    Sha256State in = inner_;
    in.add(a);
    in.add(b);
    const Sha256 inner = in.finish();
    Sha256State out = outer_;
    out.add(inner);
    return out.finish();
  }

 private:
  Sha256State inner_, outer_;
};

}  // namespace

Sha256 sha256(std::span<const std::uint8_t> bytes) {
  Sha256State s;
  s.add(bytes);
  return s.finish();
}

Sha256 access_word_digest(std::string_view word, std::span<const std::uint8_t> salt, std::uint32_t rounds) {
  const Hmac mac(std::span(reinterpret_cast<const std::uint8_t*>(word.data()), word.size()));
  // The block number in big-endian form. The 32 bytes wanted are exactly one HMAC output, so block
  // 1 is enough.
  const std::uint8_t block_one[4] = {0, 0, 0, 1};
  Sha256 u = mac.of(salt, block_one);
  Sha256 t = u;
  // Starts at 1 because the first round is already in t; rounds of 0 and 1 therefore give the same
  // digest.
  for (std::uint32_t i = 1; i < rounds; ++i) {
    u = mac.of(u);
    for (std::size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
  }
  return t;
}

bool same_digest(const Sha256& a, const Sha256& b) {
  std::uint8_t differ = 0;
  // Gathers every differing bit without an early exit, so the time does not tell how many leading
  // bytes agree.
  for (std::size_t i = 0; i < a.size(); ++i) differ |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  return differ == 0;
}

}  // namespace sumcheck
