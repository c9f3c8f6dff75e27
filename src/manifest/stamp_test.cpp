/*
 * Checks the stamp's writer and reader against each other, with whole programs held in memory. A
 * stamp from encode_stamp is appended to a bare 64-byte ELF header, and look passes the bytes to
 * find_stamp through a reader over the vector. Damage is made either by altering the finished
 * bytes or by encoding contents that the reader must refuse, so encode_stamp has to write bad
 * names as they are given. The last test leaves stamps aside and holds the digest functions to
 * known answers.
 */
#include "manifest/stamp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "manifest/word_digest.h"

namespace sumcheck {
namespace {

// The smallest 64-bit ELF program the image reader takes: its header alone.
std::vector<std::uint8_t> tiny_elf() {
  // The zeros leave the counts of segments and sections at none, so the image ends with the header
  // and a stamp starts at byte 64.
  std::vector<std::uint8_t> b(64, 0);
  // After the magic come the 64-bit class, little-endian order and the ELF version.
  const char ident[] = {'\x7f', 'E', 'L', 'F', 2, 1, 1};
  std::memcpy(b.data(), ident, sizeof ident);
  b[52] = 64;  // the header's size
  return b;
}

// The reader refers to the vector and does not copy it, so the vector must outlive every read. In
// look both last for the whole call.
ReadAt reader_of(const std::vector<std::uint8_t>& bytes) {
  return [&bytes](std::uint64_t offset, std::span<std::uint8_t> out) {
    // The offset is tested first so that the subtraction cannot wrap. With 104 bytes, a read of 8
    // at offset 100 fails because only 4 are left.
    if (offset > bytes.size() || bytes.size() - offset < out.size()) return false;
    std::memcpy(out.data(), bytes.data() + offset, out.size());
    return true;
  };
}

StampLookup look(const std::vector<std::uint8_t>& bytes, TargetPlatform platform = TargetPlatform::Posix) {
  return find_stamp(reader_of(bytes), bytes.size(), platform);
}

// Entries are counted from 1, so slot 0 is not filled. The numbers are whole and below 2^24, which
// single precision holds exactly, so the round trip can be compared with plain equality.
StampContents two_entries() {
  StampContents c;
  c.manifest.entry_count = 2;
  ManifestEntry& a = c.manifest.entries[1];
  a = {"docs/READ ME.txt", 113995, 71643, 266992, 1391, 1, {}};
  // Marking the first and last digest bytes makes a shifted or shortened copy show up.
  a.digest[0] = 0xAC;
  a.digest[15] = 0x6A;
  // Zeros and a negative length check that the sign and the empty values survive the encoding.
  c.manifest.entries[2] = {"Data.bin", 0, 0, 0, -1, 3, {}};
  return c;
}

TEST(Stamp, WhatIsWrittenIsReadBackWithTheWord) {
  for (const bool with_word : {false, true}) {
    SCOPED_TRACE(with_word ? "with a word" : "the build's word");
    StampContents c = two_entries();
    // The short initialisers leave the rest of the salt and digest zero.
    if (with_word) c.word = StampedWord{{1, 2, 3}, 7, {9, 8, 7}};
    std::vector<std::uint8_t> program = tiny_elf();
    // The bare program must show no stamp first, so that what is found later can come only from
    // the appended bytes.
    EXPECT_EQ(look(program).kind, StampLookup::Kind::None);
    const std::vector<std::uint8_t> stamp = encode_stamp(c);
    program.insert(program.end(), stamp.begin(), stamp.end());
    const StampLookup found = look(program);
    // Stops the test here on failure, because the contents mean something only for a stamped
    // result.
    ASSERT_EQ(found.kind, StampLookup::Kind::Stamped) << found.why;
    const Manifest& m = found.contents.manifest;
    EXPECT_EQ(m.entry_count, 2);
    // The reader hands back the table at its full kSlots size, not cut down to the two entries in
    // use.
    EXPECT_EQ(m.entries.size(), static_cast<std::size_t>(kSlots));
    for (int k = 1; k <= 2; ++k) {
      const ManifestEntry& want = c.manifest.entries[k];
      const ManifestEntry& got = m.entries[k];
      EXPECT_EQ(got.name, want.name);
      EXPECT_EQ(got.byte_sum, want.byte_sum);
      EXPECT_EQ(got.masked_sum, want.masked_sum);
      EXPECT_EQ(got.xor_sum, want.xor_sum);
      EXPECT_EQ(got.length, want.length);
      EXPECT_EQ(got.check_mode, want.check_mode);
      EXPECT_EQ(got.digest, want.digest);
    }
    // An assertion and not an expectation, since the lines below dereference the optional.
    ASSERT_EQ(found.contents.word.has_value(), with_word);
    if (with_word) {
      EXPECT_EQ(found.contents.word->salt, c.word->salt);
      EXPECT_EQ(found.contents.word->iterations, 7u);
      EXPECT_EQ(found.contents.word->digest, c.word->digest);
    }
  }
}

// Every byte of the stamp changed, and the program cut short anywhere in
// its stamp: damaged, never a program without a stamp, never a manifest.
TEST(Stamp, EveryChangedByteAndEveryCutIsDamage) {
  StampContents c = two_entries();
  c.word = StampedWord{{1}, 5, {2}};
  std::vector<std::uint8_t> program = tiny_elf();
  const std::size_t image = program.size();
  const std::vector<std::uint8_t> stamp = encode_stamp(c);
  program.insert(program.end(), stamp.begin(), stamp.end());
  for (std::size_t at = image; at < program.size(); ++at) {
    // One flip changes the lowest bit and the other the highest: the payload's first byte, 0x53,
    // becomes 0x52 and then 0xD3.
    for (const int flip : {0x01, 0x80}) {
      // A fresh copy for each flip keeps exactly one byte different from the good stamp.
      std::vector<std::uint8_t> changed = program;
      changed[at] = static_cast<std::uint8_t>(changed[at] ^ flip);
      const StampLookup found = look(changed);
      EXPECT_EQ(found.kind, StampLookup::Kind::Damaged) << "byte " << at;
      EXPECT_FALSE(found.why.empty());
    }
  }
  // Starts one byte past the image, because a cut exactly at its end leaves a whole program
  // without a stamp.
  for (std::size_t size = image + 1; size < program.size(); ++size) {
    const std::vector<std::uint8_t> cut(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(look(cut).kind, StampLookup::Kind::Damaged) << "cut to " << size;
  }
  // Cut at the end of the image: the program as it was built.
  EXPECT_EQ(look(std::vector<std::uint8_t>(program.begin(), program.begin() + image)).kind,
            StampLookup::Kind::None);
  // A byte added before the stamp, or after it.
  std::vector<std::uint8_t> longer = tiny_elf();
  // The trailer at the end is still intact here, but the bytes after the image are one more than
  // the payload and trailer account for.
  longer.push_back(0);
  longer.insert(longer.end(), stamp.begin(), stamp.end());
  EXPECT_EQ(look(longer).kind, StampLookup::Kind::Damaged);
  longer = program;
  // The added byte shifts the last 40 bytes by one, so they no longer end in the mark.
  longer.push_back(0);
  EXPECT_EQ(look(longer).kind, StampLookup::Kind::Damaged);
}

// A stamp whose digest holds, made by anyone: its names are checked as the
// maintainer's tool checks them, for the platform that reads them.
TEST(Stamp, AForgedNameIsDamage) {
  // These names climb out of the folder, start from a root or drive, hold an empty or dot
  // component, or name a device. The backslash forms are paired with Windows because a backslash
  // is an ordinary byte on POSIX.
  const struct {
    const char* name;
    TargetPlatform platform;
  } cases[] = {
      {"../x", TargetPlatform::Posix},
      {"/etc/passwd", TargetPlatform::Posix},
      {"a/../../x", TargetPlatform::Posix},
      {"a//b", TargetPlatform::Posix},
      {"./a", TargetPlatform::Posix},
      {"a/", TargetPlatform::Posix},
      {"..\\x", TargetPlatform::Windows},
      {"C:\\Windows\\win.ini", TargetPlatform::Windows},
      {"\\\\server\\share\\x", TargetPlatform::Windows},
      {"a\\..\\..\\x", TargetPlatform::Windows},
      {"C:x", TargetPlatform::Windows},
      {"NUL", TargetPlatform::Windows},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    StampContents c = two_entries();
    // Entry 1 keeps its good name, so the reason must point at entry 2. The stamp is encoded
    // without a platform; only the lookup is told which rules apply.
    c.manifest.entries[2].name = k.name;
    std::vector<std::uint8_t> program = tiny_elf();
    const std::vector<std::uint8_t> stamp = encode_stamp(c);
    program.insert(program.end(), stamp.begin(), stamp.end());
    const StampLookup found = look(program, k.platform);
    EXPECT_EQ(found.kind, StampLookup::Kind::Damaged);
    EXPECT_TRUE(found.why.starts_with("entry 2: ")) << found.why;
  }
  // A NUL in a name, and a name of 256 bytes.
  for (const std::string& name : {std::string("a\0b", 3), std::string(256, 'x')}) {
    StampContents c = two_entries();
    // The explicit length of 3 keeps the NUL inside the string. A length of 256 still fits the
    // 16-bit field, so the limit of 255 has to be enforced by the reader.
    c.manifest.entries[1].name = name;
    std::vector<std::uint8_t> program = tiny_elf();
    const std::vector<std::uint8_t> stamp = encode_stamp(c);
    program.insert(program.end(), stamp.begin(), stamp.end());
    EXPECT_EQ(look(program).kind, StampLookup::Kind::Damaged);
  }
}

TEST(Stamp, NamesEachPlatformCanOpenBelowTheFolder) {
  using P = TargetPlatform;
  // Many rows sit on either side of a rule: 255 bytes against 256, or "docs/con.txt", refused for
  // the device name before its dot, against "CONSOLE.TXT", which merely begins like one. Names
  // such as "..." appear for both platforms because the answers differ.
  const struct {
    std::string name;
    P platform;
    bool fine;
  } cases[] = {
      {"README.TXT", P::Posix, true},
      {"docs/en/Guide.TXT", P::Posix, true},
      {std::string(255, 'n'), P::Posix, true},
      {std::string(256, 'n'), P::Posix, false},
      {"", P::Posix, false},
      {"a\\b", P::Posix, true},  // a backslash is a byte of a name there
      {"caf\xc3\xa9.txt", P::Posix, true},
      {"..", P::Posix, false},
      {"a/..", P::Posix, false},
      {"a/./b", P::Posix, false},
      {"...", P::Posix, true},
      {"docs/en/Guide.TXT", P::Windows, true},
      {"docs\\en\\Guide.TXT", P::Windows, true},
      {"a\\b", P::Windows, true},
      {"a\\\\b", P::Windows, false},
      {"caf\xc3\xa9.txt", P::Windows, false},
      {"a:b", P::Windows, false},
      {"a*b", P::Windows, false},
      {"a?b", P::Windows, false},
      {"a\"b", P::Windows, false},
      {"a<b>", P::Windows, false},
      {"a|b", P::Windows, false},
      {"tab\there", P::Windows, false},
      {"ends.", P::Windows, false},
      {"ends ", P::Windows, false},
      {"docs/con.txt", P::Windows, false},
      {"LPT1", P::Windows, false},
      {"COM0", P::Windows, true},
      {"CONSOLE.TXT", P::Windows, true},
      {"...", P::Windows, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name + (k.platform == P::Windows ? " (Windows)" : " (POSIX)"));
    // An empty fault means the name is accepted; on a mismatch the fault's text is printed.
    EXPECT_EQ(name_fault(k.name, k.platform).empty(), k.fine) << name_fault(k.name, k.platform);
  }
}

TEST(Stamp, AFileThatIsNoProgramHasNoImage) {
  // Without the ELF or PE magic the file counts as no program, so the lookup answers None and not
  // Damaged.
  std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_FALSE(program_image(reader_of(text), text.size()));
  EXPECT_EQ(look(text).kind, StampLookup::Kind::None);
  // An ELF header whose section table lies past the file's end.
  std::vector<std::uint8_t> elf = tiny_elf();
  // Sets the section table's offset to 255, its entry size to 64 and its count to 1, so the table
  // would end at byte 319 of a 64-byte file.
  elf[40] = 0xFF;
  elf[58] = 64;
  elf[60] = 1;
  EXPECT_FALSE(program_image(reader_of(elf), elf.size()));
}

// The digest's function against published vectors (RFC 7914's for
// PBKDF2-HMAC-SHA-256, FIPS 180-2's for SHA-256).
TEST(WordDigest, PublishedVectors) {
  // Writes the high half of each byte first, as the published digests are printed.
  auto hex = [](const Sha256& d) {
    std::string s;
    for (const std::uint8_t b : d) {
      static const char* digits = "0123456789abcdef";
      s += digits[b >> 4];
      s += digits[b & 15];
    }
    return s;
  };
  const std::string abc = "abc";
  EXPECT_EQ(hex(sha256(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string salt = "salt", nacl = "NaCl";
  const auto bytes = [](const std::string& s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  // One round gives the first HMAC output alone; the 80000 rounds below also exercise the chaining
  // and the xor.
  EXPECT_EQ(hex(access_word_digest("passwd", bytes(salt), 1)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
  EXPECT_EQ(hex(access_word_digest("Password", bytes(nacl), 80000)),
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56");
  const Sha256 a = access_word_digest("TOUCAN", bytes(salt), 3);
  Sha256 b = a;
  EXPECT_TRUE(same_digest(a, b));
  // Changing one bit of the last byte proves that the comparison runs to the end.
  b[31] ^= 1;
  EXPECT_FALSE(same_digest(a, b));
}

}  // namespace
}  // namespace sumcheck
