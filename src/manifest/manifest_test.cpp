#include "manifest/manifest.h"

#include <gtest/gtest.h>

#include <regex>

namespace sumcheck {
namespace {

TEST(Manifest, TwentyOneEntriesWithTheCheckModeOfTheirKind) {
  Manifest m;
  initialise_manifest(m);
  EXPECT_EQ(m.entry_count, 21);
  // The kinds of file in entry order, each told by its names' extension,
  // and the check each kind takes: a full check (1) but for the first two
  // data files (presence only, the length within its tolerance), the two
  // descriptions (the length) and the control library (presence only).
  const struct {
    int first, last;
    const char* kind;
    const char* extension;
    float check_mode;
  } kinds[] = {
      {1, 4, "documentation", "txt|doc", 1},
      {5, 5, "the executable", "exe", 1},
      {6, 11, "examples", "tdc", 1},
      {12, 12, "the first data file", "dat", 2},
      {13, 13, "the second data file", "dat", 3},
      {14, 17, "the other data files", "dat", 1},
      {18, 18, "the distribution's description", "diz", 3},
      {19, 19, "the help file", "hlp", 1},
      {20, 20, "the second description", "dsc", 3},
      {21, 21, "the control library", "dll", 2},
  };
  const std::regex dos_name("[A-Za-z0-9_]{1,8}\\.[A-Za-z0-9_]{1,3}");
  int k = 1;
  bool upper = false, lower = false;
  for (const auto& kind : kinds) {
    ASSERT_EQ(kind.first, k);
    const std::regex extension(std::string(".*\\.(") + kind.extension + ")", std::regex::icase);
    for (; k <= kind.last; ++k) {
      const ManifestEntry& e = m.entries[k];
      SCOPED_TRACE(std::to_string(k) + " " + e.name + ", " + kind.kind);
      EXPECT_TRUE(std::regex_match(e.name, dos_name));
      EXPECT_TRUE(std::regex_match(e.name, extension));
      EXPECT_EQ(e.check_mode, kind.check_mode);
      for (float v : {e.byte_sum, e.masked_sum, e.xor_sum, e.length})
        EXPECT_EQ(v, static_cast<float>(static_cast<long long>(v)));
      upper |= std::regex_search(e.name, std::regex("[A-Z]"));
      lower |= std::regex_search(e.name, std::regex("[a-z]"));
    }
  }
  EXPECT_EQ(k, 22);
  EXPECT_TRUE(upper && lower);
  for (int s : {0, 22, 30, 45}) {
    EXPECT_TRUE(m.entries[s].name.empty());
    EXPECT_EQ(m.entries[s].check_mode, 0);
    EXPECT_EQ(m.entries[s].length, 0);
  }
}

}  // namespace
}  // namespace sumcheck
