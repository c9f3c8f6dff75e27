#include "manifest/manifest.h"

#include <gtest/gtest.h>

#include <regex>

namespace sumcheck {
namespace {

TEST(Manifest, TwentyOneEntriesWithTheirCheckModes) {
  Manifest m;
  initialise_manifest(m);
  EXPECT_EQ(m.entry_count, 21);
  const float modes[22] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 1, 1, 1, 1, 3, 1, 3, 2};
  const std::regex dos_name("[A-Za-z0-9_]{1,8}\\.[A-Za-z0-9_]{1,3}");
  bool upper = false, lower = false;
  for (int k = 1; k <= 21; ++k) {
    const ManifestEntry& e = m.entries[k];
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(std::regex_match(e.name, dos_name));
    EXPECT_EQ(e.check_mode, modes[k]);
    for (float v : {e.byte_sum, e.masked_sum, e.xor_sum, e.length})
      EXPECT_EQ(v, static_cast<float>(static_cast<long long>(v)));
    upper |= std::regex_search(e.name, std::regex("[A-Z]"));
    lower |= std::regex_search(e.name, std::regex("[a-z]"));
  }
  EXPECT_TRUE(upper && lower);
  for (int k : {0, 22, 30, 45}) {
    EXPECT_TRUE(m.entries[k].name.empty());
    EXPECT_EQ(m.entries[k].check_mode, 0);
    EXPECT_EQ(m.entries[k].length, 0);
  }
}

}  // namespace
}  // namespace sumcheck
