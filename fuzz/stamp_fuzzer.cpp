// A program's file as anyone may have left it: whatever bytes follow its
// image, looking for a stamp neither crashes nor reads out of bounds, and
// a stamp it takes holds only names that stay in the folder, for both
// platforms. The input is read twice: as a whole file (its own headers,
// ELF or PE or none), and as the stamp after the smallest ELF header.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "manifest/stamp.h"

namespace {

using namespace sumcheck;

void look(const std::vector<std::uint8_t>& file) {
  const ReadAt read = [&file](std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > file.size() || file.size() - offset < out.size()) return false;
    std::memcpy(out.data(), file.data() + offset, out.size());
    return true;
  };
  for (const TargetPlatform platform : {TargetPlatform::Posix, TargetPlatform::Windows}) {
    const StampLookup found = find_stamp(read, file.size(), platform);
    if (found.kind != StampLookup::Kind::Stamped) continue;
    const Manifest& m = found.contents.manifest;
    if (!(m.entry_count >= 1) || m.entries.size() < static_cast<std::size_t>(m.entry_count) + 1) std::abort();
    for (std::size_t k = 1; static_cast<float>(k) <= m.entry_count; ++k) {
      if (!name_fault(m.entries[k].name, platform).empty()) std::abort();
    }
    // What is read back is what would be written again, right after the image.
    const std::vector<std::uint8_t> again = encode_stamp(found.contents);
    const std::optional<ProgramImage> image = program_image(read, file.size());
    if (!image || image->stamp_end - image->image_end != again.size() ||
        std::memcmp(again.data(), file.data() + image->image_end, again.size()) != 0) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(data, data + size);
  look(file);
  std::vector<std::uint8_t> elf(64, 0);
  const std::uint8_t ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
  std::memcpy(elf.data(), ident, sizeof ident);
  elf[52] = 64;
  elf.insert(elf.end(), data, data + size);
  look(elf);
  return 0;
}
