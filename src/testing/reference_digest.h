// A file's digest as the manifest's format defines it, computed in one go
// over bytes held in memory, for the tests to hold the engine to: XXH3-128
// of each piece (bytes 0 to 256,000, then 256,000 bytes at a time), then
// XXH3-128 of those digests in file order, most significant byte first,
// followed by the size as 8 bytes, least significant first.
#pragma once

// In the form the build gives (cmake/FindXXHash.cmake), as the engine's.
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace sumcheck {

inline std::array<std::uint8_t, 16> reference_digest(std::string_view bytes) {
  constexpr std::size_t kPiece = 256000;
  std::string joined;
  XXH128_canonical_t c;
  for (std::size_t from = 0; from < bytes.size();) {
    const std::size_t count = std::min(bytes.size() - from, from == 0 ? kPiece + 1 : kPiece);
    XXH128_canonicalFromHash(&c, XXH3_128bits(bytes.data() + from, count));
    joined.append(reinterpret_cast<const char*>(c.digest), sizeof c.digest);
    from += count;
  }
  for (int i = 0; i < 8; ++i) joined.push_back(static_cast<char>((bytes.size() >> (8 * i)) & 0xFF));
  XXH128_canonicalFromHash(&c, XXH3_128bits(joined.data(), joined.size()));
  std::array<std::uint8_t, 16> d{};
  std::copy(std::begin(c.digest), std::end(c.digest), d.begin());
  return d;
}

}  // namespace sumcheck
