// The digest that a stamped program holds in place of its access word:
// PBKDF2 with HMAC-SHA-256 (RFC 8018) over the word, with a random salt of
// the stamp's and many rounds, so that the program carries no word to find
// and a digest that costs each guess those rounds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace sumcheck {

using Sha256 = std::array<std::uint8_t, 32>;

Sha256 sha256(std::span<const std::uint8_t> bytes);

// The first 32 bytes of PBKDF2-HMAC-SHA-256(word, salt, rounds).
Sha256 access_word_digest(std::string_view word, std::span<const std::uint8_t> salt, std::uint32_t rounds);

// Equal digests, compared in a time that does not depend on where they differ.
bool same_digest(const Sha256& a, const Sha256& b);

// The rounds of a digest that the maintainer's tool makes.
inline constexpr std::uint32_t kWordDigestRounds = 100000;

}  // namespace sumcheck
