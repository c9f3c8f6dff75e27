// A manifest stamped into a built program: the release's own entries and,
// if the maintainer set one, a salted digest of the access word.
//
// The stamp is appended to the program's file, after the last byte that
// the program's own headers account for (its image: for ELF the headers,
// segments and sections; for PE the headers, the sections and the COFF
// symbol table). A loader never reads past the image, so the program runs
// as before, and a Windows program keeps its version resource and every
// other section untouched: nothing inside the image moves or changes. The
// program finds the stamp by reading its own file: bytes after its image
// are a stamp (payload, then the trailer below, at the very end), and
// anything there that does not check out is a damaged stamp, never a
// program without one. A program cut short inside its stamp has bytes
// after its image that end in no trailer, so it is damaged too.
//
// Payload, all numbers little-endian:
//   "SCMANIF1"                       8 bytes, the payload's format
//   access word: u8 0 (the build's own word) or 1, then salt[16],
//                u32 iterations, digest[32] (access_word_digest)
//   u32 entry count (1 to 16,777,216)
//   per entry: u16 name length (1 to 255), the name's bytes, the byte sum,
//              masked sum, xor sum, length and check mode as the bits of
//              IEEE single-precision numbers (u32 each), digest[16]
// Trailer, the last 40 bytes of the file:
//   XXH3-128 of the payload (16 bytes, canonical form), u64 payload length,
//   the mark "sumcheck-stamp\x01\x00" (16 bytes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/manifest.h"

namespace sumcheck {

// The platform a program was built for, and whose names it opens.
enum class TargetPlatform { Posix, Windows };

// What an access word set by the stamp is checked against.
struct StampedWord {
  std::array<std::uint8_t, 16> salt{};
  std::uint32_t iterations = 0;
  std::array<std::uint8_t, 32> digest{};
};

struct StampContents {
  Manifest manifest;                // entries 1 to the entry count
  std::optional<StampedWord> word;  // none: the build's own access word
};

inline constexpr std::size_t kTrailerLength = 40;
inline constexpr std::size_t kLongestName = 255;

// Reads `count` bytes at `offset` of a file into `out`; false when they
// cannot all be read.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// Where a program's image ends in its file of `size` bytes, and for which
// platform it was built; nothing when the file is no 64-bit ELF or PE
// program whose headers hold together.
struct ProgramImage {
  TargetPlatform platform = TargetPlatform::Posix;
  std::uint64_t image_end = 0;  // the first byte after the image
  std::uint64_t stamp_end = 0;  // where bytes after the image end (a PE's certificates start there)
};
std::optional<ProgramImage> program_image(const ReadAt& read, std::uint64_t size);

// The outcome of looking for a stamp in a program's file.
struct StampLookup {
  enum class Kind { None, Stamped, Damaged } kind = Kind::None;
  StampContents contents;  // when Stamped
  std::string why;         // when Damaged: what did not check out
};
// `platform`: whose names the stamp's entries must be (the running
// program's). A file that is no program of a known kind has no stamp.
StampLookup find_stamp(const ReadAt& read, std::uint64_t size, TargetPlatform platform);

// The stamp's bytes (payload and trailer), to append to a program's image.
std::vector<std::uint8_t> encode_stamp(const StampContents& contents);

// Why `name` cannot be an entry of a manifest for `platform`: it is empty,
// longer than 255 bytes, absolute, holds an empty, "." or ".." component
// or a NUL, or a byte (or, on Windows, a component) that the platform
// cannot name. Empty when it can be. Components are separated by "/", and
// on Windows by "\" as well.
std::string name_fault(std::string_view name, TargetPlatform platform);

// The components of a name that name_fault accepts.
std::vector<std::string_view> name_components(std::string_view name, TargetPlatform platform);

}  // namespace sumcheck
