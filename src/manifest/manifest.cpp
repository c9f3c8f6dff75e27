#include "manifest/manifest.h"

#include <string>

namespace sumcheck {

namespace {

// The distribution's files in entry order, with the byte sum, masked sum,
// xor sum and length that the calculation mode shows for the release, the
// check mode (1 full, 2 presence only, 3 length tolerance) and the digest
// of the file's every byte as 32 hexadecimal digits (none: no digest). The
// maintainer's tool writes the rows (tools/update-manifest).
struct Row {
  const char* name;
  float byte_sum, masked_sum, xor_sum, length, check_mode;
  const char* digest;
};

// 32 hexadecimal digits, most significant byte first; anything else is no
// digest, all zero.
std::array<std::uint8_t, 16> parse_digest(const char* text) {
  std::array<std::uint8_t, 16> d{};
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (text == nullptr || std::char_traits<char>::length(text) != 2 * d.size()) return {};
  for (std::size_t i = 0; i < d.size(); ++i) {
    const int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return {};
    d[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return d;
}

// clang-format off
constexpr Row kRows[] = {
    // @manifest-rows-begin
    {"README.TXT", 113995, 71643, 266992, 1391, 1, "aca57e09fc7773e5561efa216bf8686a"},
    {"INSTALL.TXT", 103519, 64207, 247745, 1280, 1, "d980b60c84e40b1f1db8686834aec870"},
    {"license.doc", 110982, 64420, 294187, 1465, 1, "b70508310f8f9a53fecc3c0ba2261b05"},
    {"WHATSNEW.TXT", 62351, 37663, 147840, 755, 1, "13a8ae9d3ee173fcd0eeedb3d8f3cbec"},
    {"TIDECALC.EXE", 27751448, 6388765, 11831303, 153730, 1, "77c574ef613c3d3fc0ade9c036fce7b5"},
    {"HARBOR.TDC", 15813, 8477, 52322, 251, 1, "7d82d2ba2bb68d3a27592eea0680879b"},
    {"estuary.tdc", 24021, 11745, 88926, 415, 1, "415c9c40eadbe83297062cfdeb6d4f87"},
    {"LAGOON.TDC", 33207, 15619, 127213, 588, 1, "9a6c001833f6f937c7178970d43257a8"},
    {"fjord.tdc", 41800, 19112, 164604, 756, 1, "37aee76b7abe8c1972e9f81282c61255"},
    {"DELTA.TDC", 51127, 23141, 202935, 930, 1, "8d1a11e3b7fa4149932a54ca650b1ba3"},
    {"inlet.tdc", 60017, 26829, 240872, 1101, 1, "dcda4e5288678cd712dfbad7afd08186"},
    {"STATION1.DAT", 181113, 54967, 940219, 4080, 2, "200bc1a5b98857b7b458f15902900d20"},
    {"STATION2.DAT", 270963, 81589, 1407085, 6100, 3, "fb97bff2cd15e085a6f42816f355bf5b"},
    {"station3.dat", 359518, 108182, 1871010, 8112, 1, "5ee7e0cd6c66a35ff8cdb208c7760561"},
    {"station4.dat", 448006, 134784, 2335702, 10128, 1, "e2314c89df647e94bb58ccc9b9c966ad"},
    {"STATION5.DAT", 536702, 161740, 2799894, 12144, 1, "1fa8dd1db9e11b016d3cb2defe864680"},
    {"STATION6.DAT", 624785, 187799, 3265267, 14160, 1, "fc3d327c1565c1277f6228f7cadb7762"},
    {"FILE_ID.DIZ", 11620, 7464, 25660, 136, 3, "38f3011701d02e31bec963353ffeef16"},
    {"TIDECALC.HLP", 3170435, 1936837, 7034666, 36333, 1, "d2c06f7deaa1c56c5f7a86d28f64eda0"},
    {"VENDOR.DSC", 27942, 17092, 68947, 353, 3, "920ab8be994e4d4c28d17c28cb4eb028"},
    {"TIDEGRID.DLL", 3665665, 1224359, 6267016, 40961, 2, "d2c171c297926101b0353027dfe3434d"},
    // @manifest-rows-end
};
// clang-format on

}  // namespace

void initialise_manifest(Manifest& manifest) {
  manifest.entry_count = 21;
  int k = 1;
  for (const Row& row : kRows) {
    ManifestEntry& e = manifest.entries[k++];
    e.name = row.name;
    e.byte_sum = row.byte_sum;
    e.masked_sum = row.masked_sum;
    e.xor_sum = row.xor_sum;
    e.length = row.length;
    e.check_mode = row.check_mode;
    e.digest = parse_digest(row.digest);
  }
}

std::vector<std::string> entry_names(const Manifest& manifest) {
  std::vector<std::string> names;
  for (int k = 1; static_cast<float>(k) <= manifest.entry_count; ++k)
    names.push_back(manifest.entries[k].name);
  return names;
}

}  // namespace sumcheck
