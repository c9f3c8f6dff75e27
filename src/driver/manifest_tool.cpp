// sumcheck-manifest DIR: the manifest rows for a release of the
// distribution in DIR, computed by the program's own sum engine, in the
// form the built-in table takes them. No value is ever typed by hand.

#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/memory_devices.h"
#include "manifest/manifest.h"
#include "platform/posix_files.h"
#include "sums/sum_engine.h"

int main(int argc, char** argv) {
  using namespace sumcheck;
  if (argc != 2) {
    std::fprintf(stderr, "usage: sumcheck-manifest DIRECTORY\n");
    return 2;
  }
  TextScreen screen;
  MemoryDisplay display;
  QueueKeys keys;
  Console console(screen, display, keys);
  PosixFileAccess files(argv[1]);
  SumEngine engine(console, files);
  Manifest manifest;
  initialise_manifest(manifest);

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
      std::printf("    {\"%s\", %.0f, %.0f, %.0f, %.0f, %.0f},\n", e.name.c_str(),
                  static_cast<double>(found.byte_sum), static_cast<double>(found.masked_sum),
                  static_cast<double>(found.xor_sum), static_cast<double>(found.length),
                  static_cast<double>(e.check_mode));
    }
  } catch (const ProgramEnd& end) {
    std::fprintf(stderr, "sumcheck-manifest: error %d reading the release\n", end.error_number);
    return 1;
  }
  return status;
}
