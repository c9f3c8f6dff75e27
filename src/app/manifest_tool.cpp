// sumcheck-manifest DIR: the manifest rows for a release of the
// distribution in DIR, computed by the program's own sum engine, in the
// form the built-in table takes them. No value is ever typed by hand.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/machine.h"
#include "console/console.h"
#include "manifest/manifest.h"
#include "sums/sum_engine.h"

namespace {

using namespace sumcheck;

// The engine's announcements and progress lines go nowhere, and it finds
// no key; a file error ends the tool's run as it ends the program's.
class Unseen : public SumReporter {
 public:
  void announce_file(int, std::string_view) override {}
  bool last_progress_line_suffices(int, float) const override { return true; }
  void report_progress(int, float, float) override {}
  std::size_t keys_waiting() override { return 0; }
  std::string take_key() override { return {}; }
  [[noreturn]] void stop() override { throw ProgramEnd{}; }
  [[noreturn]] void file_error(int error_number, int location) override {
    throw ProgramEnd{ProgramEnd::Kind::Error, error_number, location};
  }
  void show_changes() override {}
  void show_before_read() override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sumcheck-manifest DIRECTORY\n");
    return 2;
  }
  Unseen reporter;
  const std::unique_ptr<FileAccess> files = make_file_access(argv[1]);
  SumEngine engine(reporter, *files, BlockReader::workers_for(usable_cores()));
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
