// The sum engine: the presence test of one manifest file, its measured
// length, its three byte sums, the progress line every 300 bytes and, in the
// calculation mode, the stop key.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/file_access.h"
#include "sums/block_kernel.h"
#include "sums/sum_records.h"

namespace sumcheck {

inline constexpr int kChunkLength = 200;       // the read request of the chunk rule
inline constexpr int kProgressInterval = 300;  // bytes between progress lines

// Where the fatal error report says a file operation failed.
namespace location {
inline constexpr int kRawOpen = 320;
inline constexpr int kRead = 330;
inline constexpr int kShortRead = 340;
}  // namespace location

// Measures one entry as both modes do: the engine's outcome stored into the
// entry's result when the file was summed, the presence status either way.
// Returns the error flag.
class SumEngine;
float measure_entry(SumEngine& engine, int entry_index, std::string_view name, float entry_count,
                    RunMode mode, FileResult& result);

// The error number of the fatal error report for a file error.
int error_number_of(FileError error);

class SumEngine {
 public:
  // Bytes asked of the file system at once: a whole number of chunks, so
  // that a failing read is still seen at the chunk it fails in.
  static constexpr std::size_t kBlockLength = 1280 * kChunkLength;

  SumEngine(Console& console, FileAccess& files);

  // Examines the file of one entry. Sets result.presence itself; the caller
  // stores the sums and length when the error flag is 0. Leaves the summed
  // file open until the next call or the engine's end. The stop key ends
  // the program only in the calculation mode.
  SumOutcome compute_file_sums(int entry_index, std::string_view name, float entry_count,
                               RunMode mode, FileResult& result);

  // Bytes summed since the last progress line, counted across files.
  int progress_counter() const { return progress_counter_; }
  void set_progress_counter(int value) { progress_counter_ = value; }
  bool file_open() const { return file1_ != nullptr; }

 private:
  struct FileRun;  // the working values of one call
  void sum_range(FileRun& run, const unsigned char* bytes, std::size_t count);
  void write_progress_line(const FileRun& run);

  Console& console_;
  FileAccess& files_;
  int progress_counter_ = 0;
  std::unique_ptr<OpenFile> file1_;  // file number 1
  std::vector<unsigned char> buffer_;
};

}  // namespace sumcheck
