// The built-in manifest: the 21 files of the distribution, the values each
// must show and the check mode that says which of them are tested.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sumcheck {

// The built-in manifest's tables have 46 slots: its entries live in slots 1
// to 45, and slot 0 is never used. A stamped manifest (stamp.h) has a slot
// more than its entries, and at least as many as the built-in one.
inline constexpr int kSlots = 46;

struct ManifestEntry {
  // The built-in entries' DOS 8.3 names; a stamped entry's may name a file
  // in a folder ("docs/README.TXT"). Opened and shown as stored.
  std::string name;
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
  std::vector<ManifestEntry> entries = std::vector<ManifestEntry>(kSlots);
};

// Sets the entry count to 21 and fills entries 1 to 21 from the built-in table.
void initialise_manifest(Manifest& manifest);

// The names of entries 1 to the entry count, in that order.
std::vector<std::string> entry_names(const Manifest& manifest);

}  // namespace sumcheck
