/*
 * Writes and finds a stamp: a manifest, with or without an access word's salt and digest, that
 * stands after a program's own bytes. encode_stamp lays out the payload, then a trailer of its
 * digest, its length and a mark. find_stamp first has program_image work out from the ELF or PE
 * headers where the program ends, then reads the trailer, and takes the payload apart only once
 * its length fills the gap exactly and its digest matches. Both must keep the same order of
 * fields, with numbers little-endian.
 */
#include "manifest/stamp.h"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace sumcheck {

namespace {

constexpr char kPayloadFormat[8] = {'S', 'C', 'M', 'A', 'N', 'I', 'F', '1'};
constexpr char kMark[16] = {'s', 'u', 'm', 'c', 'h', 'e', 'c',    'k',
                            '-', 's', 't', 'a', 'm', 'p', '\x01', '\x00'};
// A float skips whole numbers above 2^24: 16777217 would be stored as 16777216, and entry_count is
// a float.
constexpr std::uint32_t kMostEntries = 16777216;  // entry numbers stay exact in single precision

// Starts at the last byte, so that the first one ends up lowest: 50 45 00 00 gives 0x00004550.
// More than 8 bytes would not fit the result.
std::uint64_t little(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void put_little(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The canonical form has a fixed byte order, so a stamp's digest is the same whatever the byte
// order of the machine that computes it.
std::array<std::uint8_t, 16> payload_digest(const std::uint8_t* bytes, std::size_t count) {
  const XXH128_hash_t h = XXH3_128bits(bytes, count);
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, h);
  std::array<std::uint8_t, 16> d{};
  std::memcpy(d.data(), canonical.digest, d.size());
  return d;
}

// Reads the numbers of a header: false once a read fails or runs past the file.
struct HeaderReader {
  const ReadAt& read;
  std::uint64_t size;
  bool ok = true;
  std::uint64_t at(std::uint64_t offset, int bytes) {
    std::array<std::uint8_t, 8> b{};
    // Subtracting after the test of offset avoids a sum that could wrap for an offset near 2^64. A
    // failure sticks: later calls give 0 without reading, so callers may read several fields and
    // test ok once. At most 8 bytes fit the buffer.
    if (!ok || offset > size || size - offset < static_cast<std::uint64_t>(bytes) ||
        !read(offset, std::span<std::uint8_t>(b.data(), static_cast<std::size_t>(bytes)))) {
      ok = false;
      return 0;
    }
    return little(b.data(), bytes);
  }
};

// Tables of more entries than this are no program's headers.
constexpr std::uint64_t kMostHeaderEntries = 1u << 20;

// ELF has no field for the length of the whole file, so the end is the furthest byte that the
// header, the two header tables, a segment or a section reaches. A stamp may then run to the end
// of the file.
std::optional<ProgramImage> elf_image(HeaderReader& h) {
  // 64-bit, little-endian ELF.
  if (h.at(4, 1) != 2 || h.at(5, 1) != 1) return std::nullopt;
  const std::uint64_t phoff = h.at(32, 8), shoff = h.at(40, 8);
  const std::uint64_t ehsize = h.at(52, 2), phentsize = h.at(54, 2), phnum = h.at(56, 2);
  const std::uint64_t shentsize = h.at(58, 2);
  std::uint64_t shnum = h.at(60, 2);
  // 56 and 64 bytes are the sizes of a 64-bit program header and section header. Larger entries
  // are fine, since the loops step by the size the file gives.
  if (!h.ok || (phnum != 0 && phentsize < 56) || (shoff != 0 && shentsize < 64)) return std::nullopt;
  if (shoff != 0 && shnum == 0) shnum = h.at(shoff + 32, 8);  // many sections: the count is in section 0
  // The limit bounds the loops and keeps the table sizes far from overflow: 2^20 entries of at
  // most 65535 bytes stay below 2^36.
  if (!h.ok || phnum > kMostHeaderEntries || shnum > kMostHeaderEntries) return std::nullopt;
  std::uint64_t end = ehsize;
  // Moves end out to cover a range, or fails when the range leaves the file.
  auto reach = [&](std::uint64_t offset, std::uint64_t length) {
    if (offset > h.size || length > h.size - offset)
      h.ok = false;
    else
      end = std::max(end, offset + length);
  };
  if (phnum != 0) reach(phoff, phnum * phentsize);
  if (shoff != 0) reach(shoff, shnum * shentsize);
  for (std::uint64_t i = 0; h.ok && i < phnum; ++i) {
    const std::uint64_t p = phoff + i * phentsize;
    // The segment's offset and its size in the file, not its size in memory, which may be larger.
    reach(h.at(p + 8, 8), h.at(p + 32, 8));
  }
  // Segments alone would put the end too early: symbol and debug sections usually lie in none of
  // them.
  for (std::uint64_t i = 0; h.ok && shoff != 0 && i < shnum; ++i) {
    const std::uint64_t s = shoff + i * shentsize;
    constexpr std::uint64_t kNoBits = 8;  // .bss and its kind take no room in the file
    if (h.at(s + 4, 4) != kNoBits) reach(h.at(s + 24, 8), h.at(s + 32, 8));
  }
  if (!h.ok) return std::nullopt;
  return ProgramImage{TargetPlatform::Posix, end, h.size};
}

std::optional<ProgramImage> pe_image(HeaderReader& h) {
  // The DOS header keeps the offset of the PE signature at 0x3C.
  const std::uint64_t pe = h.at(0x3C, 4);
  if (!h.ok || h.at(pe, 4) != 0x00004550) return std::nullopt;  // "PE\0\0"
  const std::uint64_t coff = pe + 4;
  const std::uint64_t sections = h.at(coff + 2, 2), symbols_at = h.at(coff + 8, 4);
  const std::uint64_t symbols = h.at(coff + 12, 4), optional_size = h.at(coff + 16, 2);
  const std::uint64_t opt = coff + 20;
  const std::uint64_t magic = h.at(opt, 2);
  if (!h.ok || (magic != 0x20b && magic != 0x10b)) return std::nullopt;
  std::uint64_t end = h.at(opt + 60, 4);  // SizeOfHeaders
  // 0x20b is PE32+ and 0x10b is PE32. The wider fields of PE32+ push the data directories from 96
  // to 112, with their count in the four bytes before them.
  const std::uint64_t directories = magic == 0x20b ? opt + 112 : opt + 96;
  const std::uint64_t directory_count = h.at(magic == 0x20b ? opt + 108 : opt + 92, 4);
  auto reach = [&](std::uint64_t offset, std::uint64_t length) {
    if (offset > h.size || length > h.size - offset)
      h.ok = false;
    else
      end = std::max(end, offset + length);
  };
  reach(opt, optional_size);
  const std::uint64_t table = opt + optional_size;
  reach(table, sections * 40);
  for (std::uint64_t i = 0; h.ok && i < sections; ++i) {
    const std::uint64_t s = table + i * 40;
    const std::uint64_t raw_size = h.at(s + 16, 4), raw_at = h.at(s + 20, 4);
    // A section without raw data takes no room in the file, so its offset is not tested.
    if (raw_size != 0) reach(raw_at, raw_size);
  }
  if (h.ok && symbols_at != 0) {
    // The COFF symbol table, and its string table right after it.
    reach(symbols_at, symbols * 18);
    // The string table opens with its own length, which counts those four bytes; a stored length
    // below 4 still takes up the field.
    const std::uint64_t strings_at = symbols_at + symbols * 18;
    const std::uint64_t strings = h.at(strings_at, 4);
    if (h.ok) reach(strings_at, std::max<std::uint64_t>(strings, 4));
  }
  // SizeOfHeaders was taken without going through reach, so end is compared with the file's size
  // here.
  if (!h.ok || end > h.size) return std::nullopt;
  // The certificates of a signed program come last; a stamp stands before them.
  std::uint64_t stamp_end = h.size;
  // Directory 4 is the certificate table, present only if at least five are declared. Unlike the
  // other directories it holds a file offset, not an address in memory. A table that would start
  // before the program's end is ignored, and the stamp's limit stays the end of the file.
  if (directory_count > 4) {
    const std::uint64_t certificates_at = h.at(directories + 4 * 8, 4);
    const std::uint64_t certificates = h.at(directories + 4 * 8 + 4, 4);
    if (h.ok && certificates != 0 && certificates_at >= end && certificates_at <= h.size)
      stamp_end = certificates_at;
  }
  if (!h.ok) return std::nullopt;
  return ProgramImage{TargetPlatform::Windows, end, stamp_end};
}

// Reads the payload's fields in order: false once one runs past its end.
struct PayloadReader {
  const std::vector<std::uint8_t>& bytes;
  std::size_t at = 0;
  bool ok = true;
  const std::uint8_t* take(std::size_t count) {
    // at never passes bytes.size(), so the subtraction cannot wrap. After a failure nothing more
    // is taken, and number and block give zeros.
    if (!ok || bytes.size() - at < count) {
      ok = false;
      return nullptr;
    }
    const std::uint8_t* p = bytes.data() + at;
    at += count;
    return p;
  }
  std::uint64_t number(int count) {
    const std::uint8_t* p = take(static_cast<std::size_t>(count));
    return p == nullptr ? 0 : little(p, count);
  }
  float single() { return std::bit_cast<float>(static_cast<std::uint32_t>(number(4))); }
  template <std::size_t N>
  std::array<std::uint8_t, N> block() {
    std::array<std::uint8_t, N> out{};
    if (const std::uint8_t* p = take(N)) std::memcpy(out.data(), p, N);
    return out;
  }
};

StampLookup damaged(std::string why) {
  StampLookup found;
  found.kind = StampLookup::Kind::Damaged;
  found.why = std::move(why);
  return found;
}

bool is_separator(char c, TargetPlatform platform) {
  return c == '/' || (platform == TargetPlatform::Windows && c == '\\');
}

// A component that Windows takes for a device whatever folder it is in.
bool device_name(std::string_view component) {
  // Windows ignores an extension and the blanks before it, so "nul .txt" is cut to "nul " and then
  // "nul", and compared as "NUL". The capitals are made by hand to stay independent of the locale.
  std::string base(component.substr(0, component.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$")
    return true;
  // Takes COM1 to COM9 and LPT1 to LPT9; "COM10" has five characters and passes.
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
         base[3] <= '9';
}

}  // namespace

std::optional<ProgramImage> program_image(const ReadAt& read, std::uint64_t size) {
  HeaderReader h{read, size};
  const std::uint64_t magic = h.at(0, 4);
  if (!h.ok) return std::nullopt;
  // The magic is read little-endian, so the bytes 7F 45 4C 46 appear reversed in the constant.
  if (magic == 0x464C457F) return elf_image(h);        // "\x7fELF"
  if ((magic & 0xFFFF) == 0x5A4D) return pe_image(h);  // "MZ"
  return std::nullopt;
}

// Gives the reason a name is refused, or an empty string for one that may be used. The test for an
// empty name must come first, as front() needs a character; in the same way the test for an empty
// component guards back(). On Posix a backslash is an ordinary character, not a separator.
std::string name_fault(std::string_view name, TargetPlatform platform) {
  if (name.empty()) return "an empty name";
  if (name.size() > kLongestName) return "a name longer than 255 bytes";
  if (name.find('\0') != std::string_view::npos) return "a NUL in the name";
  if (is_separator(name.front(), platform)) return "an absolute name";
  if (platform == TargetPlatform::Windows) {
    for (const char c : name) {
      // char may be signed, which would make bytes from 128 negative; the cast lets them fail the
      // upper limit.
      const auto b = static_cast<unsigned char>(c);
      if (b < 32 || b >= 127 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
        return "a byte that Windows cannot name";
    }
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t stop = start;
    while (stop < name.size() && !is_separator(name[stop], platform)) ++stop;
    const std::string_view component = name.substr(start, stop - start);
    if (component.empty()) return "an empty component";
    if (component == "." || component == "..") return "a \"" + std::string(component) + "\" component";
    if (platform == TargetPlatform::Windows) {
      if (component.back() == ' ' || component.back() == '.')
        return "a component that ends in a blank or a point, which Windows cannot name";
      if (device_name(component)) return "a component that Windows takes for a device";
    }
    if (stop == name.size()) break;
    // After a final separator start equals the size, so "docs/" goes round once more and is
    // refused for its empty last component.
    start = stop + 1;
  }
  return {};
}

// The parts are views into the caller's name, which must outlive them. The loop runs one step past
// the last character to add the final part: "docs/README.TXT" gives "docs" and "README.TXT".
std::vector<std::string_view> name_components(std::string_view name, TargetPlatform platform) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || is_separator(name[i], platform)) {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// entry_count must be below entries.size(), since entries 1 to the count are read without a check.
// Names are not tested either: they must pass name_fault for the stamp to be read back, and their
// length is written in two bytes.
std::vector<std::uint8_t> encode_stamp(const StampContents& contents) {
  std::vector<std::uint8_t> out(std::begin(kPayloadFormat), std::end(kPayloadFormat));
  if (contents.word) {
    out.push_back(1);
    out.insert(out.end(), contents.word->salt.begin(), contents.word->salt.end());
    put_little(out, contents.word->iterations, 4);
    out.insert(out.end(), contents.word->digest.begin(), contents.word->digest.end());
  } else {
    out.push_back(0);
  }
  const Manifest& m = contents.manifest;
  const auto count = static_cast<std::uint32_t>(m.entry_count);
  put_little(out, count, 4);
  for (std::uint32_t k = 1; k <= count; ++k) {
    const ManifestEntry& e = m.entries[k];
    put_little(out, e.name.size(), 2);
    out.insert(out.end(), e.name.begin(), e.name.end());
    for (const float v : {e.byte_sum, e.masked_sum, e.xor_sum, e.length, e.check_mode})
      put_little(out, std::bit_cast<std::uint32_t>(v), 4);
    out.insert(out.end(), e.digest.begin(), e.digest.end());
  }
  // Taken before the digest is added, so the stored length and the digest cover the payload alone.
  const std::size_t payload = out.size();
  const auto digest = payload_digest(out.data(), payload);
  out.insert(out.end(), digest.begin(), digest.end());
  put_little(out, payload, 8);
  out.insert(out.end(), std::begin(kMark), std::end(kMark));
  return out;
}

StampLookup find_stamp(const ReadAt& read, std::uint64_t size, TargetPlatform platform) {
  const std::optional<ProgramImage> image = program_image(read, size);
  if (!image || image->stamp_end == image->image_end) return {};
  // program_image never puts stamp_end before image_end, so this cannot wrap.
  const std::uint64_t room = image->stamp_end - image->image_end;
  if (room < kTrailerLength) return damaged("bytes after the program that end in no stamp");
  std::array<std::uint8_t, kTrailerLength> trailer{};
  if (!read(image->stamp_end - kTrailerLength, trailer)) return damaged("its end cannot be read");
  // The mark follows 16 bytes of digest and 8 of length.
  if (std::memcmp(trailer.data() + 24, kMark, sizeof kMark) != 0)
    return damaged("bytes after the program that end in no stamp");
  const std::uint64_t length = little(trailer.data() + 16, 8);
  if (length > room - kTrailerLength) return damaged("a stamp longer than what is left of it");
  // The payload has to begin right at the program's end, so a second stamp appended behind a first
  // is refused rather than read.
  if (length != room - kTrailerLength) return damaged("bytes before the stamp that belong to none");
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(length));
  } catch (const std::length_error&) {
    return damaged("a stamp too long to hold");
  }
  if (!read(image->image_end, bytes)) return damaged("the stamp cannot be read");
  if (std::memcmp(payload_digest(bytes.data(), bytes.size()).data(), trailer.data(), 16) != 0)
    return damaged("a stamp whose digest does not match it");

  PayloadReader p{bytes};
  const std::uint8_t* format = p.take(sizeof kPayloadFormat);
  if (format == nullptr || std::memcmp(format, kPayloadFormat, sizeof kPayloadFormat) != 0)
    return damaged("a stamp of a format this program does not know");
  StampLookup found;
  found.kind = StampLookup::Kind::Stamped;
  const std::uint64_t has_word = p.number(1);
  if (has_word == 1) {
    StampedWord w;
    w.salt = p.block<16>();
    w.iterations = static_cast<std::uint32_t>(p.number(4));
    w.digest = p.block<32>();
    if (w.iterations == 0) return damaged("an access word digest of no rounds");
    found.contents.word = w;
  } else if (has_word != 0) {
    return damaged("a stamp of a format this program does not know");
  }
  // The 39 bytes are 2 for the name's length, 1 of name, 20 for five floats and 16 of digest. With
  // 100 bytes left, at most 2 entries are accepted, which keeps a wrong count from asking for a
  // huge table below. Testing p.ok here also catches a word's fields cut short.
  const std::uint64_t count = p.number(4);
  // Every entry takes at least 39 bytes: a name of one byte and its values.
  if (!p.ok || count == 0 || count > kMostEntries || count > (bytes.size() - p.at) / 39)
    return damaged("a stamp whose entry count does not fit it");
  Manifest& m = found.contents.manifest;
  // One slot more than the entries, as slot 0 stays unused, and never fewer than the built-in
  // table has: 10 entries get 46 slots, 60 get 61.
  m.entries.assign(std::max<std::size_t>(kSlots, static_cast<std::size_t>(count) + 1), ManifestEntry{});
  m.entry_count = static_cast<float>(count);
  for (std::uint64_t k = 1; k <= count; ++k) {
    ManifestEntry& e = m.entries[static_cast<std::size_t>(k)];
    const auto name_length = static_cast<std::size_t>(p.number(2));
    const std::uint8_t* name = p.take(name_length);
    // A length of zero gets through here and is refused by name_fault as an empty name.
    if (name == nullptr) return damaged("a stamp cut short in its entries");
    e.name.assign(reinterpret_cast<const char*>(name), name_length);
    if (const std::string fault = name_fault(e.name, platform); !fault.empty())
      return damaged("entry " + std::to_string(k) + ": " + fault);
    e.byte_sum = p.single();
    e.masked_sum = p.single();
    e.xor_sum = p.single();
    e.length = p.single();
    e.check_mode = p.single();
    e.digest = p.block<16>();
    if (!p.ok) return damaged("a stamp cut short in its entries");
  }
  // Every byte of the payload must belong to a field, even though the digest already matched.
  if (p.at != bytes.size()) return damaged("bytes after the stamp's last entry");
  return found;
}

}  // namespace sumcheck
