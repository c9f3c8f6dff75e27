#include "manifest/manifest.h"

namespace sumcheck {

namespace {

// The distribution's files in entry order, with the byte sum, masked sum,
// xor sum and length that the calculation mode shows for the release, and
// the check mode (1 full, 2 presence only, 3 length tolerance).
struct Row {
  const char* name;
  float byte_sum, masked_sum, xor_sum, length, check_mode;
};

// clang-format off
constexpr Row kRows[] = {
    // @manifest-rows-begin
    {"README.TXT", 113995, 71643, 266992, 1391, 1},
    {"INSTALL.TXT", 103519, 64207, 247745, 1280, 1},
    {"license.doc", 110982, 64420, 294187, 1465, 1},
    {"WHATSNEW.TXT", 62351, 37663, 147840, 755, 1},
    {"TIDECALC.EXE", 27751448, 6388765, 11831303, 153730, 1},
    {"HARBOR.TDC", 15813, 8477, 52322, 251, 1},
    {"estuary.tdc", 24021, 11745, 88926, 415, 1},
    {"LAGOON.TDC", 33207, 15619, 127213, 588, 1},
    {"fjord.tdc", 41800, 19112, 164604, 756, 1},
    {"DELTA.TDC", 51127, 23141, 202935, 930, 1},
    {"inlet.tdc", 60017, 26829, 240872, 1101, 1},
    {"STATION1.DAT", 181113, 54967, 940219, 4080, 2},
    {"STATION2.DAT", 270963, 81589, 1407085, 6100, 3},
    {"station3.dat", 359518, 108182, 1871010, 8112, 1},
    {"station4.dat", 448006, 134784, 2335702, 10128, 1},
    {"STATION5.DAT", 536702, 161740, 2799894, 12144, 1},
    {"STATION6.DAT", 624785, 187799, 3265267, 14160, 1},
    {"FILE_ID.DIZ", 11620, 7464, 25660, 136, 3},
    {"TIDECALC.HLP", 3170435, 1936837, 7034666, 36333, 1},
    {"VENDOR.DSC", 27942, 17092, 68947, 353, 3},
    {"TIDEGRID.DLL", 3665665, 1224359, 6267016, 40961, 2},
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
  }
}

std::vector<std::string> entry_names(const Manifest& manifest) {
  std::vector<std::string> names;
  for (int k = 1; static_cast<float>(k) <= manifest.entry_count; ++k)
    names.push_back(manifest.entries[k].name);
  return names;
}

}  // namespace sumcheck
