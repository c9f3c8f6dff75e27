// sumcheck-manifest DIR: the manifest rows for a release of the
// distribution in DIR, computed by the program's own sum engine, in the
// form the built-in table takes them. No value is ever typed by hand.

#include <cstdio>

#include "console/console.h"
#include "manifest/manifest.h"
#include "platform/platform.h"
#include "sums/sum_engine.h"

namespace {

using namespace sumcheck;

// The engine writes its announcements and progress lines to a screen that
// nobody sees, and finds no key.
class NoDisplay : public Display {
 public:
  void update(TextScreen&, Moment) override {}
};

class NoKeys : public KeySource {
 public:
  std::size_t refresh() override { return 0; }
  std::optional<Key> take() override { return std::nullopt; }
  Waited wait() override { return {}; }
  bool take_woken() override { return false; }
  bool look_for_wake() override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sumcheck-manifest DIRECTORY\n");
    return 2;
  }
  TextScreen screen;
  NoDisplay display;
  NoKeys keys;
  Console console(screen, display, keys);
  const std::unique_ptr<FileAccess> files = make_file_access(argv[1]);
  SumEngine engine(console, *files, BlockReader::workers_for(usable_cores()));
  Manifest manifest;
  initialise_manifest(manifest);
  engine.expect_entries(entry_names(manifest));

  int status = 0;
  try {
    for (int k = 1; static_cast<float>(k) <= manifest.entry_count; ++k) {
      const ManifestEntry& e = manifest.entries[k];
      FileResult found;
      if (measure_entry(engine, k, e.name, manifest.entry_count, RunMode::Verification, found) != 0) {
        std::fprintf(stderr, "sumcheck-manifest: %s: no such regular file in %s\n", e.name.c_str(), argv[1]);
        status = 1;
        continue;
      }
      std::printf("    {\"%s\", %.0f, %.0f, %.0f, %.0f, %.0f, \"%s\"},\n", e.name.c_str(),
                  static_cast<double>(found.byte_sum), static_cast<double>(found.masked_sum),
                  static_cast<double>(found.xor_sum), static_cast<double>(found.length),
                  static_cast<double>(e.check_mode), digest_text(found.digest).c_str());
    }
  } catch (const ProgramEnd& end) {
    std::fprintf(stderr, "sumcheck-manifest: error %d reading the release\n", end.error_number);
    return 1;
  }
  return status;
}
