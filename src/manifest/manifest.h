// The built-in manifest: the 21 files of the distribution, the values each
// must show and the check mode that says which of them are tested.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sumcheck {

inline constexpr int kSlots = 46;  // entries live in slots 1 to 45; slot 0 is never used

struct ManifestEntry {
  std::string name;  // DOS 8.3 name, opened and shown as stored
  float byte_sum = 0;
  float masked_sum = 0;
  float xor_sum = 0;
  float length = 0;  // the file's size minus one
  float check_mode = 0;
  // The digest of every byte of the file (sums/file_digest.h); all zero:
  // the entry carries none and is judged by its sums alone.
  std::array<std::uint8_t, 16> digest{};
};

struct Manifest {
  float entry_count = 0;
  std::array<ManifestEntry, kSlots> entries{};
};

// Sets the entry count to 21 and fills entries 1 to 21 from the built-in table.
void initialise_manifest(Manifest& manifest);

// The names of entries 1 to the entry count, in that order.
std::vector<std::string> entry_names(const Manifest& manifest);

}  // namespace sumcheck
